// SPDX-License-Identifier: GPL-3.0-or-later
// get and set: the Mode and Factors pages' exchanges.
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

#include "config/configuration.h"
#include "config/instrument_access.h"
#include "config/journal.h"
#include "ctl/ctl.h"
#include "ctl/session.h"
#include "link/instrument_link.h"
#include "platform/value_rules.h"
#include "protocol/command_set.h"
#include "texts/string_table.h"

namespace ctl {
namespace {

using config::Item;

// Reads and writes an instrument's mode and factors. Each command checks its arguments, opens the
// instrument through a Session and takes a LinkTurn for the exchanges. Setting reads the present
// state first, merges the wanted values into it, and writes only if the result differs. Factor
// texts travel together as one indexed set of optionals, where an empty slot means that the
// instrument did not report that factor. Reading prints what did arrive and then reports the gaps,
// whereas writing refuses to start with a gap.
constexpr cmd::Factor kDecimalFactors[] = {cmd::Factor::Offset, cmd::Factor::LowAlarm,
                                           cmd::Factor::HighAlarm, cmd::Factor::Reference,
                                           cmd::Factor::Fullscale};

// The factors as the Factors page loads them: in query order; one that brings nothing stays
// unknown, a frame for another factor ends the load there.
config::FactorTexts LoadFactors(CInstrumentLink& link) {
    config::FactorTexts texts;
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        const config::FactorReading reading = config::ReadFactor(link, Recorder(), info.factor);
        // Texts loaded before the break are kept. The rest stay empty, so Missing names them to
        // the user.
        if (reading.status == config::ReadStatus::WrongFrame) {
            break;
        }
        if (reading.status == config::ReadStatus::Value) {
            // Stored here by queryIndex but read elsewhere through Configuration::Index, so the
            // two must give the same position for a factor.
            texts[static_cast<std::size_t>(info.queryIndex)] = reading.text;
        }
    }
    return texts;
}

// Returns labels for a message, in the order of AllItems. An empty result also tells SetFactors
// that each factor's optional may be dereferenced.
QStringList Missing(const config::FactorTexts& texts) {
    QStringList missing;
    for (const Item& item : config::AllItems()) {
        if (item.kind == Item::Kind::Factor && !texts[config::Configuration::Index(item.factor)]) {
            missing << config::Label(item);
        }
    }
    return missing;
}

// The file's key ("highAlarm") or the name the Factors page and `get` show ("High Alarm"),
// in any letters.
std::optional<cmd::Factor> FactorOfName(const QString& name) {
    // Spaces and dots are dropped on both sides: "D.P. Position" and "dp position" become
    // "DPPosition" and "dpposition", which match when case is ignored. The key is compared with
    // the name as typed.
    const auto plain = [](QString text) {
        return text.remove(QLatin1Char(' ')).remove(QLatin1Char('.'));
    };
    for (const Item& item : config::AllItems()) {
        if (item.kind == Item::Kind::Factor &&
            (name.compare(QLatin1StringView(config::Key(item)), Qt::CaseInsensitive) == 0 ||
             plain(name).compare(plain(config::Label(item)), Qt::CaseInsensitive) == 0)) {
            return item.factor;
        }
    }
    return std::nullopt;
}

// Brings the spellings of an option to one form: "4 - 20mA" and "4-20mA" both become "420ma". The
// aliases passed to OptionOf are not simplified there, so they must be written in this form
// already.
QString Simplified(const QString& text) {
    return text.toLower().remove(QLatin1Char(' ')).remove(QLatin1Char('-'));
}

// A digit, or the option's name as the Mode page's buttons show it ("4-20mA", "4 - 20mA").
std::optional<int> OptionOf(const QString& text, Item::Kind kind, int count,
                            const QStringList& aliases) {
    bool number = false;
    const int code = text.toInt(&number);
    // Text that parses as an integer is taken as a code and never tried as a name. With a count of
    // 6, "5" gives 5, while "6" and "420" give nothing.
    if (number) {
        return code >= 0 && code < count ? std::optional<int>(code) : std::nullopt;
    }
    for (int c = 0; c < count; ++c) {
        // The loop index is the code, so aliases must stand in code order. "4-20mA" is no integer,
        // becomes "420ma" and matches the alias at index 5. The size test allows a list shorter
        // than count.
        const QString name = config::ValueName(Item{kind}, std::to_string(c));
        if (Simplified(text) == Simplified(name) ||
            (c < aliases.size() && Simplified(text) == aliases[c])) {
            return c;
        }
    }
    return std::nullopt;
}

// JSON carries the bare codes; the text form adds the option's readable name after each code.
int GetMode(Session& session, bool json) {
    std::optional<cmd::ModeSetting> mode;
    {
        // Lives to the end of this block, so the turn on the link is over before anything is
        // printed.
        const config::LinkTurn turn(session.Link());
        mode = config::ReadMode(session.Link(), Recorder());
    }
    if (!mode) {
        Error(Text::tr("%1 did not answer the mode query.").arg(session.Describe()));
        return kNoAnswer;
    }
    if (json) {
        QJsonObject o;
        o.insert(QStringLiteral("output"), mode->outputOption);
        o.insert(QStringLiteral("input"), mode->inputOption);
        o.insert(QStringLiteral("sensitivity"), mode->sensitivity);
        Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)).trimmed());
        return kDone;
    }
    const std::pair<Item::Kind, int> parts[] = {{Item::Kind::Output, mode->outputOption},
                                                {Item::Kind::Input, mode->inputOption},
                                                {Item::Kind::Sensitivity, mode->sensitivity}};
    for (const auto& [kind, value] : parts) {
        const Item item{kind};
        Out(QStringLiteral("%1\t%2\t%3")
                .arg(QLatin1StringView(config::Key(item)))
                .arg(value)
                .arg(config::ValueName(item, std::to_string(value))));
    }
    return kDone;
}

// A partial load gives both output and a failure: the factors that arrived are printed, then the
// missing ones are named and kNoAnswer is returned. A script must therefore look at the exit
// status, not just at the output.
int GetFactors(Session& session, bool json) {
    config::FactorTexts texts;
    {
        const config::LinkTurn turn(session.Link());
        texts = LoadFactors(session.Link());
    }
    // QJsonObject keeps its keys sorted, so the JSON order differs from the text lines, which
    // follow AllItems.
    QJsonObject o;
    for (const Item& item : config::AllItems()) {
        if (item.kind != Item::Kind::Factor) {
            continue;
        }
        const std::optional<std::string>& text = texts[config::Configuration::Index(item.factor)];
        if (!text) {
            continue;
        }
        if (json) {
            QJsonObject value;
            // The text keeps the digits as reported; the number alone would lose the last zero of
            // "1.50".
            value.insert(QStringLiteral("text"), FromCore(*text));
            value.insert(QStringLiteral("number"), static_cast<double>(cmd::ParseSingle(*text)));
            o.insert(QLatin1StringView(config::Key(item)), value);
        } else {
            Out(QStringLiteral("%1\t%2").arg(QLatin1StringView(config::Key(item)),
                                             FromCore(*text)));
        }
    }
    if (json) {
        Out(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)).trimmed());
    }
    if (const QStringList missing = Missing(texts); !missing.isEmpty()) {
        Error(Text::tr("%1 did not report: %2.")
                  .arg(session.Describe(), missing.join(QStringLiteral(", "))));
        return kNoAnswer;
    }
    return kDone;
}

using FactorValues = std::vector<std::pair<cmd::Factor, std::string>>;

// An empty sensitivity means that it was left out on the command line, which is not the same as 0;
// SetMode then derives it from the instrument's present value.
struct ModeValues {
    int output = 0;
    int input = 0;
    std::optional<int> sensitivity;
};

// Checks each pair before any link exists. An odd count, such as "offset 1 lowAlarm", is refused
// as a whole. After a refusal *values may hold the earlier pairs, so it is to be used only with
// kDone. A factor given twice is kept twice, and the later value wins when SetFactors applies them
// in order.
int ParseFactors(const QStringList& pairs, FactorValues* values) {
    FactorValues& wanted = *values;
    if (pairs.isEmpty() || pairs.size() % 2 != 0) {
        return UsageError("set", Text::tr("factors are given as pairs of a name and a value"));
    }
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        const std::optional<cmd::Factor> factor = FactorOfName(pairs[i]);
        if (!factor) {
            return UsageError("set", Text::tr("no factor %1").arg(pairs[i]));
        }
        // The Factors page's rule and words: one number that the instrument can hold (no "inf",
        // "nan" or 1e39); nothing is written otherwise.
        const std::string value = pairs[i + 1].toLatin1().toStdString();
        // The round trip finds text that Latin-1 cannot hold: toLatin1 changes such characters, so
        // the result no longer equals the argument. c_str also stops at a zero character, which
        // makes the two differ as well. Either counts as not a number, and the changed text never
        // reaches the check.
        const quorvel::FactorProblem problem = QString::fromLatin1(value.c_str()) == pairs[i + 1]
                                                   ? quorvel::CheckFactorText(value)
                                                   : quorvel::FactorProblem::kNotANumber;
        if (problem != quorvel::FactorProblem::kNone) {
            Error(quorvel::FactorRefusal(*factor, value, problem));
            return kUsage;
        }
        wanted.emplace_back(*factor, value);
    }
    return kDone;
}

// Reads the complete set, changes it in memory and hands the complete set to one WriteFactors
// call. The turn lasts to the end of the method, so the reading and the writing belong to the same
// turn.
int SetFactors(Session& session, const FactorValues& wanted) {
    CInstrumentLink& link = session.Link();
    const config::LinkTurn turn(link);
    config::FactorTexts texts = LoadFactors(link);
    // This must stay ahead of the helper below, which dereferences the optionals without a check.
    if (const QStringList missing = Missing(texts); !missing.isEmpty()) {
        Error(Text::tr("%1 did not report: %2. Nothing was written.")
                  .arg(session.Describe(), missing.join(QStringLiteral(", "))));
        return kNoAnswer;
    }
    const auto text = [&texts](cmd::Factor f) -> std::string& {
        return *texts[config::Configuration::Index(f)];
    };
    // The page shows the five decimal factors with D.P. Position's decimals and writes them as
    // shown.
    const auto reformat = [&] {
        // Read anew on each run, so the second run uses a D.P. Position that was just set. With 2
        // decimals an offset of 1.5 becomes "1.50"; once the position is set to 1, it becomes
        // "1.5".
        const int decimals = cmd::ParseInteger(text(cmd::Factor::DpPosition));
        for (const cmd::Factor f : kDecimalFactors) {
            text(f) = cmd::FormatFixed(cmd::ParseSingle(text(f)), decimals);
        }
    };
    // Done before the copy is taken, so that a mere difference in spelling is not seen as a
    // change. If the instrument reports "1.5" at 2 decimals, the copy holds "1.50", and setting
    // the offset to 1.5 then writes nothing.
    reformat();
    const config::FactorTexts known = texts;
    for (const auto& [factor, value] : wanted) {
        text(factor) = value;
    }
    // Brings the new values to the same form as the copy, and the old ones too if the number of
    // decimals was changed.
    reformat();

    // Tested on the merged texts and ahead of the comparison, so the warning also appears for a
    // value that was already in the instrument and when nothing is written.
    if (config::AboveLimit(cmd::Factor::DivisionFactor, text(cmd::Factor::DivisionFactor))) {
        Warning(FromCore(res::LoadString(res::IDS_DIVISION_FACTOR_LIMIT)));
    }
    if (config::AboveLimit(cmd::Factor::MaxPeriod, text(cmd::Factor::MaxPeriod))) {
        Warning(FromCore(res::LoadString(res::IDS_MAX_PERIOD_LIMIT)));
    }
    if (texts == known) {
        return kDone;  // as the page, which writes nothing when nothing changed
    }
    const config::WriteOutcome outcome =
        config::WriteFactors(link, Recorder(), texts, config::Source::FactorsPage);
    // Factors ahead of the refused one may already have been written, so this failure does not
    // mean that the instrument is unchanged.
    if (outcome.refused) {
        Error(QCoreApplication::translate("CFactors",
                                          "The instrument did not accept the %1 (%2).\nThe "
                                          "factors after it were not written.")
                  .arg(QCoreApplication::translate("CFactors",
                                                   cmd::Info(outcome.refused->factor).name),
                       FromCore(outcome.refusedText)));
        return kNoAnswer;
    }
    // The instrument has taken the values by now, so a journal that could not be kept is a warning
    // and the status stays kDone.
    if (const QString& error = config::Journal::Get().LastError(); !error.isEmpty()) {
        Warning(error);
    }
    return kDone;
}

// Turns "4-20mA reed" into output 5, input 2 and no sensitivity. *values is written only after all
// parts have passed.
int ParseMode(const QStringList& parts, ModeValues* values) {
    if (parts.size() < 2 || parts.size() > 3) {
        return UsageError("set", Text::tr("the mode is OUTPUT INPUT [SENSITIVITY]"));
    }
    // The position of each alias is the code that gets written: "05v" is 0 and "420ma" is 5.
    // Reordering the list would set a different output.
    const std::optional<int> output =
        OptionOf(parts[0], Item::Kind::Output, 6,
                 {QStringLiteral("05v"), QStringLiteral("15v"), QStringLiteral("010v"),
                  QStringLiteral("210v"), QStringLiteral("020ma"), QStringLiteral("420ma")});
    if (!output) {
        return UsageError("set", Text::tr("no analogue output %1 (0-5 or 0-5V, 1-5V, 0-10V, "
                                          "2-10V, 0-20mA, 4-20mA)")
                                     .arg(parts[0]));
    }
    // B is code 0 and A is code 1, so the aliases are not in alphabetical order.
    const std::optional<int> input =
        OptionOf(parts[1], Item::Kind::Input, 3,
                 {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("reed")});
    if (!input) {
        return UsageError("set", Text::tr("no input %1 (0-2 or B, A, reed)").arg(parts[1]));
    }
    std::optional<int> sensitivity;
    if (parts.size() == 3) {
        bool number = false;
        sensitivity = parts[2].toInt(&number);
        // toInt gives 0 on failure, so the flag is what tells "abc" from a real 0.
        if (!number || *sensitivity < 0 || *sensitivity > cmd::kMaxSensitivity) {
            return UsageError(
                "set",
                Text::tr("the sensitivity is a number from 0 to %1").arg(cmd::kMaxSensitivity));
        }
    }
    *values = {*output, *input, sensitivity};
    return kDone;
}

// Reads the mode first, both to fill in a sensitivity that was left out and to skip a write that
// would change nothing. One turn covers the query and the write.
int SetMode(Session& session, const ModeValues& wanted) {
    CInstrumentLink& link = session.Link();
    const config::LinkTurn turn(link);
    const std::optional<cmd::ModeSetting> current = config::ReadMode(link, Recorder());
    if (!current) {
        Error(Text::tr("%1 did not answer the mode query. Nothing was written.")
                  .arg(session.Describe()));
        return kNoAnswer;
    }
    // Left out, the sensitivity stays where the slider shows it: the nearest it can hold.
    const int sens =
        wanted.sensitivity.value_or(cmd::SensitivityAt(cmd::SliderPosition(current->sensitivity)));
    // A sensitivity left out has gone through the slider's positions. If the nearest of them
    // differs from the reported value, this counts as a change, and the mode is written even with
    // the same output and input.
    if (wanted.output == current->outputOption && wanted.input == current->inputOption &&
        sens == current->sensitivity) {
        return kDone;
    }
    // Output, input and sensitivity go out together, so the parts that are to stay as they are
    // must be given too.
    if (config::WriteMode(link, Recorder(), {wanted.output, wanted.input, sens},
                          config::Source::ModePage)) {
        if (const QString& error = config::Journal::Get().LastError(); !error.isEmpty()) {
            Warning(error);
        }
        return kDone;
    }
    Error(QCoreApplication::translate("CMode",
                                      "The instrument did not accept the mode:\n%1, %2, "
                                      "sensitivity %3.")
              .arg(config::ValueName(Item{Item::Kind::Output}, std::to_string(wanted.output)),
                   config::ValueName(Item{Item::Kind::Input}, std::to_string(wanted.input)),
                   QString::number(sens)));
    return kNoAnswer;
}

}  // namespace

// Accepts "mode" or "factors" in exactly these letters. The session outlives the call that uses
// it, so the link turn taken there has ended before the session's destructor signs off and closes
// the port.
int Get(const QStringList& argv) {
    const Args args = Parse("get", argv);
    if (!args.error.isEmpty()) {
        return UsageError("get", args.error);
    }
    if (args.positional.size() != 2 || (args.positional[1] != QLatin1String("mode") &&
                                        args.positional[1] != QLatin1String("factors"))) {
        return UsageError("get", Text::tr("an instrument and \"mode\" or \"factors\" are needed"));
    }
    Session session;
    if (const int status = session.StartAndOpen(args.positional[0]); status != kDone) {
        return status;
    }
    const bool json = args.Has(QStringLiteral("json"));
    return args.positional[1] == QLatin1String("mode") ? GetMode(session, json)
                                                       : GetFactors(session, json);
}

// The second word is "factor" here but "factors" in get. Two words are enough for this first
// check; a missing value is then refused by ParseMode or ParseFactors, which receive what follows.
int Set(const QStringList& argv) {
    const Args args = Parse("set", argv);
    if (!args.error.isEmpty()) {
        return UsageError("set", args.error);
    }
    if (args.positional.size() < 2 || (args.positional[1] != QLatin1String("mode") &&
                                       args.positional[1] != QLatin1String("factor"))) {
        return UsageError("set", Text::tr("an instrument and \"factor\" or \"mode\" are needed"));
    }
    const bool mode = args.positional[1] == QLatin1String("mode");
    const QStringList values = args.positional.mid(2);
    // The command line is checked before any instrument is asked.
    FactorValues factors;
    ModeValues modeValues;
    // Just one of the two parsers runs, and the other variable stays at its defaults. The final
    // line chooses by the same flag, so it uses the one that was filled.
    if (const int status = mode ? ParseMode(values, &modeValues) : ParseFactors(values, &factors);
        status != kDone) {
        return status;
    }
    Session session;
    if (const int status = session.StartAndOpen(args.positional[0]); status != kDone) {
        return status;
    }
    return mode ? SetMode(session, modeValues) : SetFactors(session, factors);
}

}  // namespace ctl

// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/config_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

#include "platform/value_rules.h"

namespace config {

namespace {

// Converts a configuration to JSON file text and back, refusing input that is not exactly in the
// expected form. Reading goes from the file's bytes through the checks of JSON, format and version
// to ReadMembers, which takes the members one after another through a Reader and gives up at the
// first fault. The fault's text, naming the member by its path, ends up in the error string shared
// by all these steps. Writing runs the other way, through WriteMembers, and requires a complete
// configuration. The functions in detail work on the members alone and can also represent unknown
// values, as null; a configuration file may not hold any.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(ConfigurationFile)
};

// Names and serial numbers are single-byte text in the utility; longer than this is no name.
constexpr int kMaxIdentityLength = 64;
// A factor's text: a decimal number as an edit would hold it.
constexpr int kMaxFactorText = 32;

QString Quoted(const QString& path) {
    return QStringLiteral("\"%1\"").arg(path);
}

// A key that is absent gives an undefined value, which differs from a null one. The readers below
// rely on that to tell "missing" from "of the wrong kind".
QJsonValue Value(const QJsonObject& o, std::string_view key) {
    return o.value(QLatin1StringView(key.data(), static_cast<qsizetype>(key.size())));
}

// A reader that stops at the first fault and keeps its description.
class Reader {
public:
    // The string belongs to the caller, must outlive the reader and should be empty at the start:
    // text already in it would hide the first fault.
    explicit Reader(QString* error) : m_error(error) {}

    // Returns false so that a caller can fail and return in one statement. Later faults do not
    // replace the first text.
    bool Fail(const QString& text) {
        if (m_error->isEmpty()) {
            *m_error = text;
        }
        return false;
    }
    bool Missing(const QString& path) {
        return Fail(Texts::tr("%1 is missing.").arg(Quoted(path)));
    }

    std::optional<QJsonObject> Object(const QJsonObject& o, std::string_view key,
                                      const QString& parent) {
        const QString path = json::Path(parent, key);
        const QJsonValue v = Value(o, key);
        if (v.isUndefined()) {
            Missing(path);
            return std::nullopt;
        }
        // A null lands here too, so callers that accept null must test for it before calling.
        if (!v.isObject()) {
            Fail(Texts::tr("%1 must be an object ({...}).").arg(Quoted(path)));
            return std::nullopt;
        }
        return v.toObject();
    }

    // Single-byte text without control characters, at most `maxLength` characters.
    std::optional<std::string> Text(const QJsonObject& o, std::string_view key,
                                    const QString& parent, int maxLength, bool mayBeEmpty) {
        const QString path = json::Path(parent, key);
        const QJsonValue v = Value(o, key);
        if (v.isUndefined()) {
            Missing(path);
            return std::nullopt;
        }
        if (!v.isString()) {
            Fail(Texts::tr("%1 must be text (\"...\").").arg(Quoted(path)));
            return std::nullopt;
        }
        const QString s = v.toString();
        if (s.isEmpty() && !mayBeEmpty) {
            Fail(Texts::tr("%1 is empty.").arg(Quoted(path)));
            return std::nullopt;
        }
        // Counted in UTF-16 units, which equals the number of bytes for text that passes the
        // character test below.
        if (s.size() > maxLength) {
            Fail(Texts::tr("%1 is longer than %2 characters.").arg(Quoted(path)).arg(maxLength));
            return std::nullopt;
        }
        for (const QChar c : s) {
            // Refuses U+0000 to U+001F, U+007F to U+009F and everything above U+00FF. For example
            // U+00B5 passes, while U+20AC is reported with its four hexadecimal digits. A
            // character outside the basic plane arrives as two surrogates, both above U+00FF, and
            // is refused as well.
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0) ||
                c.unicode() > 0xFF) {
                Fail(Texts::tr("%1 holds a character the instrument cannot keep (U+%2).")
                         .arg(Quoted(path))
                         .arg(c.unicode(), 4, 16, QLatin1Char('0')));
                return std::nullopt;
            }
        }
        // Nothing is lost in this conversion, because the loop has let through only characters
        // that fit in one byte.
        return s.toLatin1().toStdString();
    }

    std::optional<int> Integer(const QJsonObject& o, std::string_view key, const QString& parent,
                               int low, int high) {
        const QString path = json::Path(parent, key);
        const QJsonValue v = Value(o, key);
        if (v.isUndefined()) {
            Missing(path);
            return std::nullopt;
        }
        const double d = v.toDouble(std::nan(""));
        // JSON has a single number type, so wholeness is tested by value: with a range of 0 to 5,
        // 3 and 3.0 pass, 2.5 and 6 do not. The range test must come before the cast to int, which
        // is undefined for a double that does not fit.
        if (!v.isDouble() || d != std::floor(d) || d < low || d > high) {
            Fail(Texts::tr("%1 must be a whole number from %2 to %3.")
                     .arg(Quoted(path))
                     .arg(low)
                     .arg(high));
            return std::nullopt;
        }
        return static_cast<int>(d);
    }

private:
    QString* m_error;
};

// A number as an instrument or an edit writes it: optional sign, digits with an optional point,
// an optional exponent. Nothing before or after it.
bool IsNumberText(const std::string& text) {
    // Accepts "5.", ".5" and "-1.5e3"; refuses ".", "1e" and "1,5". The pattern is compiled once
    // and reused.
    static const QRegularExpression number(
        QStringLiteral(R"(^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)"));
    return number.match(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())))
        .hasMatch();
}

// Has three outcomes: the text; nothing with *unknown set, for a null that is allowed; or nothing
// with *unknown clear, when the fault is in the reader's error. The caller must look at *unknown
// to tell the last two apart.
std::optional<std::string> ReadFactor(Reader& r, const QJsonObject& factors, const Item& item,
                                      const QString& parent, bool allowUnknown, bool* unknown) {
    const char* key = Key(item);
    const QString path = json::Path(parent, key);
    const QJsonValue v = factors.value(QLatin1StringView(key));
    *unknown = false;
    // An absent factor is undefined, not null, so it is a fault even where unknown values are
    // allowed.
    if (v.isNull() && allowUnknown) {
        *unknown = true;
        return std::nullopt;
    }
    const std::optional<QJsonObject> factor = r.Object(factors, key, parent);
    if (!factor) {
        return std::nullopt;
    }
    std::optional<std::string> text = r.Text(*factor, "text", path, kMaxFactorText, false);
    if (!text) {
        return std::nullopt;
    }
    const QString textPath = json::Path(path, "text");
    // The form is checked before the value, so the range check and the parser below get only text
    // that is a number from end to end.
    if (!IsNumberText(*text)) {
        r.Fail(Texts::tr("%1 must be a number written as text, e.g. \"1.5\"; it is \"%2\".")
                   .arg(Quoted(textPath), QString::fromLatin1(text->c_str())));
        return std::nullopt;
    }
    // The rule of the Factors page and quorvelctl set.
    if (quorvel::CheckFactorText(*text) != quorvel::FactorProblem::kNone) {
        r.Fail(Texts::tr("%1 is beyond what the instrument can hold.").arg(Quoted(textPath)));
        return std::nullopt;
    }
    const float value = cmd::ParseSingle(*text);
    const QString numberPath = json::Path(path, "number");
    const QJsonValue number = factor->value(QLatin1StringView("number"));
    if (number.isUndefined()) {
        r.Missing(numberPath);
        return std::nullopt;
    }
    if (!number.isDouble()) {
        r.Fail(Texts::tr("%1 must be a number.").arg(Quoted(numberPath)));
        return std::nullopt;
    }
    // The number is narrowed to single precision before the comparison. The double 0.1 and the
    // single 0.1 are not equal, so without the cast a file with "0.1" and 0.1 would be refused. A
    // text of "1.5" beside the number 2 still fails.
    if (static_cast<float>(number.toDouble()) != value) {
        r.Fail(Texts::tr("%1 is %2, but %3 reads as %4: they must agree.")
                   .arg(Quoted(numberPath), QString::number(number.toDouble()), Quoted(textPath),
                        QString::fromStdString(cmd::FormatG(value))));
        return std::nullopt;
    }
    // The text is what the configuration keeps, with its digits as written; the number served only
    // as a cross-check against an edit of one without the other.
    return text;
}

}  // namespace

namespace detail {

// Whole seconds in UTC with a closing Z: 11:30:00.250 at +02:00 becomes 09:30:00Z. The fraction is
// dropped, so a time read back can be earlier by less than a second.
QString TimeText(const QDateTime& t) {
    return t.toUTC().toString(Qt::ISODate);
}

std::optional<QDateTime> ParseTime(const QJsonValue& v) {
    if (!v.isString()) {
        return std::nullopt;
    }
    // This format takes times with and without a fraction of a second.
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid() || t.timeSpec() == Qt::LocalTime) {
        return std::nullopt;  // a time without its zone means different things in different places
    }
    return t.toUTC();
}

// Writes members into an object the caller has opened and will close, so the caller can put its
// own members around them. The keys must stay the same as those in ReadMembers.
void WriteMembers(json::Writer& w, const Configuration& c) {
    w.Key("instrument");
    w.BeginObject();
    w.Key("serial");
    w.Latin1(c.instrument.serial);
    w.Key("name");
    w.Latin1(c.instrument.name);
    w.EndObject();
    w.Key("saved");
    w.String(TimeText(c.time));
    w.Key("utility");
    w.String(c.utility);
    w.Key("mode");
    if (c.mode) {
        w.BeginObject();
        w.Key("output");
        w.Integer(c.mode->outputOption);
        w.Key("input");
        w.Integer(c.mode->inputOption);
        w.Key("sensitivity");
        w.Integer(c.mode->sensitivity);
        w.EndObject();
    } else {
        // An unknown mode is written as null and not left out: ReadMembers treats an absent member
        // as a fault in any case.
        w.Null();
    }
    w.Key("factors");
    w.BeginObject();
    for (const Item& item : AllItems()) {
        // The list of all items also holds the mode parts, which have been written above.
        if (item.kind != Item::Kind::Factor) {
            continue;
        }
        w.Key(Key(item));
        const std::optional<std::string>& text = c.Factor(item.factor);
        if (!text) {
            w.Null();
            continue;
        }
        w.BeginObject(true);
        w.Key("text");
        w.Latin1(*text);
        w.Key("number");
        // Derived from the text on the spot, so that the two agree when ReadFactor compares them.
        w.Number(cmd::ParseNumber(*text));
        w.EndObject();
    }
    w.EndObject();
}

// The path is the prefix for member names in messages, empty at the top level. With allowUnknown,
// a null mode or factor is accepted and left unset. The result is a whole configuration or
// nothing, never a partly filled one.
std::optional<Configuration> ReadMembers(const QJsonObject& o, const QString& path,
                                         bool allowUnknown, QString* error) {
    Reader r(error);
    Configuration c;
    const std::optional<QJsonObject> instrument = r.Object(o, "instrument", path);
    if (!instrument) {
        return std::nullopt;
    }
    const QString instrumentPath = json::Path(path, "instrument");
    const auto serial = r.Text(*instrument, "serial", instrumentPath, kMaxIdentityLength, false);
    // The serial number must not be empty, but the name may be. After a bad serial number the name
    // is not read at all.
    const auto name = serial ? r.Text(*instrument, "name", instrumentPath, kMaxIdentityLength, true)
                             : std::nullopt;
    if (!serial || !name) {
        return std::nullopt;
    }
    c.instrument = {*serial, *name};

    const QString savedPath = json::Path(path, "saved");
    const QJsonValue saved = o.value(QLatin1StringView("saved"));
    // Tested apart from ParseTime, which would return nothing for an absent member too and so give
    // the wrong message.
    if (saved.isUndefined()) {
        r.Missing(savedPath);
        return std::nullopt;
    }
    const std::optional<QDateTime> time = ParseTime(saved);
    if (!time) {
        r.Fail(Texts::tr("%1 must be a time with its zone, e.g. \"2025-06-01T09:30:00Z\".")
                   .arg(Quoted(savedPath)));
        return std::nullopt;
    }
    c.time = *time;
    const auto utility = r.Text(o, "utility", path, kMaxIdentityLength, true);
    if (!utility) {
        return std::nullopt;
    }
    // Reading up to the terminating zero is enough, since Text refuses a zero character inside the
    // string.
    c.utility = QString::fromLatin1(utility->c_str());

    const QJsonValue modeValue = o.value(QLatin1StringView("mode"));
    // Only an allowed null skips the block. An absent mode goes in and is reported as missing by
    // Object.
    if (!(modeValue.isNull() && allowUnknown)) {
        const std::optional<QJsonObject> mode = r.Object(o, "mode", path);
        if (!mode) {
            return std::nullopt;
        }
        const QString modePath = json::Path(path, "mode");
        const auto output = r.Integer(*mode, "output", modePath, 0, 5);
        const auto input = output ? r.Integer(*mode, "input", modePath, 0, 2) : std::nullopt;
        const auto sensitivity =
            input ? r.Integer(*mode, "sensitivity", modePath, 0, 63) : std::nullopt;
        // Each part is read only if the one before it succeeded, so testing the last one covers
        // all three.
        if (!sensitivity) {
            return std::nullopt;
        }
        c.mode = cmd::ModeSetting{*output, *input, *sensitivity};
    }

    const std::optional<QJsonObject> factors = r.Object(o, "factors", path);
    if (!factors) {
        return std::nullopt;
    }
    const QString factorsPath = json::Path(path, "factors");
    for (const Item& item : AllItems()) {
        if (item.kind != Item::Kind::Factor) {
            continue;
        }
        bool unknown = false;
        c.Factor(item.factor) = ReadFactor(r, *factors, item, factorsPath, allowUnknown, &unknown);
        // An unset factor is acceptable only if it was an allowed null; otherwise the reader
        // already holds the fault.
        if (!c.Factor(item.factor) && !unknown) {
            return std::nullopt;
        }
    }
    return c;
}

}  // namespace detail

// Does not check for completeness itself. Unknown values would come out as null, which
// FromFileText refuses, so the caller has to make sure of it first.
QByteArray ToFileText(const Configuration& c) {
    json::Writer w;
    w.BeginObject();
    w.Key("format");
    w.Latin1(kFileFormat);
    w.Key("version");
    w.Integer(kFileVersion);
    detail::WriteMembers(w, c);
    w.EndObject();
    return w.Text();
}

// The checks run from the general to the particular, so a file of another kind or version gets a
// message saying so and not a complaint about some member. On failure the configuration is unset
// and error holds the text.
FileResult FromFileText(const QByteArray& text) {
    FileResult result;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result.error = Texts::tr("The file is not JSON: %1 (at character %2).")
                           .arg(parseError.errorString())
                           .arg(parseError.offset);
        return result;
    }
    // An array is valid JSON too and passes the parser.
    if (!doc.isObject()) {
        result.error = Texts::tr("The file does not hold a configuration ({...}).");
        return result;
    }
    const QJsonObject o = doc.object();
    // A missing format, or one that is not text, reads as empty text and goes through the same
    // comparison.
    if (o.value(QLatin1StringView("format")).toString() != QLatin1StringView(kFileFormat)) {
        result.error = Texts::tr(
                           "The file is not a Quorvel configuration: \"format\" is not "
                           "\"%1\".")
                           .arg(QLatin1StringView(kFileFormat));
        return result;
    }
    const QJsonValue version = o.value(QLatin1StringView("version"));
    const double v = version.toDouble(std::nan(""));
    if (!version.isDouble() || v != std::floor(v)) {
        result.error = Texts::tr("\"version\" is missing or not a whole number.");
        return result;
    }
    // Compared as a double, without a cast, so a huge version number cannot overflow. Older and
    // newer versions are both refused.
    if (v != kFileVersion) {
        result.error = Texts::tr(
                           "The file is of format version %1; this utility reads version "
                           "%2 only.")
                           .arg(version.toVariant().toString())
                           .arg(kFileVersion);
        return result;
    }
    // No null is allowed here: a configuration file has to give the mode and all the factors.
    result.configuration = detail::ReadMembers(o, {}, false, &result.error);
    return result;
}

FileResult ReadConfigurationFile(const QString& path) {
    QByteArray text;
    QString error;
    bool tooLarge = false;
    if (!json::ReadFile(path, kMaxFileBytes, &text, &error, &tooLarge)) {
        // Being over the size limit has its own message; the text in error is used for the other
        // failures.
        if (tooLarge) {
            return {std::nullopt, Texts::tr("%1 is too large to be a configuration.").arg(path)};
        }
        return {std::nullopt, Texts::tr("%1 cannot be read: %2").arg(path, error)};
    }
    return FromFileText(text);
}

bool WriteConfigurationFile(const QString& path, const Configuration& c, QString* error,
                            quorvel::Links links) {
    // Checked before the file is touched, so an incomplete read leaves an existing file as it was.
    if (!c.Complete()) {
        *error = Texts::tr("Not every value was read: nothing was saved.");
        return false;
    }
    return json::ReplaceFile(path, ToFileText(c), error, links);
}

}  // namespace config

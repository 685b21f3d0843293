// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/configuration.h"

#include <QStringList>

#include <algorithm>

namespace config {

namespace {

// tr() for the free functions of this file.
struct Texts {
    // The class name given here is the translation context. It has to equal the context named in
    // the QT_TRANSLATE_NOOP entries below, or Texts::tr would look their texts up elsewhere and
    // leave them untranslated.
    Q_DECLARE_TR_FUNCTIONS(Configuration)
};

struct FactorKey {
    cmd::Factor factor;
    const char* key;
    const char* label;
};

// KeyOf picks a row by the factor's numeric value and does not compare the factor column, so the
// rows have to stand in the enum's order with none left out.
constexpr FactorKey kFactorKeys[] = {
    {cmd::Factor::RateScaling, "rateScaling", QT_TRANSLATE_NOOP("Configuration", "Rate Scaling")},
    {cmd::Factor::Offset, "offset", QT_TRANSLATE_NOOP("Configuration", "Offset")},
    {cmd::Factor::LowAlarm, "lowAlarm", QT_TRANSLATE_NOOP("Configuration", "Low Alarm")},
    {cmd::Factor::HighAlarm, "highAlarm", QT_TRANSLATE_NOOP("Configuration", "High Alarm")},
    {cmd::Factor::Reference, "reference", QT_TRANSLATE_NOOP("Configuration", "Reference")},
    {cmd::Factor::Fullscale, "fullscale", QT_TRANSLATE_NOOP("Configuration", "Fullscale")},
    {cmd::Factor::TotalScaling, "totalScaling",
     QT_TRANSLATE_NOOP("Configuration", "Total Scaling")},
    {cmd::Factor::DivisionFactor, "divisionFactor",
     QT_TRANSLATE_NOOP("Configuration", "Division Factor")},
    {cmd::Factor::MaxPeriod, "maxPeriod", QT_TRANSLATE_NOOP("Configuration", "Max. Period")},
    {cmd::Factor::DpPosition, "dpPosition", QT_TRANSLATE_NOOP("Configuration", "D.P. Position")},
};

const FactorKey& KeyOf(cmd::Factor f) {
    return kFactorKeys[static_cast<std::size_t>(f)];
}

// The Mode page's button texts, by option code.
constexpr const char* kOutputNames[] = {
    QT_TRANSLATE_NOOP("Configuration", "0 - 5V"),   QT_TRANSLATE_NOOP("Configuration", "1 - 5V"),
    QT_TRANSLATE_NOOP("Configuration", "0 - 10V"),  QT_TRANSLATE_NOOP("Configuration", "2 - 10V"),
    QT_TRANSLATE_NOOP("Configuration", "0 - 20mA"), QT_TRANSLATE_NOOP("Configuration", "4 - 20mA"),
};
// Option codes index this table and the one above directly. OptionName holds their lengths as the
// literals 6 and 3, so a name added to either needs its bound changed there too.
constexpr const char* kInputNames[] = {
    QT_TRANSLATE_NOOP("Configuration", "High sensitivity (I/P B)"),
    QT_TRANSLATE_NOOP("Configuration", "Std. sensitivity (I/P A)"),
    QT_TRANSLATE_NOOP("Configuration", "Reed Contact (I/P A)"),
};

// Empty for a factor only. ValueText returns factors before it calls this, which is why it can
// dereference the result.
std::optional<int> ModePart(const cmd::ModeSetting& m, Item::Kind kind) {
    switch (kind) {
        case Item::Kind::Output:
            return m.outputOption;
        case Item::Kind::Input:
            return m.inputOption;
        case Item::Kind::Sensitivity:
            return m.sensitivity;
        case Item::Kind::Factor:
            break;
    }
    return std::nullopt;
}

}  // namespace

bool Configuration::Complete() const {
    return mode.has_value() &&
           std::all_of(factors.begin(), factors.end(), [](const auto& f) { return f.has_value(); });
}

QString UtilityVersion() {
    return QStringLiteral("Quorvel " QUORVEL_VERSION);
}

// Built on the first call and kept until the program ends, so the reference stays valid for
// callers. The 3 in the reserve stands for the mode's parts added after the factors.
const std::vector<Item>& AllItems() {
    static const std::vector<Item> items = [] {
        std::vector<Item> all;
        all.reserve(std::size(cmd::kWriteOrder) + 3);
        for (const cmd::Factor f : cmd::kWriteOrder) {
            all.push_back({Item::Kind::Factor, f});
        }
        all.push_back({Item::Kind::Output});
        all.push_back({Item::Kind::Input});
        all.push_back({Item::Kind::Sensitivity});
        return all;
    }();
    return items;
}

// History entries store these strings and ItemOfKey looks them up again, so renaming one makes
// ReadItems refuse the entries that already hold the old key.
const char* Key(const Item& item) {
    switch (item.kind) {
        case Item::Kind::Factor:
            return KeyOf(item.factor).key;
        case Item::Kind::Output:
            return "output";
        case Item::Kind::Input:
            return "input";
        case Item::Kind::Sensitivity:
            return "sensitivity";
    }
    return "";
}

// Matches the exact text, case included, against each item's Key in turn.
std::optional<Item> ItemOfKey(std::string_view key) {
    for (const Item& item : AllItems()) {
        if (key == Key(item)) {
            return item;
        }
    }
    return std::nullopt;
}

QString Label(const Item& item) {
    switch (item.kind) {
        case Item::Kind::Factor:
            return Texts::tr(KeyOf(item.factor).label);
        case Item::Kind::Output:
            return Texts::tr("Analogue output");
        case Item::Kind::Input:
            return Texts::tr("Input");
        case Item::Kind::Sensitivity:
            return Texts::tr("Sensitivity");
    }
    return {};
}

std::optional<std::string> ValueText(const Configuration& c, const Item& item) {
    if (item.kind == Item::Kind::Factor) {
        return c.Factor(item.factor);
    }
    if (!c.mode) {
        return std::nullopt;
    }
    return std::to_string(*ModePart(*c.mode, item.kind));
}

namespace {
// The option's name, when the value is an option code that has one.
std::optional<QString> OptionName(const Item& item, const std::string& value) {
    // Only the output and the input have named options; a factor or a sensitivity that happens to
    // be "2" must not pick up a name.
    if (item.kind != Item::Kind::Output && item.kind != Item::Kind::Input) {
        return std::nullopt;
    }
    const int code = cmd::ParseInteger(value);
    const bool output = item.kind == Item::Kind::Output;
    // Output "5" gives "4 - 20mA", while output "6" and input "3" lie past the last name and give
    // nothing. Callers then fall back to the raw text.
    if (code < 0 || code >= (output ? 6 : 3)) {
        return std::nullopt;
    }
    return Texts::tr(output ? kOutputNames[code] : kInputNames[code]);
}

QString Latin1(const std::string& s) {
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

QString DisplayText(const Item& item, const std::optional<std::string>& value) {
    if (!value) {
        return Texts::tr("not read");
    }
    if (const std::optional<QString> name = OptionName(item, *value)) {
        // Both texts go in through one arg call, so a percent sign and digit inside the first is
        // not taken for a place marker when the second is filled in.
        return QStringLiteral("%1 [%2]").arg(*name, Latin1(*value));
    }
    return Latin1(*value);
}

QString ValueName(const Item& item, const std::string& value) {
    return OptionName(item, value).value_or(Latin1(value));
}

bool SameValue(const Item& item, const std::string& a, const std::string& b) {
    if (item.kind == Item::Kind::Factor) {
        // The parsed values are compared exactly, without a tolerance: texts that parse to the
        // same number are equal, and neighbouring values are not.
        return cmd::ParseSingle(a) == cmd::ParseSingle(b);
    }
    return cmd::ParseInteger(a) == cmd::ParseInteger(b);
}

std::string WrittenText(cmd::Factor factor, const std::string& text) {
    const std::string frame = cmd::FactorWrite(factor, text);
    // Takes the text from the frame a real write would use, so the limit is applied in one place,
    // FactorWrite. Exactly one character is cut at each end; a change of the frame's layout has to
    // be followed here.
    return frame.substr(1, frame.size() - 2);
}

bool AboveLimit(cmd::Factor factor, const std::string& text) {
    const std::optional<float> limit = cmd::Info(factor).limit;
    // Strictly above: with a limit of 0.5, "0.7" is limited and "0.5" is not. A factor without a
    // limit is never limited.
    return limit && cmd::ParseSingle(text) > *limit;
}

std::vector<Difference> Compare(const Configuration& instrument, const Configuration& wanted) {
    std::vector<Difference> all;
    for (const Item& item : AllItems()) {
        Difference d{item, ValueText(instrument, item), ValueText(wanted, item)};
        // With no wanted value both flags stay false, so Plan skips the item.
        if (d.wanted) {
            std::string effective = *d.wanted;
            if (item.kind == Item::Kind::Factor) {
                d.limited = AboveLimit(item.factor, *d.wanted);
                // Compares against what a write would leave behind, not the wanted text. Wanted
                // "0.7" under a limit of 0.5 becomes "0.5"; an instrument already at "0.5" then
                // shows limited but not differs, and loading the same file again writes nothing.
                effective = WrittenText(item.factor, *d.wanted);
            }
            d.differs = !d.instrument || !SameValue(item, *d.instrument, effective);
        }
        all.push_back(std::move(d));
    }
    return all;
}

bool WritePlan::Empty() const {
    return !mode && std::none_of(factors.begin(), factors.end(),
                                 [](const auto& f) { return f.has_value(); });
}

std::vector<Item> WritePlan::Items() const {
    std::vector<Item> items;
    for (const cmd::Factor f : cmd::kWriteOrder) {
        if (factors[static_cast<std::size_t>(f)]) {
            items.push_back({Item::Kind::Factor, f});
        }
    }
    // The mode is held as one setting, so all three parts are listed even when only one of them
    // differed.
    if (mode) {
        items.push_back({Item::Kind::Output});
        items.push_back({Item::Kind::Input});
        items.push_back({Item::Kind::Sensitivity});
    }
    return items;
}

// Expects the differences Compare made against this same wanted configuration: differs is set only
// where a wanted value exists, which makes the dereference below valid.
WritePlan Plan(const std::vector<Difference>& differences, const Configuration& wanted) {
    WritePlan plan;
    for (const Difference& d : differences) {
        if (!d.differs) {
            continue;
        }
        if (d.item.kind == Item::Kind::Factor) {
            // The wanted text is stored as it is, not yet limited; WrittenText tells what a write
            // of it carries.
            plan.factors[static_cast<std::size_t>(d.item.factor)] = *d.wanted;
        } else {
            // One differing part brings in the whole wanted mode. Further differing parts assign
            // the same value again, which changes nothing.
            plan.mode = wanted.mode;
        }
    }
    return plan;
}

QString Describe(const std::vector<Change>& changes) {
    QStringList parts;
    for (const Change& c : changes) {
        const QString to = ValueName(c.item, c.to);
        // Without an earlier value the left side is dropped: "Offset → 2.5" instead of "Offset 1.5
        // → 2.5".
        if (c.from) {
            parts << Texts::tr("%1 %2 → %3").arg(Label(c.item), ValueName(c.item, *c.from), to);
        } else {
            parts << Texts::tr("%1 → %2").arg(Label(c.item), to);
        }
    }
    return parts.join(QStringLiteral("; "));
}

QString ItemList(const std::vector<Item>& items) {
    QStringList labels;
    for (const Item& item : items) {
        labels << Label(item);
    }
    return labels.join(QStringLiteral(", "));
}

}  // namespace config

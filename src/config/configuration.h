// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One instrument's configuration (its mode and its ten factors), the items it consists of, and
// how two configurations compare. Pure data: no link, no files, no windows.

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "protocol/command_set.h"

namespace config {

// The instrument a configuration belongs to: its serial number as the name table keys it, and
// the friendly name it had.
struct Identity {
    std::string serial;
    std::string name;

    bool operator==(const Identity&) const = default;
};

struct Configuration {
    Identity instrument;
    QDateTime time;   // when it was read, UTC
    QString utility;  // the utility that read it, e.g. "Quorvel 1.2.0"
    // Unknown parts are empty: a history snapshot keeps what the utility knew before a write.
    // A configuration file has them all.
    std::optional<cmd::ModeSetting> mode;
    // By query index; each the text the instrument reported ("%g" of its single-precision value).
    std::array<std::optional<std::string>, cmd::kFactorCount> factors;

    std::optional<std::string>& Factor(cmd::Factor f) { return factors[Index(f)]; }
    const std::optional<std::string>& Factor(cmd::Factor f) const { return factors[Index(f)]; }
    bool Complete() const;
    static std::size_t Index(cmd::Factor f) { return static_cast<std::size_t>(f); }
};

// The utility's name and version, as configurations and history entries carry it.
QString UtilityVersion();

// ---- Items: the thirteen values of a configuration, in the order they are shown and written:
// the ten factors in the Factors page's write order, then the mode's three parts.

struct Item {
    enum class Kind { Factor, Output, Input, Sensitivity };
    Kind kind = Kind::Factor;
    cmd::Factor factor = cmd::Factor::RateScaling;  // Kind::Factor only

    bool operator==(const Item&) const = default;
};

const std::vector<Item>& AllItems();

// The key the files use ("divisionFactor", "output", ...), and the item of a key.
const char* Key(const Item& item);
std::optional<Item> ItemOfKey(std::string_view key);

// The label shown to the operator ("Division Factor", "Analogue output", ...), translated.
QString Label(const Item& item);

// The item's value as text ("0.25", "5", ...); empty when unknown.
std::optional<std::string> ValueText(const Configuration& c, const Item& item);

// How a value reads to the operator: factors as they are, the options by their names, the code
// in brackets ("4 - 20mA [5]"); unknown values as "not read".
QString DisplayText(const Item& item, const std::optional<std::string>& value);
// As DisplayText, without the code: what a change reads as ("4 - 20mA").
QString ValueName(const Item& item, const std::string& value);

// Whether two texts of an item hold the same value: factors compared at single precision (the
// instrument's precision: "1.50" and "1.5" are the same), mode parts as integers.
bool SameValue(const Item& item, const std::string& a, const std::string& b);

// What a write of the factor text carries: the limited value ("0.5" for 0.7 in Division
// Factor), or the text itself.
std::string WrittenText(cmd::Factor factor, const std::string& text);
// Whether the text lies above its factor's limit (it is then written as the limit).
bool AboveLimit(cmd::Factor factor, const std::string& text);

// ---- Comparing an instrument's configuration with a wanted one (a file, a history snapshot).

struct Difference {
    Item item;
    std::optional<std::string> instrument;
    std::optional<std::string> wanted;
    // The instrument would have to change: the wanted value is known and the instrument's is
    // not, or holds another value than what a write would carry.
    bool differs = false;
    bool limited = false;  // the wanted value lies above its limit: the limit is what is written
};

// Every item, in AllItems order.
std::vector<Difference> Compare(const Configuration& instrument, const Configuration& wanted);

// What a load writes: the differing factors (by query index, the text to write) and the mode,
// when any part of it differs. Unknown wanted values are left alone.
struct WritePlan {
    std::array<std::optional<std::string>, cmd::kFactorCount> factors;
    std::optional<cmd::ModeSetting> mode;

    bool Empty() const;
    std::vector<Item> Items() const;  // in write order
};

WritePlan Plan(const std::vector<Difference>& differences, const Configuration& wanted);

// ---- Changes, as a history entry records them: an item, its value before (unknown when it was
// not read) and the value written.

struct Change {
    Item item;
    std::optional<std::string> from;
    std::string to;

    bool operator==(const Change&) const = default;
};

// "Offset 1.5 → 2.5; Sensitivity 40 → 32", translated.
QString Describe(const std::vector<Change>& changes);
// "Offset, High Alarm".
QString ItemList(const std::vector<Item>& items);

}  // namespace config

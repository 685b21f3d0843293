// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/modbus_units.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <set>

#include "platform/private_file.h"

namespace telemetry {

namespace {

// Reads and writes the text that ties Modbus unit numbers to instrument serial numbers, and hands
// a unit to a serial number that has none yet. Load fills the table through ParseUnits; Assign
// looks there first, then picks a unit, stores it and rewrites the whole file from UnitsText. Load
// has to come before Assign, because it brings in the units already given out and decides whether
// the file may be replaced. There is no locking here, so callers on several threads must take
// turns.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Counting '\r' as blank lets a file with CRLF line ends parse like one with plain newlines.
// Blanks inside the text stay.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A serial number a line can carry and give back unchanged.
bool Writable(std::string_view serial) {
    if (serial.empty() || serial.front() == '#' || Trim(serial) != serial) {
        return false;
    }
    // A newline inside a serial number would split its line in two when the file is read back, so
    // control characters are refused.
    for (const char c : serial) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::map<int, std::string> ParseUnits(std::string_view text, std::vector<std::string>* problems) {
    std::map<int, std::string> units;
    std::set<std::string> serials;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // A last line without a newline leaves the text empty, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++lineNumber;
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // The split is at the first blank, so "3  AB 12" gives unit 3 and the serial number "AB
        // 12", inner blank kept.
        const std::size_t gap = line.find_first_of(" \t");
        const std::string_view number = line.substr(0, gap);
        const std::string serial(gap == std::string_view::npos ? std::string_view()
                                                               : Trim(line.substr(gap)));
        int unit = 0;
        const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), unit);
        const auto problem = [&](const std::string& why) {
            if (problems != nullptr) {
                problems->push_back("line " + std::to_string(lineNumber) + ": " + why);
            }
        };
        // The number has to be used up to its last character: "3x" stops early at the x, "300" is
        // out of range, and a value too big for int sets ec.
        if (ec != std::errc() || ptr != number.data() + number.size() || unit < kFirstUnit ||
            unit > kLastUnit || serial.empty()) {
            problem("not \"UNIT SERIAL\" with a unit from " + std::to_string(kFirstUnit) + " to " +
                    std::to_string(kLastUnit));
        } else if (units.count(unit) != 0) {
            // The unit is checked before the serial number is claimed, so a line refused here
            // leaves its serial number free: "1 A", "1 B", "2 B" gives A unit 1 and B unit 2.
            problem("unit " + std::to_string(unit) + " is given to " + units[unit] + " already");
        } else if (!serials.insert(serial).second) {
            problem(serial + " has a unit already");
        } else {
            units[unit] = serial;
        }
    }
    return units;
}

std::string UnitsText(const std::map<int, std::string>& units) {
    std::string text =
        "# Modbus unit identifiers of quorvelctl serve --modbus: UNIT SERIAL, one instrument a\n"
        "# line. Edit while the service is stopped; a new instrument takes the lowest free unit.\n";
    for (const auto& [unit, serial] : units) {
        text += std::to_string(unit) + ' ' + serial + '\n';
    }
    return text;
}

UnitTable::UnitTable(std::string path) : m_path(std::move(path)) {}

bool UnitTable::Load(std::string* error) {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone counts as present and is not
    // taken for a missing file.
    if (::lstat(m_path.c_str(), &st) != 0 && errno == ENOENT) {
        m_units.clear();
        m_mayWrite = true;
        return true;
    }
    std::string content;
    std::string why;
    if (!quorvel::ReadRegularFile(m_path, kMaxFileBytes, &content, &why)) {
        *error = m_path + ": " + why;
        m_mayWrite = false;  // never replace a file that could not be read
        return false;
    }
    std::vector<std::string> problems;
    // Bad lines do not make Load fail: it returns true with the first problem in *error, so a
    // caller has to look at both.
    m_units = ParseUnits(content, &problems);
    m_mayWrite = true;
    if (!problems.empty()) {
        *error = m_path + ": " + problems.front();
    }
    return true;
}

std::optional<int> UnitTable::UnitOf(const std::string& serial) const {
    for (const auto& [unit, s] : m_units) {
        if (s == serial) {
            return unit;
        }
    }
    return std::nullopt;
}

std::optional<int> UnitTable::Assign(const std::string& serial, std::string* error) {
    if (const std::optional<int> unit = UnitOf(serial)) {
        return unit;
    }
    if (!Writable(serial)) {
        *error = "the serial number \"" + serial + "\" cannot be kept in " + m_path;
        return std::nullopt;
    }
    int unit = kFirstUnit;
    // With units 1, 2 and 4 taken the search stops at 3, so a gap is filled before the numbers
    // grow.
    while (unit <= kLastUnit && m_units.count(unit) != 0) {
        ++unit;
    }
    if (unit > kLastUnit) {
        *error = "all Modbus units are taken: " + serial + " gets none";
        return std::nullopt;
    }
    // Stored before the save is tried, so a failed save still leaves UnitOf and later calls with
    // the same answer.
    m_units[unit] = serial;
    if (!m_mayWrite) {
        *error = m_path + " could not be read: unit " + std::to_string(unit) + " of " + serial +
                 " is kept for this run only";
    } else if (!quorvel::ReplacePrivateFile(m_path, UnitsText(m_units), error)) {
        *error += ": unit " + std::to_string(unit) + " of " + serial + " is kept for this run only";
    }
    return unit;
}

}  // namespace telemetry

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The Modbus unit identifier of each instrument, kept by serial number in ModbusUnits.txt beside
// DevicesDB.str, so that a SCADA's addressing survives restarts and re-plugging. The file is
// plain text for the user to read and edit: one "UNIT SERIAL" a line, '#' starts a comment.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telemetry {

inline constexpr const char* kModbusUnitsFile = "ModbusUnits.txt";
// Unit identifiers a serial line gateway may address; 0 is broadcast, 248-255 are reserved.
inline constexpr int kFirstUnit = 1;
inline constexpr int kLastUnit = 247;

// The file's text as unit -> serial number. Lines that say nothing usable, and a unit or a
// serial number that an earlier line has taken, are skipped and described in *problems.
std::map<int, std::string> ParseUnits(std::string_view text, std::vector<std::string>* problems);
std::string UnitsText(const std::map<int, std::string>& units);

class UnitTable {
public:
    explicit UnitTable(std::string path = kModbusUnitsFile);

    // Reads the file; a missing one is an empty table. False with the reason in *error when it
    // exists but cannot be read (then Assign keeps new units in memory only).
    bool Load(std::string* error);
    std::optional<int> UnitOf(const std::string& serial) const;
    // The serial number's unit; a new serial number takes the lowest free unit, and the file is
    // saved (a failure to save is said in *error, the unit is kept for this run). nullopt when
    // all units are taken or the serial number cannot be written as a line.
    std::optional<int> Assign(const std::string& serial, std::string* error);
    const std::map<int, std::string>& Units() const { return m_units; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::map<int, std::string> m_units;
    bool m_mayWrite = true;
};

}  // namespace telemetry

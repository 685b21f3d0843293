// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The registers every instrument's unit shows over Modbus TCP: one table, from which the server
// encodes and decodes, the README's and the manual page's table is written, and the tests read.
// 32-bit values take two registers, the high word first (big-endian words of big-endian bytes,
// "ABCD"); a value not known (no reading yet, a text that is no number) is a quiet NaN, or all
// ones for an integer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telemetry {

enum class RegisterTable { Input, Holding };
enum class RegisterType { Float32, Uint32, Uint16, Bits, Text };

struct RegisterEntry {
    RegisterTable table;
    int address;  // 0-based, as on the wire
    int count;    // registers
    RegisterType type;
    const char* key;  // readings' field or configuration file key
    const char* meaning;
};

const std::vector<RegisterEntry>& RegisterMap();
// The entry with this key, or null.
const RegisterEntry* FindRegister(RegisterTable table, const std::string& key);
// Registers in each table.
int RegisterCount(RegisterTable table);

// The status register.
enum class UnitStatus : std::uint16_t { Offline = 0, Online = 1, NoAnswer = 2 };
// The alarm register's bits.
inline constexpr std::uint16_t kAlarmBelowLow = 1;
inline constexpr std::uint16_t kAlarmAboveHigh = 2;
inline constexpr std::size_t kSerialRegisters = 10;  // 20 characters, two a register

// What one instrument's unit shows.
struct UnitValues {
    std::string serial;
    std::optional<float> rate, analogue, minimum, maximum, total;
    std::optional<std::int64_t> ageMs;
    UnitStatus status = UnitStatus::Offline;
    // Factors by configuration key order of the map; mode parts likewise.
    std::array<std::optional<float>, 10> factors;
    std::optional<int> output, input, sensitivity;
};

// The rate compared with the Low Alarm and High Alarm factors.
std::uint16_t AlarmBits(const UnitValues& values);

std::vector<std::uint16_t> InputRegisters(const UnitValues& values);
std::vector<std::uint16_t> HoldingRegisters(const UnitValues& values);

// Register words of a 32-bit float, high word first, and back.
std::array<std::uint16_t, 2> FloatWords(float value);
float WordsFloat(std::uint16_t high, std::uint16_t low);

// A write of holding registers as (key, value text) pairs in address order; nullopt with the
// Modbus exception code in *exception when it does not cover whole values of the map (0x02) or a
// value cannot be one (0x03: not a finite number, a mode part out of its range).
struct HoldingWrite {
    std::string key;
    std::string text;
};
std::optional<std::vector<HoldingWrite>> DecodeHoldingWrite(int address,
                                                            const std::vector<std::uint16_t>& words,
                                                            int* exception);

// The map as a Markdown table (README) and as roff table rows (manual page).
std::string RegisterMapMarkdown();

}  // namespace telemetry

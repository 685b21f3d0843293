// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/modbus_map.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace telemetry {

namespace {

using T = RegisterTable;
using Y = RegisterType;

// The factors in query-index order, then the mode's three parts.
const char* const kFactorKeys[] = {"rateScaling", "offset",    "lowAlarm",     "highAlarm",
                                   "reference",   "fullscale", "totalScaling", "divisionFactor",
                                   "maxPeriod",   "dpPosition"};

// Input rows carry fixed addresses, while holding rows are laid out by a running counter: the ten
// factors start at 0, 2, and so on to 18, and the mode parts follow at 20, 21 and 22. Inserting or
// reordering a factor key shifts every holding address after it, which clients would notice.
std::vector<RegisterEntry> MakeMap() {
    std::vector<RegisterEntry> map = {
        {T::Input, 0, 2, Y::Float32, "rate", "rate, as last read"},
        {T::Input, 2, 2, Y::Float32, "analogue", "analogue output value (unit by the mode)"},
        {T::Input, 4, 2, Y::Float32, "minimum", "minimum rate"},
        {T::Input, 6, 2, Y::Float32, "maximum", "maximum rate"},
        {T::Input, 8, 2, Y::Float32, "total", "total"},
        {T::Input, 10, 2, Y::Uint32, "ageMs",
         "milliseconds since the last reading (all ones: none yet)"},
        {T::Input, 12, 1, Y::Uint16, "status", "0 offline, 1 online, 2 no answer"},
        {T::Input, 13, 1, Y::Bits, "alarms",
         "bit 0: rate below Low Alarm, bit 1: rate above High Alarm"},
        {T::Input, 14, static_cast<int>(kSerialRegisters), Y::Text, "serial",
         "serial number, two characters a register, first in the high byte, NUL-padded"},
    };
    int address = 0;
    for (const char* key : kFactorKeys) {
        map.push_back({T::Holding, address, 2, Y::Float32, key, "factor"});
        address += 2;
    }
    map.push_back({T::Holding, address, 1, Y::Uint16, "output", "mode: analogue output option"});
    map.push_back({T::Holding, address + 1, 1, Y::Uint16, "input", "mode: input option"});
    map.push_back({T::Holding, address + 2, 1, Y::Uint16, "sensitivity", "mode: sensitivity"});
    return map;
}

// The entry's count decides the layout: 0x00012345 becomes 0x0001 then 0x2345 in two registers,
// while a single register keeps only the low 16 bits. The entry must not be null and must lie
// within regs, as neither is checked.
void Put(std::vector<std::uint16_t>& regs, const RegisterEntry* entry, std::uint32_t value) {
    if (entry->count == 2) {
        regs[static_cast<std::size_t>(entry->address)] = static_cast<std::uint16_t>(value >> 16);
        regs[static_cast<std::size_t>(entry->address) + 1] = static_cast<std::uint16_t>(value);
    } else {
        regs[static_cast<std::size_t>(entry->address)] = static_cast<std::uint16_t>(value);
    }
}

// Stores the float's bit pattern, not a converted number: 12.5 goes out as 0x4148, 0x0000.
void PutFloat(std::vector<std::uint16_t>& regs, const RegisterEntry* entry,
              const std::optional<float>& value) {
    Put(regs, entry,
        std::bit_cast<std::uint32_t>(value ? *value : std::numeric_limits<float>::quiet_NaN()));
}

// The range a mode part's register takes.
int ModeLimit(const std::string& key) {
    // The limit is inclusive. Any key other than "sensitivity" gets 15, so this is meant for the
    // mode keys only.
    return key == "sensitivity" ? 63 : 15;
}

}  // namespace

const std::vector<RegisterEntry>& RegisterMap() {
    // Built on the first call, which C++ makes thread-safe, and constant afterwards. Pointers
    // returned by FindRegister therefore stay valid while the program runs.
    static const std::vector<RegisterEntry> map = MakeMap();
    return map;
}

const RegisterEntry* FindRegister(RegisterTable table, const std::string& key) {
    for (const RegisterEntry& e : RegisterMap()) {
        if (e.table == table && key == e.key) {
            return &e;
        }
    }
    return nullptr;
}

int RegisterCount(RegisterTable table) {
    int count = 0;
    for (const RegisterEntry& e : RegisterMap()) {
        if (e.table == table) {
            // Takes the furthest end of any row and not the sum of counts, so a gap in the
            // addresses would still be covered. The input table ends with the serial number at 14
            // + 10 = 24, the holding table with the sensitivity at 22 + 1 = 23.
            count = std::max(count, e.address + e.count);
        }
    }
    return count;
}

std::uint16_t AlarmBits(const UnitValues& values) {
    std::uint16_t bits = 0;
    // Indexes 2 and 3 are the places of lowAlarm and highAlarm in kFactorKeys, so reordering the
    // keys means changing these too. The comparisons are strict and need both values: with limits
    // 10 and 100, a rate of 5 gives 1, a rate of exactly 10 gives 0, and an unknown rate or limit
    // sets no bit.
    const auto& low = values.factors[2];
    const auto& high = values.factors[3];
    if (values.rate && low && *values.rate < *low) {
        bits |= kAlarmBelowLow;
    }
    if (values.rate && high && *values.rate > *high) {
        bits |= kAlarmAboveHigh;
    }
    return bits;
}

std::array<std::uint16_t, 2> FloatWords(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    return {static_cast<std::uint16_t>(bits >> 16), static_cast<std::uint16_t>(bits)};
}

float WordsFloat(std::uint16_t high, std::uint16_t low) {
    // The high word is widened before the shift, because as a promoted int a value of 0x8000 or
    // more would be shifted into the sign bit.
    return std::bit_cast<float>((static_cast<std::uint32_t>(high) << 16) | low);
}

std::vector<std::uint16_t> InputRegisters(const UnitValues& v) {
    // Starts from zeros, which both pads the serial number and lets its bytes be merged in with OR
    // below.
    std::vector<std::uint16_t> regs(static_cast<std::size_t>(RegisterCount(T::Input)), 0);
    const auto at = [](const char* key) { return FindRegister(T::Input, key); };
    PutFloat(regs, at("rate"), v.rate);
    PutFloat(regs, at("analogue"), v.analogue);
    PutFloat(regs, at("minimum"), v.minimum);
    PutFloat(regs, at("maximum"), v.maximum);
    PutFloat(regs, at("total"), v.total);
    constexpr std::int64_t kNone = 0xffffffff;
    // A known age is held between 0 and 0xfffffffe, so even a very old reading cannot be mistaken
    // for the all-ones mark of no reading.
    Put(regs, at("ageMs"),
        static_cast<std::uint32_t>(v.ageMs ? std::clamp<std::int64_t>(*v.ageMs, 0, kNone - 1)
                                           : kNone));
    Put(regs, at("status"), static_cast<std::uint16_t>(v.status));
    Put(regs, at("alarms"), AlarmBits(v));
    const RegisterEntry* serial = at("serial");
    // Even indexes fill the high byte and odd ones the low byte: "AB1" becomes 0x4142, 0x3100.
    // Characters past the twentieth are cut off. Going through unsigned char keeps bytes above
    // 0x7f from being sign-extended into the neighbouring character.
    for (std::size_t i = 0; i < v.serial.size() && i < 2 * kSerialRegisters; ++i) {
        const auto byte = static_cast<std::uint16_t>(static_cast<unsigned char>(v.serial[i]));
        regs[static_cast<std::size_t>(serial->address) + i / 2] |=
            static_cast<std::uint16_t>(i % 2 == 0 ? byte << 8 : byte);
    }
    return regs;
}

std::vector<std::uint16_t> HoldingRegisters(const UnitValues& v) {
    std::vector<std::uint16_t> regs(static_cast<std::size_t>(RegisterCount(T::Holding)), 0);
    // The same index picks the key and the value, so the factors array must keep the order and
    // length of kFactorKeys.
    for (std::size_t i = 0; i < v.factors.size(); ++i) {
        PutFloat(regs, FindRegister(T::Holding, kFactorKeys[i]), v.factors[i]);
    }
    // The unknown mark 0xffff lies above both mode limits, so it cannot be a real setting, and a
    // client writing it back is refused by DecodeHoldingWrite.
    const auto mode = [&](const char* key, const std::optional<int>& value) {
        Put(regs, FindRegister(T::Holding, key),
            value ? static_cast<std::uint32_t>(*value) : 0xffff);
    };
    mode("output", v.output);
    mode("input", v.input);
    mode("sensitivity", v.sensitivity);
    return regs;
}

std::optional<std::vector<HoldingWrite>> DecodeHoldingWrite(int address,
                                                            const std::vector<std::uint16_t>& words,
                                                            int* exception) {
    std::vector<HoldingWrite> writes;
    // The range is walked one map entry at a time up to this exclusive end. Address 18 with three
    // words gives two writes, dpPosition from the first two and output from the third. The first
    // bad entry discards all writes gathered so far, so a request is decoded whole or not at all.
    const int end = address + static_cast<int>(words.size());
    int at = address;
    while (at < end) {
        const RegisterEntry* entry = nullptr;
        for (const RegisterEntry& e : RegisterMap()) {
            if (e.table == T::Holding && e.address == at) {
                entry = &e;
            }
        }
        // Address 1 fails because no entry starts there. One word at address 0 fails because 0 + 2
        // is past the end at 1, so a factor cannot be set by a single-register write.
        if (entry == nullptr || at + entry->count > end) {
            *exception = 0x02;  // half a value, or outside the map
            return std::nullopt;
        }
        const std::size_t i = static_cast<std::size_t>(at - address);
        if (entry->type == Y::Float32) {
            const float value = WordsFloat(words[i], words[i + 1]);
            // This also refuses the NaN that HoldingRegisters shows for an unknown factor, should
            // a client write it back.
            if (!std::isfinite(value)) {
                *exception = 0x03;
                return std::nullopt;
            }
            char text[32];
            // Seven significant digits hide the noise of widening a float to double: 0.1 is
            // written as "0.1" and not as 0.1000000015.
            std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
            writes.push_back({entry->key, text});
        } else {
            // The words are unsigned, so only the upper limit needs a test.
            if (words[i] > ModeLimit(entry->key)) {
                *exception = 0x03;
                return std::nullopt;
            }
            writes.push_back({entry->key, std::to_string(words[i])});
        }
        at += entry->count;
    }
    return writes;
}

// Generated from the live map, so the documentation follows any change to it. The first row reads
// "| input | 0 | 2 | float32 | rate | rate, as last read |". Keys and meanings are inserted
// unescaped, so they must not contain a '|', which would split the cell.
std::string RegisterMapMarkdown() {
    std::string text =
        "| table | address | registers | type | field | meaning |\n"
        "|---|---|---|---|---|---|\n";
    for (const RegisterEntry& e : RegisterMap()) {
        const char* type = e.type == Y::Float32  ? "float32"
                           : e.type == Y::Uint32 ? "uint32"
                           : e.type == Y::Uint16 ? "uint16"
                           : e.type == Y::Bits   ? "bits"
                                                 : "text";
        text += std::string("| ") + (e.table == T::Input ? "input" : "holding") + " | " +
                std::to_string(e.address) + " | " + std::to_string(e.count) + " | " + type + " | " +
                e.key + " | " + e.meaning + " |\n";
    }
    return text;
}

}  // namespace telemetry

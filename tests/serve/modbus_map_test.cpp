// SPDX-License-Identifier: GPL-3.0-or-later
// The Modbus register map, its encoding and the unit file, without a network.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "config/configuration.h"
#include "scratch_dir.h"
#include "telemetry/modbus_map.h"
#include "telemetry/modbus_server.h"
#include "telemetry/modbus_units.h"

namespace {

using telemetry::RegisterTable;

// A file that cannot be opened gives an empty string, so the searches below then fail.
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Input and holding registers are numbered separately, so each table has its own set of taken
// addresses. An entry at address 10 with count 2 claims 10 and 11; a second claim on either makes
// insert report false.
TEST(ModbusMap, EntriesDoNotOverlapAndHoldingKeysAreConfigurationKeys) {
    std::map<RegisterTable, std::set<int>> taken;
    for (const telemetry::RegisterEntry& e : telemetry::RegisterMap()) {
        SCOPED_TRACE(e.key);
        for (int a = e.address; a < e.address + e.count; ++a) {
            EXPECT_TRUE(taken[e.table].insert(a).second) << "register " << a << " twice";
        }
        if (e.table == RegisterTable::Holding) {
            EXPECT_TRUE(config::ItemOfKey(e.key).has_value());
        }
    }
    // Every item of a configuration can be written.
    EXPECT_EQ(taken[RegisterTable::Holding].size(), 23u);
    // The 13 items fill 23 registers because ten factors are floats of two words each and the
    // three mode values take one word each: 10 * 2 + 3.
    EXPECT_EQ(config::AllItems().size(), 13u);
}

TEST(ModbusMap, FloatsGoHighWordFirst) {
    // 1.0f is 0x3F800000; 123.456f is 0x42F6E979.
    EXPECT_EQ(telemetry::FloatWords(1.0f), (std::array<std::uint16_t, 2>{0x3F80, 0x0000}));
    // Both words are nonzero here, so a lost low word would show, which 1.0f cannot reveal.
    EXPECT_EQ(telemetry::FloatWords(123.456f), (std::array<std::uint16_t, 2>{0x42F6, 0xE979}));
    EXPECT_EQ(telemetry::WordsFloat(0x42F6, 0xE979), 123.456f);
}

// Addresses are looked up by key, so moving an entry in the map does not break this test, while a
// change of encoding does. The lookup result is used unchecked: every key named here must exist in
// the input table.
TEST(ModbusMap, InputRegistersCarryEveryValueWhereTheMapSays) {
    telemetry::UnitValues v;
    v.serial = "SN-12345";
    v.rate = 12.5f;
    v.analogue = 7.25f;
    v.minimum = 1.5f;
    v.total = 1234.0f;  // maximum unknown
    // Too large for 16 bits, so the age must be split: 0x0001 in the first register and 0x2345 in
    // the second.
    v.ageMs = 0x12345;
    v.status = telemetry::UnitStatus::NoAnswer;
    v.factors[2] = 15.0f;  // Low Alarm above the rate
    const std::vector<std::uint16_t> r = telemetry::InputRegisters(v);
    // Must hold before the lookups below, which index the vector by register address without a
    // bounds check.
    ASSERT_EQ(r.size(), static_cast<std::size_t>(telemetry::RegisterCount(RegisterTable::Input)));
    const auto at = [&](const char* key) {
        return static_cast<std::size_t>(
            telemetry::FindRegister(RegisterTable::Input, key)->address);
    };
    const auto f = [&](const char* key) {
        return telemetry::WordsFloat(r[at(key)], r[at(key) + 1]);
    };
    EXPECT_EQ(f("rate"), 12.5f);
    EXPECT_EQ(f("analogue"), 7.25f);
    EXPECT_EQ(f("minimum"), 1.5f);
    // An unknown value is sent as NaN, which compares unequal even to itself, hence isnan.
    EXPECT_TRUE(std::isnan(f("maximum")));
    EXPECT_EQ(f("total"), 1234.0f);
    EXPECT_EQ(r[at("ageMs")], 0x0001);
    EXPECT_EQ(r[at("ageMs") + 1], 0x2345);
    // Written as a number because that is what a client reads; renumbering the enum would fail
    // here.
    EXPECT_EQ(r[at("status")], 2);
    EXPECT_EQ(r[at("alarms")], telemetry::kAlarmBelowLow);
    // Two characters share a register, the first in the high byte. The eight of SN-12345 fill four
    // registers, SN, -1, 23 and 45, and the fifth is zero.
    EXPECT_EQ(r[at("serial")], ('S' << 8) | 'N');
    EXPECT_EQ(r[at("serial") + 3], ('4' << 8) | '5');
    EXPECT_EQ(r[at("serial") + 4], 0);

    // An unknown age is all ones in both words, which keeps it apart from an age of zero.
    v.ageMs.reset();
    const std::vector<std::uint16_t> none = telemetry::InputRegisters(v);
    EXPECT_EQ(none[at("ageMs")], 0xFFFF);
    EXPECT_EQ(none[at("ageMs") + 1], 0xFFFF);
}

// The comparisons are strict, and a missing rate raises no alarm. A missing limit disables only
// its own bit: with no low limit, a rate of 5 against a high limit of 1 still gives the high
// alarm.
TEST(ModbusMap, AlarmBitsFollowTheAlarmFactors) {
    const struct {
        std::optional<float> rate, low, high;
        std::uint16_t bits;
    } cases[] = {
        {50.0f, 10.0f, 90.0f, 0},
        {5.0f, 10.0f, 90.0f, telemetry::kAlarmBelowLow},
        {95.0f, 10.0f, 90.0f, telemetry::kAlarmAboveHigh},
        {10.0f, 10.0f, 10.0f, 0},  // at a limit is no alarm
        {std::nullopt, 10.0f, 90.0f, 0},
        {5.0f, std::nullopt, 1.0f, telemetry::kAlarmAboveHigh},
    };
    for (const auto& c : cases) {
        telemetry::UnitValues v;
        v.rate = c.rate;
        v.factors[2] = c.low;
        v.factors[3] = c.high;
        EXPECT_EQ(telemetry::AlarmBits(v), c.bits) << (c.rate ? *c.rate : -1.0f);
    }
}

// A write is taken as a whole or refused as a whole. Exception 2 answers a range that cuts through
// a value or leaves the map, exception 3 a value that is not acceptable at a valid address.
TEST(ModbusMap, HoldingWritesAreWholeValuesInRange) {
    const auto low = telemetry::FloatWords(15.5f);
    const auto high = telemetry::FloatWords(90.0f);
    const auto nan = telemetry::FloatWords(std::nanf(""));
    // The high alarm follows directly, at lowAlarm + 2, so four words from here set both factors.
    const int lowAlarm = telemetry::FindRegister(RegisterTable::Holding, "lowAlarm")->address;
    // Output, input and sensitivity are consecutive, and sensitivity is the last register. Two
    // words from output + 2 therefore leave the map, although 20 alone would be a valid
    // sensitivity.
    const int output = telemetry::FindRegister(RegisterTable::Holding, "output")->address;
    const struct {
        const char* name;
        int address;
        std::vector<std::uint16_t> words;
        int exception;  // 0: taken
        std::vector<std::string> written;
    } cases[] = {
        {"two factors",
         lowAlarm,
         {low[0], low[1], high[0], high[1]},
         0,
         {"lowAlarm=15.5", "highAlarm=90"}},
        {"the mode", output, {2, 1, 20}, 0, {"output=2", "input=1", "sensitivity=20"}},
        {"half a float", lowAlarm, {low[0]}, 0x02, {}},
        {"starting in a float", lowAlarm + 1, {low[1], high[0]}, 0x02, {}},
        {"past the map", output + 2, {20, 1}, 0x02, {}},
        {"not a number", lowAlarm, {nan[0], nan[1]}, 0x03, {}},
        {"output out of range", output, {16}, 0x03, {}},
        {"sensitivity out of range", output + 2, {64}, 0x03, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int exception = 0;
        const auto writes = telemetry::DecodeHoldingWrite(c.address, c.words, &exception);
        EXPECT_EQ(writes.has_value(), c.exception == 0);
        if (writes) {
            std::vector<std::string> got;
            for (const auto& w : *writes) {
                got.push_back(w.key + "=" + w.text);
            }
            // The order counts too: the writes are expected in register order.
            EXPECT_EQ(got, c.written);
        } else {
            EXPECT_EQ(exception, c.exception);
        }
    }
}

// The README's and the manual page's tables are this one.
TEST(ModbusMap, TheReadmeAndManualPageShowTheMap) {
    const std::string readme = FileText(QUORVEL_SOURCE_DIR "/README.md");
    // The generated table must appear in the README character for character, so a change to the
    // map needs the same change there; the failure message prints the text to paste.
    EXPECT_NE(readme.find(telemetry::RegisterMapMarkdown()), std::string::npos)
        << telemetry::RegisterMapMarkdown();
    const std::string man = FileText(QUORVEL_SOURCE_DIR "/src/res/package/quorvelctl.1");
    for (const telemetry::RegisterEntry& e : telemetry::RegisterMap()) {
        // The closing tab ends the key, so a longer key that merely starts the same does not
        // match.
        const std::string row = std::string(e.table == RegisterTable::Input ? "input" : "holding") +
                                "\t" + std::to_string(e.address) + "\t" + std::to_string(e.count) +
                                "\t" + e.key + "\t";
        EXPECT_NE(man.find(row), std::string::npos) << row;
    }
}

// Empty text gives the loopback address and the default port, and a bare number replaces only the
// port. Port 0, ports above 65535, host names and trailing letters are refused.
TEST(ModbusAddress, DefaultsAndRefusals) {
    const struct {
        const char* text;
        bool ok;
        const char* address;
        int port;
    } cases[] = {
        {"", true, "127.0.0.1", 5020},
        {"1502", true, "127.0.0.1", 1502},
        {"0.0.0.0:502", true, "0.0.0.0", 502},
        {"127.0.0.1:0", false, "", 0},
        {"65536", false, "", 0},
        {"host:502", false, "", 0},
        {"12ab", false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string address;
        int port = 0;
        EXPECT_EQ(telemetry::ParseModbusAddress(c.text, &address, &port), c.ok);
        // After a refusal the outputs are not looked at, so callers should not rely on their
        // contents.
        if (c.ok) {
            EXPECT_EQ(address, c.address);
            EXPECT_EQ(port, c.port);
        }
    }
}

// Comments and blank lines are no problem. The six problems are units 0 and 248 out of range, unit
// 3 and serial SN-A used again, a unit that is no number, and a unit without a serial. The first
// use of a unit or serial wins.
TEST(ModbusUnits, TheFileIsReadWithItsProblemsSkipped) {
    std::vector<std::string> problems;
    const auto units = telemetry::ParseUnits(
        "# comment\n"
        "3 SN-A\r\n"
        "\n"
        "  7\tSN B with spaces  \n"
        "0 SN-ZERO\n"
        "248 SN-HIGH\n"
        "3 SN-AGAIN\n"
        "9 SN-A\n"
        "x SN-X\n"
        "12\n",
        &problems);
    EXPECT_EQ(units, (std::map<int, std::string>{{3, "SN-A"}, {7, "SN B with spaces"}}));
    EXPECT_EQ(problems.size(), 6u);
    // Writing the units out and parsing them again gives the same map; the problem list may be
    // null.
    EXPECT_EQ(telemetry::ParseUnits(telemetry::UnitsText(units), nullptr), units);
}

TEST(ModbusUnits, NewSerialsTakeTheLowestFreeUnitAndAreKept) {
    test_support::ScratchDir dir{"modbus-units"};
    dir.Write("ModbusUnits.txt", "2 SN-B\n");
    const std::string path = (dir.path() / "ModbusUnits.txt").string();
    telemetry::UnitTable table(path);
    std::string error;
    ASSERT_TRUE(table.Load(&error));
    // Unit 2 is taken by the file, so SN-A gets 1 and SN-C skips to 3. Asking again for a known
    // serial returns its unit.
    EXPECT_EQ(table.Assign("SN-A", &error), 1);
    EXPECT_EQ(table.Assign("SN-B", &error), 2);
    EXPECT_EQ(table.Assign("SN-C", &error), 3);
    EXPECT_EQ(table.Assign("SN-A", &error), 1);
    // Each serial is stored on one line, so a line break would split the entry and an empty serial
    // would leave a unit without one.
    EXPECT_FALSE(table.Assign("two\nlines", &error).has_value());
    EXPECT_TRUE(table.Assign("", &error) == std::nullopt);

    // A second table on the same path sees the new units, which shows that Assign wrote them to
    // the file.
    telemetry::UnitTable again(path);
    ASSERT_TRUE(again.Load(&error));
    EXPECT_EQ(again.Units(), (std::map<int, std::string>{{1, "SN-A"}, {2, "SN-B"}, {3, "SN-C"}}));

    // A full table gives no unit.
    std::string full;
    // Both bounds are included, so no unit is left free.
    for (int u = telemetry::kFirstUnit; u <= telemetry::kLastUnit; ++u) {
        full += std::to_string(u) + " S" + std::to_string(u) + "\n";
    }
    dir.Write("ModbusUnits.txt", full);
    ASSERT_TRUE(again.Load(&error));
    EXPECT_FALSE(again.Assign("SN-NEW", &error).has_value());
}

}  // namespace

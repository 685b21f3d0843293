/*
 * Pins down the byte layout of the instrument's commands and replies, and the number parsing and
 * formatting beneath them, by comparing results with literal values. The tests share one
 * parameterised fixture that sets the process locale before the body and puts C back afterwards.
 * They build on one another: number conversions first, then commands that carry numbers as text,
 * then decoders, and at the end encoders whose output is fed back to the decoders. Expected frames
 * are std::string values, so NUL bytes and lengths count when frames are compared. Table rows are
 * mostly checked with EXPECT, so a failing row does not hide the ones after it.
 */
#include "protocol/command_set.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>

namespace cmd {
namespace {

using namespace std::string_literals;

// Frames are bytes; this keeps hex escapes from swallowing the digits that follow them.
std::string B(std::initializer_list<unsigned char> bytes) {
    // The iterator-range constructor keeps the count, so zero bytes survive: B({0x24, 0x0D, 0x00})
    // has size 3, where a C string would end before the NUL.
    return std::string(bytes.begin(), bytes.end());
}

// Every test runs under the C locale and again under German, whose decimal point is a comma:
// nothing here may follow the process locale. The German locale is built once, before the test,
// by the CTest fixture command_set_locale_setup (make_test_locale.sh), which names its directory
// in QUORVEL_TEST_LOCPATH.
std::string GermanLocaleDir() {
    const char* dir = std::getenv("QUORVEL_TEST_LOCPATH");
    // Unset, empty and lacking the LC_NUMERIC file all give the empty string, which SetUp turns
    // into a skip, not a failure. The null test must come first because the next one reads *dir.
    if (dir == nullptr || *dir == '\0' ||
        !std::filesystem::exists(std::filesystem::path(dir) / "de_DE.UTF-8" / "LC_NUMERIC")) {
        return {};
    }
    return dir;
}

class CommandSet : public testing::TestWithParam<std::string> {
protected:
    // The ASSERT macros and GTEST_SKIP return from here at once, and googletest then leaves out
    // the test body but still calls TearDown. A test therefore cannot pass under a German run that
    // in truth had a period as its decimal point.
    void SetUp() override {
        if (GetParam() == "C") {
            ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
            return;
        }
        const std::string dir = GermanLocaleDir();
        if (dir.empty()) {
            GTEST_SKIP() << "no German locale: run through ctest, whose fixture builds it with "
                            "localedef (when installed), or set QUORVEL_TEST_LOCPATH";
        }
        // Must precede setlocale, because the C library looks at LOCPATH when it loads the locale.
        // The 1 replaces a value already in the environment.
        setenv("LOCPATH", dir.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the locale in " << dir << " does not load";
        // Loading a locale under the right name is not enough; the comma is what the tests depend
        // on, so it is checked by itself.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
        // The locale really bites: the C library's own parser now stops at the period.
        ASSERT_EQ(std::strtod("12.5", nullptr), 12.0);
    }
    // Locale and environment belong to the whole process, so both are put back for whatever runs
    // next in it. This also runs after a skip, where resetting them does no harm.
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
};

// The parameter doubles as the suffix of the test name, where googletest takes only letters,
// digits and underscores. That is why it reads de_DE while SetUp loads de_DE.UTF-8.
INSTANTIATE_TEST_SUITE_P(Locales, CommandSet, testing::Values("C", "de_DE"),
                         [](const testing::TestParamInfo<std::string>& p) { return p.param; });

// ---- Numbers.

TEST_P(CommandSet, ParseNumberReadsTheLeadingCNumber) {
    // The parser skips leading white space, takes the longest valid decimal number and drops the
    // rest: " \t\n-3.25e1xyz" gives -3.25 * 10 = -32.5. Text without a number gives 0, so a caller
    // cannot tell "abc" from "0". The s suffix keeps the NULs of the padded row in the string.
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"12.5", 12.5},
        {" \t\n-3.25e1xyz", -32.5},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"1e", 1.0},  // an exponent without digits is not part of the number
        {"1e+", 1.0},
        {"2E-2", 0.02},
        {"1,5", 1.0},  // a comma never is a decimal point
        {"12.50\0\0"s, 12.5},
        {"0x10", 0.0},  // no hexadecimal: the number is the 0
        {"", 0.0},
        {"abc", 0.0},
        {".", 0.0},
        {"-", 0.0},
        {"-.e5", 0.0},
        {"inf", 0.0},
        {"nan", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
    }
    // Overflow gives an infinity of the right sign, and underflow gives zero, with no error
    // reported. FactorWriteBytes relies on this when 1e999 is cut to a factor's upper limit.
    EXPECT_EQ(ParseNumber("1e999"), HUGE_VAL);
    EXPECT_EQ(ParseNumber("-1e999"), -HUGE_VAL);
    EXPECT_EQ(ParseNumber("1e-999"), 0.0);
    // -0.0 == 0.0 is true, so EXPECT_EQ would miss a lost sign; signbit sees it.
    EXPECT_TRUE(std::signbit(ParseNumber("-0")));
}

TEST_P(CommandSet, ParseSingleRoundsToFloat) {
    // The nearest float to 0.1 is not the nearest double, so equality with 0.1f and inequality
    // with 0.1 together show that the rounding took place.
    EXPECT_EQ(ParseSingle("0.1"), 0.1f);
    EXPECT_NE(static_cast<double>(ParseSingle("0.1")), 0.1);
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold. It lies halfway between
    // two floats and goes to the even one, 16777216.
    EXPECT_EQ(ParseSingle("16777217"), 16777216.0f);
}

TEST_P(CommandSet, ParseIntegerReadsTheLeadingInteger) {
    // Reading stops at the first character that is not a digit, so 12.9 is cut to 12, not rounded.
    // The sign must touch the digits: "- 1" gives 0. Values beyond int stop at INT_MAX or INT_MIN
    // instead of wrapping.
    const struct {
        std::string text;
        int value;
    } cases[] = {
        {"7\0\0\0\0\0"s, 7},
        {"40", 40},
        {" -12abc", -12},
        {"+5", 5},
        {"12.9", 12},
        {"", 0},
        {"x1", 0},
        {"- 1", 0},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST_P(CommandSet, FormatGKeepsSixSignificantDigits) {
    // These follow printf's %g: trailing zeros go, and the exponent form starts at 10^6 or below
    // 10^-4. So 123456.7 rounds to 123457 and 1234567 becomes 1.23457e+06, while 0.0001 stays as
    // it is and 0.00001 turns into 1e-05. Six digits also hide the float error in 0.1f.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.25, "0.25"},
        {12.5, "12.5"},
        {100.0, "100"},
        {123456.7, "123457"},
        {1234567.0, "1.23457e+06"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {0.1f, "0.1"},
        {-0.0, "-0"},
        {123.4567, "123.457"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatG(c.value), c.text) << c.value;
    }
}

TEST_P(CommandSet, FormatFixedFollowsPrintfPrecision) {
    // 2.5 is an exact tie and goes to the even digit, 2. A negative precision counts as none
    // given, which means six decimals. The minus sign stays even when the digits round to zero, as
    // in -0.00.
    const struct {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {1.5, 2, "1.50"},         {100.0, 2, "100.00"},
        {12.7f, 0, "13"},         {2.5, 0, "2"},
        {0.1f, 9, "0.100000001"}, {2.5, -1, "2.500000"},
        {-0.004, 2, "-0.00"},     {1e20, 1, "100000000000000000000.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFixed(c.value, c.precision), c.text) << c.value << " ." << c.precision;
    }
    // An absurd D.P. Position costs no more than the decimals a float can have.
    EXPECT_EQ(FormatFixed(0.5, 1'000'000'000).size(), 2u + kMaxDecimals);
}

// What the Factors page does with a value and the D.P. Position text.
TEST_P(CommandSet, DecimalsFromDpPositionText) {
    // The value passes through float and the D.P. text through ParseInteger. An empty D.P. is 0,
    // so 12.7 shows as 13; -1 falls back to six decimals. With nine decimals the float shows
    // through: 0.1 prints as 0.100000001, where a double would give 0.100000000.
    const struct {
        const char* value;
        const char* dp;
        const char* shown;
    } cases[] = {
        {"1.5", "2", "1.50"},        {"100", "2", "100.00"}, {"12.7", "", "13"},
        {"12.7", "-1", "12.700000"}, {"", "2", "0.00"},      {"0.1", "9", "0.100000001"},
        {"1.5", "3", "1.500"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFixed(ParseSingle(c.value), ParseInteger(c.dp)), c.shown)
            << c.value << " with D.P. " << c.dp;
    }
}

// ---- Commands.

TEST_P(CommandSet, CommandBytes) {
    // Most commands are a code byte, the payload as text and a closing CR; Ack, Nak and KeepAlive
    // are a bare byte. ModeWrite(5, 1, 40) is 0x0B, '5', '1', '4', '0', CR, and the sensitivity is
    // not padded, so 0 takes one digit. WifiFlags writes 0 for the flags -1 and 10, which keeps
    // the payload at four characters.
    const struct {
        std::string built;
        std::string bytes;
    } cases[] = {
        {ReadingsPoll(), B({0x27, 0x0D})},
        {StatisticsReset(), B({0x23, 0x0D})},
        {ModeQuery(), B({0x21, 0x0D})},
        {SignOff(), B({0x26, 0x0D})},
        {ModeWrite(5, 1, 40), B({0x0B, 0x35, 0x31, 0x34, 0x30, 0x0D})},
        {ModeWrite(0, 0, 0), B({0x0B, '0', '0', '0', 0x0D})},
        {ModeWrite(3, 2, 63), B({0x0B, '3', '2', '6', '3', 0x0D})},
        {FactorQuery(0), B({0x20, 0x30, 0x0D})},
        {FactorQuery(9), B({0x20, 0x39, 0x0D})},
        {SerialNumberQuery(false), B({0x24, 0x0D})},
        {SerialNumberQuery(true), B({0x24, 0x0D, 0x00})},
        {SerialNumberWrite("1234A"), B({0x0C}) + "1234A\r"},
        {WifiSsid("lab"), B({0xC0}) + "lab\r"},
        {WifiPassword("pa ss"), B({0xC1}) + "pa ss\r"},
        {WifiPort("50111"), B({0xC2}) + "50111\r"},
        {WifiRemoteName("kestiv.example.org"), B({0xC3}) + "kestiv.example.org\r"},
        {WifiDnsService("dns.example.net"), B({0xC4}) + "dns.example.net\r"},
        {WifiDnsPassword("x"), B({0xC5}) + "x\r"},
        {WifiFlags(1, 1, 0, 0), B({0xC6}) + "1100\r"},
        {WifiFlags(1, 2, 1, 1), B({0xC6}) + "1211\r"},
        {WifiFlags(1, -1, 1, 10), B({0xC6}) + "1010\r"},  // one digit per flag, always
        {Ack(), B({0xA6})},
        {Nak(), B({0xAA})},
        {KeepAlive(), B({0xBD})},
    };
    for (const auto& c : cases) {
        // Comparing whole strings also catches an extra or missing last byte, such as the NUL that
        // SerialNumberQuery(true) puts after its CR.
        EXPECT_EQ(c.built, c.bytes);
    }
}

TEST_P(CommandSet, RemoteAddressKeepsEveryByte) {
    // 192.0.13.10: a zero byte and a CR inside the address.
    EXPECT_EQ(WifiRemoteAddress(B({192, 0, 13, 10})), B({0xC3, 192, 0, 13, 10, 0x0D}));
    // Code, four address bytes and CR make 6. The address is binary, so it must not go through the
    // cutting at CR, LF or NUL that text payloads get; it uses the same code, 0xC3, as the remote
    // name.
    EXPECT_EQ(WifiRemoteAddress(B({0, 0, 0, 0})).size(), 6u);
}

TEST_P(CommandSet, TextPayloadCannotSmuggleASecondCommand) {
    // Whatever follows a CR would reach the instrument as a command of its own (here a
    // serial-number write).
    EXPECT_EQ(WifiSsid("lab\r" + B({0x0C}) + "666\r"), B({0xC0}) + "lab\r");
    // LF ends the payload just as CR does, and the next case shows the same for NUL. The command
    // is still sent with what came before, not refused.
    EXPECT_EQ(WifiDnsPassword("a\nb"), B({0xC5}) + "a\r");
    // The literal is split because "\034" would be read as one octal escape; in two pieces the
    // string is '1', '2', NUL, '3', '4'.
    EXPECT_EQ(SerialNumberWrite("12\0"s
                                "34"),
              B({0x0C}) + "12\r");
    // Factor edits obey the same cut, although this factor's text is otherwise passed on as typed.
    EXPECT_EQ(FactorWrite(Factor::RateScaling, "1.5\r" + B({0x23})), B({0x01}) + "1.5\r");
}

TEST_P(CommandSet, FactorQueryRejectsIndexOutsideTheTen) {
    // The index travels as a single digit character, so -1 and 10, the neighbours of the valid
    // range 0 to 9, have no encoding and throw instead of sending some other byte.
    EXPECT_THROW(FactorQuery(-1), std::out_of_range);
    EXPECT_THROW(FactorQuery(10), std::out_of_range);
}

TEST_P(CommandSet, FactorWriteBytes) {
    // Most factors go out exactly as typed, even " 12,5x" or nothing. DivisionFactor is parsed and
    // written anew, so 0.250 becomes 0.25 and "abc" becomes 0. It has an upper limit of 0.5, which
    // also catches the infinity from 1e999, but no lower one: -3 passes. MaxPeriod is limited to
    // 16.5, so 16.6 and 20 both send 16.5.
    const struct {
        Factor factor;
        std::string edit;
        std::string bytes;
    } cases[] = {
        {Factor::TotalScaling, "2", B({0x0D, 0x32, 0x0D})},
        {Factor::Offset, "", B({0x02, 0x0D})},
        {Factor::RateScaling, "1.5000", B({0x01}) + "1.5000\r"},  // unchanged
        {Factor::HighAlarm, " 12,5x", B({0x04}) + " 12,5x\r"},
        {Factor::DpPosition, "2", B({0x07}) + "2\r"},
        {Factor::DivisionFactor, "0.7", B({0x0E}) + "0.5\r"},
        {Factor::DivisionFactor, "0.5", B({0x0E}) + "0.5\r"},
        {Factor::DivisionFactor, "abc", B({0x0E}) + "0\r"},
        {Factor::DivisionFactor, "", B({0x0E}) + "0\r"},
        {Factor::DivisionFactor, "0.250", B({0x0E}) + "0.25\r"},
        {Factor::DivisionFactor, "-3", B({0x0E}) + "-3\r"},
        {Factor::DivisionFactor, "1e999", B({0x0E}) + "0.5\r"},
        {Factor::MaxPeriod, "20", B({0x0F}) + "16.5\r"},
        {Factor::MaxPeriod, "16.6", B({0x0F}) + "16.5\r"},
        {Factor::MaxPeriod, "16.5", B({0x0F}) + "16.5\r"},
        {Factor::MaxPeriod, "3.25", B({0x0F}) + "3.25\r"},
        {Factor::MaxPeriod, "0.1", B({0x0F}) + "0.1\r"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FactorWrite(c.factor, c.edit), c.bytes) << Info(c.factor).name << " " << c.edit;
    }
}

TEST_P(CommandSet, FactorTableOnTheWire) {
    // Query digit and write code are separate numberings and cannot be derived from each other:
    // DpPosition is queried as 9 but written with 0x07, while TotalScaling is queried as 6 and
    // written with 0x0D, the same byte as CR.
    const struct {
        Factor factor;
        unsigned char indexDigit;
        unsigned char writeCode;
    } wire[] = {
        {Factor::RateScaling, '0', 0x01},  {Factor::Offset, '1', 0x02},
        {Factor::LowAlarm, '2', 0x03},     {Factor::HighAlarm, '3', 0x04},
        {Factor::Reference, '4', 0x05},    {Factor::Fullscale, '5', 0x06},
        {Factor::TotalScaling, '6', 0x0D}, {Factor::DivisionFactor, '7', 0x0E},
        {Factor::MaxPeriod, '8', 0x0F},    {Factor::DpPosition, '9', 0x07},
    };
    for (const auto& w : wire) {
        const FactorInfo& info = Info(w.factor);
        EXPECT_EQ(FactorQuery(info.queryIndex), B({0x20, w.indexDigit, 0x0D})) << info.name;
        EXPECT_EQ(FactorWrite(w.factor, "1")[0], static_cast<char>(w.writeCode)) << info.name;
        // Compares addresses, not contents: both lookups must lead to the same table entry, so
        // neither may hand out a copy.
        EXPECT_EQ(FactorByWriteCode(w.writeCode), &info) << info.name;
    }
    // 0x08 lies in the gap between the write codes 0x07 and 0x0D, and 0x0C writes the serial
    // number. Neither is a factor, and the lookup says so with null.
    EXPECT_EQ(FactorByWriteCode(0x08), nullptr);
    EXPECT_EQ(FactorByWriteCode(0x0C), nullptr);

    std::set<Factor> decimals;
    for (const FactorInfo& f : AllFactors()) {
        if (f.usesDecimals) {
            decimals.insert(f.factor);
        }
    }
    EXPECT_EQ(decimals, (std::set<Factor>{Factor::Offset, Factor::LowAlarm, Factor::HighAlarm,
                                          Factor::Reference, Factor::Fullscale}));
    // A set drops duplicates, so size 10 shows that ten different factors occur in the write
    // order. DpPosition has to be the second of them.
    EXPECT_EQ(std::set<Factor>(kWriteOrder.begin(), kWriteOrder.end()).size(), 10u);
    EXPECT_EQ(kWriteOrder[1], Factor::DpPosition);
}

// ---- Replies.

TEST_P(CommandSet, ReadingFrames) {
    // The code byte picks the action: 0x10 to 0x13 and 0x17 carry readings, the other tested codes
    // below 0x18 are skipped, and 0x18 upwards ends the poll, as does an empty frame. Codes must
    // compare as unsigned, or 0x80 and 0xFF would turn negative and count as low. The text ends at
    // the first NUL or after eleven bytes, so "1234567890AXYZ" gives "1234567890A".
    const struct {
        std::string frame;
        ReadingAction action;
        ReadingKind kind;
        const char* text;
    } cases[] = {
        {B({0x10}) + "123.4\0\0\0\0\0\0"s, ReadingAction::Accept, ReadingKind::Rate, "123.4"},
        {B({0x11}) + "4.21\0\0\0\0\0\0\0"s, ReadingAction::Accept, ReadingKind::Analogue, "4.21"},
        {B({0x12}) + "1\0"s, ReadingAction::Accept, ReadingKind::Minimum, "1"},
        {B({0x13}) + "9\0"s, ReadingAction::Accept, ReadingKind::Maximum, "9"},
        // No NUL inside the frame: the text runs to its end, not into what follows it.
        {B({0x17}) + "1234567890AXYZ", ReadingAction::Accept, ReadingKind::Total, "1234567890A"},
        {B({0x10}) + "12\0"s
                     "99",
         ReadingAction::Accept, ReadingKind::Rate, "12"},
        {B({0x00}) + "5", ReadingAction::Ignore, ReadingKind::None, "5"},
        {B({0x0F}), ReadingAction::Ignore, ReadingKind::None, ""},
        {B({0x14}), ReadingAction::Ignore, ReadingKind::None, ""},
        {B({0x16}), ReadingAction::Ignore, ReadingKind::None, ""},
        {B({0x18}), ReadingAction::EndOfPoll, ReadingKind::None, ""},
        {B({0x7F}), ReadingAction::EndOfPoll, ReadingKind::None, ""},
        {B({0x80}), ReadingAction::EndOfPoll, ReadingKind::None, ""},
        {B({0xA6}), ReadingAction::EndOfPoll, ReadingKind::None, ""},
        {B({0xFF}), ReadingAction::EndOfPoll, ReadingKind::None, ""},
        {"", ReadingAction::EndOfPoll, ReadingKind::None, ""},  // nothing came
    };
    for (const auto& c : cases) {
        const ReadingFrame r = DecodeReading(c.frame);
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(r.code));
        EXPECT_EQ(r.action, c.action);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.text, c.text);
    }
}

TEST_P(CommandSet, AnalogueUnitFollowsTheOutputOption) {
    // Options 0 to 3 are volts and 4 and 5 milliamps. The unit brings its own leading space, so
    // callers append it directly to the reading's text.
    const char* units[] = {" V", " V", " V", " V", " mA", " mA"};
    for (int option = 0; option < 6; ++option) {
        EXPECT_STREQ(AnalogueUnit(option), units[option]) << option;
    }
    const std::string frame = B({0x11}) + "4.21\0"s;
    EXPECT_EQ(DecodeReading(frame).text + AnalogueUnit(5), "4.21 mA");
    EXPECT_EQ(DecodeReading(frame).text + AnalogueUnit(2), "4.21 V");
}

TEST_P(CommandSet, ModeFrames) {
    // The option bytes give their low four bits: 0x35 and 0x05 both read as 5, and 'x', 0x78, as
    // 8, with no range check. The sensitivity is the leading integer of the remaining text, and
    // the slider shows 63 minus it, so 40 gives 23. Only the slider is limited: 99 stays 99 in the
    // decoded mode.
    const struct {
        std::string frame;
        int output, input, sensitivity, slider;
    } cases[] = {
        {B({0x0B, 0x35, 0x31}) + "40\0\0\0\0"s, 5, 1, 40, 23},
        {B({0x0B, 0x05, 0x01}) + "7\0\0\0\0\0"s, 5, 1, 7, 56},  // raw values read as digits do
        {B({0x0B, '0', '2'}) + "63\0\0\0\0"s, 0, 2, 63, 0},
        {B({0x0B, '4', '0'}) + "0\0\0\0\0\0"s, 4, 0, 0, 63},
        {B({0x0B, '3', '1'}) + " 12abc", 3, 1, 12, 51},
        {B({0x0B, '6', 'x'}) + "\0\0\0\0\0\0"s, 6, 8, 0, 63},
        {B({0x0B, '2', '1'}) + "99\0\0\0\0"s, 2, 1, 99, 0},  // beyond the slider: its end
        {B({0x0B}), 0, 0, 0, 63},  // bytes missing read as the zeroed buffer does
    };
    for (const auto& c : cases) {
        const auto m = DecodeMode(c.frame);
        // ASSERT, not EXPECT, because the lines below dereference the optional, which is undefined
        // when it is empty.
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(m->outputOption, c.output);
        EXPECT_EQ(m->inputOption, c.input);
        EXPECT_EQ(m->sensitivity, c.sensitivity);
        EXPECT_EQ(SliderPosition(m->sensitivity), c.slider);
    }
    // A different code byte, or no byte, gives no value, whereas the lone 0x0B above decodes to
    // zeros.
    EXPECT_FALSE(DecodeMode(B({0x0A, '5', '1', '4', '0'})).has_value());
    EXPECT_FALSE(DecodeMode("").has_value());
}

TEST_P(CommandSet, SliderAndSensitivityMirror) {
    // Both functions compute 63 minus their argument, so applying one after the other must return
    // each of the 64 settings unchanged.
    for (int s = 0; s <= 63; ++s) {
        EXPECT_EQ(SensitivityAt(SliderPosition(s)), s);
    }
    EXPECT_EQ(SensitivityAt(20), 43);
    // Input outside 0 to 63 is first moved to the nearer end: -4 counts as 0 and gives 63. The
    // order matters for INT_MIN below, since 63 - INT_MIN would overflow int.
    EXPECT_EQ(SensitivityAt(-4), 63);
    EXPECT_EQ(SensitivityAt(64), 0);
    EXPECT_EQ(SliderPosition(INT_MIN), 63);
}

TEST_P(CommandSet, FactorFrames) {
    const auto frame = [](unsigned char digit, std::string text) {
        // Pads the text with NULs to the eleven-byte field. min keeps the unsigned subtraction
        // from wrapping to a huge count if a text is longer than eleven.
        return B({0x0A, digit}) + text + std::string(11 - std::min<size_t>(11, text.size()), '\0');
    };
    // A frame counts only if its code is 0x0A and its digit matches the index asked for, so a late
    // answer to another query is dropped. The number is parsed and written with six significant
    // digits, hence 12.50 becomes 12.5 and an empty field becomes 0. Bytes past the eleventh are
    // not read.
    const struct {
        std::string frame;
        int index;
        std::optional<std::string> text;
    } cases[] = {
        {frame('3', "12.50"), 3, "12.5"},
        {frame('3', "12.50"), 4, std::nullopt},  // answers another query
        {B({0x0B, '3'}) + "12.50", 3, std::nullopt},
        {frame('0', "0.250"), 0, "0.25"},
        {frame('0', "1234567.8"), 0, "1.23457e+06"},
        {frame('0', "123.4567"), 0, "123.457"},
        {frame('0', "0.1"), 0, "0.1"},
        {frame('7', ""), 7, "0"},
        {frame('9', "2"), 9, "2"},
        {frame('5', "-0.5"), 5, "-0.5"},
        {B({0x0A, '0'}) + "12345678901" + "99", 0, "1.23457e+10"},  // eleven bytes, no more
        {B({0x0A}), 0, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeFactor(c.frame, c.index), c.text)
            << c.frame.substr(2) << " for " << c.index;
    }
}

TEST_P(CommandSet, SerialNumberFrames) {
    // The text ends at the first NUL or at the end of the frame. A bare code byte is a valid reply
    // with an empty number, unlike a wrong code, which yields nullopt.
    EXPECT_EQ(DecodeSerialNumber(B({0x0C}) + "1234A\0\0\0"s), "1234A");
    EXPECT_EQ(DecodeSerialNumber(B({0x0C}) + "12345678"), "12345678");
    EXPECT_EQ(DecodeSerialNumber(B({0x0C})), "");
    EXPECT_EQ(DecodeSerialNumber(B({0x0D}) + "1234A"), std::nullopt);
}

TEST_P(CommandSet, EncodedRepliesDecodeBack) {
    EXPECT_EQ(EncodeReading(0x11, "4.21"), B({0x11}) + "4.21\0\0\0\0\0\0\0"s);
    // One code byte plus an eleven-byte field make 12. Longer text is cut to fit, and then leaves
    // no NUL, so the decoder below must stop at the frame's end.
    EXPECT_EQ(EncodeReading(0x17, "123456789012345").size(), 12u);
    EXPECT_EQ(DecodeReading(EncodeReading(0x17, "123456789012345")).text, "12345678901");

    // The reply has a fixed length: code, two option digits and the sensitivity padded to six
    // bytes. ModeWrite shares the code 0x0B but ends with a CR instead of padding.
    EXPECT_EQ(EncodeMode({5, 1, 40}), B({0x0B, 0x35, 0x31}) + "40\0\0\0\0"s);
    const auto mode = DecodeMode(EncodeMode({4, 2, 7}));
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->outputOption, 4);
    EXPECT_EQ(mode->inputOption, 2);
    EXPECT_EQ(mode->sensitivity, 7);

    // The encoder keeps the text as given, trailing zero included; shortening 12.50 to 12.5 is
    // left to DecodeFactor.
    EXPECT_EQ(EncodeFactor(3, "12.50"), B({0x0A, '3'}) + "12.50\0\0\0\0\0\0"s);
    EXPECT_EQ(DecodeFactor(EncodeFactor(8, "16.5"), 8), "16.5");

    EXPECT_EQ(EncodeSerialNumber("1234A"), B({0x0C}) + "1234A\0\0\0"s);
    // The default frame is nine bytes, so the ninth character is dropped. The second argument
    // below counts the whole frame with its code byte: 30 bytes, not 31.
    EXPECT_EQ(EncodeSerialNumber("123456789"), B({0x0C}) + "12345678");
    EXPECT_EQ(EncodeSerialNumber("A", 30).size(), 30u);
}

}  // namespace
}  // namespace cmd

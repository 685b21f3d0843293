/*
 * Checks how a byte stream is cut into frames, then the arithmetic and number formatting behind
 * simulated readings. For the parser, a table of inputs goes through Parse, which feeds a fresh
 * FrameParser read by read and turns each frame into text with Describe, so a mismatch shows up as
 * readable strings. One further test steps the parser by hand to see the state between waiting and
 * settled. The readings tests pass rates, factors and millisecond times in directly, so no result
 * depends on a clock.
 */
#include "frame_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "readings.h"
#include "wire_peer.h"

namespace kestiv {
namespace {

using simtest::Bytes;

// "K:payload" for a command with code K (hex), or the kind's name.
std::string Describe(const Frame& f) {
    switch (f.kind) {
        case Frame::kProbe:
            return "probe";
        case Frame::kAck:
            return "ack";
        case Frame::kNak:
            return "nak";
        case Frame::kKeepAlive:
            return "keepalive";
        case Frame::kOverflow:
            return "overflow";
        case Frame::kCommand:
            break;
    }
    char code[8];
    std::snprintf(code, sizeof code, "%02x:", f.code);
    std::string text = code;
    for (const char c : f.payload) {
        // Where char is signed, 0xC3 would be negative: it would fail the range test below and
        // print as ffffffc3.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            text += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            text += hex;
        }
    }
    return text;
}

// Feeds the chunks one after another and collects every frame; a frame that needs to settle
// is taken as settled when the input is over (as after a quiet spell on the line).
std::vector<std::string> Parse(Wire wire, const std::vector<std::string>& chunks) {
    FrameParser parser(wire);
    std::vector<std::string> frames;
    for (const std::string& chunk : chunks) {
        parser.Feed(chunk);
        Frame f;
        // Draining before the next Feed makes the chunk borders matter. A kSettle status also ends
        // this loop, and the bytes stay in the parser to be joined by the next chunk.
        while (parser.Next(&f) == FrameParser::Status::kFrame) {
            frames.push_back(Describe(f));
        }
    }
    Frame f;
    while (parser.Next(&f, true) == FrameParser::Status::kFrame) {
        frames.push_back(Describe(f));
    }
    return frames;
}

struct ParseCase {
    const char* name;
    Wire wire;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
};

// CR ends a command, but it can also be a command's code or a byte of a raw address, so position
// decides. In C3 0D 00 00 0D 0D the four bytes after the code are the address and only the last CR
// is the terminator. After an ACK or NAK the wire decides: serial swallows one CR, while on TCP
// that CR already starts the next command.
TEST(FrameParser, CutsTheStreamAsTheInstrumentMust) {
    const ParseCase cases[] = {
        {"poll", Wire::kSerial, {Bytes({0x27, 0x0D})}, {"27:"}},
        {"Total Scaling's code is CR", Wire::kSerial, {Bytes({0x0D, '2', 0x0D})}, {"0d:2"}},
        {"empty Total Scaling", Wire::kSerial, {Bytes({0x0D, 0x0D})}, {"0d:"}},
        {"split across reads",
         Wire::kSerial,
         {Bytes({0x01, '1', '.'}), Bytes({'5', 0x0D})},
         {"01:1.5"}},
        {"probe needs no CR", Wire::kSerial, {"e", Bytes({0x21, 0x0D})}, {"probe", "21:"}},
        {"serial ACK takes its CR",
         Wire::kSerial,
         {Bytes({0xA6, 0x0D, 0x0D, '3', 0x0D})},
         {"ack", "0d:3"}},
        {"serial ACK's CR in the next read",
         Wire::kSerial,
         {Bytes({0xAA}), Bytes({0x0D, 0x27, 0x0D})},
         {"nak", "27:"}},
        {"TCP ACK alone, then Total Scaling",
         Wire::kTcp,
         {Bytes({0xA6, 0x0D, '3', 0x0D})},
         {"ack", "0d:3"}},
        {"TCP serial query's NUL",
         Wire::kTcp,
         {Bytes({0x24, 0x0D, 0x00, 0xBD})},
         {"24:", "keepalive"}},
        {"raw address with CR and NUL",
         Wire::kSerial,
         {Bytes({0xC3, 0x0D, 0x00, 0x00, 0x0D, 0x0D})},
         {"c3:\\x0d\\x00\\x00\\x0d"}},
        {"raw address 127.0.0.1",
         Wire::kTcp,
         {Bytes({0xC3, 127, 0, 0, 1, 0x0D, 0xC6})},
         {"c3:\\x7f\\x00\\x00\\x01"}},
        {"raw address trickling in",
         Wire::kSerial,
         {Bytes({0xC3, 10, 0x0D}), Bytes({0x00}), Bytes({0x05, 0x0D})},
         {"c3:\\x0a\\x0d\\x00\\x05"}},
        {"short host name settles", Wire::kSerial, {Bytes({0xC3, 'a', 'b', 0x0D})}, {"c3:ab"}},
        {"long host name",
         Wire::kSerial,
         {std::string("\xC3") + "kestiv.example.org" + "\r"},
         {"c3:kestiv.example.org"}},
        {"short name followed by the next command",
         Wire::kSerial,
         {Bytes({0xC3, 'a', 0x0D, 0xC4, 'd', 'n', 's', 0x0D})},
         {"c3:a", "c4:dns"}},
        {"endless garbage is dropped",
         Wire::kSerial,
         {std::string(1, '\x01') + std::string(200, 'x')},
         {"overflow"}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(Parse(c.wire, c.chunks), c.expected) << c.name;
    }
}

// After C3 'a' 'b' CR the parser cannot yet tell a two-letter name from the first three bytes of a
// four-byte raw address.
TEST(FrameParser, ShortRemoteAddressWaitsForTheLineToSettle) {
    FrameParser parser(Wire::kSerial);
    parser.Feed(Bytes({0xC3, 'a', 'b', 0x0D}));
    Frame f;
    // Asking early must not consume anything: the next call gets the whole frame without another
    // Feed.
    EXPECT_EQ(parser.Next(&f), FrameParser::Status::kSettle);
    EXPECT_EQ(parser.Next(&f, true), FrameParser::Status::kFrame);
    EXPECT_EQ(Describe(f), "c3:ab");
    EXPECT_TRUE(parser.Empty());
}

struct AnalogueCase {
    int option;
    double rate;
    double expected;
};

// The option picks the output range and the rate's share of the span places the value in it: for
// option 5, (70 - 20) / (120 - 20) = 0.5 and 4 + 0.5 * 16 = 12. Rates outside the span are held at
// the ends, so 0 gives 4 and 500 gives 20.
TEST(Readings, AnalogueFollowsRateOnEachOutputRange) {
    // Reference 20, Fullscale 120: a rate of 70 is half-way.
    const AnalogueCase cases[] = {
        {0, 70, 2.5}, {1, 70, 3.0},   {2, 70, 5.0}, {3, 70, 6.0},   {4, 70, 10.0}, {5, 70, 12.0},
        {5, 20, 4.0}, {5, 120, 20.0}, {5, 0, 4.0},  {5, 500, 20.0}, {1, 10, 1.0},  {3, 999, 10.0},
    };
    for (const AnalogueCase& c : cases) {
        EXPECT_DOUBLE_EQ(AnalogueOutput(c.rate, 20, 120, c.option), c.expected)
            << "option " << c.option << " rate " << c.rate;
    }
    EXPECT_DOUBLE_EQ(AnalogueOutput(50, 100, 100, 5), 4.0) << "no span: bottom of the range";
}

// The limit these values show is 11 characters. 12345678.90 just fits; longer values switch to
// exponent form, where a minus sign costs one digit of precision.
TEST(Readings, TextsFitTheFrameField) {
    EXPECT_EQ(FieldText(4.2149, 2), "4.21");
    EXPECT_EQ(FieldText(12345678.9, 2), "12345678.90");
    EXPECT_EQ(FieldText(123456789012.0, 2), "1.23457e+11");
    EXPECT_EQ(FieldText(-98765432109.5, 6), "-9.8765e+10");

    Factors f = DefaultFactors();
    // The decimal places set here apply to the offset, but not to the rate scaling or to this
    // factor itself.
    f[kDpPosition] = 3;
    f[kOffset] = 1.5f;
    f[kRateScaling] = 1.5f;
    EXPECT_EQ(FactorText(f, kOffset), "1.500");
    EXPECT_EQ(FactorText(f, kRateScaling), "1.5");
    EXPECT_EQ(FactorText(f, kDpPosition), "3");
}

// The total grows by the current rate times the time since the previous sample: 30 * 2 s = 60,
// with nothing added for the first sample. Reset forgets the minimum of 10 and restarts the total
// at the time it is given, so half a second later it is 15.
TEST(Readings, StatisticsFollowTheRateUntilReset) {
    ReadingsModel model(7);
    const Factors f = DefaultFactors();
    model.FixRate(10.0);
    model.Sample(1000, f, 5);
    model.FixRate(30.0);
    const ReadingTexts t = model.Sample(3000, f, 5);
    EXPECT_EQ(t.rate, "30.00");
    EXPECT_EQ(t.minimum, "10.00");
    EXPECT_EQ(t.maximum, "30.00");
    EXPECT_EQ(t.total, "60") << "two seconds at 30 per second";
    model.Reset(3000);
    const ReadingTexts after = model.Sample(3500, f, 5);
    EXPECT_EQ(after.minimum, "30.00");
    EXPECT_EQ(after.total, "15");
}

}  // namespace
}  // namespace kestiv

// kestiv-sim's USB instrument, driven over its pseudo-terminal as the utility would.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim_client.h"
#include "wire_peer.h"

namespace {

using kestiv_sim::SimProcess;
using simtest::Bytes;
using simtest::Peer;

constexpr int kReply = 1000;  // ms: generous, for loaded machines
// The test's own ACK carries a CR over USB, while the instrument's is the single byte below.
const std::string kAckCr = Bytes({0xA6, 0x0D});
const std::string kAck = Bytes({0xA6});

// GoogleTest builds a new fixture for each test, so every test starts its own simulator, and
// settings or faults never carry over. The port is declared after the simulator and is therefore
// closed before it stops.
class UsbInstrument : public ::testing::Test {
protected:
    UsbInstrument() : sim({"--usb", "COM5:SN1001"}) {}

    void SetUp() override {
        port = Peer::OpenPort(sim.PortPath("COM5"));
        ASSERT_TRUE(port.Valid());
    }

    // Sends a command and returns the n-byte answer.
    std::string Ask(std::string_view command, std::size_t n) {
        // At most n bytes are taken, so a surplus stays in the port for a later Drain to find.
        // Where no answer is expected, n is 1 and the result is empty after the full wait.
        port.Send(command);
        return port.Read(n, kReply);
    }

    SimProcess sim;
    Peer port;
};

TEST_F(UsbInstrument, AnswersEachQueryWithItsFrame) {
    // The two settings show up in the table below: the mode digits become 3, 2, 40, and factor 4
    // is sent as "12.50" because D.P. Position is 2.
    sim.Ok("set COM5 mode 3 2 40");
    sim.Ok("set COM5 factor 4 12.5");
    struct Case {
        const char* name;
        std::string command;
        std::string reply;
    };
    // Answers are padded with zeros to a fixed length: 9 bytes for serial number and mode, 13 for
    // a factor. A factor's answer repeats the digit asked for after the code 0x0A.
    const Case cases[] = {
        {"probe", "e", kAck},
        {"serial number", Bytes({0x24, 0x0D}), Bytes({0x0C, 'S', 'N', '1', '0', '0', '1', 0, 0})},
        {"mode", Bytes({0x21, 0x0D}), Bytes({0x0B, '3', '2', '4', '0', 0, 0, 0, 0})},
        {"Reference with D.P. 2", Bytes({0x20, '4', 0x0D}),
         Bytes({0x0A, '4', '1', '2', '.', '5', '0', 0, 0, 0, 0, 0, 0})},
        {"D.P. Position", Bytes({0x20, '9', 0x0D}),
         Bytes({0x0A, '9', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"Division Factor", Bytes({0x20, '7', 0x0D}),
         Bytes({0x0A, '7', '0', '.', '2', '5', 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.command, c.reply.size()), c.reply) << c.name;
        EXPECT_EQ(port.Drain(50), "") << c.name << ": nothing beyond the frame";
    }
    EXPECT_EQ(Ask(Bytes({0x20, 'x', 0x0D}), 1), "") << "no such factor, no answer";
}

TEST_F(UsbInstrument, SerialNumberOverUsbIsCutToEightCharacters) {
    sim.Ok("set COM5 serial ABCDEFGHIJ");
    EXPECT_EQ(Ask(Bytes({0x24, 0x0D}), 9), Bytes({0x0C, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
}

TEST_F(UsbInstrument, WritesAreAcknowledgedAndKept) {
    struct Case {
        const char* name;
        // A std::string can hold the zero byte in the raw address. Some literals below are split
        // after the code because a hexadecimal escape takes in every hex digit that follows, so
        // "\xC2" joined to "50111" would be read as one escape.
        std::string command;
        std::string key;
        std::string value;
    };
    // The cases run in order on one instrument, so each factor list includes the earlier writes:
    // D.P. Position 3 is still there when Max. Period becomes 16.5. In the raw address the bytes
    // 13, 0, 7, 13 are data, so the CR among them must not end the command; a host name does end
    // at its CR. Both are reported in hexadecimal.
    const Case cases[] = {
        {"mode", Bytes({0x0B, '5', '1', '4', '0', 0x0D}), "mode", "5,1,40"},
        {"Total Scaling, code CR", Bytes({0x0D, '2', 0x0D}), "factors",
         "1,0,10,90,0,100,2,0.25,5,2"},
        {"empty Offset", Bytes({0x02, 0x0D}), "factors", "1,0,10,90,0,100,2,0.25,5,2"},
        {"D.P. Position", Bytes({0x07, '3', 0x0D}), "factors", "1,0,10,90,0,100,2,0.25,5,3"},
        {"Max. Period", Bytes({0x0F, '1', '6', '.', '5', 0x0D}), "factors",
         "1,0,10,90,0,100,2,0.25,16.5,3"},
        {"serial number", Bytes({0x0C, 'N', 'E', 'W', '7', 0x0D}), "serial", "NEW7"},
        {"sign-off", Bytes({0x26, 0x0D}), "signoffs", "1"},
        {"SSID", std::string("\xC0My Net\r"), "wifi.ssid", "My Net"},
        {"password", std::string("\xC1secret\r"), "wifi.password.length", "6"},
        {"port",
         std::string("\xC2"
                     "50111\r"),
         "wifi.port", "50111"},
        {"raw address with CR and NUL", Bytes({0xC3, 13, 0, 7, 13, 0x0D}), "wifi.remote",
         "0d00070d"},
        {"host name", std::string("\xC3router.lan\r"), "wifi.remote", "726f757465722e6c616e"},
        {"flags, Wi-Fi off",
         std::string("\xC6"
                     "0110\r"),
         "wifi.flags", "0110"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Ask(c.command, 1), kAck) << c.name;
        EXPECT_EQ(sim.State("COM5")[c.key], c.value) << c.name;
    }
    EXPECT_EQ(Ask(Bytes({0x21, 0x0D}), 9), Bytes({0x0B, '5', '1', '4', '0', 0, 0, 0, 0}));
    // The first digit is the output option and the last two are the sensitivity, so "1164" asks
    // for 64. Neither write is acknowledged, and the mode read afterwards is still 5,1,40.
    EXPECT_EQ(Ask(Bytes({0x0B, '6', '1', '4', '0', 0x0D}), 1), "") << "no output option 6";
    EXPECT_EQ(Ask(Bytes({0x0B, '1', '1', '6', '4', 0x0D}), 1), "") << "sensitivity above 63";
    EXPECT_EQ(sim.State("COM5")["mode"], "5,1,40");
}

TEST_F(UsbInstrument, ReadingsPollWaitsForEachAcknowledge) {
    // With factor 4 at 0 and factor 5 at 100, a rate of 50 is half the span: 4 + 16 * 50 / 100 =
    // 12, sent as "12.00" in the second frame.
    sim.Ok("set COM5 rate 50");
    sim.Ok("set COM5 factor 4 0");
    sim.Ok("set COM5 factor 5 100");
    port.Send(Bytes({0x27, 0x0D}));
    const std::string rate = port.Read(12, kReply);
    EXPECT_EQ(rate, Bytes({0x10, '5', '0', '.', '0', '0', 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(port.Drain(100), "") << "the next frame waits for ACK";
    port.Send(kAckCr);
    EXPECT_EQ(port.Read(12, kReply), Bytes({0x11, '1', '2', '.', '0', '0', 0, 0, 0, 0, 0, 0}))
        << "half-way on 4-20 mA";
    // The remaining frames are checked for code and length only; their order is 0x12, 0x13, 0x17.
    const int codes[] = {0x12, 0x13, 0x17};
    for (const int code : codes) {
        port.Send(kAckCr);
        const std::string frame = port.Read(12, kReply);
        ASSERT_EQ(frame.size(), 12u);
        EXPECT_EQ(frame[0], static_cast<char>(code));
    }
    port.Send(kAckCr);
    EXPECT_EQ(port.Drain(100), "") << "the total ends the poll";

    // A NAK ends the poll at once; so does silence, after which commands are answered again.
    port.Send(Bytes({0x27, 0x0D}));
    ASSERT_EQ(port.Read(12, kReply).size(), 12u);
    port.Send(Bytes({0xAA, 0x0D}));
    EXPECT_EQ(port.Drain(700), "");
    port.Send(Bytes({0x27, 0x0D}));
    ASSERT_EQ(port.Read(12, kReply).size(), 12u);
    EXPECT_EQ(port.Drain(700), "") << "no ACK: no second frame";
    // A new probe gets its plain ACK, so the abandoned poll has left nothing in the way.
    EXPECT_EQ(Ask("e", 1), kAck);
}

TEST_F(UsbInstrument, CommandDuringAPollEndsThePollAndIsAnswered) {
    port.Send(Bytes({0x27, 0x0D}));
    ASSERT_EQ(port.Read(12, kReply).size(), 12u);
    // The first byte decides the test: 0x0C is the serial number's frame, where a poll that went
    // on would send 0x11. The two padding bytes are read but not compared.
    EXPECT_EQ(Ask(Bytes({0x24, 0x0D}), 9).substr(0, 7),
              Bytes({0x0C, 'S', 'N', '1', '0', '0', '1'}));
    EXPECT_EQ(port.Drain(100), "");
}

TEST_F(UsbInstrument, ScriptedFramesAndStatistics) {
    // Frames go out in the order given, not by code, and "x" shows that the text need not be a
    // number.
    sim.Ok("frames COM5 17:300 15:x");
    port.Send(Bytes({0x27, 0x0D}));
    EXPECT_EQ(port.Read(12, kReply), Bytes({0x17, '3', '0', '0', 0, 0, 0, 0, 0, 0, 0, 0}));
    port.Send(kAckCr);
    EXPECT_EQ(port.Read(12, kReply), Bytes({0x15, 'x', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    port.Send(kAckCr);
    sim.Ok("frames COM5 live");

    // Both values are made non-zero first, so the zeros read back below can only come from the
    // reset.
    sim.Ok("set COM5 max 99");
    sim.Ok("set COM5 total 1234");
    EXPECT_EQ(Ask(Bytes({0x23, 0x0D}), 1), kAck);
    const auto state = sim.State("COM5");
    EXPECT_EQ(state.at("total"), "0");
    EXPECT_EQ(state.at("max"), "0");
}

TEST_F(UsbInstrument, LogRecordsEveryByteWithItsTime) {
    sim.ClearReceived("COM5");
    Ask("e", 1);
    port.Send(Bytes({0x0D, '7', 0x0D}));
    // This write's answer is not read, so nothing else shows that it has arrived. The four bytes
    // are the probe plus the three just sent.
    ASSERT_TRUE(sim.WaitReceived("COM5", 4, kReply));
    const auto chunks = sim.ReceivedChunks("COM5");
    // Ask returned only after the probe was answered, so the probe and the later write cannot
    // share a chunk.
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(chunks.front().side, 'u');
    EXPECT_LE(chunks.front().ms, chunks.back().ms);
    EXPECT_EQ(sim.Received("COM5"), Bytes({'e', 0x0D, '7', 0x0D}));
    EXPECT_TRUE(sim.WaitContains("COM5", Bytes({'7', 0x0D}), kReply));
    EXPECT_FALSE(sim.WaitContains("COM5", "zz", 50));
    sim.ClearReceived("COM5");
    EXPECT_EQ(sim.Received("COM5"), "");
}

TEST_F(UsbInstrument, UnplugRemovesTheEntryBeforeThePortDies) {
    const std::string entry = sim.PortPath("COM5");
    char target[64] = {};
    // readlink does not terminate its result. Leaving out the last byte of the zeroed array keeps
    // a terminator there.
    ASSERT_GT(readlink(entry.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target).rfind("/dev/pts/", 0), 0u);

    sim.Ok("unplug COM5");
    struct stat st {};
    // lstat looks at the link itself, so a link left dangling would still be found and fail the
    // test; stat would report it as missing.
    EXPECT_NE(lstat(entry.c_str(), &st), 0) << "entry gone";
    EXPECT_TRUE(port.ClosedWithin(kReply)) << "the utility's open port hangs up";
    EXPECT_EQ(sim.State("COM5")["usb"], "unplugged");

    // The change is made while unplugged and read back after plugging in. The sensitivity 7 takes
    // one digit, so five zeros follow instead of four.
    sim.Ok("set COM5 mode 0 0 7");
    sim.Ok("plug COM5");
    port = Peer::OpenPort(entry);
    ASSERT_TRUE(port.Valid());
    EXPECT_EQ(Ask(Bytes({0x21, 0x0D}), 9), Bytes({0x0B, '0', '0', '7', 0, 0, 0, 0, 0}))
        << "same instrument after plugging back";
}

TEST_F(UsbInstrument, SurvivesTheUtilityClosingAndReopeningThePort) {
    for (int i = 0; i < 3; ++i) {
        // The old port is closed before the new one is opened. Opening first would leave the port
        // in use throughout, and the instrument would never see it without a user.
        port = Peer();
        port = Peer::OpenPort(sim.PortPath("COM5"));
        ASSERT_TRUE(port.Valid());
        EXPECT_EQ(Ask("e", 1), kAck) << "round " << i;
    }
}

TEST_F(UsbInstrument, SecondInstrumentAndBadCommands) {
    EXPECT_TRUE(sim.Command("add usb COM12 SN2").ok);
    Peer second = Peer::OpenPort(sim.PortPath("COM12"));
    ASSERT_TRUE(second.Valid());
    second.Send(Bytes({0x24, 0x0D}));
    EXPECT_EQ(second.Read(9, kReply).substr(0, 4), Bytes({0x0C, 'S', 'N', '2'}));

    // The list includes a port name already taken, a name with a path in it, an unknown command,
    // an unknown instrument, output option 6 and a drop for an instrument that has no Wi-Fi
    // connection.
    const char* bad[] = {"add usb COM12 SN3", "add usb ../x SN4",    "bogus",
                         "get NOPE",          "set COM5 mode 6 0 0", "fault COM5 delay x",
                         "frames COM5 1:2",   "wait COM5 rx 1",      "drop COM5"};
    for (const char* line : bad) {
        EXPECT_FALSE(sim.Command(line).ok) << line;
    }
    sim.Ok("remove COM12");
    struct stat st {};
    EXPECT_NE(lstat(sim.PortPath("COM12").c_str(), &st), 0);
    // With COM12 removed, only the fixture's instrument remains, so the refused "add" lines
    // created nothing.
    EXPECT_EQ(sim.Ok("list"), "COM5");
}

// Each fault switch, seen on the wire.
TEST_F(UsbInstrument, FaultSwitchesDoWhatTheySay) {
    struct Case {
        const char* fault;
        std::string command;
        std::size_t n;
        std::string expected;
    };
    // Several faults appear with a command they change and one they leave alone: "noack" still
    // answers a mode query, and "wrongcode" does not touch an ACK. "wrongindex" moves the digit on
    // by one, 4 to 5 and 9 round to 0, but keeps the value of the factor asked for. "refuse 0e"
    // blocks writes with that code, and the query after it still reads 0.25, so the 0.3 was not
    // kept.
    const Case cases[] = {
        {"noack on", Bytes({0x23, 0x0D}), 1, ""},
        {"noack on", Bytes({0x21, 0x0D}), 9, Bytes({0x0B, '5', '1', '3', '2', 0, 0, 0, 0})},
        {"nak on", Bytes({0x26, 0x0D}), 1, Bytes({0xAA})},
        {"nak on", "e", 1, Bytes({0xAA})},
        {"silence on", Bytes({0x21, 0x0D}), 1, ""},
        {"silence on", "e", 1, ""},
        {"wrongcode 3f", Bytes({0x21, 0x0D}), 9, Bytes({0x3F, '5', '1', '3', '2', 0, 0, 0, 0})},
        {"wrongcode 3f", Bytes({0x23, 0x0D}), 1, kAck},
        {"wrongindex on", Bytes({0x20, '4', 0x0D}), 13,
         Bytes({0x0A, '5', '0', '.', '0', '0', 0, 0, 0, 0, 0, 0, 0})},
        {"wrongindex on", Bytes({0x20, '9', 0x0D}), 13,
         Bytes({0x0A, '0', '2', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"refuse 0e", Bytes({0x0E, '0', '.', '3', 0x0D}), 1, ""},
        {"refuse 0e", Bytes({0x20, '7', 0x0D}), 13,
         Bytes({0x0A, '7', '0', '.', '2', '5', 0, 0, 0, 0, 0, 0, 0})},
        {"refuse 0e", Bytes({0x0F, '3', 0x0D}), 1, kAck},
        {"garbage 55ff", "e", 3, Bytes({0x55, 0xFF, 0xA6})},
        {"garbage 00", Bytes({0x24, 0x0D}), 10,
         Bytes({0, 0x0C, 'S', 'N', '1', '0', '0', '1', 0, 0})},
    };
    for (const Case& c : cases) {
        // Clearing first keeps one row's fault from adding to the next.
        sim.Ok("fault COM5 clear");
        sim.Ok(std::string("fault COM5 ") + c.fault);
        EXPECT_EQ(Ask(c.command, c.n), c.expected) << c.fault;
        EXPECT_EQ(port.Drain(30), "") << c.fault;
    }
    sim.Ok("fault COM5 clear");
    EXPECT_EQ(Ask("e", 1), kAck);
}

TEST_F(UsbInstrument, NthFaultAnswersEveryNthCommand) {
    sim.Ok("fault COM5 nth 3");
    // Commands one and two go unanswered and the third gets its frame; the second round of three
    // shows that the pattern repeats.
    const std::string expected = "--A--A";
    std::string answers;
    for (const char e : expected) {
        port.Send(Bytes({0x24, 0x0D}));
        // Long where an answer is due, so that a slow one is not taken for the next.
        answers += port.Read(9, e == 'A' ? kReply : 150).empty() ? '-' : 'A';
    }
    EXPECT_EQ(answers, expected);
}

TEST_F(UsbInstrument, DelayFaultHoldsTheAnswerBack) {
    sim.Ok("fault COM5 delay 400");
    // The clock starts before the probe is sent, so the measured time includes the whole delay.
    // The limit of 350 ms leaves a margin below the 400 ms set.
    const auto start = std::chrono::steady_clock::now();
    port.Send("e");
    EXPECT_EQ(port.Read(1, 200), "") << "not before the delay";
    // No second probe is sent: this read picks up the answer to the first one.
    EXPECT_EQ(port.Read(1, 2000), kAck) << "but after it";
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
}

}  // namespace

// The command exchange over a serial port: its time-outs and retries against a scripted line in
// virtual time, and its bytes against an instrument on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <cstring>

#include "fake_serial_line.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "link_fixtures.h"
#include "platform/serial_line.h"

namespace {

using fakeline::Answer;
using fakeline::AnswerEvery;
using fakeline::Chunk;
using fakeline::FakeDevice;
using fakeline::Reply;
using fakeline::Script;
using linktest::Bytes;
using linktest::kAck;
using linktest::kNak;
using linktest::PortDir;
using linktest::PtyInstrument;

const std::string kSignOff = "&\r";
const std::string kReadingsPoll = Bytes({0x27, 0x0D});
const std::string kSerialQuery = Bytes({0x24, 0x0D});

// A reading frame: its code, its text, zero-filled to the frame's 12 bytes.
std::string Frame(int code, const std::string& text) {
    std::string frame = Bytes({code}) + text;
    frame.resize(12, '\0');
    return frame;
}

std::string Buffer(const char* reply, int n) {
    return reply == nullptr ? std::string("<null>") : std::string(reply, static_cast<size_t>(n));
}

std::vector<std::int64_t> WriteTimes(const FakeDevice& device) {
    std::vector<std::int64_t> times;
    for (const fakeline::Written& w : device.Writes()) {
        times.push_back(w.atMs);
    }
    return times;
}

// A link with a scripted instrument's port open, in virtual time.
class SerialExchange : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetLinkGlobals(); }

    // Opens the port of a new instrument (each on a port of its own) and starts the clock at 0.
    FakeDevice& Connect(Script script = {}) {
        const int number = ++m_portsMade;
        FakeDevice& device = m_ports.Add("COM" + std::to_string(number), std::move(script));
        EXPECT_EQ(m_link.OpenPort(number), number);
        m_start = m_ports.Clock().ElapsedMs();
        return device;
    }
    std::int64_t Elapsed() const { return m_ports.Clock().ElapsedMs() - m_start; }

    fakeline::FakePorts m_ports;
    linktest::RecordingUi m_ui;
    CInstrumentLink m_link{LinkSettings{}};
    int m_portsMade = 0;
    std::int64_t m_start = 0;
};

TEST_F(SerialExchange, AcknowledgeWaitTakesOnlyAnAckWithinItsTimeOut) {
    struct Case {
        const char* name;
        Answer answer;
        int expected;
        std::int64_t waitedMs;
    } cases[] = {
        {"ack", Reply(kAck), 1, 0},
        {"noise then ack", Reply("xy\r" + kAck, 30), 1, 30},
        {"ack just in time", Reply(kAck, 199), 1, 199},
        {"ack too late", Reply(kAck, 200), 0, 200},
        {"nak", Reply(kNak), 0, 200},
        {"noise only", Reply("zz", 5), 0, 200},
        {"silent", {}, 0, 200},
        {"line error with the ack", {Chunk{5, kAck, quorvel::kLineParity}}, 0, 5},
        {"unplugged while waiting", {Chunk{50, "", 0, true}}, 0, 50},
        // More than an acknowledge in progress can be: the wait just runs out.
        {"backlog", Reply(std::string(2000, 'x') + kAck), 0, 200},
    };
    for (const Case& c : cases) {
        FakeDevice& device = Connect([&](const std::string&, int) { return c.answer; });
        EXPECT_EQ(m_link.SendCommand(kSignOff, 1), c.expected) << c.name;
        EXPECT_EQ(Elapsed(), c.waitedMs) << c.name;
        EXPECT_EQ(device.Received(), kSignOff) << c.name;
        m_link.ClosePort();
    }
    EXPECT_FALSE(g_bLinkError.load());  // serial failures mark nothing
}

TEST_F(SerialExchange, BytesFromBeforeTheCommandDoNotCountAsItsAck) {
    FakeDevice& device = Connect();
    device.Send(kAck);
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 0);

    // An acknowledge still on its way when the next command goes out is taken for that one's.
    device.Send(kAck, 250);
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 0);
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 1);
    EXPECT_EQ(device.CountOnly(kSignOff), 3);
}

TEST_F(SerialExchange, CommandsAreWrittenByLengthZeroBytesIncluded) {
    FakeDevice& device = Connect();
    const std::string frame = Bytes({0x0B, 0x00, 0x31, 0x0D});
    EXPECT_EQ(m_link.SendCommand(frame, 0), 1);
    EXPECT_EQ(device.Received(), frame);
    EXPECT_EQ(Elapsed(), 0);
}

TEST_F(SerialExchange, QueryAgainstASilentInstrumentMakesFiveAttempts) {
    FakeDevice& device = Connect();
    const char* reply = m_link.Query(kSerialQuery, 8);
    ASSERT_NE(reply, nullptr);  // the partly filled buffer, for the caller's code check
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(device.CountOnly(kSerialQuery), 5);
    // 20 ms for the first byte of each attempt; the last one waits for the rest as well.
    EXPECT_EQ(WriteTimes(device), (std::vector<std::int64_t>{0, 20, 40, 60, 80}));
    EXPECT_EQ(Elapsed(), 100 + 80);
}

// Each attempt waits 20 ms for the first byte: a later reply makes the link ask again, and the
// reply to an earlier question is taken for the answer to the later one.
TEST_F(SerialExchange, QueryAttemptsFollowHowLateTheReplyIs) {
    const std::string frame = Bytes({0x0C}) + "1234567";
    struct Case {
        std::int64_t replyAfterMs;
        int writes;
    } cases[] = {{0, 1}, {20, 1}, {21, 2}, {59, 3}, {99, 5}};
    for (const Case& c : cases) {
        FakeDevice& device = Connect(AnswerEvery(frame, c.replyAfterMs));
        EXPECT_EQ(Buffer(m_link.Query(kSerialQuery, 8), 8), frame) << c.replyAfterMs;
        EXPECT_EQ(device.CountOnly(kSerialQuery), c.writes) << c.replyAfterMs;
        EXPECT_EQ(Elapsed(), c.replyAfterMs) << c.replyAfterMs;
        m_link.ClosePort();
    }
}

TEST_F(SerialExchange, QueryAsksAgainAfterAReplyThatBreaksOff) {
    const std::string frame = Bytes({0x0C}) + "1234567";
    FakeDevice& device = Connect([&](const std::string&, int nth) {
        return nth == 1 ? Reply(frame.substr(0, 3)) : Reply(frame, 5);
    });
    const char* reply = m_link.Query(kSerialQuery, 8);
    EXPECT_EQ(Buffer(reply, 8), frame);
    EXPECT_EQ(reply[8], 0);
    // The broken reply ends 10 ms after its last byte.
    EXPECT_EQ(WriteTimes(device), (std::vector<std::int64_t>{0, 10}));
}

TEST_F(SerialExchange, QueryRefusesReplyLengthsTheBufferCannotHold) {
    FakeDevice& device = Connect(AnswerEvery(std::string(40, 'r')));
    for (int length : {0, -1, 31}) {
        EXPECT_EQ(m_link.Query(kSerialQuery, static_cast<signed char>(length)), nullptr) << length;
    }
    EXPECT_EQ(device.Received(), "");
    EXPECT_EQ(Buffer(m_link.Query(kSerialQuery, 30), 31), std::string(30, 'r') + '\0');
}

TEST_F(SerialExchange, ReadReplyReturnsOnlyWholeFrames) {
    struct Case {
        std::string sent;
        int asked;
        bool whole;
        std::int64_t tookMs;
    } cases[] = {
        {Frame(0x10, "  123.45\r"), 12, true, 0},
        {Bytes({0x10}) + "  12", 12, false, 10},  // 10 ms without a byte ends the frame
        {"", 12, false, 130},                     // 10 ms a byte and 10 ms more
        {"abc", 31, false, 0},
    };
    FakeDevice& device = Connect();
    for (const Case& c : cases) {
        device.Send(c.sent);
        const std::int64_t start = m_ports.Clock().ElapsedMs();
        const char* reply = m_link.ReadReply(c.asked);
        if (c.whole) {
            EXPECT_EQ(Buffer(reply, c.asked), c.sent.substr(0, static_cast<size_t>(c.asked)));
        } else {
            EXPECT_EQ(reply, nullptr) << c.sent;
        }
        EXPECT_EQ(m_ports.Clock().ElapsedMs() - start, c.tookMs) << c.sent;
        m_link.m_hPort->Purge();
    }
}

TEST_F(SerialExchange, AckAndNakCarryACarriageReturn) {
    FakeDevice& device = Connect();
    EXPECT_EQ(m_link.SendAck(1), 1);
    EXPECT_EQ(m_link.SendAck(0), 1);
    ASSERT_EQ(device.Writes().size(), 2u);
    EXPECT_EQ(device.Writes()[0].bytes, kAck + "\r");
    EXPECT_EQ(device.Writes()[1].bytes, kNak + "\r");
}

// The readings poll: the command, then five frames, each acknowledged before the next comes.
TEST_F(SerialExchange, ReadingsPollReadsFiveFramesEachAnsweredByAck) {
    const std::string frames[5] = {Frame(0x10, "  100.00\r"), Frame(0x11, "   4.000\r"),
                                   Frame(0x12, "   50.00\r"), Frame(0x13, "  150.00\r"),
                                   Frame(0x17, " 123456.\r")};
    int next = 0;
    FakeDevice& device = Connect(
        [&](const std::string&, int) { return next < 5 ? Reply(frames[next++], 3) : Answer{}; });
    ASSERT_EQ(m_link.SendCommand(kReadingsPoll, 0), 1);
    for (const std::string& frame : frames) {
        EXPECT_EQ(Buffer(m_link.ReadReply(12), 12), frame);
        EXPECT_EQ(m_link.SendAck(1), 1);
    }
    std::string expected = kReadingsPoll;
    for (int i = 0; i < 5; ++i) {
        expected += kAck + "\r";
    }
    EXPECT_EQ(device.Received(), expected);
    EXPECT_EQ(Elapsed(), 5 * 3);
}

TEST_F(SerialExchange, EveryOperationFailsWithoutAnOpenPort) {
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 0);
    EXPECT_EQ(m_link.SendCommand(kSignOff, 0), 0);
    EXPECT_EQ(m_link.Query(kSerialQuery, 8), nullptr);
    EXPECT_EQ(m_link.ReadReply(12), nullptr);
    EXPECT_EQ(m_link.SendAck(1), 0);
    EXPECT_EQ(m_link.WaitAck(nullptr, 20), 0);
    EXPECT_FALSE(g_bLinkError.load());  // serial failures mark nothing
}

TEST_F(SerialExchange, AnUnpluggedInstrumentFailsEveryOperationAtOnce) {
    FakeDevice& device = Connect(AnswerEvery(kAck));
    device.Unplug();
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 0);
    EXPECT_EQ(m_link.WaitAck(m_link.m_hPort.get(), 200), 0);
    EXPECT_EQ(m_link.Query(kSerialQuery, 8), nullptr);
    EXPECT_EQ(m_link.ReadReply(12), nullptr);
    EXPECT_EQ(Elapsed(), 0);
    EXPECT_EQ(device.Received(), "");
    EXPECT_FALSE(g_bLinkError.load());
}

// The same exchange on a real port. The instrument's bytes are in place before the link reads,
// so nothing here depends on how fast either side runs.
class SerialExchangeOnAPty : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetLinkGlobals(); }

    void Connect(const PtyInstrument& instrument) {
        m_dir.Add("COM5", instrument.SlavePath());
        ASSERT_EQ(m_link.OpenPort(5), 5);
    }

    PortDir m_dir;
    linktest::RecordingUi m_ui;
    CInstrumentLink m_link{LinkSettings{}};
};

TEST_F(SerialExchangeOnAPty, CommandsGoOutWholeAndAcknowledgesAreRead) {
    PtyInstrument instrument;
    Connect(instrument);
    const std::string frame = Bytes({0x0B, 0x00, 0x31, 0x0D});
    ASSERT_EQ(m_link.SendCommand(frame, 0), 1);
    EXPECT_EQ(instrument.WaitReceived(frame.size()), frame);
    instrument.SendAndSettle("xy\r" + kAck);
    EXPECT_EQ(m_link.WaitAck(m_link.m_hPort.get(), 200), 1);
}

TEST_F(SerialExchangeOnAPty, ReadingsPollInLockStep) {
    PtyInstrument instrument;
    Connect(instrument);
    ASSERT_EQ(m_link.SendCommand(kReadingsPoll, 0), 1);
    std::string expected = kReadingsPoll;
    for (const std::string& frame : {Frame(0x10, "  100.00\r"), Frame(0x17, " 123456.\r")}) {
        instrument.SendAndSettle(frame);
        EXPECT_EQ(Buffer(m_link.ReadReply(12), 12), frame);
        EXPECT_EQ(m_link.SendAck(1), 1);
        expected += kAck + "\r";
        EXPECT_EQ(instrument.WaitReceived(expected.size()), expected);
    }
}

TEST_F(SerialExchangeOnAPty, AHungUpLineEndsTheAckWaitWithoutAMark) {
    PtyInstrument instrument;
    Connect(instrument);
    instrument.HangUp();
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 0);
    EXPECT_EQ(m_link.WaitAck(m_link.m_hPort.get(), 200), 0);
    EXPECT_FALSE(g_bLinkError.load());
}

}  // namespace

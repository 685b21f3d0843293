// The command exchange over a serial port, against an instrument on a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstring>

#include "link/instrument_link.h"
#include "link_fixtures.h"
#include "platform/serial_port.h"

namespace {

using linktest::AnswerEach;
using linktest::Bytes;
using linktest::kAck;
using linktest::kNak;
using linktest::PortDir;
using linktest::PtyInstrument;
using linktest::Responder;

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

// A link with COM5 open on the given instrument.
class SerialExchange : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetLinkGlobals(); }

    void Connect(const PtyInstrument& instrument) {
        m_dir.Add("COM5", instrument.SlavePath());
        ASSERT_EQ(m_link.OpenPort(5), 5);
    }

    PortDir m_dir;
    linktest::RecordingUi m_ui;
    CInstrumentLink m_link;
};

TEST_F(SerialExchange, CommandIsAcknowledgedOnlyByAckAndOtherBytesBeforeItAreDropped) {
    struct Case {
        const char* name;
        std::string answer;
        int expected;
    } cases[] = {
        {"ack", kAck, 1},  {"noise then ack", "xy\r" + kAck, 1},
        {"nak", kNak, 0},  {"noise only", "zz", 0},
        {"silent", "", 0},
    };
    for (const Case& c : cases) {
        PtyInstrument instrument(c.answer.empty() ? Responder{} : AnswerEach("\r", c.answer));
        Connect(instrument);
        EXPECT_EQ(m_link.SendCommand(kSignOff, 1), c.expected) << c.name;
        EXPECT_EQ(instrument.WaitReceived(2), kSignOff) << c.name;
        m_link.ClosePort();
        std::filesystem::remove(m_dir.Path() / "COM5");
    }
}

TEST_F(SerialExchange, StaleBytesBeforeTheCommandDoNotCountAsItsAck) {
    PtyInstrument instrument;  // never answers the command
    Connect(instrument);
    instrument.SendAndSettle(kAck);
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 0);
}

TEST_F(SerialExchange, CommandsAreWrittenByLengthZeroBytesIncluded) {
    PtyInstrument instrument;
    Connect(instrument);
    const std::string frame = Bytes({0x0B, 0x00, 0x31, 0x0D});
    EXPECT_EQ(m_link.SendCommand(frame, 0), 1);
    EXPECT_EQ(instrument.WaitReceived(4), frame);
}

TEST_F(SerialExchange, QueryAgainstASilentInstrumentMakesFiveAttempts) {
    PtyInstrument instrument;
    Connect(instrument);
    const char* reply = m_link.Query(kSerialQuery, 8);
    ASSERT_EQ(reply, g_rxBuffer);  // the partly filled buffer, for the caller's code check
    EXPECT_EQ(reply[0], 0);
    std::string fiveTimes;
    for (int i = 0; i < 5; ++i) {
        fiveTimes += kSerialQuery;
    }
    EXPECT_EQ(instrument.WaitReceived(fiveTimes.size() + 1, 200), fiveTimes);
}

TEST_F(SerialExchange, QueryReturnsTheReplyAndRetriesAfterAShortOne) {
    const std::string frame = Bytes({0x0C}) + "1234567";
    int answered = 0;
    PtyInstrument instrument([&](std::string& pending) {
        pending.clear();
        // The first answer breaks off; the retry gets the whole frame.
        return ++answered == 1 ? frame.substr(0, 3) : frame;
    });
    Connect(instrument);
    const char* reply = m_link.Query(kSerialQuery, 8);
    EXPECT_EQ(Buffer(reply, 8), frame);
    EXPECT_EQ(reply[8], 0);
    EXPECT_EQ(instrument.Received(), kSerialQuery + kSerialQuery);
}

TEST_F(SerialExchange, QueryRefusesReplyLengthsTheBufferCannotHold) {
    PtyInstrument instrument(AnswerEach("\r", std::string(40, 'r')));
    Connect(instrument);
    for (signed char length : std::initializer_list<signed char>{0, -1, 31}) {
        EXPECT_EQ(m_link.Query(kSerialQuery, length), nullptr) << int{length};
    }
    EXPECT_EQ(Buffer(m_link.Query(kSerialQuery, 30), 31), std::string(30, 'r') + '\0');
}

TEST_F(SerialExchange, ReadReplyReturnsOnlyWholeFrames) {
    struct Case {
        std::string sent;
        int asked;
        bool whole;
    } cases[] = {
        {Frame(0x10, "  123.45\r"), 12, true},
        {Bytes({0x10}) + "  12", 12, false},
        {"", 12, false},
        {"abc", 31, false},
    };
    PtyInstrument instrument;
    Connect(instrument);
    for (const Case& c : cases) {
        instrument.Send(c.sent);
        const char* reply = m_link.ReadReply(c.asked);
        if (c.whole) {
            EXPECT_EQ(Buffer(reply, c.asked), c.sent.substr(0, static_cast<size_t>(c.asked)));
        } else {
            EXPECT_EQ(reply, nullptr) << c.sent;
        }
        m_link.m_hPort->Purge();
    }
}

TEST_F(SerialExchange, AckAndNakCarryACarriageReturn) {
    PtyInstrument instrument;
    Connect(instrument);
    EXPECT_EQ(m_link.SendAck(1), 1);
    EXPECT_EQ(m_link.SendAck(0), 1);
    EXPECT_EQ(instrument.WaitReceived(4), kAck + "\r" + kNak + "\r");
}

// The readings poll: the command, then five frames, each acknowledged before the next comes.
TEST_F(SerialExchange, ReadingsPollReadsFiveFramesEachAnsweredByAck) {
    const std::string frames[5] = {Frame(0x10, "  100.00\r"), Frame(0x11, "   4.000\r"),
                                   Frame(0x12, "   50.00\r"), Frame(0x13, "  150.00\r"),
                                   Frame(0x17, " 123456.\r")};
    int next = 0;
    PtyInstrument instrument([&](std::string& pending) {
        std::string out;
        for (std::size_t end; (end = pending.find('\r')) != std::string::npos;) {
            pending.erase(0, end + 1);
            if (next < 5) {
                out += frames[next++];
            }
        }
        return out;
    });
    Connect(instrument);
    ASSERT_EQ(m_link.SendCommand(kReadingsPoll, 0), 1);
    for (const std::string& frame : frames) {
        EXPECT_EQ(Buffer(m_link.ReadReply(12), 12), frame);
        EXPECT_EQ(m_link.SendAck(1), 1);
    }
    std::string expected = kReadingsPoll;
    for (int i = 0; i < 5; ++i) {
        expected += kAck + "\r";
    }
    EXPECT_EQ(instrument.WaitReceived(expected.size()), expected);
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

TEST_F(SerialExchange, AnUnpluggedInstrumentEndsTheAckWaitWithoutAMark) {
    PtyInstrument instrument;
    Connect(instrument);
    instrument.HangUp();
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 0);
    EXPECT_EQ(m_link.WaitAck(m_link.m_hPort.get(), 200), 0);
    EXPECT_FALSE(g_bLinkError.load());
}

}  // namespace

// The command exchange over a network connection slot, against an instrument on loopback TCP.
#include <gtest/gtest.h>

#include <functional>

#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "link_fixtures.h"

namespace {

using linktest::AnswerEach;
using linktest::Bytes;
using linktest::kAck;
using linktest::kNak;
using linktest::LoopbackSlot;
using linktest::Responder;
using quorvel::NowMs;

constexpr int kSlot = 7;
const std::string kSignOff = "&\r";
const std::string kModeQuery = Bytes({0x21, 0x0D});

std::string Buffer(const char* reply, int n) {
    return reply == nullptr ? std::string("<null>") : std::string(reply, static_cast<size_t>(n));
}

class TcpExchange : public ::testing::Test {
protected:
    void SetUp() override { linktest::ResetLinkGlobals(); }

    void ExpectNoMark() const {
        EXPECT_FALSE(g_bLinkError.load());
        EXPECT_EQ(g_nFailedSlot.load(), -1);
    }

    linktest::RecordingUi m_ui;
    CInstrumentLink m_link{LinkSettings{}};
};

// Every operation, with the result it gives when it fails.
struct Operation {
    const char* name;
    std::function<bool(CInstrumentLink&)> fails;
};

const Operation kOperations[] = {
    {"SendCommand", [](CInstrumentLink& l) { return l.SendCommand(kSignOff, 0) == 0; }},
    {"SendCommand+ack", [](CInstrumentLink& l) { return l.SendCommand(kSignOff, 1) == 0; }},
    {"Query", [](CInstrumentLink& l) { return l.Query(kModeQuery, 12) == nullptr; }},
    {"ReadReply", [](CInstrumentLink& l) { return l.ReadReply(12) == nullptr; }},
    {"SendAck", [](CInstrumentLink& l) { return l.SendAck(1) == 0; }},
    {"WaitAck", [](CInstrumentLink& l) { return l.WaitAck(nullptr, 50) == 0; }},
};

TEST_F(TcpExchange, SlotWithoutAConnectionFailsEveryOperationQuietly) {
    LoopbackSlot slot(m_link, kSlot, AnswerEach("\r", kAck));
    for (int index : {kSlot, kSlotCount, -1}) {  // closed, and out of the table both ways
        m_link.m_slots[kSlot].bInUse = 0;
        m_link.m_nSlot = index;
        for (const Operation& op : kOperations) {
            EXPECT_TRUE(op.fails(m_link)) << op.name << " slot " << index;
        }
    }
    EXPECT_EQ(slot.WaitReceived(1, 100), "");
    ExpectNoMark();
}

TEST_F(TcpExchange, SlotThatIsNotWritableSendsNothing) {
    LoopbackSlot slot(m_link, kSlot, AnswerEach("\r", kAck));
    m_link.m_slots[kSlot].bWritable = 0;

    std::int64_t start = NowMs();
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 0);
    EXPECT_GE(NowMs() - start, 100);

    start = NowMs();
    EXPECT_EQ(m_link.SendAck(1), 0);
    EXPECT_GE(NowMs() - start, 500);

    EXPECT_EQ(slot.WaitReceived(1, 100), "");
    ExpectNoMark();
}

TEST_F(TcpExchange, FailedSendMarksTheSlot) {
    const Operation sends[] = {kOperations[0], kOperations[1], kOperations[2], kOperations[4]};
    for (const Operation& op : sends) {
        linktest::ResetLinkGlobals();
        LoopbackSlot slot(m_link, kSlot);
        // A connection that can no longer send: without MSG_NOSIGNAL this would kill the process.
        ::shutdown(slot.UtilitySocket(), SHUT_WR);
        EXPECT_TRUE(op.fails(m_link)) << op.name;
        EXPECT_TRUE(g_bLinkError.load()) << op.name;
        EXPECT_EQ(g_nFailedSlot.load(), kSlot) << op.name;
    }
}

TEST_F(TcpExchange, ASendThatCannotGoOutWholeAtOnceFailsInsteadOfBlocking) {
    LoopbackSlot slot(m_link, kSlot);
    const int small = 4096;
    ::setsockopt(slot.UtilitySocket(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    // Far more than the connection can take before the instrument reads: a blocking send would
    // hold the window thread until it had.
    const std::string flood(8 << 20, 'x');
    EXPECT_EQ(m_link.SendCommand(flood, 0), 0);
    EXPECT_TRUE(g_bLinkError.load());
    EXPECT_EQ(g_nFailedSlot.load(), kSlot);
}

TEST_F(TcpExchange, ReplyTimeoutsMarkNothing) {
    LoopbackSlot slot(m_link, kSlot);  // the instrument stays silent
    EXPECT_EQ(m_link.Query(kModeQuery, 12), nullptr);
    EXPECT_EQ(m_link.SendCommand(kSignOff, 1), 0);
    EXPECT_EQ(m_link.ReadReply(12), nullptr);
    EXPECT_EQ(slot.WaitReceived(4), kModeQuery + kSignOff);
    ExpectNoMark();
}

TEST_F(TcpExchange, CommandNeedsAckAsTheFirstByteOfTheReply) {
    struct Case {
        std::string answer;
        int expected;
    } cases[] = {{kAck, 1}, {kNak, 0}, {"x" + kAck, 0}};
    for (const Case& c : cases) {
        LoopbackSlot slot(m_link, kSlot, AnswerEach("\r", c.answer));
        EXPECT_EQ(m_link.SendCommand(kSignOff, 1), c.expected) << Buffer(c.answer.data(), 1);
        EXPECT_EQ(slot.WaitReceived(2), kSignOff);
    }
    ExpectNoMark();
}

TEST_F(TcpExchange, QueryReturnsWhatTheListenerReceived) {
    const std::string mode = Bytes({0x0B}) + "3,1,05\r";
    LoopbackSlot slot(m_link, kSlot, AnswerEach("\r", mode));
    // Over TCP the reply is whatever one receive delivered, whatever length was asked for.
    EXPECT_EQ(Buffer(m_link.Query(kModeQuery, 2), 31), mode + std::string(31 - mode.size(), '\0'));
}

TEST_F(TcpExchange, AckAndNakTravelAlone) {
    LoopbackSlot slot(m_link, kSlot);
    EXPECT_EQ(m_link.SendAck(1), 1);
    EXPECT_EQ(m_link.SendAck(0), 1);
    EXPECT_EQ(slot.WaitReceived(2), kAck + kNak);
}

// An instrument that answers faster than the window thread comes back from send must not lose
// its frame.
TEST_F(TcpExchange, ReadingsPollSeesEveryFrameOfAFastInstrument) {
    const std::string poll = Bytes({0x27, 0x0D});
    auto frame = [](int i) {
        std::string f = Bytes({0x10 + i}) + "  1" + std::to_string(i) + ".00\r";
        f.resize(12, '\0');
        return f;
    };
    // The poll command starts the five frames; each ACK brings the next one.
    LoopbackSlot slot(m_link, kSlot, [&, next = 5](std::string& pending) mutable {
        std::string out;
        while (!pending.empty()) {
            if (pending.compare(0, poll.size(), poll) == 0) {
                pending.erase(0, poll.size());
                next = 0;
            } else {
                pending.erase(0, 1);
            }
            if (next < 5) {
                out += frame(next++);
            }
        }
        return out;
    });
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(m_link.SendCommand(poll, 0), 1);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(Buffer(m_link.ReadReply(12), 12), frame(i)) << round << "/" << i;
            ASSERT_EQ(m_link.SendAck(1), 1);
        }
    }
}

}  // namespace

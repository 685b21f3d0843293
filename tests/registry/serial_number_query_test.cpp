// The serial-number query over a pseudo-terminal and over a loopback connection slot.
#include "connection/serial_number_query.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "../link/link_fixtures.h"
#include "link/instrument_link.h"
#include "pages/command_set.h"
#include "platform/clock.h"

namespace {

using linktest::Bytes;
using linktest::Responder;

const std::string kSerialQuery = Bytes({0x24, 0x0D});
const std::string kNetworkQuery = Bytes({0x24, 0x0D, 0x00});

// Answers each serial-number question with `reply`, from the answerFrom-th question on (0:
// never); counts the questions.
Responder AnswerFrom(int answerFrom, std::string reply, std::shared_ptr<std::atomic<int>> count,
                     const std::string& question) {
    return [=](std::string& pending) {
        std::string out;
        for (std::size_t at; (at = pending.find(question)) != std::string::npos;) {
            pending.erase(0, at + question.size());
            const int n = ++*count;
            if (answerFrom > 0 && n >= answerFrom) {
                out += reply;
            }
        }
        return out;
    };
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

class SerialNumberQuery : public ::testing::Test {
protected:
    void SetUp() override {
        linktest::ResetLinkGlobals();
        g_pInstrumentLink = &m_link;
    }
    void TearDown() override { g_pInstrumentLink = nullptr; }

    linktest::RecordingUi m_ui;
    CInstrumentLink m_link;
    std::shared_ptr<std::atomic<int>> m_questions = std::make_shared<std::atomic<int>>(0);
};

TEST_F(SerialNumberQuery, OverTheSerialPortRepliesAreTakenOrAskedAgain) {
    // Each query attempt makes the link's Query try up to five times on silence.
    struct Case {
        const char* what;
        int answerFrom;
        std::string reply;
        std::string serial;
        std::string wire;
    } cases[] = {
        {"answers", 1, cmd::EncodeSerialNumber("1234A"), "1234A", kSerialQuery},
        {"eight characters", 1, cmd::EncodeSerialNumber("ABCDEFGH"), "ABCDEFGH", kSerialQuery},
        {"wrong reply code", 1, cmd::EncodeMode({}), "", Repeat(kSerialQuery, 4)},
        {"silent", 0, "", "", Repeat(kSerialQuery, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_questions->store(0);
        linktest::PortDir ports;
        linktest::PtyInstrument instrument(
            AnswerFrom(c.answerFrom, c.reply, m_questions, kSerialQuery));
        ports.Add("COM4", instrument.SlavePath());

        std::string serial = "left over";
        const std::int64_t start = quorvel::NowMs();
        QuerySerialNumber(4, serial, 0);
        const std::int64_t elapsed = quorvel::NowMs() - start;

        EXPECT_EQ(serial, c.serial);
        EXPECT_EQ(instrument.WaitReceived(c.wire.size()), c.wire);
        EXPECT_EQ(m_link.m_hPort, nullptr);
        EXPECT_FALSE(g_bPortOpen);
        if (c.serial.empty()) {
            EXPECT_GE(elapsed, 3 * 50);  // three pauses between four attempts
        }
    }
    EXPECT_TRUE(m_ui.boxes.empty());
    EXPECT_FALSE(g_bLinkError.load());
}

TEST_F(SerialNumberQuery, APortThatIsOpenIsClosedAndAMissingPortIsToldEachAttempt) {
    linktest::PortDir ports;
    linktest::PtyInstrument current;
    ports.Add("COM2", current.SlavePath());
    ASSERT_EQ(m_link.OpenPort(2), 2);

    std::string serial = "x";
    QuerySerialNumber(9, serial, 0);
    EXPECT_EQ(serial, "");
    EXPECT_FALSE(g_bPortOpen);
    ASSERT_EQ(m_ui.boxes.size(), 4u);
    EXPECT_EQ(m_ui.boxes[0].text, "Port no longer available");
}

class SerialNumberQueryTcp : public SerialNumberQuery {
protected:
    static constexpr int kSlot = 5;
    void ExpectNoMark() const {
        EXPECT_FALSE(g_bLinkError.load());
        EXPECT_EQ(g_nFailedSlot.load(), -1);
    }
};

TEST_F(SerialNumberQueryTcp, ReplyUpToTheFirstNulIsTheSerialNumber) {
    const std::string serial29 = "KESTIV-WIFI-00000000000000029";
    linktest::LoopbackSlot slot(
        m_link, kSlot,
        AnswerFrom(1, cmd::EncodeSerialNumber(serial29, 30), m_questions, kNetworkQuery));
    std::string serial;
    QuerySerialNumber(kSlot, serial, 1);
    EXPECT_EQ(serial, serial29);
    EXPECT_EQ(slot.WaitReceived(3), kNetworkQuery);
    EXPECT_FALSE(m_link.m_bHold);
    EXPECT_EQ(m_link.m_slots[kSlot].bDataReceived.load(), 0);
    ExpectNoMark();
}

TEST_F(SerialNumberQueryTcp, AWrongReplyCodeIsAskedAgainUpToFourTimes) {
    linktest::LoopbackSlot slot(m_link, kSlot,
                                AnswerFrom(1, cmd::EncodeMode({}), m_questions, kNetworkQuery));
    std::string serial = "x";
    QuerySerialNumber(kSlot, serial, 1);
    EXPECT_EQ(serial, "");
    EXPECT_EQ(slot.WaitReceived(12), Repeat(kNetworkQuery, 4));
    ExpectNoMark();
}

TEST_F(SerialNumberQueryTcp, SilenceOrNoWritableSlotEndsAtOnceWithoutAMark) {
    {
        SCOPED_TRACE("silent");
        linktest::LoopbackSlot slot(m_link, kSlot, AnswerFrom(0, "", m_questions, kNetworkQuery));
        std::string serial = "x";
        QuerySerialNumber(kSlot, serial, 1);
        EXPECT_EQ(serial, "");
        EXPECT_EQ(slot.WaitReceived(3), kNetworkQuery);
        EXPECT_EQ(slot.WaitReceived(4, 150), kNetworkQuery);  // asked once only
        EXPECT_FALSE(m_link.m_bHold);
        ExpectNoMark();
    }
    for (const char* what : {"not writable", "not in use"}) {
        SCOPED_TRACE(what);
        linktest::LoopbackSlot slot(
            m_link, kSlot,
            AnswerFrom(1, cmd::EncodeSerialNumber("S1"), m_questions, kNetworkQuery));
        (std::string(what) == "not writable" ? m_link.m_slots[kSlot].bWritable
                                             : m_link.m_slots[kSlot].bInUse) = 0;
        std::string serial = "x";
        QuerySerialNumber(kSlot, serial, 1);
        EXPECT_EQ(serial, "");
        EXPECT_EQ(slot.WaitReceived(1, 100), "");
        EXPECT_FALSE(m_link.m_bHold);
        ExpectNoMark();
    }
}

TEST_F(SerialNumberQueryTcp, AFailedSendMarksTheSlotAndLeavesTheTextAlone) {
    linktest::LoopbackSlot slot(m_link, kSlot);
    ASSERT_EQ(::shutdown(slot.UtilitySocket(), SHUT_WR), 0);
    std::string serial = "as passed";
    QuerySerialNumber(kSlot, serial, 1);
    EXPECT_EQ(serial, "as passed");
    EXPECT_TRUE(g_bLinkError.load());
    EXPECT_EQ(g_nFailedSlot.load(), kSlot);
    EXPECT_FALSE(m_link.m_bHold);
}

}  // namespace

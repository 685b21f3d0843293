// The serial-number query over a pseudo-terminal and over a loopback connection slot.
#include "connection/serial_number_query.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "../link/link_fixtures.h"
#include "instrument_support.h"
#include "link/instrument_link.h"
#include "pages/command_set.h"
#include "platform/clock.h"

namespace {

using linktest::Bytes;
using registry_test::AnswerFrom;
using registry_test::Repeat;
using registry_test::Repeats;

const std::string kSerialQuery = Bytes({0x24, 0x0D});
const std::string kNetworkQuery = Bytes({0x24, 0x0D, 0x00});

class SerialNumberQuery : public ::testing::Test {
protected:
    void SetUp() override {
        linktest::ResetLinkGlobals();
        g_pInstrumentLink = &m_link;
    }
    void TearDown() override { g_pInstrumentLink = nullptr; }

    linktest::RecordingUi m_ui;
    CInstrumentLink m_link;
};

TEST_F(SerialNumberQuery, OverTheSerialPortRepliesAreTakenOrAskedAgain) {
    // Each query attempt makes the link's Query write up to five times while nothing comes; a
    // busy machine may delay an answer past its read time-out, which asks once more.
    struct Case {
        const char* what;
        int answerFrom;
        std::string reply;
        std::string serial;
        int fewestWrites;
        int mostWrites;
    } cases[] = {
        {"answers", 1, cmd::EncodeSerialNumber("1234A"), "1234A", 1, 20},
        {"eight characters", 1, cmd::EncodeSerialNumber("ABCDEFGH"), "ABCDEFGH", 1, 20},
        {"wrong reply code", 1, cmd::EncodeMode({}), "", 4, 20},
        {"silent", 0, "", "", 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        linktest::PortDir ports;
        linktest::PtyInstrument instrument(AnswerFrom(c.answerFrom, kSerialQuery, c.reply));
        ports.Add("COM4", instrument.SlavePath());

        std::string serial = "left over";
        const std::int64_t start = quorvel::NowMs();
        QuerySerialNumber(4, serial, 0);
        const std::int64_t elapsed = quorvel::NowMs() - start;

        EXPECT_EQ(serial, c.serial);
        const int writes = Repeats(
            instrument.WaitReceived(2 * static_cast<std::size_t>(c.fewestWrites)), kSerialQuery);
        EXPECT_GE(writes, c.fewestWrites);
        EXPECT_LE(writes, c.mostWrites);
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

// Discovery asks every port, also while a network instrument is the current one: the question
// must reach the port, not the current instrument's connection.
TEST_F(SerialNumberQuery, APortIsAskedAlsoWhileANetworkInstrumentIsCurrent) {
    linktest::PortDir ports;
    linktest::PtyInstrument instrument(AnswerFrom(1, kSerialQuery, cmd::EncodeSerialNumber("77")));
    ports.Add("COM4", instrument.SlavePath());
    m_link.m_bNetwork = 1;
    m_link.m_nSlot = 3;

    std::string serial;
    QuerySerialNumber(4, serial, 0);
    EXPECT_EQ(serial, "77");
    EXPECT_GE(Repeats(instrument.WaitReceived(2), kSerialQuery), 1);
    EXPECT_EQ(m_link.m_bNetwork, 1);
    EXPECT_EQ(m_link.m_nSlot, 3);
    EXPECT_FALSE(g_bPortOpen);
    EXPECT_FALSE(g_bLinkError.load());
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
        m_link, kSlot, AnswerFrom(1, kNetworkQuery, cmd::EncodeSerialNumber(serial29, 30)));
    std::string serial;
    QuerySerialNumber(kSlot, serial, 1);
    EXPECT_EQ(serial, serial29);
    EXPECT_EQ(slot.WaitReceived(3), kNetworkQuery);
    EXPECT_FALSE(m_link.m_bHold);
    EXPECT_EQ(m_link.m_slots[kSlot].bDataReceived.load(), 0);
    ExpectNoMark();
}

TEST_F(SerialNumberQueryTcp, AWrongReplyCodeIsAskedAgainUpToFourTimes) {
    linktest::LoopbackSlot slot(m_link, kSlot, AnswerFrom(1, kNetworkQuery, cmd::EncodeMode({})));
    std::string serial = "x";
    QuerySerialNumber(kSlot, serial, 1);
    EXPECT_EQ(serial, "");
    EXPECT_EQ(slot.WaitReceived(12), Repeat(kNetworkQuery, 4));
    ExpectNoMark();
}

TEST_F(SerialNumberQueryTcp, SilenceOrNoWritableSlotEndsAtOnceWithoutAMark) {
    {
        SCOPED_TRACE("silent");
        linktest::LoopbackSlot slot(m_link, kSlot, AnswerFrom(0, kNetworkQuery, ""));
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
        linktest::LoopbackSlot slot(m_link, kSlot,
                                    AnswerFrom(1, kNetworkQuery, cmd::EncodeSerialNumber("S1")));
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

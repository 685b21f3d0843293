// The serial-number query over a scripted line in virtual time, over a pseudo-terminal and over a
// loopback connection slot.
#include "link/serial_number_query.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "../link/link_fixtures.h"
#include "fake_serial_line.h"
#include "instrument_support.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "platform/clock.h"
#include "protocol/command_set.h"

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
    CInstrumentLink m_link{LinkSettings{}};
};

// Over the serial port, in virtual time: each attempt opens the port, lets the link's Query ask
// up to five times (20 ms for the first byte each, 90 ms more for the rest after the last) and
// closes it again; attempts are 50 ms apart.
class SerialNumberQueryOnALine : public SerialNumberQuery {
protected:
    void TearDown() override {
        m_link.ClosePort();  // before its instrument goes
        SerialNumberQuery::TearDown();
    }

    fakeline::FakePorts m_ports;
};

TEST_F(SerialNumberQueryOnALine, RepliesAreTakenOrAskedForAgain) {
    struct Case {
        const char* what;
        fakeline::Script script;
        std::string serial;
        int writes;
        int opens;
        std::int64_t tookMs;
    } cases[] = {
        {"answers", fakeline::AnswerEvery(cmd::EncodeSerialNumber("1234A")), "1234A", 1, 1, 0},
        {"eight characters", fakeline::AnswerEvery(cmd::EncodeSerialNumber("ABCDEFGH")), "ABCDEFGH",
         1, 1, 0},
        // A frame of the wrong kind is a reply all the same: one question an attempt.
        {"wrong reply code", fakeline::AnswerEvery(cmd::EncodeMode({})), "", 4, 4, 3 * 50},
        {"silent", {}, "", 4 * 5, 4, 4 * 190 + 3 * 50},
        {"answers the seventh question",
         fakeline::AnswerFrom(7, kSerialQuery, cmd::EncodeSerialNumber("7")), "7", 7, 2,
         190 + 50 + 20},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++number;
        fakeline::FakeDevice& device = m_ports.Add("COM" + std::to_string(number), c.script);
        std::string serial = "left over";
        const std::int64_t start = m_ports.Clock().ElapsedMs();
        QuerySerialNumber(number, serial, 0);
        EXPECT_EQ(serial, c.serial);
        EXPECT_EQ(device.CountOnly(kSerialQuery), c.writes);
        EXPECT_EQ(m_ports.Clock().ElapsedMs() - start, c.tookMs);
        EXPECT_EQ(device.Opens(), c.opens);
        EXPECT_FALSE(device.IsOpenNow());
        EXPECT_EQ(m_link.m_hPort, nullptr);
        EXPECT_FALSE(g_bPortOpen);
    }
    EXPECT_TRUE(m_ui.boxes.empty());
    EXPECT_FALSE(g_bLinkError.load());
}

TEST_F(SerialNumberQueryOnALine, AttemptsArePausedFiftyMilliseconds) {
    fakeline::FakeDevice& device = m_ports.Add("COM4", fakeline::AnswerEvery(cmd::EncodeMode({})));
    std::string serial;
    QuerySerialNumber(4, serial, 0);
    std::vector<std::int64_t> times;
    for (const fakeline::Written& w : device.Writes()) {
        times.push_back(w.atMs);
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{0, 50, 100, 150}));
}

TEST_F(SerialNumberQueryOnALine, AMissingPortIsToldEachAttempt) {
    std::string serial = "x";
    QuerySerialNumber(9, serial, 0);
    EXPECT_EQ(serial, "");
    ASSERT_EQ(m_ui.boxes.size(), 4u);
    EXPECT_EQ(m_ui.boxes[0].text, "Port no longer available");
    EXPECT_EQ(m_ports.Clock().ElapsedMs(), 3 * 50);
}

TEST_F(SerialNumberQueryOnALine, AnInstrumentUnpluggedDuringTheQueryIsToldOnceAnAttempt) {
    fakeline::FakeDevice& device = m_ports.Add("COM4", [](const std::string&, int) {
        return fakeline::Answer{fakeline::Chunk{5, "", 0, true}};
    });
    std::string serial = "x";
    QuerySerialNumber(4, serial, 0);
    EXPECT_EQ(serial, "");
    EXPECT_EQ(device.Received(), kSerialQuery);
    EXPECT_EQ(m_ui.boxes.size(), 3u);  // the three attempts after the first cannot open it
}

// Discovery asks every port, also while a network instrument is the current one: the question
// must reach the port, not the current instrument's connection.
TEST_F(SerialNumberQueryOnALine, APortIsAskedAlsoWhileANetworkInstrumentIsCurrent) {
    fakeline::FakeDevice& device =
        m_ports.Add("COM4", fakeline::AnswerEvery(cmd::EncodeSerialNumber("77")));
    m_link.m_bNetwork = 1;
    m_link.m_nSlot = 3;

    std::string serial;
    QuerySerialNumber(4, serial, 0);
    EXPECT_EQ(serial, "77");
    EXPECT_EQ(device.CountOnly(kSerialQuery), 1);
    EXPECT_EQ(m_link.m_bNetwork, 1);
    EXPECT_EQ(m_link.m_nSlot, 3);
    EXPECT_FALSE(g_bPortOpen);
    EXPECT_FALSE(g_bLinkError.load());
}

// On a real port, with the port that was open before.
TEST_F(SerialNumberQuery, OverARealPortTheOpenPortIsClosedAndTheInstrumentAsked) {
    linktest::PortDir ports;
    linktest::PtyInstrument current;
    linktest::PtyInstrument instrument(
        AnswerFrom(1, kSerialQuery, cmd::EncodeSerialNumber("1234A")));
    ports.Add("COM2", current.SlavePath());
    ports.Add("COM4", instrument.SlavePath());
    ASSERT_EQ(m_link.OpenPort(2), 2);

    std::string serial;
    QuerySerialNumber(4, serial, 0);
    EXPECT_FALSE(g_bPortOpen);
    EXPECT_EQ(m_link.m_hPort, nullptr);
    // However late the answers come, every question is the same and the first is answered.
    const int writes = Repeats(instrument.WaitReceived(2), kSerialQuery);
    EXPECT_GE(writes, 1);
    if (!serial.empty()) {
        EXPECT_EQ(serial, "1234A");
    }
    EXPECT_TRUE(m_ui.boxes.empty());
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

// Under connection churn most slots hold peers that have closed already (the listener marks
// them failed). Such a peer is not asked, and one that leaves while it is awaited ends the wait
// there, not after the full 200 ms: a wait per dead slot held the current instrument's polls back
// for seconds. In virtual time, with the listener's mark raised 30 ms into the wait.
TEST_F(SerialNumberQueryTcp, APeerThatIsGoneEndsTheQueryAtOnce) {
    class LeavingPeer final : public quorvel::Clock {
    public:
        explicit LeavingPeer(ConnectionSlot& slot)
            : m_slot(slot), m_previous(quorvel::InstallClock(this)) {}
        ~LeavingPeer() override { quorvel::InstallClock(m_previous); }
        LeavingPeer(const LeavingPeer&) = delete;
        LeavingPeer& operator=(const LeavingPeer&) = delete;
        std::int64_t NowMs() override { return m_now; }
        void SleepMs(std::int64_t ms) override {
            m_now += std::max<std::int64_t>(ms, 0);
            if (m_now >= 30) {
                m_slot.bFailed = 1;
            }
        }

    private:
        ConnectionSlot& m_slot;
        quorvel::Clock* m_previous;
        std::int64_t m_now = 0;
    };

    for (const bool goneBefore : {true, false}) {
        SCOPED_TRACE(goneBefore ? "gone before" : "leaves while awaited");
        ConnectionSlot& slot = m_link.m_slots[kSlot];
        slot.bInUse = 1;
        slot.bWritable = 0;  // never becomes writable
        slot.bFailed = goneBefore ? 1 : 0;
        LeavingPeer clock(slot);
        std::string serial = "x";
        QuerySerialNumber(kSlot, serial, 1);
        EXPECT_EQ(serial, "");
        EXPECT_LT(clock.NowMs(), goneBefore ? 1 : 60);
        EXPECT_FALSE(m_link.m_bHold);
        slot.bInUse = 0;
        slot.bFailed = 0;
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

// The keep-alive probe and its step in every page's poll.
#include <gtest/gtest.h>

#include <cstring>

#include "link/listener.h"
#include "listener_support.h"

namespace listener_test {
namespace {

class KeepAliveTest : public ListenerFixture {
protected:
    void SetUp() override {
        ListenerFixture::SetUp();
        Start();
    }

    bool Marked() const { return g_bLinkError.load(); }
};

TEST_F(KeepAliveTest, ProbeOutcomeFollowsThePeerAndTheHold) {
    enum class Peer_ { Echoes, AnswersWrongByte, Silent, Closed };
    struct Case {
        const char* name;
        Peer_ peer;
        bool hold;
        int retriesBefore;
        int expectResult;
        bool expectMarked;
        int expectProbes;        // keep-alive bytes the peer saw; -1: not counted
        int expectRetriesAfter;  // -1: not checked
    };
    const std::string echo(1, static_cast<char>(cmd::KEEPALIVE));
    const Case cases[] = {
        {"echo", Peer_::Echoes, false, 1, 1, false, 1, 0},
        {"echo under hold", Peer_::Echoes, true, 1, 1, false, 1, 0},
        {"wrong answer", Peer_::AnswersWrongByte, false, 0, 0, true, 2, 0},
        {"wrong answer under hold", Peer_::AnswersWrongByte, true, 0, 0, false, 1, 0},
        {"silent", Peer_::Silent, false, 0, 0, true, 2, 0},
        {"silent under hold", Peer_::Silent, true, 0, 0, false, 1, 0},
        // A miss left over from a probe given up under hold counts against the next one.
        {"silent after a held miss", Peer_::Silent, false, 1, 0, true, 1, 0},
        // Its second probe may already fail to send, which marks without resetting the count.
        {"closed", Peer_::Closed, false, 0, 0, true, -1, -1},
        {"closed under hold", Peer_::Closed, true, 0, 0, false, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Peer>> peers;
        const int slot = ConnectPeer(&peers);
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(WaitUntil([&] { return m_link->m_slots[slot].bWritable.load() != 0; }, 1000));
        std::unique_ptr<Responder> responder;
        switch (c.peer) {
            case Peer_::Echoes:
                responder = std::make_unique<Responder>(*peers[0], echo);
                break;
            case Peer_::AnswersWrongByte:
                responder = std::make_unique<Responder>(*peers[0], std::string(1, '\0'));
                break;
            case Peer_::Silent:
                responder = std::make_unique<Responder>(*peers[0], "");
                break;
            case Peer_::Closed:
                peers[0]->Close();
                // The listener marks a peer that went away at once; the probe comes on top.
                ASSERT_TRUE(
                    WaitUntil([&] { return m_link->m_slots[slot].bFailed.load() != 0; }, 2000));
                break;
        }
        ResetGlobals();
        g_nPingRetries = c.retriesBefore;
        m_link->m_bHold = c.hold;

        EXPECT_EQ(m_link->PingSlot(slot), c.expectResult);
        EXPECT_EQ(Marked(), c.expectMarked);
        if (c.expectMarked) {
            EXPECT_EQ(g_nFailedSlot.load(), slot);
        }
        if (c.expectProbes >= 0) {
            // A probe may still be on its way: count once it has come.
            WaitUntil([&] { return responder->Probes() >= c.expectProbes; }, 2000);
            EXPECT_EQ(responder->Probes(), c.expectProbes);
        }
        if (c.expectRetriesAfter >= 0) {
            EXPECT_EQ(g_nPingRetries, c.expectRetriesAfter);
        }
        responder.reset();
        m_link->m_bHold = false;
        m_link->CloseSlot(slot);
    }
}

TEST_F(KeepAliveTest, HeldMissLeavesTheRetryCount) {
    std::vector<std::unique_ptr<Peer>> peers;
    const int slot = ConnectPeer(&peers);
    Responder silent(*peers[0], "");
    ASSERT_TRUE(WaitUntil([&] { return m_link->m_slots[slot].bWritable.load() != 0; }, 1000));
    g_nPingRetries = 1;
    m_link->m_bHold = true;
    EXPECT_EQ(m_link->PingSlot(slot), 0);
    EXPECT_EQ(g_nPingRetries, 1);
    EXPECT_FALSE(Marked());
}

TEST_F(KeepAliveTest, PeersThatWentAwayAreMarkedAtOnceAndAllClosedTogether) {
    std::vector<std::unique_ptr<Peer>> peers;
    for (int k = 0; k < 4; ++k) {
        ASSERT_EQ(ConnectPeer(&peers), k);
    }
    // Slot 2 holds the current instrument.
    m_link->m_bNetwork = 1;
    m_link->m_nSlot = 2;
    for (int k : {1, 2, 3}) {
        peers[static_cast<std::size_t>(k)]->Close();
    }
    // No probe: the listener read end-of-stream and marked each of them.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return m_link->m_slots[1].bFailed.load() != 0 &&
                   m_link->m_slots[2].bFailed.load() != 0 && m_link->m_slots[3].bFailed.load() != 0;
        },
        2000));
    EXPECT_TRUE(Marked());
    EXPECT_EQ(m_link->m_slots[0].bFailed.load(), 0);

    // What the window thread does with the marks: every marked slot goes, not only the last one
    // named, and the instrument that was current is no longer.
    EXPECT_EQ(m_link->CloseFailedSlots(), 3);
    EXPECT_EQ(m_link->m_nConnections.load(), 1);
    EXPECT_EQ(m_link->m_slots[0].bInUse.load(), 1);
    EXPECT_EQ(m_link->m_bNetwork, 0);
    EXPECT_EQ(m_link->CloseFailedSlots(), 0);

    // The freed slots take new instruments at once.
    EXPECT_EQ(ConnectPeer(&peers), 1);
    EXPECT_EQ(m_link->m_slots[1].bFailed.load(), 0);
}

TEST_F(KeepAliveTest, SlotNotInUseReturnsAtOnceAndMarksNothing) {
    for (int slot : {0, 5, 31, 32, -1}) {
        SCOPED_TRACE(slot);
        std::memset(g_rxBuffer, 'x', kRxBufferSize);
        EXPECT_EQ(m_link->PingSlot(slot), 0);
        EXPECT_FALSE(Marked());
        EXPECT_EQ(g_nPingRetries, 0);
        EXPECT_EQ(g_rxBuffer[0], '\0');  // cleared even so
    }
}

TEST_F(KeepAliveTest, PollStepVisitsTheSlotsInTurn) {
    g_pInstrumentLink = m_link.get();
    m_link->m_bWifiEnabled = 1;
    std::vector<std::unique_ptr<Peer>> peers;
    ASSERT_EQ(ConnectPeer(&peers), 0);
    Responder echo(*peers[0], std::string(1, static_cast<char>(cmd::KEEPALIVE)));
    ASSERT_TRUE(WaitUntil([&] { return m_link->m_slots[0].bWritable.load() != 0; }, 1000));

    g_nPingSlot = 32;  // past the table: starts over at slot 0
    PingNextSlot();
    EXPECT_EQ(g_nPingSlot, 1);
    EXPECT_FALSE(m_link->m_bBusy);
    EXPECT_TRUE(WaitUntil([&] { return echo.Probes() == 1; }, 1000));

    // Free slots take their turn too, and return at once.
    for (int k = 1; k < kSlotCount; ++k) {
        PingNextSlot();
    }
    EXPECT_EQ(g_nPingSlot, 32);
    EXPECT_FALSE(Marked());
    PingNextSlot();
    EXPECT_EQ(g_nPingSlot, 1);
    EXPECT_TRUE(WaitUntil([&] { return echo.Probes() == 2; }, 1000));

    // Nothing to do with Wi-Fi off or no connection.
    m_link->m_bWifiEnabled = 0;
    PingNextSlot();
    EXPECT_EQ(g_nPingSlot, 1);
    m_link->m_bWifiEnabled = 1;
    m_link->CloseSlot(0);
    PingNextSlot();
    EXPECT_EQ(g_nPingSlot, 1);
    EXPECT_EQ(echo.Probes(), 2);
}

}  // namespace
}  // namespace listener_test

// The listener against simulated Wi-Fi instruments that find it by its beacon.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "link/listener.h"
#include "listener_support.h"
#include "protocol/command_set.h"
#include "sim_client.h"

namespace listener_test {
namespace {

// Runs the listener end to end against a simulator process whose instruments find it through the
// beacon, or are told its port directly. StartWithInstruments brings up the simulator first and
// the listener second, waits until both sides agree that they are connected, then asks each slot
// for its serial number to fill m_slotOf. The tests that use it give the simulator text commands,
// drive the link by slot, and compare what the simulator received with what the link holds. The
// crowd test builds its own simulator and skips that map.
class SimTest : public ListenerFixture {
protected:
    // Two Wi-Fi instruments that hear the beacon on the group and connect back.
    void StartWithInstruments() {
        m_sim = std::make_unique<kestiv_sim::SimProcess>(std::vector<std::string>{
            "--multicast", "--wifi", "SN2002@50111", "--wifi", "SN2003@50111"});
        Start();
        ASSERT_TRUE(m_sim->WaitConnected("SN2002", true, 5000));
        ASSERT_TRUE(m_sim->WaitConnected("SN2003", true, 5000));
        // A peer can see its connection complete while it still waits in the listen queue, so the
        // simulator's word is not enough. The link's own count, and slot 1 being writable, show
        // that the listener has taken both.
        ASSERT_TRUE(WaitUntil(
            [&] {
                return m_link->m_nConnections.load() == 2 &&
                       m_link->m_slots[1].bWritable.load() != 0;
            },
            2000));
        EXPECT_TRUE(g_bPeerConnected.load());
        m_link->m_bNetwork = 1;
        // The two instruments may connect in either order, so the slot of each is learnt by
        // asking. Query speaks to the slot set in m_nSlot, which must therefore be set first.
        for (int slot : {0, 1}) {
            m_link->m_nSlot = slot;
            const char* reply = m_link->Query(cmd::SerialNumberQuery(true), 30);
            ASSERT_NE(reply, nullptr);
            const auto serial = cmd::DecodeSerialNumber(reply);
            ASSERT_TRUE(serial.has_value());
            m_slotOf[*serial] = slot;
        }
        // Two answers with the same serial would share one key, so a size of 2 also proves that
        // the slots hold different instruments.
        ASSERT_EQ(m_slotOf.size(), 2u);
    }

    void TearDown() override {
        ListenerFixture::TearDown();
        m_sim.reset();
    }

    std::unique_ptr<kestiv_sim::SimProcess> m_sim;
    std::map<std::string, int> m_slotOf;  // serial number -> slot
};

TEST_F(SimTest, FullExchangeWithAnInstrumentThatHeardTheBeacon) {
    StartWithInstruments();
    std::string frames = "frames SN2003";
    for (const Reading& r : SampleReadings()) {
        frames += " " + kestiv_sim::Hex(std::string(1, static_cast<char>(r.code))) + ":" + r.text;
    }
    m_sim->Ok(frames);
    // The serial number queries from the start are still recorded. Without clearing them, the
    // exact comparison below would fail for SN2003 and the empty one for SN2002.
    m_sim->ClearReceived("SN2002");
    m_sim->ClearReceived("SN2003");

    const int slot = m_slotOf.at("SN2003");
    // RunFullExchange both carries out the exchange and returns the bytes it should have sent. The
    // keep-alive is added for the PingSlot that follows.
    const std::string expected = RunFullExchange(*m_link, slot, "SN2003") + cmd::KeepAlive();
    EXPECT_EQ(m_link->PingSlot(slot), 1);
    EXPECT_TRUE(m_sim->WaitReceived("SN2003", expected.size(), 1000));
    EXPECT_EQ(kestiv_sim::Hex(m_sim->Received("SN2003")), kestiv_sim::Hex(expected));
    EXPECT_EQ(m_sim->Received("SN2002"), "");
    EXPECT_FALSE(g_bLinkError.load());
    EXPECT_TRUE(m_seam.Boxes().empty());
}

TEST_F(SimTest, TwoAnsweringAtOnceAreBothHeardAndNotToldOverAndOver) {
    StartWithInstruments();
    const int a = m_slotOf.at("SN2002");
    const int b = m_slotOf.at("SN2003");
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // The seam's count runs on over all rounds, so each round is judged by its difference.
        // None is allowed too, as the two answers may be read in separate passes.
        const int boxesBefore = m_seam.Count("Too many receivers");
        m_link->m_slots[a].bDataReceived = 0;
        m_link->m_slots[b].bDataReceived = 0;
        m_sim->Ok("together SN2002 SN2003");
        EXPECT_TRUE(WaitUntil(
            [&] {
                return m_link->m_slots[a].bDataReceived.load() != 0 &&
                       m_link->m_slots[b].bDataReceived.load() != 0;
            },
            1000));
        // Both connections write to one receive buffer, so only the answer served last is left,
        // and either may be last.
        const std::string last = RxText();
        EXPECT_TRUE(last ==
                        "\x0C"
                        "SN2002" ||
                    last ==
                        "\x0C"
                        "SN2003")
            << last;
        // Leaves time for a repeated box to appear before the count is taken.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_LE(m_seam.Count("Too many receivers") - boxesBefore, 1);
    }
    // Both are still heard afterwards.
    for (const auto& [serial, slot] : m_slotOf) {
        SCOPED_TRACE(serial);
        m_link->m_nSlot = slot;
        const char* reply = m_link->Query(cmd::SerialNumberQuery(true), 30);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(cmd::DecodeSerialNumber(reply), serial);
        EXPECT_EQ(m_link->PingSlot(slot), 1);
    }
    EXPECT_FALSE(g_bLinkError.load());
}

TEST_F(SimTest, DroppedInstrumentIsMarkedByTheKeepAliveAndComesBack) {
    StartWithInstruments();
    const int b = m_slotOf.at("SN2003");
    m_sim->Ok("drop SN2003");
    EXPECT_EQ(m_link->PingSlot(b), 0);
    EXPECT_TRUE(g_bLinkError.load());
    // The failed ping only marks the slot; the connection is still held until CloseSlot below
    // frees it.
    EXPECT_EQ(g_nFailedSlot.load(), b);
    // The window thread's answer to the mark; the next beacon brings the instrument back.
    m_link->CloseSlot(b);
    EXPECT_TRUE(m_sim->WaitConnected("SN2003", true, 3000));
    // CloseSlot took the count down to 1, so 2 means that the listener has accepted the instrument
    // again.
    EXPECT_TRUE(WaitUntil([&] { return m_link->m_nConnections.load() == 2; }, 2000));
    // Looks through the whole table rather than assuming which slot the instrument came back to.
    // Slots not in use are never pinged.
    int answering = 0;
    for (int k = 0; k < kSlotCount; ++k) {
        answering += m_link->m_slots[k].bInUse.load() != 0 && m_link->PingSlot(k) == 1 ? 1 : 0;
    }
    EXPECT_EQ(answering, 2);
}

// The simulator's crowd: 32 instruments connect to the window's listener at the same moment, and
// every one of them is spoken to: its serial number asked for on its slot and answered.
TEST_F(SimTest, ThirtyTwoInstrumentsConnectingTogetherAreAllSpokenTo) {
    m_sim = std::make_unique<kestiv_sim::SimProcess>();
    Start();
    // ListenPort is needed for the crowd command, so the port must be open before it is asked for.
    ASSERT_TRUE(WaitUntil([&] { return !ListeningPorts().empty(); }, 5000));
    m_sim->Ok("crowd 32 KV-C 127.0.0.1:" + std::to_string(ListenPort()));
    ASSERT_TRUE(WaitUntil([&] { return m_link->m_nConnections.load() == kSlotCount; }, 10000))
        << m_link->m_nConnections.load() << " of 32 taken";
    m_link->m_bNetwork = 1;
    std::set<std::string> heard;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        m_link->m_nSlot = slot;
        const char* reply = m_link->Query(cmd::SerialNumberQuery(true), 30);
        ASSERT_NE(reply, nullptr);
        const auto serial = cmd::DecodeSerialNumber(reply);
        ASSERT_TRUE(serial.has_value());
        // A set drops duplicates: 32 entries after 32 slots means that no instrument answered on
        // two of them.
        heard.insert(*serial);
    }
    EXPECT_EQ(heard.size(), 32u);
    for (int i = 1; i <= 32; ++i) {
        // Serials have two digits, so 1 gives KV-C01 and 10 gives KV-C10.
        const std::string serial = (i < 10 ? "KV-C0" : "KV-C") + std::to_string(i);
        EXPECT_EQ(heard.count(serial), 1u) << serial;
        // An exact match shows that each instrument got its one query and nothing meant for
        // another slot.
        EXPECT_EQ(kestiv_sim::Hex(m_sim->Received(serial)),
                  kestiv_sim::Hex(cmd::SerialNumberQuery(true)))
            << serial;
    }
    EXPECT_FALSE(g_bLinkError.load());
}

}  // namespace
}  // namespace listener_test

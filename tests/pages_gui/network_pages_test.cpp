// The pages with a network instrument: kestiv-sim's Wi-Fi instrument connected to the link's
// listener. The listener sends a beacon, so this runs only inside a private network namespace,
// and its settings send the beacon to 127.0.0.1 besides.
#include <string>

#include "link/listener.h"
#include "pages/command_set.h"
#include "pages_fixture.h"
#include "platform/clock.h"
#include "private_network.h"

namespace pagestest {
namespace {

constexpr const char* kWifi = "SN2002";
constexpr int kBasePort = 50111;

class NetworkPages : public PagesTest {
protected:
    void SetUp() override {
        if (!listener_test::OnlyLoopback()) {
            GTEST_SKIP() << "starts the listener: run it inside a private network namespace";
        }
        PagesTest::SetUp();
        link->ClosePort();
        link->m_bWifiEnabled = 1;
        link->m_bInternet = 1;
        link->m_strRemoteAddr = std::string("\x7f\x00\x00\x01", 4);
        link->m_nNetPort = kBasePort;
        link->StartListener();
        sim.Ok("add wifi " + std::string(kWifi) + " 127.0.0.1:" + std::to_string(kBasePort + 1));
        ASSERT_TRUE(PumpUntil([&] { return link->m_slots[0].bInUse.load() != 0; }));
        // What the Connection page does when the operator picks it.
        g_bPeerConnected = false;
        link->m_bNetwork = 1;
        link->m_nSlot = 0;
        g_nPingSlot = 0;
    }
    void TearDown() override {
        if (link && link->m_pListenerThread) {
            StopListener(*link);
        }
    }
    std::string WifiRx() { return sim.Received(kWifi); }
    // Runs the window thread for ms.
    void Pump(int ms) {
        const std::int64_t until = quorvel::NowMs() + ms;
        PumpUntil([&] { return quorvel::NowMs() >= until; }, ms + 1000);
    }
};

const std::string kKeepAlive = cmd::KeepAlive();

TEST_F(NetworkPages, ReadingsPollOverTheConnectionEndsWithTheKeepAliveStep) {
    Select(kReadings);
    std::string polled = cmd::ReadingsPoll();
    for (int i = 0; i < 5; ++i) {
        polled += cmd::Ack();  // alone over TCP, without CR
    }
    ASSERT_TRUE(PumpUntil([&] { return WifiRx().find(polled) != std::string::npos; }))
        << Hex(WifiRx());
    EXPECT_NE(Text(readings, res::IDC_TOTAL), "");
    // Slot 0, the instrument's, had its turn in the keep-alive round.
    EXPECT_NE(WifiRx().find(kKeepAlive), std::string::npos) << Hex(WifiRx());
    EXPECT_TRUE(PumpUntil([&] { return g_nPingSlot >= 3; })) << "every poll takes the next slot";
    // A load the Readings page asked for starts the Mode page's keep-alive timer as well.
    EXPECT_TRUE(mode.KillTimer(ui::IDT_POLL));
}

TEST_F(NetworkPages, FactorsAndModePagesOnlyKeepTheConnectionAliveWhileShown) {
    for (const Page page : {kFactors, kMode}) {
        SCOPED_TRACE(page);
        g_nPingSlot = 0;
        sim.ClearReceived(kWifi);
        Select(page);
        // The load's questions, then keep-alive probes and nothing else.
        ASSERT_TRUE(PumpUntil([&] { return g_nPingSlot >= 3; }));
        const std::string rx = WifiRx();
        const std::string load = page == kFactors ? cmd::FactorQuery(9) : cmd::ModeQuery();
        const std::size_t loaded = rx.find(load);
        ASSERT_NE(loaded, std::string::npos) << Hex(rx);
        EXPECT_EQ(Hex(rx.substr(loaded + load.size())), Hex(kKeepAlive));

        Select(kNone);
        const int slot = g_nPingSlot;
        Pump(600);
        EXPECT_EQ(g_nPingSlot, slot) << "hidden, the page probes no more";
    }
}

}  // namespace
}  // namespace pagestest

// Network instruments: the listener runs, so this test runs in a private network namespace.

#include "app_fixture.h"

#include <QLineEdit>

#include "link/discovery.h"
#include "link/instrument_link.h"

namespace apptest {
namespace {

constexpr int kPeerMs = 15000;

// Wi-Fi enabled, LAN, base port 50111: the beacon goes to the multicast group, which the
// namespace routes to loopback.
const char* const kLanSettings = "1000\r\n\r\n\r\n50111\r\n\r\n\r\n\r\n";

class Network : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Work().Write("WifiSettings.txt", kLanSettings);
        StartSim({"--multicast", "--wifi", "SN7001"});
        OpenWindow();
    }
};

TEST_F(Network, PeersArrivingWhileTheConnectionPagePollsAreListed) {
    ASSERT_NE(g_pInstrumentLink, nullptr);
    EXPECT_NE(g_pInstrumentLink->m_pListenerThread, nullptr);

    // The one instrument connects in: it is taken and Readings shown.
    EXPECT_TRUE(PumpUntil([&] { return Status() == "Connected to SN7001"; }, kPeerMs));
    Settle();  // the start-up's own list build may still be queued behind the page's exchanges
    EXPECT_EQ(ShownPage(), CMyTabControl::kReadings);
    EXPECT_EQ(g_pInstrumentLink->m_bNetwork, 1);
    EXPECT_FALSE(g_bPortOpen);

    // A second one arrives while the Connection page polls: the list opens by itself, which
    // rebuilds it and disconnects.
    ClickTab(CMyTabControl::kConnection);
    Sim().Ok("add wifi SN7002");
    EXPECT_TRUE(PumpUntil([&] { return ListItems().size() == 2u; }, kPeerMs));
    Settle();
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"SN7001", "SN7002"}));
    EXPECT_EQ(Status(), "Disconnected");
    EXPECT_EQ(ShownPage(), CMyTabControl::kConnection);
}

TEST_F(Network, EndSendsNoSignOffToANetworkInstrumentAndStopsTheListener) {
    ASSERT_TRUE(PumpUntil([&] { return Status() == "Connected to SN7001"; }, kPeerMs));
    ASSERT_EQ(g_pInstrumentLink->m_bNetwork, 1);
    Sim().ClearReceived("SN7001");

    ClickEnd();
    EXPECT_TRUE(Main().HasEnded());
    EXPECT_EQ(g_pInstrumentLink, nullptr);
    EXPECT_TRUE(Sim().WaitConnected("SN7001", false, kPeerMs));
    EXPECT_EQ(Sim().State("SN7001")["signoffs"], "0");
    EXPECT_EQ(Sim().Received("SN7001").find('\x26'), std::string::npos);
}

}  // namespace
}  // namespace apptest

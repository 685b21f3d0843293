// Network instruments: the listener runs, so this test runs in a private network namespace.

#include "app_fixture.h"

#include <QLineEdit>

#include <set>

#include "connection/connection_page.h"
#include "link/discovery.h"
#include "link/instrument_link.h"

namespace apptest {
namespace {

constexpr int kPeerMs = 15000;

class Network : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        OpenWithWifiInstrument();
    }
};

TEST_F(Network, PeersArrivingWhileTheConnectionPagePollsAreListed) {
    ASSERT_NE(g_pInstrumentLink, nullptr);
    EXPECT_NE(g_pInstrumentLink->m_pListenerThread, nullptr);

    // The one instrument connects in: it is taken and Readings shown.
    EXPECT_TRUE(
        PumpUntil([&] { return Status() == "Connected to SN7001 (Wi-Fi, 127.0.0.1)"; }, kPeerMs));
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
    ASSERT_TRUE(
        PumpUntil([&] { return Status() == "Connected to SN7001 (Wi-Fi, 127.0.0.1)"; }, kPeerMs));
    ASSERT_EQ(g_pInstrumentLink->m_bNetwork, 1);
    Sim().ClearReceived("SN7001");

    ClickEnd();
    EXPECT_TRUE(Main().HasEnded());
    EXPECT_EQ(g_pInstrumentLink, nullptr);
    EXPECT_TRUE(Sim().WaitConnected("SN7001", false, kPeerMs));
    EXPECT_EQ(Sim().State("SN7001")["signoffs"], "0");
    EXPECT_EQ(Sim().Received("SN7001").find('\x26'), std::string::npos);
}

// The same instrument over USB and, once provisioned, over Wi-Fi: listed twice under its one
// name, each entry told apart by its link.
class SameInstrumentTwice : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Work().Write("WifiSettings.txt", kLanWifiSettings);
        // The Wi-Fi side of KV-1, simulated apart: it answers with KV-1's serial number.
        StartSim({"--multicast", "--usb", "COM3:KV-1", "--wifi", "W1"});
        Sim().Ok("set W1 serial KV-1");
        OpenWindow();
    }
};

TEST_F(SameInstrumentTwice, IsListedWithEachLink) {
    ClickTab(CMyTabControl::kConnection);
    EXPECT_TRUE(PumpUntil(
        [&] {
            OpenList();
            return ListItems().size() == 2u;
        },
        kPeerMs));
    Settle();
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"KV-1", "KV-1"}));
    std::set<std::string> links;
    for (int i = 0; i < Combo().count(); ++i) {
        links.insert(Combo().itemData(i, kListTransportRole).toString().toStdString());
    }
    EXPECT_EQ(links, (std::set<std::string>{"USB, COM3", "Wi-Fi, 127.0.0.1"}));
    // Choosing one still puts only the name into the field, so naming works as before.
    ChooseInList(1);
    EXPECT_EQ(Combo().lineEdit()->text(), "KV-1");
}

}  // namespace
}  // namespace apptest

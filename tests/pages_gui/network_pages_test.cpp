// The pages with a network instrument: kestiv-sim's Wi-Fi instrument connected to the utility's
// listener. The listener sends a beacon, so this runs only inside a private network namespace;
// its settings send the beacon to 127.0.0.1 besides.
#include <string>

#include "link/device_db.h"
#include "pages_fixture.h"
#include "private_network.h"
#include "protocol/command_set.h"

namespace pagestest {
namespace {

constexpr const char* kWifi = "SN2002";

class NetworkPages : public PagesTest {
protected:
    void SetUp() override {
        if (!listener_test::OnlyLoopback()) {
            GTEST_SKIP() << "starts the listener: run it inside a private network namespace";
        }
        // Wi-Fi on, no security, Internet with the remote address 127.0.0.1, base port 50111.
        workDir.Write("WifiSettings.txt", "1010\r\n\r\n\r\n50111\r\n127.0.0.1\r\n\r\n\r\n");
        StartSim({"--wifi", std::string(kWifi) + "@127.0.0.1:50112"});
        OpenWindow();
    }
    std::string WifiRx() { return Sim().Received(kWifi); }
};

TEST_F(NetworkPages, ReadingsPollOverTheConnectionAndTheKeepAliveRound) {
    ASSERT_EQ(link->m_bNetwork, 1);
    std::string polled = cmd::ReadingsPoll();
    for (int i = 0; i < 5; ++i) {
        polled += cmd::Ack();  // alone over TCP, without CR
    }
    ASSERT_TRUE(PumpUntil([&] { return WifiRx().find(polled) != std::string::npos; }))
        << Hex(WifiRx());
    EXPECT_NE(Text(readings, res::IDC_TOTAL), "");
    // Every poll ends with the keep-alive step: the instrument's slot gets its turn.
    EXPECT_TRUE(
        PumpUntil([&] { return WifiRx().find(cmd::KeepAlive()) != std::string::npos; }, 10000));
    // A load the Readings page asked for starts the Mode page's keep-alive timer as well.
    EXPECT_TRUE(mode.KillTimer(ui::IDT_POLL));
}

TEST_F(NetworkPages, FactorsAndModePagesRunTheirKeepAliveTimerOnlyWhileShown) {
    for (const Page page : {kFactors, kMode}) {
        SCOPED_TRACE(page);
        ui::Window& shown = page == kFactors ? static_cast<ui::Window&>(factors) : mode;
        Sim().ClearReceived(kWifi);
        Select(page);
        const std::string asked = page == kFactors ? cmd::FactorQuery(9) : cmd::ModeQuery();
        EXPECT_NE(WifiRx().find(asked), std::string::npos) << Hex(WifiRx());
        EXPECT_TRUE(shown.KillTimer(ui::IDT_POLL));

        Select(page);
        Select(kNone);
        EXPECT_FALSE(shown.KillTimer(ui::IDT_POLL)) << "hidden, the page probes no more";
    }
}

// The Connection page's keep-alive runs only while it is shown. Opening the list with no instrument
// current (as after a start-up that found several) rebuilds it, connects the first and moves on
// to the Readings page: the hidden page must not go on probing beside the Readings page's poll.
TEST_F(NetworkPages, TheConnectionPageStopsPollingWhenItsRebuildMovesOn) {
    CConnection& connection = main.m_tabHost.m_connection;
    Select(kNone);
    ASSERT_TRUE(connection.IsWindowVisible());
    ASSERT_TRUE(connection.KillTimer(ui::IDT_POLL)) << "shown, with Wi-Fi on, the page polls";

    g_nCurrentDevice = -1;
    auto* list = connection.GetDlgItem<ui::ComboBox>(res::IDC_INSTRUMENTS);
    ASSERT_NE(list, nullptr);
    list->ShowDropDown(true);
    list->ShowDropDown(false);

    EXPECT_EQ(main.m_tabHost.m_nCurPage, static_cast<int>(kReadings));
    EXPECT_FALSE(connection.IsWindowVisible());
    EXPECT_EQ(link->m_bNetwork, 1);
    EXPECT_FALSE(connection.KillTimer(ui::IDT_POLL)) << "hidden, the page still polls";
    EXPECT_TRUE(readings.KillTimer(ui::IDT_POLL));
}

}  // namespace
}  // namespace pagestest

// The Wi-Fi dialog inside the utility's main window, with kestiv-sim's port directory as the set
// of USB ports and a WifiSettings.txt that starts no listener.
#include <gtest/gtest.h>

#include "../support/sent_in_order.h"
#include "app_fixture.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "wifi/wifi_setup_dlg.h"

namespace {

// Wi-Fi not in use: the Connection page starts no listener.
constexpr const char* kWifiOff = "0100\r\n\r\n\r\n50111\r\n\r\n\r\n\r\n";

using test_support::PumpUntil;

class WifiWindow : public apptest::AppTest {};

TEST_F(WifiWindow, ConnectionPageOpensTheDialogOverTheConnectedInstrument) {
    Work().Write(kWifiSettingsFile, kWifiOff);
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ASSERT_TRUE(PumpUntil([&] { return g_bPortOpen && ShownPage() == 0; }));
    ClickTab(3);
    ASSERT_EQ(ShownPage(), 3);
    ASSERT_TRUE(g_bPortOpen);
    ui::Control* button = Connection().GetDlgItem(res::IDC_WIFI_SETUP);
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsWindowEnabled());
    EXPECT_TRUE(button->IsWindowVisible());
    ClearReceived("COM5");

    bool opened = false;
    ui::SetModalHook([&](ui::Dialog& d) {
        if (d.GetTemplateId() != res::IDD_WIFI_SETUP) {
            return;
        }
        opened = true;
        EXPECT_EQ(d.GetWindowText(), "Wifi Setup");
        EXPECT_EQ(d.IsDlgButtonChecked(res::IDC_ENABLE_WIFI), 0) << "read from the file";
        d.SetDlgItemText(res::IDC_SSID, "Mill");
        d.GetDlgItem<ui::Button>(ui::IDOK)->Click();
    });
    ClickButton(Connection(), res::IDC_WIFI_SETUP);
    ui::SetModalHook({});
    EXPECT_TRUE(opened);
    // Sent and acknowledged before the button's handler returned.
    EXPECT_TRUE(testsupport::SentInOrder(Sim().Received("COM5"), {"\xC0Mill\r", "\xC1\r",
                                                                  "\xC2"
                                                                  "50111\r",
                                                                  "\xC6"
                                                                  "0100\r"}));
    EXPECT_EQ(LoadWifiSettings().ssid, "Mill");
    EXPECT_EQ(ShownPage(), 3) << "the page stays as it was";
}

}  // namespace

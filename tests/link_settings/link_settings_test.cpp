// The link as the window and quorvelctl make it: its network settings loaded from
// WifiSettings.txt in the working directory, and handed to it.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "../link/link_fixtures.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "platform/ui_seam.h"
#include "scratch_dir.h"

namespace {

class LinkFromSettings : public ::testing::Test {
protected:
    static void Write(const std::string& text) {
        std::ofstream("WifiSettings.txt", std::ios::binary) << text;
    }
    // The settings as the window loads them; fails the test when there are none.
    static LinkSettings Loaded() {
        const std::optional<LinkSettings> settings = LoadLinkSettingsTelling();
        EXPECT_TRUE(settings.has_value());
        return settings.value_or(LinkSettings{});
    }

    test_support::ScratchWorkingDir m_dir{"link-settings"};
    linktest::RecordingUi m_ui;
};

TEST_F(LinkFromSettings, WithoutAFileTheDefaultsStand) {
    CInstrumentLink link(Loaded());
    EXPECT_EQ(link.m_bWifiEnabled, 0);
    EXPECT_EQ(link.m_bInternet, 0);
    EXPECT_EQ(link.m_nNetPort.load(), 50111);
    EXPECT_TRUE(link.m_strRemoteAddr.empty());
    EXPECT_EQ(link.m_pListenerThread, nullptr);
    EXPECT_TRUE(m_ui.boxes.empty());
}

TEST_F(LinkFromSettings, TheFileDrivesTheNetworkSettings) {
    Write("1110\r\nnet\r\npw\r\n50200\r\n192.0.2.10\r\ndns.example\r\nx\r\n");
    CInstrumentLink link(Loaded());
    EXPECT_EQ(link.m_bWifiEnabled, 1);
    EXPECT_EQ(link.m_bInternet, 1);
    EXPECT_EQ(link.m_bRemoteIsName, 0);
    EXPECT_EQ(link.m_nNetPort.load(), 50200);
    EXPECT_EQ(link.m_strRemoteAddr, std::string("\xC0\x00\x02\x0A", 4));
    EXPECT_EQ(link.m_strDnsAddress, "dns.example");
    // Reading the settings does not start the listener: the Connection page does that.
    EXPECT_EQ(link.m_pListenerThread, nullptr);
    EXPECT_TRUE(m_ui.boxes.empty());
}

TEST_F(LinkFromSettings, AHostNameReachesTheLinkAsItStands) {
    Write("1011\r\n\r\n\r\n50300\r\nplant.example\r\n\r\n\r\n");
    CInstrumentLink link(Loaded());
    EXPECT_EQ(link.m_bRemoteIsName, 1);
    EXPECT_EQ(link.m_strRemoteName, "plant.example");
    EXPECT_TRUE(link.m_strRemoteAddr.empty());
    EXPECT_EQ(link.m_nNetPort.load(), 50300);
}

TEST_F(LinkFromSettings, ADamagedFileLeavesNoLinkAndNamesTheFile) {
    Write("1\r\n");
    EXPECT_FALSE(LoadLinkSettingsTelling().has_value());
    ASSERT_EQ(m_ui.boxes.size(), 1u);
    EXPECT_NE(m_ui.boxes[0].text.find("WifiSettings.txt"), std::string::npos);
    EXPECT_EQ(m_ui.boxes[0].caption, quorvel::kAppCaption);
    EXPECT_EQ(m_ui.boxes[0].style, quorvel::MB_ICONERROR);
    EXPECT_FALSE(g_bPortOpen);
}

}  // namespace

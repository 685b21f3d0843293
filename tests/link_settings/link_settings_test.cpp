// The link takes its network settings from WifiSettings.txt in the working directory.

#include <gtest/gtest.h>

#include <fstream>

#include "../link/link_fixtures.h"
#include "link/instrument_link.h"
#include "scratch_dir.h"

namespace {

class LinkSettings : public ::testing::Test {
protected:
    static void Write(const std::string& text) {
        std::ofstream("WifiSettings.txt", std::ios::binary) << text;
    }

    test_support::ScratchWorkingDir m_dir{"link-settings"};
    linktest::RecordingUi m_ui;
};

TEST_F(LinkSettings, WithoutAFileTheDefaultsStand) {
    CInstrumentLink link;
    EXPECT_EQ(link.m_bWifiEnabled, 0);
    EXPECT_EQ(link.m_bInternet, 0);
    EXPECT_EQ(link.m_nNetPort.load(), 50111);
    EXPECT_TRUE(link.m_strRemoteAddr.empty());
    EXPECT_EQ(link.m_pListenerThread, nullptr);
    EXPECT_TRUE(m_ui.boxes.empty());
}

TEST_F(LinkSettings, TheFileDrivesTheNetworkSettings) {
    Write("1110\r\nnet\r\npw\r\n50200\r\n192.0.2.10\r\ndns.example\r\nx\r\n");
    CInstrumentLink link;
    EXPECT_EQ(link.m_bWifiEnabled, 1);
    EXPECT_EQ(link.m_bInternet, 1);
    EXPECT_EQ(link.m_bRemoteIsName, 0);
    EXPECT_EQ(link.m_nNetPort.load(), 50200);
    EXPECT_EQ(link.m_strRemoteAddr, std::string("\xC0\x00\x02\x0A", 4));
    EXPECT_EQ(link.m_strDnsAddress, "dns.example");
    // Reading the settings does not start the listener: the Connection page does that.
    EXPECT_EQ(link.m_pListenerThread, nullptr);
}

TEST_F(LinkSettings, ADamagedFileLeavesNoLinkAndNamesTheFile) {
    Write("1\r\n");
    EXPECT_THROW(CInstrumentLink link, std::invalid_argument);
    ASSERT_EQ(m_ui.boxes.size(), 1u);
    EXPECT_NE(m_ui.boxes[0].text.find("WifiSettings.txt"), std::string::npos);
    EXPECT_FALSE(g_bPortOpen);
}

}  // namespace

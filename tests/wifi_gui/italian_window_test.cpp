// The main window started under an Italian user language: the test runs with
// LC_ALL=it_IT.UTF-8 (see CMakeLists.txt), so the language is chosen at start-up as it is for
// the operator. The Connection page starts no listener (Wi-Fi not in use).
#include <QTabBar>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "wifi/settings_file.h"

namespace {

class ItalianWindow : public apptest::AppTest {
protected:
    void SetUp() override {
        if (res::CurrentLanguage() != res::Language::Italian) {
            GTEST_SKIP() << "runs under an Italian user language only";
        }
        apptest::AppTest::SetUp();
    }
};

TEST_F(ItalianWindow, ShowsItalianTabsAndStatusAndAnEnglishWifiDialog) {
    Work().Write(kWifiSettingsFile, "0100\r\n\r\n\r\n50111\r\n\r\n\r\n\r\n");
    StartSim({});
    OpenWindow();
    auto* bar = Tabs().GetSafeHwnd()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), 4);
    EXPECT_EQ(bar->tabText(0), QString::fromUtf8("Letture"));
    EXPECT_EQ(bar->tabText(1), QString::fromUtf8("Fattori"));
    EXPECT_EQ(bar->tabText(2), QString::fromUtf8("Modalità"));
    EXPECT_EQ(bar->tabText(3), QString::fromUtf8("Connection"));
    EXPECT_EQ(Status(), "Disconnesso");
    EXPECT_EQ(Connection().GetDlgItemText(res::IDC_CONNECT), "Connetti");
    EXPECT_EQ(Main().GetDlgItemText(res::IDC_END), "End")
        << "the main window exists in English only";

    std::string caption;
    ui::SetModalHook([&](ui::Dialog& d) {
        caption = d.GetWindowText();
        d.EndDialog(ui::IDCANCEL);
    });
    ClickButton(Connection(), res::IDC_WIFI_SETUP);
    ui::SetModalHook({});
    EXPECT_EQ(caption, "Wifi Setup");
}

}  // namespace

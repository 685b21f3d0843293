// The main window started under an Italian user language: the test runs with
// LC_ALL=it_IT.UTF-8 (see CMakeLists.txt) and chooses the language from the environment as
// start-up does. The Connection page starts no listener (Wi-Fi not in use).
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "link/settings_file.h"
#include "texts/translations.h"

namespace {

class ItalianWindow : public apptest::AppTest {
protected:
    // Runs once, before the first SetUp, which relies on the language having been chosen.
    static void SetUpTestSuite() { res::UseSystemLanguage(); }

    void SetUp() override {
        if (res::CurrentLanguage() != res::Language::Italian) {
            // A skip in SetUp also keeps the test body from running, and it returns before the
            // base class sets anything up.
            GTEST_SKIP() << "runs under an Italian user language only";
        }
        apptest::AppTest::SetUp();
    }
};

TEST_F(ItalianWindow, ShowsItalianTabsStatusButtonsAndDialogs) {
    // The file must be in place before the window opens. The first digit, 0, is what keeps Wi-Fi
    // off; the fourth line is the port.
    Work().Write(kWifiSettingsFile, "0100\r\n\r\n\r\n50111\r\n\r\n\r\n\r\n");
    StartSim({});
    OpenWindow();
    auto* bar = Tabs().GetSafeHwnd()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->count(), 4);
    EXPECT_EQ(bar->tabText(0), QString::fromUtf8("Letture"));
    EXPECT_EQ(bar->tabText(1), QString::fromUtf8("Fattori"));
    EXPECT_EQ(bar->tabText(2), QString::fromUtf8("Modalità"));
    EXPECT_EQ(bar->tabText(3), QString::fromUtf8("Connessione"));
    EXPECT_EQ(Status(), "Disconnesso");
    EXPECT_EQ(Connection().GetDlgItemText(res::IDC_CONNECT), "Connetti");
    EXPECT_EQ(Main().GetDlgItemText(res::IDC_END), "Fine");

    std::string caption;
    std::string enable;
    std::string security;
    // The dialog is modal, so the click below would not return by itself. The hook copies the
    // texts while the dialog exists and then ends it with Cancel; they are compared afterwards.
    ui::SetModalHook([&](ui::Dialog& d) {
        caption = d.GetWindowText();
        enable = d.GetDlgItemText(res::IDC_ENABLE_WIFI);
        security = d.GetDlgItem<ui::ComboBox>(res::IDC_SECURITY)->GetLBText(0);
        d.EndDialog(ui::IDCANCEL);
    });
    ClickButton(Connection(), res::IDC_WIFI_SETUP);
    // The hook refers to local variables of this test and must not outlive them.
    ui::SetModalHook({});
    EXPECT_EQ(caption, "Impostazioni Wi-Fi");
    EXPECT_EQ(enable, "Abilita Wi-Fi");
    EXPECT_EQ(security, "Nessuna");
}

TEST_F(ItalianWindow, MessageBoxesShowQtsOwnButtonsInItalian) {
    // The Reset question, as the operator sees it (no recorder answers it): Qt's Yes and No in
    // Italian.
    const ui::MessageBoxHook recorder = ui::SetMessageBoxHook({});
    QString text;
    QStringList buttons;
    // ui::MessageBox blocks, so the timer is set beforehand and fires in the event loop of the
    // box. It reads the texts and rejects the box, which lets the call return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        text = box->text();
        for (QAbstractButton* b : box->buttons()) {
            buttons << b->text();
        }
        box->reject();
    });
    ui::MessageBox(res::LoadString(res::IDS_RESET_QUESTION),
                   res::LoadString(res::IDS_RESET_CAPTION), ui::MB_ICONQUESTION | ui::MB_YESNO);
    EXPECT_EQ(text,
              QString::fromUtf8("Azzerare davvero i valori Max. e Min.\ne il Conteggio totale?"));
    // Puts back the hook that was in place before, so later message boxes are answered as usual.
    ui::SetMessageBoxHook(recorder);
    // The order of the buttons depends on the platform's style, so they are compared sorted.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("&No"), QString::fromUtf8("&Sì")}));
}

}  // namespace

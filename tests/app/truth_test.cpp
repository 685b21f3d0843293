// SPDX-License-Identifier: GPL-3.0-or-later
// What the window shows is the current instrument's, and only while it answers: instruments that
// become current, switch or fall silent, the list opened and closed, names the operator types.

#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "app_fixture.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/reading_freshness.h"
#include "protocol/command_set.h"

namespace apptest {
namespace {

constexpr int kEventMs = 10000;

std::string EditText(ui::Window& page, int id) {
    return page.GetDlgItemText(id);
}

class Truth : public AppTest {
protected:
    std::string Rate() { return EditText(Tabs().m_readings, res::IDC_RATE); }
    std::string Max() { return EditText(Tabs().m_readings, res::IDC_MAX); }
    int Slider() {
        return qobject_cast<QSlider*>(Tabs().m_readings.m_sliderSensitivity.GetSafeHwnd())->value();
    }
    // The bytes instrument id received: whether its mode was asked before its first poll.
    ::testing::AssertionResult ModeReadBeforePolled(const std::string& id) {
        const std::string received = Sim().Received(id);
        const std::size_t mode = received.find(cmd::ModeQuery());
        const std::size_t poll = received.find(cmd::ReadingsPoll());
        if (mode == std::string::npos || poll == std::string::npos || mode > poll) {
            return ::testing::AssertionFailure() << "mode query at " << mode << ", poll at " << poll
                                                 << " of " << received.size() << " bytes";
        }
        return ::testing::AssertionSuccess();
    }
};

// With Readings on screen and nothing to read, an instrument plugged in is read at once.
TEST_F(Truth, AnInstrumentPluggedInUnderTheReadingsPageIsReadAtOnce) {
    StartSim({});
    OpenWindow();
    ClickTab(CMyTabControl::kReadings);
    ASSERT_EQ(ShownPage(), CMyTabControl::kReadings);

    Sim().Ok("add usb COM3 KV-10231");
    EXPECT_TRUE(PumpUntil([&] { return !Rate().empty(); }, kEventMs));
    EXPECT_EQ(Status(), "Connected to KV-10231 (USB, COM3)");
    EXPECT_TRUE(ModeReadBeforePolled("COM3"));
}

// SN1 (maximum 70.22, sensitivity 63) is current; it goes and SN2 (sensitivity 32) is taken.
TEST_F(Truth, NothingOfTheLostInstrumentStaysUnderTheNextOnesName) {
    StartSim({"--usb", "COM3:SN1", "--usb", "COM4:SN2"});
    Sim().Ok("set COM3 rate 1");  // fixed rates: the maxima stay as set
    Sim().Ok("set COM4 rate 1");
    Sim().Ok("set COM3 max 70.22");
    Sim().Ok("set COM3 mode 1 0 63");
    Sim().Ok("set COM4 max 5.5");
    Sim().Ok("set COM4 mode 5 1 32");
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    ChooseInList(0);
    ClickButton(Connection(), res::IDC_CONNECT);
    ASSERT_TRUE(PumpUntil([&] { return Max() == "70.22"; }, kEventMs));
    ASSERT_EQ(Slider(), 0);
    Sim().ClearReceived("COM4");

    Sim().Ok("unplug COM3");
    bool oldSeenUnderNewName = false;
    EXPECT_TRUE(PumpUntil(
        [&] {
            const bool switched = Status() == "Connected to SN2 (USB, COM4)";
            oldSeenUnderNewName = oldSeenUnderNewName || (switched && Max() == "70.22");
            return switched && Max() == "5.50";
        },
        kEventMs));
    EXPECT_FALSE(oldSeenUnderNewName);
    EXPECT_EQ(Slider(), cmd::kMaxSensitivity - 32);
    EXPECT_EQ(Tabs().m_mode.GetCheckedRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST),
              res::IDC_OUTPUT_FIRST + 5);
    EXPECT_NE(EditText(Tabs().m_readings, res::IDC_ANALOGUE).find(" mA"), std::string::npos);
    EXPECT_TRUE(ModeReadBeforePolled("COM4"));
    // Told, without a box to answer.
    EXPECT_NE(Notice().find("SN1 (USB, COM3)"), std::string::npos) << Notice();
    EXPECT_NE(Notice().find("SN2 (USB, COM4)"), std::string::npos) << Notice();
    EXPECT_EQ(m_boxes->Count(), 0u);

    // The longest such notice shows whole.
    Main().ShowNotice(
        QStringLiteral("Boiler room north w (USB, COM13) is no longer connected; now "
                       "using Boiler room south w (Wi-Fi, 192.168.100.200)."));
    const auto* notice = Main().GetSafeHwnd()->findChild<QLabel*>(QStringLiteral("notice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_LE(notice->heightForWidth(notice->width()), notice->height());
}

TEST_F(Truth, LosingTheLastInstrumentIsToldAndNothingOfItStays) {
    StartSim({"--usb", "COM3:SN1"});
    OpenWindow();
    ASSERT_TRUE(PumpUntil([&] { return !Rate().empty(); }, kEventMs));

    Sim().Ok("unplug COM3");
    EXPECT_TRUE(PumpUntil([&] { return Status() == "Disconnected"; }, kEventMs));
    EXPECT_TRUE(Rate().empty());
    EXPECT_NE(Notice().find("SN1 (USB, COM3) is no longer connected"), std::string::npos)
        << Notice();
    EXPECT_EQ(m_boxes->Count(), 0u);
}

TEST_F(Truth, SilentInstrumentsReadingsTurnStaleAndLiveAgainWithItsNextAnswer) {
    StartSim({"--usb", "COM3:SN1"});
    OpenWindow();
    ASSERT_TRUE(PumpUntil([&] { return !Rate().empty(); }, kEventMs));
    const std::string live = "Connected to SN1 (USB, COM3)";
    ASSERT_EQ(Status(), live);
    ui::Control* rate = Tabs().m_readings.GetDlgItem(res::IDC_RATE);
    ASSERT_TRUE(rate->IsWindowEnabled());

    Sim().Ok("fault COM3 silence on");
    EXPECT_TRUE(PumpUntil([&] { return pages::ReadingFreshness::Get().IsStale(); }, kEventMs));
    EXPECT_FALSE(rate->IsWindowEnabled());
    EXPECT_EQ(Status().rfind("SN1 (USB, COM3): no answer since ", 0), 0u) << Status();
    EXPECT_FALSE(Rate().empty()) << "the last values stay, greyed";

    Sim().Ok("fault COM3 silence off");
    EXPECT_TRUE(PumpUntil([&] { return !pages::ReadingFreshness::Get().IsStale(); }, kEventMs));
    EXPECT_TRUE(rate->IsWindowEnabled());
    EXPECT_EQ(Status(), live);
    EXPECT_EQ(m_boxes->Count(), 0u);
}

// Several instruments and none chosen before: the operator chooses on the Connection page.
TEST_F(Truth, StartingWithSeveralInstrumentsOpensTheListWhereItCanBeSeen) {
    StartSim({"--usb", "COM3:SN300", "--usb", "COM4:SN100"});
    OpenWindow();
    EXPECT_EQ(ShownPage(), CMyTabControl::kConnection);
    EXPECT_EQ(Tabs().GetCurSel(), CMyTabControl::kConnection);
    EXPECT_TRUE(Connection().m_comboInstruments.GetDroppedState());
}

struct CloseCase {
    const char* name;
    int chosen;  // list position picked before the list closes, -1 for none
    std::string status;
    bool portOpen;
};

class ClosingTheList : public Truth, public ::testing::WithParamInterface<CloseCase> {};

// The list opened disconnects; closed without a choice (Esc, a click elsewhere) it takes back
// the instrument that was current; a new choice waits for Connect.
TEST_P(ClosingTheList, ReconnectsOnlyWithoutANewChoice) {
    const CloseCase& c = GetParam();
    StartSim({"--usb", "COM3:SN1", "--usb", "COM4:SN2"});
    OpenWindow();
    ChooseInList(0);
    ClickButton(Connection(), res::IDC_CONNECT);
    ClickTab(CMyTabControl::kConnection);
    ASSERT_EQ(Status(), "Connected to SN1 (USB, COM3)");

    Combo().showPopup();
    ASSERT_EQ(Status(), "Disconnected");
    if (c.chosen >= 0) {
        ChooseInList(c.chosen);
    }
    Combo().hidePopup();
    Settle();
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(g_bPortOpen, c.portOpen);
    EXPECT_EQ(ShownPage(), CMyTabControl::kConnection);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClosingTheList,
    ::testing::Values(CloseCase{"WithoutAChoice", -1, "Connected to SN1 (USB, COM3)", true},
                      CloseCase{"WithANewChoice", 1, "Disconnected", false}),
    [](const ::testing::TestParamInfo<CloseCase>& p) { return std::string(p.param.name); });

// The only instrument at start-up became current by itself, with nothing picked in the list:
// closing the list without a choice takes it back all the same.
TEST_F(Truth, ClosingTheListTakesBackTheInstrumentThatBecameCurrentByItself) {
    StartSim({"--usb", "COM3:SN1"});
    OpenWindow();
    ASSERT_TRUE(PumpUntil([&] { return Status() == "Connected to SN1 (USB, COM3)"; }, kEventMs));
    ClickTab(CMyTabControl::kConnection);
    Combo().showPopup();
    ASSERT_EQ(Status(), "Disconnected");
    Combo().hidePopup();
    Settle();
    EXPECT_EQ(Status(), "Connected to SN1 (USB, COM3)");
    EXPECT_TRUE(g_bPortOpen);
}

TEST_F(Truth, TheNameFieldTakesNoMoreThanANameKeeps) {
    StartSim({"--usb", "COM3:SN1"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    TypeName("Boiler room north wing 123");
    EXPECT_EQ(Combo().lineEdit()->text(), "Boiler room north w");
}

TEST_F(Truth, ItsOwnNameInOtherLettersIsTaken) {
    Work().Write("DevicesDB.str", DevicesDbBytes({{"SN1", "pump"}}));
    StartSim({"--usb", "COM3:SN1"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    TypeName("Pump");
    ClickTab(CMyTabControl::kReadings);
    EXPECT_EQ(Status(), "Connected to Pump (USB, COM3)");
    EXPECT_EQ(ParseDevicesDb(Work().Read("DevicesDB.str")), (NameRecords{{"SN1", "Pump"}}));
    EXPECT_EQ(Notice(), "");
}

// A USB instrument is there but not connected (the operator chose it without Connect): the
// warning says the settings were saved, and which instrument to connect to send them.
TEST_F(Truth, WifiSetupWithoutAUsbConnectionSaysWhatToDo) {
    StartSim({"--usb", "COM3:SN1"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    Combo().showPopup();
    ChooseInList(0);
    Combo().hidePopup();
    Settle();
    ASSERT_FALSE(g_bPortOpen);

    ui::SetModalHook([](ui::Dialog& d) {
        if (d.GetTemplateId() == res::IDD_WIFI_SETUP) {
            // What Save & Apply needs with WPA: a network name and a password.
            d.SetDlgItemText(res::IDC_SSID, "Plant");
            d.SetDlgItemText(res::IDC_WIFI_PASSWORD, "pw");
            d.SetDlgItemText(res::IDC_PORT, "50111");
            QTest::mouseClick(d.GetDlgItem(ui::IDOK)->GetSafeHwnd(), Qt::LeftButton);
            d.EndDialog(ui::IDCANCEL);
        }
    });
    ClickButton(Connection(), res::IDC_WIFI_SETUP);
    ui::SetModalHook({});
    ASSERT_EQ(m_boxes->Count(), 1u);
    const std::string text = m_boxes->Records()[0].text;
    EXPECT_NE(text.find("The settings were saved."), std::string::npos) << text;
    EXPECT_NE(text.find("To send them to SN1 (USB, COM3), close this dialog, choose it in the "
                        "list and press Connect"),
              std::string::npos)
        << text;
    EXPECT_FALSE(Work().Read("WifiSettings.txt").empty());
}

}  // namespace
}  // namespace apptest

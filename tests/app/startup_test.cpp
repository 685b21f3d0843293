// Start-up with no, one and several instruments, the tab host's pages, and End.

#include "app_fixture.h"

#include <QTimer>

#include <functional>
#include <utility>

#include "link/discovery.h"
#include "link/instrument_link.h"

namespace apptest {
namespace {

// Whether COM5 has counted one sign-off; the instrument counts it before its acknowledge, which
// may come after the window stopped waiting.
bool SignedOffOnce(kestiv_sim::SimProcess& sim) {
    return kestiv_sim::WaitUntil([&] { return sim.State("COM5")["signoffs"] == "1"; }, 5000);
}

struct StartCase {
    const char* name;
    std::vector<std::string> simArgs;
    int page;             // the page shown once the start-up is over
    std::string status;   // the status line then
    bool portOpen;        // whether the current instrument's port is still open
    std::string edit;     // the list's edit field
    std::string current;  // serial of the current name record, empty for none
    std::vector<std::string> items;
};

class StartUp : public AppTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartUp, ShowsTheInstrumentsFound) {
    const StartCase& c = GetParam();
    StartSim(c.simArgs);
    OpenWindow();

    EXPECT_EQ(ShownPage(), c.page);
    EXPECT_EQ(Tabs().GetCurSel(), c.page);
    EXPECT_EQ(Tabs().m_nCurPage, c.page);
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(g_bPortOpen, c.portOpen);
    EXPECT_EQ(Combo().lineEdit()->text().toStdString(), c.edit);
    EXPECT_EQ(ListItems(), c.items);
    if (c.current.empty()) {
        EXPECT_EQ(g_nCurrentDevice, -1);
        EXPECT_EQ(Connection().m_nSelection, -1);
    } else {
        ASSERT_GE(g_nCurrentDevice, 0);
        EXPECT_EQ(g_pDeviceTable->m_devices[g_nCurrentDevice].szSerial, c.current);
        // The selection is the list position of the current instrument, whatever its entry.
        const int entry = Connection().m_comboInstruments.GetItemData(Connection().m_nSelection);
        ASSERT_GE(entry, 0);
        EXPECT_EQ(g_instruments[static_cast<std::size_t>(entry)].nNameIndex, g_nCurrentDevice);
    }
    // Every instrument found has its record, named after its serial number.
    EXPECT_EQ(ParseDevicesDb(Work().Read("DevicesDB.str")).size(), c.items.size());
}

INSTANTIATE_TEST_SUITE_P(
    Instruments, StartUp,
    ::testing::Values(
        StartCase{"None", {}, CMyTabControl::kConnection, "Disconnected", false, "", "", {}},
        StartCase{"One",
                  {"--usb", "COM5:SN1001"},
                  CMyTabControl::kReadings,
                  "Connected to SN1001 (USB, COM5)",
                  true,
                  "SN1001",
                  "SN1001",
                  {"SN1001"}},
        // The name that sorts first is connected; then the list is opened on the Connection
        // page for the operator's choice, which closes the port again.
        StartCase{"Several",
                  {"--usb", "COM3:SN300", "--usb", "COM4:SN100", "--usb", "COM5:SN200"},
                  CMyTabControl::kConnection,
                  "Disconnected",
                  false,
                  "SN100",
                  "SN100",
                  {"SN100", "SN200", "SN300"}}),
    [](const ::testing::TestParamInfo<StartCase>& p) { return std::string(p.param.name); });

TEST_F(AppTest, StartsWithAFreshNameFileAndOnlyTheConnectionPageShown) {
    StartSim({});
    OpenWindow();
    EXPECT_EQ(Work().Read("DevicesDB.str"), std::string(4, '\0'));
    ASSERT_NE(g_pInstrumentLink, nullptr);
    EXPECT_EQ(g_pInstrumentLink->m_pListenerThread, nullptr);  // no WifiSettings.txt: no Wi-Fi
    EXPECT_EQ(g_pMainDlg, &Main());

    // The pages lie exactly over the display area, which is as large as the largest page.
    ui::Rect area = Tabs().GetWindowRect();
    Main().ScreenToClient(area);
    Tabs().AdjustRect(false, &area);
    EXPECT_EQ(area.Width(), Tabs().m_nPageWidth);
    EXPECT_EQ(area.Height(), Tabs().m_nPageHeight);
    for (ui::Dialog* page : Tabs().m_pPages) {
        ui::Rect rect = page->GetWindowRect();
        Main().ScreenToClient(rect);
        EXPECT_EQ(rect, area);
    }
    EXPECT_TRUE(Tabs().m_connection.IsWindowEnabled());
    EXPECT_FALSE(Tabs().m_readings.IsWindowEnabled());
}

TEST_F(AppTest, SelectPageHoldsPollingAndKeepsTheReadingsPageWhileItsExchangeRuns) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ASSERT_EQ(ShownPage(), CMyTabControl::kReadings);
    CInstrumentLink& link = *g_pInstrumentLink;

    link.m_bHold = false;
    EXPECT_EQ(Tabs().SelectPage(CMyTabControl::kReadings), CMyTabControl::kReadings);
    EXPECT_TRUE(link.m_bHold);  // set on every call
    EXPECT_EQ(ShownPage(), CMyTabControl::kReadings);

    link.m_bBusy = true;  // as a poll that waits does
    EXPECT_EQ(Tabs().SelectPage(CMyTabControl::kConnection), CMyTabControl::kReadings);
    EXPECT_EQ(ShownPage(), CMyTabControl::kReadings);
    ClickTab(CMyTabControl::kFactors);
    EXPECT_EQ(Tabs().GetCurSel(), CMyTabControl::kReadings);
    EXPECT_EQ(ShownPage(), CMyTabControl::kReadings);

    link.m_bBusy = false;
    ClickTab(CMyTabControl::kFactors);
    EXPECT_EQ(Tabs().GetCurSel(), CMyTabControl::kFactors);
    EXPECT_EQ(ShownPage(), CMyTabControl::kFactors);
    // Another page's exchange does not hold the header.
    link.m_bBusy = true;
    ClickTab(CMyTabControl::kMode);
    EXPECT_EQ(ShownPage(), CMyTabControl::kMode);
    link.m_bBusy = false;
}

// A window whose one handler waits in a pump, as the link's waits do, while `during` runs.
class PumpingWindow : public ui::Dialog {
public:
    static constexpr ui::UINT WM_WAIT = ui::WM_USER + 50;

    explicit PumpingWindow(std::function<void()> during)
        : ui::Dialog(res::IDD_ABOUTBOX), m_during(std::move(during)) {
        Map(this).Message(WM_WAIT, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
            bool done = false;
            QTimer::singleShot(0, [this, &done] {
                m_during();
                done = true;
            });
            while (!done) {
                ui::PumpMessages(10);
            }
            return 0;
        });
        Create(nullptr);
    }

private:
    std::function<void()> m_during;
};

TEST_F(AppTest, TheOperatorCannotChangePagesWhileAHandlerWaits) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ASSERT_EQ(ShownPage(), CMyTabControl::kReadings);
    PumpingWindow waiting([this] { ClickTab(CMyTabControl::kConnection); });
    waiting.SendMessage(PumpingWindow::WM_WAIT);
    EXPECT_EQ(ShownPage(), CMyTabControl::kReadings);
    EXPECT_EQ(Tabs().GetCurSel(), CMyTabControl::kReadings);
    ClickTab(CMyTabControl::kConnection);
    EXPECT_EQ(ShownPage(), CMyTabControl::kConnection);
}

TEST_F(AppTest, EndSignsOffFromTheUsbInstrumentAndEndsTheWindow) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ASSERT_TRUE(g_bPortOpen);

    ClickEnd();
    EXPECT_TRUE(Main().HasEnded());
    EXPECT_FALSE(Main().IsWindowVisible());
    EXPECT_EQ(g_pInstrumentLink, nullptr);
    EXPECT_FALSE(g_bPortOpen);
    // The sign-off is the last thing the instrument hears (the Readings page may have polled).
    EXPECT_TRUE(SignedOffOnce(Sim()));
    const std::string received = Sim().Received("COM5");
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received.substr(received.size() - 2), std::string("\x26\x0d", 2));
}

TEST_F(AppTest, EscapeAndTheCloseBoxEndAsEndDoes) {
    for (const bool viaCloseBox : {false, true}) {
        SCOPED_TRACE(viaCloseBox ? "close box" : "Escape");
        StartSim({"--usb", "COM5:SN1001"});
        OpenWindow();
        if (viaCloseBox) {
            Main().GetSafeHwnd()->close();
        } else {
            QTest::keyClick(Main().GetDlgItem(res::IDC_END)->GetSafeHwnd(), Qt::Key_Escape);
        }
        EXPECT_TRUE(Main().HasEnded());
        EXPECT_TRUE(SignedOffOnce(Sim()));
        m_window.reset();
        m_sim.reset();
        g_nCurrentDevice = -1;
    }
}

TEST_F(AppTest, EndWithoutALinkOnlyClosesTheWindow) {
    // A damaged settings file leaves no link: the utility still starts and ends.
    Work().Write("WifiSettings.txt", "1\r\n");
    StartSim({"--usb", "COM5:SN1001"});
    ui::MessageBoxRecorder boxes;
    OpenWindow();
    EXPECT_EQ(g_pInstrumentLink, nullptr);
    ASSERT_GE(boxes.Count(), 1u);
    EXPECT_NE(boxes.Records()[0].text.find("WifiSettings.txt"), std::string::npos);
    EXPECT_EQ(Status(), "Disconnected");
    EXPECT_EQ(ShownPage(), CMyTabControl::kConnection);

    ClickEnd();
    EXPECT_TRUE(Main().HasEnded());
    EXPECT_EQ(Sim().State("COM5")["signoffs"], "0");
}

}  // namespace
}  // namespace apptest

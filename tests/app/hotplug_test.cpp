// Instruments plugged in and pulled out while the utility runs, with each page shown.

#include "app_fixture.h"

#include <QLineEdit>

#include <fstream>

#include "link/discovery.h"
#include "link/instrument_link.h"

namespace apptest {
namespace {

constexpr int kEventMs = 10000;

const std::string kSerialQuery("\x24\x0d", 2);

TEST_F(AppTest, PluggingAnInstrumentIntoAnEmptyListConnectsItAndShowsReadings) {
    StartSim({});
    OpenWindow();
    ASSERT_EQ(ShownPage(), CMyTabControl::kConnection);

    Sim().Ok("add usb COM5 SN1001");
    EXPECT_TRUE(PumpUntil([&] { return Status() == "Connected to SN1001 (USB, COM5)"; }, kEventMs));
    EXPECT_EQ(ShownPage(), CMyTabControl::kReadings);
    EXPECT_TRUE(g_bPortOpen);
}

class UnrelatedArrival : public AppTest, public ::testing::WithParamInterface<int> {};

// A device that is no instrument (here a printer port) also rebuilds the list, which closes the
// port; the single instrument is connected again and the page stays.
TEST_P(UnrelatedArrival, ReconnectsTheSingleInstrument) {
    const int page = GetParam();
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ClickTab(page);
    ASSERT_EQ(ShownPage(), page);
    PumpFor(300);
    Sim().ClearReceived("COM5");

    std::ofstream(Sim().PortPath("LPT1")) << "";
    ASSERT_TRUE(PumpUntil(
        [&] { return Sim().Received("COM5").find(kSerialQuery) != std::string::npos; }, kEventMs));
    // The handler that asked has returned by now: the port it closed is open again.
    EXPECT_TRUE(g_bPortOpen);
    EXPECT_EQ(ShownPage(), page);
    EXPECT_EQ(Status(), "Connected to SN1001 (USB, COM5)");
}

INSTANTIATE_TEST_SUITE_P(Pages, UnrelatedArrival,
                         ::testing::Values(CMyTabControl::kReadings, CMyTabControl::kFactors,
                                           CMyTabControl::kMode));

struct ThirdCase {
    const char* name;
    bool forgetCurrent;  // none current, as after the current one was pulled out
    int page;
    std::string status;
    bool portOpen;
};

class ThirdInstrument : public AppTest, public ::testing::WithParamInterface<ThirdCase> {};

TEST_P(ThirdInstrument, ReconnectsTheCurrentOneOrLetsTheOperatorChoose) {
    const ThirdCase& c = GetParam();
    StartSim({"--usb", "COM3:SN1", "--usb", "COM4:SN2"});
    OpenWindow();
    // The list the start-up opened, closed without a choice: SN1, which it connected, again.
    Combo().hidePopup();
    Settle();
    ClickTab(CMyTabControl::kReadings);
    ASSERT_EQ(ShownPage(), CMyTabControl::kReadings);
    if (c.forgetCurrent) {
        Main().ShowDisconnected();
    }
    Sim().Ok("add usb COM5 SN3");
    EXPECT_TRUE(PumpUntil([&] { return g_instruments.size() == 3u; }, kEventMs));
    Settle();
    EXPECT_EQ(ShownPage(), c.page);
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(g_bPortOpen, c.portOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThirdInstrument,
    ::testing::Values(ThirdCase{"NoneCurrent", true, CMyTabControl::kConnection, "Disconnected",
                                false},
                      ThirdCase{"OneCurrent", false, CMyTabControl::kReadings,
                                "Connected to SN1 (USB, COM3)", true}),
    [](const ::testing::TestParamInfo<ThirdCase>& p) { return std::string(p.param.name); });

// SN1 on COM3 connected with `page` shown, SN2 on COM4 beside it.
class PullingTheConnectedOne : public AppTest, public ::testing::WithParamInterface<int> {
protected:
    void ConnectFirstOfTwo(int page) {
        StartSim({"--usb", "COM3:SN1", "--usb", "COM4:SN2"});
        OpenWindow();
        ClickTab(CMyTabControl::kConnection);
        ChooseInList(0);  // SN1
        ClickButton(Connection(), res::IDC_CONNECT);
        ClickTab(page);
        ASSERT_EQ(Status(), "Connected to SN1 (USB, COM3)");
        ASSERT_EQ(ShownPage(), page);
        PumpFor(300);
        Sim().ClearReceived("COM4");
    }
};

// The other instrument is taken.
TEST_P(PullingTheConnectedOne, TakesTheOtherOneOnAnInstrumentPage) {
    const int page = GetParam();
    ConnectFirstOfTwo(page);
    Sim().Ok("unplug COM3");
    EXPECT_TRUE(PumpUntil([&] { return Status() == "Connected to SN2 (USB, COM4)"; }, kEventMs));
    EXPECT_EQ(ShownPage(), page);
    EXPECT_TRUE(g_bPortOpen);
}

INSTANTIATE_TEST_SUITE_P(Pages, PullingTheConnectedOne,
                         ::testing::Values(CMyTabControl::kReadings, CMyTabControl::kFactors,
                                           CMyTabControl::kMode));

// With the Connection page shown the displays are cleared first and the list is rebuilt; the
// rebuild then takes the one instrument left, as it does at start-up.
TEST_F(AppTest, PullingTheConnectedOneOnTheConnectionPageRebuildsTheList) {
    StartSim({"--usb", "COM3:SN1", "--usb", "COM4:SN2"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    ChooseInList(0);
    ClickButton(Connection(), res::IDC_CONNECT);
    ClickTab(CMyTabControl::kConnection);
    ASSERT_EQ(Status(), "Connected to SN1 (USB, COM3)");

    Sim().Ok("unplug COM3");
    EXPECT_TRUE(
        PumpUntil([&] { return ListItems() == std::vector<std::string>{"SN2"}; }, kEventMs));
    Settle();
    EXPECT_EQ(Status(), "Connected to SN2 (USB, COM4)");
    EXPECT_EQ(Combo().lineEdit()->text(), "SN2");
}

TEST_F(AppTest, PullingTheLastInstrumentClearsEveryPageAndShowsTheConnectionPage) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ClickTab(CMyTabControl::kFactors);
    PumpFor(500);

    Sim().Ok("unplug COM5");
    EXPECT_TRUE(PumpUntil([&] { return ShownPage() == CMyTabControl::kConnection; }, kEventMs));
    EXPECT_EQ(Status(), "Disconnected");
    EXPECT_FALSE(g_bPortOpen);
    EXPECT_EQ(g_nCurrentDevice, -1);
    EXPECT_EQ(Connection().m_nSelection, -1);
    for (const int id :
         {res::IDC_RATE, res::IDC_ANALOGUE, res::IDC_MAX, res::IDC_MIN, res::IDC_TOTAL}) {
        EXPECT_EQ(Tabs().m_readings.GetDlgItemText(id), "") << id;
    }
    for (const int id : {res::IDC_RATE_SCALING, res::IDC_OFFSET, res::IDC_DIVISION_FACTOR,
                         res::IDC_MAX_PERIOD, res::IDC_DP_POSITION}) {
        EXPECT_EQ(Tabs().m_factors.GetDlgItemText(id), "") << id;
    }
    EXPECT_EQ(Tabs().m_mode.GetCheckedRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST), 0);
    EXPECT_EQ(Tabs().m_mode.GetCheckedRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST), 0);
    EXPECT_EQ(Tabs().m_readings.m_sliderSensitivity.GetPos(), 0);
}

}  // namespace
}  // namespace apptest

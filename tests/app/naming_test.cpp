// The Connection page: naming an instrument, connecting through the list, opening the list.

#include "app_fixture.h"

#include <QLineEdit>

#include "link/discovery.h"
#include "link/instrument_link.h"

namespace apptest {
namespace {

struct NameCase {
    const char* name;
    std::string typed;
    std::string status;  // after Connect
    bool portOpen;
    NameRecords file;  // DevicesDB.str afterwards
};

class Naming : public AppTest, public ::testing::WithParamInterface<NameCase> {};

// One instrument; the operator opens the list (which disconnects it), picks it, types a name and
// presses Connect.
TEST_P(Naming, TakesTheTypedNameWhenConnecting) {
    const NameCase& c = GetParam();
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    ASSERT_EQ(ShownPage(), CMyTabControl::kConnection);
    EXPECT_EQ(Combo().lineEdit()->text(), "SN1001");  // the current name, shown again

    OpenList();
    ASSERT_EQ(Status(), "Disconnected");
    ChooseInList(0);
    // Typed after the choice, because choosing an item puts that item's name into the field and
    // would replace the typed text.
    TypeName(c.typed);
    ClickButton(Connection(), res::IDC_CONNECT);

    // This holds for the empty name too: the page changes to Readings although that case ends
    // disconnected with the port closed.
    EXPECT_EQ(ShownPage(), CMyTabControl::kReadings);
    EXPECT_EQ(Status(), c.status);
    EXPECT_EQ(g_bPortOpen, c.portOpen);
    // The records are compared after parsing. An instrument that was never renamed is stored under
    // its own serial number, as the empty case shows with SN1001 for both.
    EXPECT_EQ(ParseDevicesDb(Work().Read("DevicesDB.str")), c.file);
}

// The second name has 22 characters and is cut to its first 19, so "Boiler room north wing" loses
// "ing" both in the status line and in the file.
INSTANTIATE_TEST_SUITE_P(Names, Naming,
                         ::testing::Values(NameCase{"Saved",
                                                    "Pump house",
                                                    "Connected to Pump house (USB, COM5)",
                                                    true,
                                                    {{"SN1001", "Pump house"}}},
                                           NameCase{"NineteenCharactersKept",
                                                    "Boiler room north wing",
                                                    "Connected to Boiler room north w (USB, COM5)",
                                                    true,
                                                    {{"SN1001", "Boiler room north w"}}},
                                           NameCase{"EmptyNeitherRenamesNorConnects",
                                                    "",
                                                    "Disconnected",
                                                    false,
                                                    {{"SN1001", "SN1001"}}}),
                         [](const ::testing::TestParamInfo<NameCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(AppTest, ANameAnotherInstrumentHasInAnyCaseIsToldAndConnectsWithoutRenaming) {
    // Kept as bytes, so that the check after Connect can show the file was left exactly as it was.
    const std::string names = DevicesDbBytes({{"SN1", "Pump"}, {"SN2", "SN2"}});
    Work().Write("DevicesDB.str", names);
    StartSim({"--usb", "COM3:SN1", "--usb", "COM4:SN2"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    ASSERT_EQ(ListItems(), (std::vector<std::string>{"Pump", "SN2"}));

    ChooseInList(1);
    // Differs from SN1's name "Pump" in case alone, which already counts as taken.
    TypeName("PUMP");
    ClickButton(Connection(), res::IDC_CONNECT);

    EXPECT_EQ(Status(), "Connected to SN2 (USB, COM4)");
    // Index 1 is SN2 on COM4: the clash stops the renaming but not the connection to the chosen
    // instrument.
    EXPECT_EQ(g_nCurrentDevice, 1);
    EXPECT_TRUE(g_bPortOpen);
    EXPECT_EQ(Work().Read("DevicesDB.str"), names);
    // Told in passing, with the name it keeps.
    EXPECT_NE(Notice().find("\"PUMP\""), std::string::npos) << Notice();
    EXPECT_NE(Notice().find("\"SN2\""), std::string::npos) << Notice();
    // The notice takes the place of a message box, so the operator has nothing to dismiss.
    EXPECT_EQ(m_boxes->Count(), 0u);
}

// List order and instrument-list order are opposite here: only the item data tells which
// instrument an item is.
TEST_F(AppTest, ConnectTakesTheInstrumentOfTheChosenItemNotOfItsPosition) {
    Work().Write("DevicesDB.str", DevicesDbBytes({{"SN-A", "Zeta"}, {"SN-B", "Alpha"}}));
    StartSim({"--usb", "COM3:SN-A", "--usb", "COM4:SN-B"});
    OpenWindow();
    ASSERT_EQ(g_instruments.size(), 2u);
    // Pins the instrument order the test relies on: index 0 is SN-A on COM3, named Zeta, while the
    // list shows Alpha first.
    ASSERT_EQ(g_instruments[0].nPortOrSlot, 3);
    ClickTab(CMyTabControl::kConnection);
    ASSERT_EQ(ListItems(), (std::vector<std::string>{"Alpha", "Zeta"}));

    // Item 1 is Zeta, which is instrument 0. Using the list position as the index would connect
    // Alpha on COM4 instead.
    ChooseInList(1);
    ClickButton(Connection(), res::IDC_CONNECT);
    EXPECT_EQ(Status(), "Connected to Zeta (USB, COM3)");
    EXPECT_EQ(g_nCurrentDevice, 0);

    Sim().ClearReceived("COM3");
    Sim().ClearReceived("COM4");
    ClickEnd();
    // End signs off the connected instrument only; the other one, though listed, gets no sign-off.
    EXPECT_EQ(Sim().State("COM3")["signoffs"], "1");
    EXPECT_EQ(Sim().State("COM4")["signoffs"], "0");
}

TEST_F(AppTest, OpeningTheListClosesThePortUntilAnInstrumentIsConnectedAgain) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    // Checked first, so that the closed port below is known to result from opening the list.
    ASSERT_TRUE(g_bPortOpen);
    ASSERT_EQ(Status(), "Connected to SN1001 (USB, COM5)");

    OpenList();
    EXPECT_FALSE(g_bPortOpen);
    EXPECT_EQ(Status(), "Disconnected");
    EXPECT_EQ(ListItems(), std::vector<std::string>{"SN1001"});

    // Leaving the page connects the chosen instrument again.
    ChooseInList(0);
    ClickTab(CMyTabControl::kMode);
    EXPECT_TRUE(g_bPortOpen);
    EXPECT_EQ(Status(), "Connected to SN1001 (USB, COM5)");
    EXPECT_EQ(ShownPage(), CMyTabControl::kMode);
}

// With no instrument present there is nothing to choose, and Connect leaves the page as it is.
// This differs from an empty name typed for a chosen instrument, where Readings is shown.
TEST_F(AppTest, ConnectWithoutAChoiceStaysOnThePage) {
    StartSim({});
    OpenWindow();
    ClickButton(Connection(), res::IDC_CONNECT);
    EXPECT_EQ(ShownPage(), CMyTabControl::kConnection);
    EXPECT_EQ(Status(), "Disconnected");
}

}  // namespace
}  // namespace apptest

// The Mode page against kestiv-sim's USB instrument: the buttons and the slider a mode frame
// sets, and the mode write a save sends.
#include <QTest>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pages/field_marks.h"
#include "pages_fixture.h"
#include "protocol/command_set.h"

namespace pagestest {
namespace {

class ModePage : public PagesTest {
protected:
    // Lists output ids before input ids, both ascending, which is the order the expected lists are
    // written in. A second checked button in a group would appear as an extra entry.
    std::vector<int> Checked() {
        std::vector<int> ids;
        for (int id = res::IDC_OUTPUT_FIRST; id <= res::IDC_OUTPUT_LAST; ++id) {
            if (mode.IsDlgButtonChecked(id) == 1) {
                ids.push_back(id);
            }
        }
        for (int id = res::IDC_INPUT_FIRST; id <= res::IDC_INPUT_LAST; ++id) {
            if (mode.IsDlgButtonChecked(id) == 1) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    void Click(int id) { mode.GetDlgItem<ui::Button>(id)->Click(); }
};

TEST_F(ModePage, ModeFrameChecksTheButtonsAndMovesTheSlider) {
    Sim().Ok("set COM5 mode 5 1 40");
    Select(kMode);
    EXPECT_EQ(Checked(), (std::vector<int>{res::IDC_OUTPUT_4_20MA, res::IDC_INPUT_STD}));
    EXPECT_EQ(mode.GetDlgItemText(res::IDC_OUTPUT_4_20MA), "4 - 20mA");
    EXPECT_EQ(mode.GetDlgItemText(res::IDC_INPUT_STD), "Std.  sensitivity (I/P A)");
    // The slider runs opposite to the sensitivity, position = 63 - sensitivity, so 40 puts it at
    // 23.
    EXPECT_EQ(readings.m_sliderSensitivity.GetPos(), 23);
    EXPECT_EQ(readings.m_nSliderPos, 23);
    EXPECT_EQ(g_nOutputOption, 5);
    EXPECT_EQ(g_nInputOption, 1);

    // The analogue reading now carries mA.
    Select(kReadings);
    StopReadingsTimer();
    Sim().Ok("frames COM5 11:4.21");
    PollOnce();
    // The text sent held no unit; mA comes from output option 5, which the mode frame set.
    EXPECT_EQ(Text(readings, res::IDC_ANALOGUE), "4.21 mA");
}

TEST_F(ModePage, ButtonsFollowTheCodesNotTheirPlaceOnThePage) {
    struct Case {
        int output, input, sensitivity;
        int outputId, inputId, sliderPos;
    };
    const Case cases[] = {
        {0, 0, 0, res::IDC_OUTPUT_0_5V, res::IDC_INPUT_HIGH, 63},
        {2, 2, 63, res::IDC_OUTPUT_0_10V, res::IDC_INPUT_REED, 0},
        {3, 1, 7, res::IDC_OUTPUT_2_10V, res::IDC_INPUT_STD, 56},
        {4, 0, 32, res::IDC_OUTPUT_0_20MA, res::IDC_INPUT_HIGH, 31},
    };
    // The page is selected once and each round asks for a load by message, so it is never left and
    // no save runs between the cases.
    Select(kMode);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        Sim().Ok("set COM5 mode " + std::to_string(c.output) + " " + std::to_string(c.input) + " " +
                 std::to_string(c.sensitivity));
        mode.SendMessage(ui::WM_COMMAND, ui::ID_PAGE_LOAD);
        EXPECT_EQ(Checked(), (std::vector<int>{c.outputId, c.inputId}));
        EXPECT_EQ(readings.m_sliderSensitivity.GetPos(), c.sliderPos);
    }
}

// A save with no button checked in one of the two groups writes nothing and asks for one.
struct MissingButtonCase {
    const char* name;
    std::optional<cmd::ModeSetting> announced;  // a frame ahead of the instrument's own
    bool inputsCleared;                         // the operator unchecks every input button
    std::vector<int> checked;
    // The code from the mode frame is kept in g_nOutputOption even when no button stands for it,
    // as with 6.
    int outputOption;
    int asked;  // the string the box shows
};

class ModePageSave : public ModePage, public ::testing::WithParamInterface<MissingButtonCase> {};

TEST_P(ModePageSave, WithoutAButtonInAGroupAsksForOneAndWritesNothing) {
    const MissingButtonCase& c = GetParam();
    // The fault sends an encoded mode frame ahead of the simulator's own, and the page takes the
    // first one it gets. It is lifted after the load.
    if (c.announced) {
        Sim().Ok("fault COM5 garbage " + Hex(cmd::EncodeMode(*c.announced)));
    }
    Select(kMode);
    if (c.announced) {
        Sim().Ok("fault COM5 clear");
    }
    if (c.inputsCleared) {
        // An id of 0 lies outside the group, so the call unchecks the input buttons and checks
        // none.
        mode.CheckRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST, 0);
    }
    EXPECT_EQ(Checked(), c.checked);
    EXPECT_EQ(g_nOutputOption, c.outputOption);

    ClearRx();
    Select(kNone);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, res::LoadString(c.asked));
    EXPECT_TRUE(ModeWrites(RxSettled(0)).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ModePageSave,
                         ::testing::Values(
                             // Output 6 has no button; input A and sensitivity 40 are ordinary.
                             MissingButtonCase{"OutputCodeWithoutAButton",
                                               cmd::ModeSetting{6, 1, 40},
                                               false,
                                               {res::IDC_INPUT_STD},
                                               6,
                                               res::IDS_NO_OUTPUT_OPTION},
                             // The simulator's own mode: 4-20 mA, input A.
                             MissingButtonCase{"NoInputButton",
                                               std::nullopt,
                                               true,
                                               {res::IDC_OUTPUT_4_20MA},
                                               5,
                                               res::IDS_NO_INPUT_OPTION}),
                         [](const ::testing::TestParamInfo<MissingButtonCase>& p) {
                             // GoogleTest builds the test name from this, so a case name must be
                             // unique and use letters, digits and underscores only.
                             return std::string(p.param.name);
                         });

// A sensitivity the slider cannot show puts it at the nearer end; the save that follows writes
// that end's sensitivity, so the instrument is corrected without the operator moving anything.
TEST_F(ModePage, ASensitivityOutsideTheSlidersRangeIsCorrectedByTheNextSave) {
    // With position = 63 - sensitivity, 64 gives -1 and 99 gives -36, both held at 0, which writes
    // 63; -5 gives 68, held at 63, which writes 0. The result differs from the reported
    // sensitivity, hence a write although nothing was moved.
    const struct {
        int reported;
        int slider;
        int written;
    } cases[] = {{64, 0, 63}, {99, 0, 63}, {-5, 63, 0}};
    for (const auto& c : cases) {
        Sim().Ok("fault COM5 garbage " + Hex(cmd::EncodeMode({2, 1, c.reported})));
        Select(kMode);
        Sim().Ok("fault COM5 clear");
        EXPECT_EQ(readings.m_sliderSensitivity.GetPos(), c.slider) << c.reported;
        ClearRx();
        Select(kNone);
        const std::string write = cmd::ModeWrite(2, 1, c.written);
        EXPECT_EQ(Hex(RxSettled(write.size())), Hex(write)) << c.reported;
    }
}

TEST_F(ModePage, LeavingThePageWritesOnlyWhatChanged) {
    Sim().Ok("set COM5 mode 0 1 32");
    Select(kMode);
    ClearRx();
    Select(kNone);
    EXPECT_EQ(Hex(RxSettled(0)), "") << "nothing changed, nothing written";

    Select(kMode);
    Click(res::IDC_OUTPUT_2_10V);  // third in its column, code 3
    ClearRx();
    Select(kNone);
    // The bytes are 0b, the output 3, the input 1 and the sensitivity 32 as ASCII digits, then a
    // carriage return. The untouched slider at 31 supplies the 32.
    const std::string write = cmd::ModeWrite(3, 1, 32);
    EXPECT_EQ(Hex(write),
              "0b3331"
              "3332"
              "0d");
    EXPECT_TRUE(ReceivedInOrder({write}));
    EXPECT_EQ(Sim().State(kUsb)["mode"], "3,1,32");
    EXPECT_EQ(g_nOutputOption, 3);
}

TEST_F(ModePage, UnacknowledgedModeIsTriedFiveTimesReportedAndTriedAgainNextTime) {
    Sim().Ok("set COM5 mode 0 1 32");
    Select(kMode);
    Click(res::IDC_OUTPUT_0_20MA);
    Sim().Ok("fault COM5 noack on");
    ClearRx();
    Select(kNone);
    const std::string write = cmd::ModeWrite(4, 1, 32);
    // An unacknowledged write is sent five times, then given up with one box that names the chosen
    // output by its button's text.
    EXPECT_EQ(ModeWrites(RxSettled(5 * write.size())), std::vector<std::string>(5, write));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Records()[0].text.find("0 - 20mA"), std::string::npos)
        << boxes.Records()[0].text;
    EXPECT_EQ(g_nOutputOption, 0) << "the instrument still has its old output";

    Sim().Ok("fault COM5 clear");
    ClearRx();
    // The page still holds the choice after the failure, so a save by message sends it without
    // another click; g_nOutputOption follows once the write is acknowledged.
    mode.SendMessage(ui::WM_COMMAND, ui::ID_PAGE_SAVE);
    EXPECT_TRUE(ReceivedInOrder({write}));
    EXPECT_EQ(Sim().State(kUsb)["mode"], "4,1,32");
    EXPECT_EQ(g_nOutputOption, 4);
}

TEST_F(ModePage, SliderMovesWriteNothingWithoutAnInstrument) {
    Sim().Ok("unplug COM5");
    // Losing the port brings up the Connection page; waiting for that makes sure the program has
    // noticed before the slider is moved.
    ASSERT_TRUE(PumpUntil([&] { return main.m_tabHost.m_nCurPage == CMyTabControl::kConnection; }));
    Select(kReadings);
    ASSERT_FALSE(g_bPortOpen);
    QTest::keyClick(readings.m_sliderSensitivity.GetSafeHwnd(), Qt::Key_Down);
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Records()[0].text : "");
}

class ModePageOfASilentInstrument : public ScriptedPagesTest {};

TEST_F(ModePageOfASilentInstrument, TheFirstSaveWritesEvenWhenNothingWasEverRead) {
    // Its mode query was never answered: what the operator picks must still go out, also when
    // it happens to match the options the page starts with.
    Select(kMode);
    // The loop runs from the first output id to the last input id, so it relies on the inputs
    // being numbered after the outputs.
    for (int id = res::IDC_OUTPUT_FIRST; id <= res::IDC_INPUT_LAST; ++id) {
        ASSERT_EQ(mode.IsDlgButtonChecked(id), 0) << id;
    }
    mode.GetDlgItem<ui::Button>(res::IDC_OUTPUT_0_5V)->Click();
    mode.GetDlgItem<ui::Button>(res::IDC_INPUT_HIGH)->Click();
    Select(kNone);
    const std::vector<std::string> commands = instrument->Commands();
    // Codes 0 and 0 belong to the two buttons clicked, and 63 to a slider at position 0, which
    // nobody moved. The whole list is searched because queries come before the write.
    EXPECT_NE(std::find(commands.begin(), commands.end(), cmd::ModeWrite(0, 0, 63)),
              commands.end());
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
}  // namespace pagestest

namespace pagestest {
namespace {

TEST_F(ModePage, AChosenModeIsMarkedUntilWrittenAndEscChecksTheInstrumentsAgain) {
    Sim().Ok("set COM5 mode 0 1 32");
    Select(kMode);
    // Reads the mark off the button's own property, so the two groups can be checked apart:
    // choosing an output leaves the input's mark alone.
    const auto mark = [&](int id) {
        return static_cast<pages::FieldMark>(
            mode.GetDlgItem(id)->GetSafeHwnd()->property("fieldMark").toInt());
    };
    EXPECT_EQ(mark(res::IDC_OUTPUT_0_5V), pages::FieldMark::kWritten);
    Click(res::IDC_OUTPUT_2_10V);
    EXPECT_EQ(mark(res::IDC_OUTPUT_2_10V), pages::FieldMark::kUnwritten);
    EXPECT_EQ(mark(res::IDC_INPUT_STD), pages::FieldMark::kWritten);
    // Output and input form one entry, since a single write carries both: the untouched input is
    // listed with the changed output.
    EXPECT_EQ(main.UnwrittenEdits(), QStringList{"Mode: 2 - 10V, Std.  sensitivity (I/P A)"});

    QWidget* button = mode.GetDlgItem(res::IDC_OUTPUT_2_10V)->GetSafeHwnd();
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Escape);
    // Esc goes back to the loaded codes 0 and 1, so the choice is gone and no save is due.
    EXPECT_EQ(Checked(), (std::vector<int>{res::IDC_OUTPUT_0_5V, res::IDC_INPUT_STD}));
    EXPECT_EQ(mark(res::IDC_OUTPUT_2_10V), pages::FieldMark::kWritten);
    EXPECT_TRUE(main.UnwrittenEdits().isEmpty());
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_FALSE(main.EndRequested()) << "nothing chosen: Esc is ignored, as before";

    Click(res::IDC_OUTPUT_2_10V);
    ClearRx();
    Select(kNone);
    EXPECT_EQ(Sim().State(kUsb)["mode"], "3,1,32");
    // Output 3 is now what the instrument reports, so the same button that was marked before is
    // loaded as written.
    Select(kMode);
    EXPECT_EQ(mark(res::IDC_OUTPUT_2_10V), pages::FieldMark::kWritten);
    EXPECT_TRUE(main.UnwrittenEdits().isEmpty());
}

}  // namespace
}  // namespace pagestest

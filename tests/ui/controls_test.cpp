// Controls as the pages rely on them: the sorted combo box, the trackbar's notifications, radio
// groups, a tab header whose change can be refused, edits and focus, data exchange.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QImage>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>

#include <string>
#include <utility>
#include <vector>

#include "ui_fixture.h"

namespace {

using namespace uitest;

// ---- combo box ----

class ConnectionPage : public Page {
public:
    // The handlers do nothing but append to the log (the drop-down one may also refill the list),
    // so a test can compare the whole sequence of notifications, their order included.
    ConnectionPage() : Page(res::IDD_CONNECTION) {
        Map(this)
            .Command(res::IDC_INSTRUMENTS, CBN_DROPDOWN, &ConnectionPage::OnDropDown)
            .Command(res::IDC_INSTRUMENTS, CBN_SELCHANGE, &ConnectionPage::OnSelChange)
            .Command(res::IDC_INSTRUMENTS, CBN_EDITCHANGE, [this] { log.push_back("edit"); })
            .Clicked(res::IDC_SERIAL_NO, [this] { log.push_back("serial"); });
    }
    // The combo box has no window until this has run once; the fixture asserts that before any
    // test uses it.
    void DoDataExchange(DataExchange& dx) override { dx.Control(res::IDC_INSTRUMENTS, combo); }

    // The count is logged before any refill, so it tells what the previous opening left behind: 0
    // the first time, 3 once the handler has filled the list.
    void OnDropDown() {
        // What the page does: rebuild the list as it opens.
        log.push_back("dropdown " + std::to_string(combo.GetCount()) +
                      (combo.GetDroppedState() ? " open" : " closed"));
        // Off by default, so that tests which add their own items are not disturbed. The names are
        // unsorted and of mixed case; after the refill the list reads Boiler, tank 1, Tank 2.
        if (fillOnDropDown) {
            combo.ResetContent();
            for (const char* name : {"Tank 2", "tank 1", "Boiler"}) {
                combo.AddString(name);
            }
        }
    }
    // The selection is read inside the handler, so the logged number shows that the control
    // already holds the new selection when it notifies its parent.
    void OnSelChange() { log.push_back("selchange " + std::to_string(combo.GetCurSel())); }

    ComboBox combo;
    bool fillOnDropDown = false;
    std::vector<std::string> log;
};

class ComboTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.Create(&host));
        page.ShowWindow(true);
        ASSERT_TRUE(page.combo.IsWindow());  // bound by the first data exchange
    }
    // Reads by position, so the result shows the sorted order, not the order in which the items
    // were added.
    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        for (int i = 0; i < page.combo.GetCount(); ++i) {
            items.push_back(page.combo.GetLBText(i));
        }
        return items;
    }
    // The cast is unchecked: it relies on the template making this control a QComboBox. Tests use
    // the widget to act as the operator, past the program's own interface.
    QComboBox* Widget() const { return static_cast<QComboBox*>(page.combo.GetSafeHwnd()); }

    // Declared before the page, so it is destroyed after the page that was created on it.
    Host host;
    ConnectionPage page;
};

TEST_F(ComboTest, SortedInsertionReturnsThePositionTheItemWentTo) {
    // The list grows so: Mixer; boiler, Mixer; then Pump at 2; BOILER at 1 behind its equal; Zone
    // 10 at 4; alpha at 0, moving all others down. "mixer 2" then follows alpha, boiler, BOILER
    // and Mixer, hence 4.
    const std::pair<const char*, int> adds[] = {
        {"Mixer", 0},   {"boiler", 0}, {"Pump", 2},    {"BOILER", 1},  // after the equal "boiler"
        {"Zone 10", 4}, {"alpha", 0},  {"mixer 2", 4},
    };
    for (const auto& [name, position] : adds) {
        const int at = page.combo.AddString(name);
        EXPECT_EQ(at, position) << name;
        // This comparison is case-sensitive although the sorting is not, so it tells "BOILER" from
        // the equal "boiler" beside it.
        EXPECT_EQ(page.combo.GetLBText(at), name);
    }
    EXPECT_EQ(Items(), (std::vector<std::string>{"alpha", "boiler", "BOILER", "Mixer", "mixer 2",
                                                 "Pump", "Zone 10"}));
}

TEST_F(ComboTest, ItemDataStaysWithItsItemAsLaterItemsMoveIt) {
    // As the Connection page fills it: the data is the position in the instrument list.
    const char* instruments[] = {"Tank 2", "tank 1", "Boiler", "Annex"};
    // Each of these names sorts before all earlier ones, so every insertion lands at 0 and pushes
    // the others down. The data read from the top ends up as 3, 2, 1, 0, which fails if data stays
    // with positions instead of items.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page.combo.SetItemData(page.combo.AddString(instruments[i]), i), 0);
    }
    for (int position = 0; position < page.combo.GetCount(); ++position) {
        const int entry = page.combo.GetItemData(position);
        // The data becomes an array index below, so a wrong value must end the test here and not
        // read outside the array.
        ASSERT_GE(entry, 0);
        ASSERT_LT(entry, 4);
        EXPECT_EQ(page.combo.GetLBText(position), instruments[entry]);
    }
    // With four items the last valid position is 3, so 4 is the first one past the end.
    for (int invalid : {-1, 4, 99}) {
        EXPECT_EQ(page.combo.GetItemData(invalid), CB_ERR) << invalid;
        EXPECT_EQ(page.combo.SetItemData(invalid, 7), CB_ERR) << invalid;
        // A text that is not empty beforehand shows that the failed call clears it and does not
        // just leave it alone.
        std::string text = "stale";
        EXPECT_EQ(page.combo.GetLBText(invalid, text), CB_ERR) << invalid;
        EXPECT_EQ(text, "");
    }
    // The sorted list is Annex, Boiler, tank 1, Tank 2, so the match that ignores case is at 2.
    // "Tank" begins two items but equals neither, and a prefix is not enough.
    EXPECT_EQ(page.combo.FindStringExact(-1, "TANK 1"), 2);
    EXPECT_EQ(page.combo.FindStringExact(-1, "Tank"), CB_ERR);
}

TEST_F(ComboTest, AddingLeavesTheSelectionAndTheEditFieldAlone) {
    page.combo.SetEditText("Pump house");
    page.combo.AddString("Tank");  // a first item must not select itself
    EXPECT_EQ(page.combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(page.combo.GetEditText(), "Pump house");

    // Selecting replaces the typed text with the item's; until here the field held text that
    // belonged to no item.
    EXPECT_EQ(page.combo.SetCurSel(0), 0);
    EXPECT_EQ(page.combo.GetEditText(), "Tank");
    page.combo.AddString("Annex");  // sorts before the selected item, which moves to 1
    EXPECT_EQ(page.combo.GetCurSel(), 1);
    EXPECT_EQ(page.combo.GetEditText(), "Tank");

    EXPECT_EQ(page.combo.SetCurSel(5), CB_ERR);  // invalid: no selection, empty field
    EXPECT_EQ(page.combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(page.combo.GetEditText(), "");
    EXPECT_TRUE(page.log.empty());  // the program's changes notify nothing
}

TEST_F(ComboTest, ResetContentAlsoEmptiesTheEditField) {
    page.combo.AddString("Tank");
    page.combo.SetCurSel(0);
    // The field now differs from the selected item, so the reset has to clear text the operator
    // could have typed, not only the text of the item it removes.
    page.combo.SetEditText("Renamed tank");
    page.combo.ResetContent();
    EXPECT_EQ(page.combo.GetCount(), 0);
    EXPECT_EQ(page.combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(page.combo.GetEditText(), "");
}

TEST_F(ComboTest, OpeningTheListTellsTheParentFirstEvenWhenEmpty) {
    page.fillOnDropDown = true;
    // The parent is told while the list is still closed, which lets its handler fill an empty list
    // before it is shown. Without that order the operator would open an empty list.
    page.combo.ShowDropDown(true);
    ASSERT_FALSE(page.log.empty());
    EXPECT_EQ(page.log[0], "dropdown 0 closed");  // told before the list opened
    EXPECT_TRUE(page.combo.GetDroppedState());
    EXPECT_EQ(Widget()->view()->model()->rowCount(), 3);  // the list shows what the handler put in
    page.combo.ShowDropDown(true);                        // already open: not told again
    EXPECT_EQ(page.log.size(), 1u);
    page.combo.ShowDropDown(false);
    EXPECT_FALSE(page.combo.GetDroppedState());

    // The operator opening it is told the same way.
    page.log.clear();
    Widget()->setFocus();
    // The list still holds the three items of the first opening, hence the 3. The handler replaces
    // them again, so the count does not grow from one opening to the next.
    QTest::keyClick(Widget(), Qt::Key_F4);
    EXPECT_EQ(page.log, (std::vector<std::string>{"dropdown 3 closed"}));
    page.combo.ShowDropDown(false);
}

TEST_F(ComboTest, AListClosedBehindTheProgramsBackIsToldAgainWhenItOpensAgain) {
    // A click elsewhere, or another window coming up, closes an open list without the program.
    page.fillOnDropDown = true;
    for (int round = 0; round < 2; ++round) {
        page.combo.ShowDropDown(true);
        ASSERT_TRUE(page.combo.GetDroppedState());
        // Hiding the popup window itself goes round ShowDropDown(false). If the combo box kept its
        // own open flag, the second round would take the list for open and send no notification.
        Widget()->view()->window()->hide();
        EXPECT_FALSE(page.combo.GetDroppedState()) << round;
    }
    EXPECT_EQ(page.log, (std::vector<std::string>{"dropdown 0 closed", "dropdown 3 closed"}));

    // Nor does an open list stay over a page that is hidden.
    page.combo.ShowDropDown(true);
    page.ShowWindow(false);
    EXPECT_FALSE(page.combo.GetDroppedState());
    EXPECT_FALSE(Widget()->view()->window()->isVisible());
}

TEST_F(ComboTest, TheOperatorsChoiceIsReportedWithTheNewSelection) {
    for (const char* name : {"Tank 2", "tank 1", "Boiler"}) {
        page.combo.AddString(name);
    }
    page.combo.SetCurSel(0);
    // The log is cleared after the program's own calls, so that what follows can come from the key
    // alone.
    page.log.clear();
    Widget()->setFocus();
    // The sorted order is Boiler, tank 1, Tank 2; one step down from Boiler at 0 selects tank 1 at
    // 1.
    QTest::keyClick(Widget(), Qt::Key_Down);
    EXPECT_EQ(page.log, (std::vector<std::string>{"selchange 1"}));
    EXPECT_EQ(page.combo.GetEditText(), "tank 1");

    // Typing changes the field, reports it, and Enter adds no item.
    page.log.clear();
    // One typed character gives one "edit" entry. Enter must add neither a log entry nor an item,
    // though an editable QComboBox by default inserts the typed text on Enter.
    QTest::keyClicks(Widget(), "x");
    QTest::keyClick(Widget(), Qt::Key_Return);
    EXPECT_EQ(page.log, (std::vector<std::string>{"edit"}));
    EXPECT_EQ(page.combo.GetCount(), 3);
}

TEST_F(ComboTest, TheSerialNumberSpotIsInvisibleButClickable) {
    QWidget* spot = page.GetDlgItem(res::IDC_SERIAL_NO)->GetSafeHwnd();
    const QImage image = page.GetSafeHwnd()->grab().toImage();
    const QRect area = spot->geometry();
    // The reference colour is the spot's own first pixel, so the test asks for one uniform colour
    // over the whole area.
    const QRgb background = image.pixel(area.topLeft());
    // The bounds are inclusive because QRect's bottom() and right() are the last row and column
    // inside the rectangle.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // An assertion and not an expectation, so a drawn spot gives one message instead of
            // one for each pixel.
            ASSERT_EQ(image.pixel(x, y), background) << "a drawn pixel at " << x << "," << y;
        }
    }
    QTest::mouseClick(spot, Qt::LeftButton);
    EXPECT_EQ(page.log, (std::vector<std::string>{"serial"}));
}

// ---- trackbar ----

class ReadingsPage : public Page {
public:
    ReadingsPage() : Page(res::IDD_READINGS) {
        // The focus is passed on from within the notification that the field has just received it,
        // the nested case the focus test below depends on.
        Map(this).VScroll(&ReadingsPage::OnVScroll).Command(res::IDC_RATE, EN_SETFOCUS, [this] {
            slider.SetFocus();  // the Readings page keeps the focus off its readings
        });
    }
    void DoDataExchange(DataExchange& dx) override { dx.Control(res::IDC_SENSITIVITY, slider); }
    // The base class goes first because the slider must be bound to its control before its range
    // and ticks can be set.
    bool OnInitDialog() override {
        Page::OnInitDialog();
        slider.SetRange(0, 63);
        slider.SetTicFreq(8);
        return true;
    }
    // The handler serves the whole page, so the sender is checked before use: it may be null or
    // another control. The position is read at once, which pairs each code with the value seen at
    // that moment.
    void OnVScroll(UINT code, UINT, Control* from) {
        if (from != nullptr && from->IsSame(&slider)) {
            scrolls.emplace_back(code, slider.GetPos());
        }
    }

    SliderCtrl slider;
    std::vector<std::pair<UINT, int>> scrolls;
};

class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.Create(&host));
        page.ShowWindow(true);
        // The key tests send their keys to this widget as the operator would, with the focus
        // already on it.
        Widget()->setFocus();
    }
    QSlider* Widget() const { return static_cast<QSlider*>(page.slider.GetSafeHwnd()); }
    void Key(Qt::Key key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(Widget(), key);
        }
    }
    // The middle of the groove at a fraction of its length from the top.
    QPoint GroovePoint(double fraction) const {
        QStyleOptionSlider option;
        option.initFrom(Widget());
        const QRect groove = Widget()->rect();
        // The product is cut down to a whole pixel: at a height of 150, 0.95 gives 142 and 0.05
        // gives 7. Both ends stay clear of the thumb when it stands near the middle.
        return QPoint(groove.center().x(), static_cast<int>(groove.height() * fraction));
    }

    Host host;
    ReadingsPage page;
};

TEST_F(SliderTest, EachArrowKeyStepSendsOneNotificationWithTheNewPosition) {
    page.slider.SetPos(20);
    Key(Qt::Key_Down, 3);
    using Scroll = std::pair<UINT, int>;
    // The whole list is compared, so a key step may send neither a second notification nor a
    // closing TB_ENDTRACK, unlike the mouse tests below.
    EXPECT_EQ(page.scrolls,
              (std::vector<Scroll>{{TB_LINEDOWN, 21}, {TB_LINEDOWN, 22}, {TB_LINEDOWN, 23}}));
    page.scrolls.clear();
    Key(Qt::Key_Up);
    EXPECT_EQ(page.scrolls, (std::vector<Scroll>{{TB_LINEUP, 22}}));
}

TEST_F(SliderTest, AKeyThatCannotMoveTheThumbSendsNothing) {
    struct Case {
        int start;
        Qt::Key key;
    };
    // Each end of the range is tried with the three keys that point beyond it.
    const Case cases[] = {{63, Qt::Key_Down}, {63, Qt::Key_PageDown}, {63, Qt::Key_End},
                          {0, Qt::Key_Up},    {0, Qt::Key_PageUp},    {0, Qt::Key_Home}};
    for (const Case& c : cases) {
        page.slider.SetPos(c.start);
        page.scrolls.clear();
        Key(c.key);
        EXPECT_TRUE(page.scrolls.empty()) << c.start << " key " << c.key;
        EXPECT_EQ(page.slider.GetPos(), c.start);
    }
}

// A fifth of 63 is 12.6, cut to 12: from 30 to 42 and back to 30. From 60 a page would reach 72,
// so it stops at 63 and is still reported, because the thumb did move.
TEST_F(SliderTest, PageAndEndKeysMoveByAFifthOfTheRangeAndToTheEnds) {
    using Scroll = std::pair<UINT, int>;
    page.slider.SetPos(30);
    Key(Qt::Key_PageDown);
    Key(Qt::Key_PageUp);
    Key(Qt::Key_End);
    Key(Qt::Key_Home);
    page.slider.SetPos(60);
    Key(Qt::Key_PageDown);  // stops at the end
    EXPECT_EQ(
        page.scrolls,
        (std::vector<Scroll>{
            {TB_PAGEDOWN, 42}, {TB_PAGEUP, 30}, {TB_BOTTOM, 63}, {TB_TOP, 0}, {TB_PAGEDOWN, 63}}));
}

TEST_F(SliderTest, TheProgramsOwnMovesSendNothingAndStayInRange) {
    page.slider.SetPos(99);
    EXPECT_EQ(page.slider.GetPos(), 63);
    page.slider.SetPos(-5);
    EXPECT_EQ(page.slider.GetPos(), 0);
    EXPECT_TRUE(page.scrolls.empty());
    EXPECT_EQ(page.slider.GetRangeMin(), 0);
    EXPECT_EQ(page.slider.GetRangeMax(), 63);
    EXPECT_EQ(page.slider.GetTicFreq(), 8);
}

TEST_F(SliderTest, AVerticalTrackbarHasItsMinimumAtTheTop) {
    // A click in the groove near the bottom pages towards the maximum, near the top towards 0.
    page.slider.SetPos(31);
    // A page is far smaller than the distance to the click, so only the direction, the first code
    // and the closing code are checked, not an exact position.
    QTest::mouseClick(Widget(), Qt::LeftButton, {}, GroovePoint(0.95));
    ASSERT_FALSE(page.scrolls.empty());
    EXPECT_EQ(page.scrolls.front().first, TB_PAGEDOWN);
    EXPECT_GT(page.slider.GetPos(), 31);
    EXPECT_EQ(page.scrolls.back().first, TB_ENDTRACK);

    page.scrolls.clear();
    page.slider.SetPos(31);
    QTest::mouseClick(Widget(), Qt::LeftButton, {}, GroovePoint(0.05));
    ASSERT_FALSE(page.scrolls.empty());
    EXPECT_EQ(page.scrolls.front().first, TB_PAGEUP);
    EXPECT_LT(page.slider.GetPos(), 31);
}

TEST_F(SliderTest, DraggingSendsOneNotificationPerNewPosition) {
    page.slider.SetPos(0);
    // The style is asked where it draws the thumb at position 0, because its place and size depend
    // on the style in use. A press beside the thumb would page instead of drag.
    QStyleOptionSlider option;
    option.initFrom(Widget());
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 63;
    option.sliderPosition = 0;
    option.sliderValue = 0;
    option.upsideDown = false;  // an inverted vertical slider draws its minimum at the top
    const QRect handle = Widget()->style()->subControlRect(QStyle::CC_Slider, &option,
                                                           QStyle::SC_SliderHandle, Widget());
    QPoint at = handle.center();
    QTest::mousePress(Widget(), Qt::LeftButton, {}, at);
    // Six moves of 6 pixels make 36 in all. How many positions that covers depends on the slider's
    // height, so the checks below use lower bounds.
    for (int i = 0; i < 6; ++i) {
        at += QPoint(0, 6);
        QTest::mouseMove(Widget(), at);
    }
    QTest::mouseRelease(Widget(), Qt::LeftButton, {}, at);
    ASSERT_GE(page.scrolls.size(), 3u);
    // Starts at the position before the drag, so a first notification that still reports 0 fails
    // too.
    int last = 0;
    std::size_t tracks = 0;
    for (const auto& [code, pos] : page.scrolls) {
        if (code == TB_THUMBTRACK) {
            EXPECT_GT(pos, last);  // each one a new position, downwards
            last = pos;
            ++tracks;
        }
    }
    EXPECT_GE(tracks, 2u);
    EXPECT_EQ(page.scrolls.back().first, TB_ENDTRACK);
    // The release adds no movement of its own: the final position is the last one reported while
    // dragging.
    EXPECT_EQ(page.slider.GetPos(), last);
}

TEST_F(SliderTest, FocusGivenAwayInASetFocusHandlerStaysWhereItWasSent) {
    QWidget* rate = page.GetDlgItem(res::IDC_RATE)->GetSafeHwnd();
    QTest::mouseClick(rate, Qt::LeftButton);
    // Lets any focus change that is still queued take place before the check, so a late one cannot
    // go unnoticed.
    QApplication::processEvents();
    EXPECT_TRUE(page.slider.HasFocus());
    EXPECT_FALSE(rate->hasFocus());
}

// ---- radio buttons ----

class ModePage : public Page {
public:
    ModePage() : Page(res::IDD_MODE) {
        // Only the input group is mapped. Clicks on the output group check their buttons but leave
        // no entry in the list.
        Map(this).CommandRange(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST, BN_CLICKED,
                               &ModePage::OnInputClicked);
    }
    void OnInputClicked(UINT id) { clicked.push_back(static_cast<int>(id)); }
    std::vector<int> clicked;
};

class RadioTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.Create(&host));
        page.ShowWindow(true);
    }
    // Both ends are included. Returning every checked id, not just the first, exposes a group with
    // two buttons checked at once.
    std::vector<int> Checked(int first, int last) const {
        std::vector<int> ids;
        for (int id = first; id <= last; ++id) {
            if (page.IsDlgButtonChecked(id) == 1) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    Host host;
    ModePage page;
};

TEST_F(RadioTest, CheckRadioButtonChecksOneAndClearsTheRestOfTheRangeOnly) {
    page.CheckRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST, res::IDC_INPUT_STD);
    page.CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST, res::IDC_OUTPUT_2_10V);
    // The second call for the output range must clear the button the first one checked, while the
    // input button set before both must survive.
    page.CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST, res::IDC_OUTPUT_0_20MA);
    EXPECT_EQ(Checked(1020, 1025), (std::vector<int>{res::IDC_OUTPUT_0_20MA}));
    EXPECT_EQ(Checked(1043, 1045), (std::vector<int>{res::IDC_INPUT_STD}));
    // An id outside the range leaves the whole range clear (as a code of 6 or more does).
    for (int outside : {1026, 0, 1043}) {
        // A button is checked anew in each round; otherwise the range would already be clear after
        // the first round and the later ones would prove nothing.
        page.CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST, res::IDC_OUTPUT_1_5V);
        page.CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST, outside);
        EXPECT_TRUE(Checked(1020, 1025).empty()) << outside;
    }
    EXPECT_EQ(Checked(1043, 1045), (std::vector<int>{res::IDC_INPUT_STD}));
}

TEST_F(RadioTest, GetCheckedRadioButtonGivesTheLowestCheckedIdOrZero) {
    EXPECT_EQ(page.GetCheckedRadioButton(1020, 1025), 0);
    // 2 - 10V (1023) stands before 0 - 10V (1022) in the template: ids decide, not order.
    page.CheckDlgButton(res::IDC_OUTPUT_2_10V, 1);
    // CheckDlgButton works on one button and leaves the others checked, so several of a group can
    // be on together. The two range queries below depend on that: 1022 wins from 1020 on, 1023
    // once the range starts there.
    page.CheckDlgButton(res::IDC_OUTPUT_0_10V, 1);
    page.CheckDlgButton(res::IDC_OUTPUT_4_20MA, 1);
    EXPECT_EQ(page.GetCheckedRadioButton(1020, 1025), res::IDC_OUTPUT_0_10V);
    EXPECT_EQ(page.GetCheckedRadioButton(1023, 1025), res::IDC_OUTPUT_2_10V);
    EXPECT_EQ(page.GetCheckedRadioButton(1043, 1045), 0);
}

TEST_F(RadioTest, TheOperatorsClickChecksWithinItsOwnGroupAndIsReported) {
    page.CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST, res::IDC_OUTPUT_0_5V);
    page.CheckRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST, res::IDC_INPUT_HIGH);
    auto click = [&](int id) {
        QWidget* button = page.GetDlgItem(id)->GetSafeHwnd();
        // Qt accepts a click on a radio button only over its indicator and label. A point near the
        // left edge hits the indicator, while the middle of a wide button may miss both.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    };
    click(res::IDC_INPUT_REED);
    EXPECT_EQ(Checked(1043, 1045), (std::vector<int>{res::IDC_INPUT_REED}));
    EXPECT_EQ(Checked(1020, 1025), (std::vector<int>{res::IDC_OUTPUT_0_5V}));
    click(res::IDC_INPUT_REED);  // a checked automatic radio button stays checked
    EXPECT_EQ(Checked(1043, 1045), (std::vector<int>{res::IDC_INPUT_REED}));
    click(res::IDC_OUTPUT_2_10V);
    EXPECT_EQ(Checked(1020, 1025), (std::vector<int>{res::IDC_OUTPUT_2_10V}));
    // The second click on the same button changed nothing and is reported all the same; the output
    // click is absent because that range is not mapped.
    EXPECT_EQ(page.clicked, (std::vector<int>{res::IDC_INPUT_REED, res::IDC_INPUT_REED}));
}

// ---- tab header ----

class TabHost : public Dialog {
public:
    TabHost() : Dialog(res::IDD_QUORVEL_DIALOG) {
        Map(this)
            .Notify(res::IDC_TAB, TCN_SELCHANGING, &TabHost::OnSelChanging)
            .Notify(res::IDC_TAB, TCN_SELCHANGE, &TabHost::OnSelChange);
    }
    void DoDataExchange(DataExchange& dx) override { dx.Control(res::IDC_TAB, tab); }
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        for (int i = 0; i < 4; ++i) {
            // The titles are taken from four consecutive string ids, so the order of those ids is
            // the order of the tabs.
            tab.InsertItem(i, res::LoadString(res::IDS_TAB_READINGS + i));
        }
        return true;
    }
    void OnSelChanging(NMHDR* header, LRESULT* result) {
        log.push_back("changing from " + std::to_string(tab.GetCurSel()));
        // A non-zero result refuses the change. The selection logged here is still the old one,
        // since the control asks before it moves.
        EXPECT_EQ(header->code, TCN_SELCHANGING);
        *result = busy ? 1 : 0;
    }
    // Runs only after a change that was not refused, and by then the selection is the new one.
    void OnSelChange(NMHDR*, LRESULT* result) {
        log.push_back("change to " + std::to_string(tab.GetCurSel()));
        *result = 0;
    }

    TabCtrl tab;
    bool busy = false;
    std::vector<std::string> log;
};

class TabTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Create(nullptr));
        host.ShowWindow(true);
    }
    // The header is a child of the control's widget; clicks and keys have to go to it and not to
    // the control around it.
    QTabBar* Header() const { return host.tab.GetSafeHwnd()->findChild<QTabBar*>(); }
    void ClickTab(int index) {
        QTest::mouseClick(Header(), Qt::LeftButton, {}, Header()->tabRect(index).center());
    }
    TabHost host;
};

TEST_F(TabTest, ARefusedChangeKeepsTheOldTabAndTellsNothingMore) {
    EXPECT_EQ(host.tab.GetCurSel(), 0);
    host.busy = true;
    ClickTab(2);
    EXPECT_EQ(host.tab.GetCurSel(), 0);
    EXPECT_EQ(host.log, (std::vector<std::string>{"changing from 0"}));

    host.busy = false;
    ClickTab(2);
    EXPECT_EQ(host.tab.GetCurSel(), 2);
    // The first entry belongs to the refused click, the other two to the accepted one.
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"changing from 0", "changing from 0", "change to 2"}));
}

TEST_F(TabTest, TheCurrentTabTheProgramAndTheKeyboard) {
    ClickTab(0);  // already selected: nothing
    EXPECT_TRUE(host.log.empty());
    // The return value is the tab selected before, here 0, not the new one.
    EXPECT_EQ(host.tab.SetCurSel(3), 0);  // the program's change: no notification
    EXPECT_EQ(host.tab.GetCurSel(), 3);
    // With four tabs 7 is invalid. The selection stays as it was, unlike the combo box, where an
    // invalid index clears it.
    EXPECT_EQ(host.tab.SetCurSel(7), -1);
    EXPECT_EQ(host.tab.GetCurSel(), 3);
    EXPECT_TRUE(host.log.empty());

    host.busy = true;
    QTest::keyClick(Header(), Qt::Key_Left);
    EXPECT_EQ(host.tab.GetCurSel(), 3);
    host.busy = false;
    QTest::keyClick(Header(), Qt::Key_Left);
    EXPECT_EQ(host.tab.GetCurSel(), 2);
    EXPECT_EQ(host.log,
              (std::vector<std::string>{"changing from 3", "changing from 3", "change to 2"}));
}

// A tab control that handles its own changes, as the tab host does.
class OwnTabs : public TabCtrl {
public:
    void OnSelChanging(NMHDR*, LRESULT* result) override {
        seen.push_back("own changing");
        *result = refuse ? 1 : 0;
    }
    void OnSelChange(NMHDR*, LRESULT* result) override {
        seen.push_back("own change " + std::to_string(GetCurSel()));
        *result = 0;
    }
    // Records each binding, so a second entry would show that a repeated data exchange had bound
    // the control again.
    void PreSubclassWindow() override { seen.push_back("bound"); }
    bool refuse = false;
    std::vector<std::string> seen;
};

class OwnTabHost : public TabHost {
public:
    // The base class binds its own object to the same control first and fills the tabs through it;
    // this one is bound after it and is the one that gets the notifications.
    void DoDataExchange(DataExchange& dx) override {
        TabHost::DoDataExchange(dx);
        dx.Control(res::IDC_TAB, own);
    }
    OwnTabs own;
};

TEST(TabReflection, ABoundTabControlHandlesItsOwnChangesInsteadOfItsParent) {
    OwnTabHost host;
    ASSERT_TRUE(host.Create(nullptr));
    host.ShowWindow(true);
    host.UpdateData(false);  // binding again changes nothing
    QTabBar* header = host.own.GetSafeHwnd()->findChild<QTabBar*>();
    host.own.refuse = true;
    QTest::mouseClick(header, Qt::LeftButton, {}, header->tabRect(1).center());
    EXPECT_EQ(host.own.GetCurSel(), 0);
    host.own.refuse = false;
    QTest::mouseClick(header, Qt::LeftButton, {}, header->tabRect(1).center());
    EXPECT_EQ(host.own.GetCurSel(), 1);
    EXPECT_EQ(host.own.seen,
              (std::vector<std::string>{"bound", "own changing", "own changing", "own change 1"}));
    // The parent has handlers mapped for both codes, so an empty log shows that the control's own
    // handlers took the notifications and none went on to the parent.
    EXPECT_TRUE(host.log.empty());
}

TEST_F(TabTest, AdjustRectTurnsAWindowIntoItsDisplayAreaAndBack) {
    const Rect window = host.tab.GetWindowRect();
    Rect display = window;
    host.tab.AdjustRect(false, &display);
    // The display area lies inside the control, below the whole header.
    EXPECT_GT(display.left, window.left);
    EXPECT_LT(display.right, window.right);
    EXPECT_LT(display.bottom, window.bottom);
    const QRect header = Header()->geometry();
    // QRect's bottom() is the last row inside, so the first free row is one further: a header 25
    // high from 0 has its bottom at 24 and the display area may start at 25.
    EXPECT_GE(display.top - window.top, header.bottom() + 1);
    Rect back = display;
    host.tab.AdjustRect(true, &back);
    EXPECT_EQ(back, window);

    // The tab host's sizing: a display area of a page's size gives a window that holds it.
    Rect sized{display.left, display.top, display.left + 300, display.top + 200};
    // The rectangle grows by the header and the borders. It is in screen coordinates, while
    // MoveWindow expects those of the parent, hence the conversion before the move. Shrinking the
    // moved window again must give back exactly 300 by 200.
    host.tab.AdjustRect(true, &sized);
    Rect client = sized;
    host.ScreenToClient(client);
    host.tab.MoveWindow(client);
    Rect shown = host.tab.GetWindowRect();
    host.tab.AdjustRect(false, &shown);
    EXPECT_EQ(shown.Width(), 300);
    EXPECT_EQ(shown.Height(), 200);
}

TEST_F(TabTest, TheDisplayAreaFollowsTheHeaderWhenTheFontChanges) {
    // Measured from the control's own top, so the result does not depend on where the window
    // stands.
    const auto displayTop = [this] {
        Rect r = host.tab.GetWindowRect();
        const int top = r.top;
        host.tab.AdjustRect(false, &r);
        return r.top - top;
    };
    const int before = displayTop();
    QWidget* w = host.tab.GetSafeHwnd();
    const QFont original = w->font();
    QFont big = original;
    // A QFont holds its size either in points or in pixels and gives -1 for the other, so only the
    // one in use can be multiplied.
    if (big.pointSizeF() > 0) {
        big.setPointSizeF(big.pointSizeF() * 3);
    } else {
        big.setPixelSize(big.pixelSize() * 3);
    }
    w->setFont(big);
    EXPECT_GT(displayTop(), before);
    EXPECT_GE(displayTop(), Header()->geometry().bottom() + 1);

    w->setFont(original);
    // The display area has to shrink back too; a size that was only ever raised to the largest
    // header would fail here.
    EXPECT_EQ(displayTop(), before);
}

// ---- edits and data exchange ----

class SerialPage : public Dialog {
public:
    SerialPage() : Dialog(res::IDD_SERIAL_NUMBER) {}
    void DoDataExchange(DataExchange& dx) override {
        dx.Text(res::IDC_SERIAL, serial);
        // Checked after the text of the same field has been transferred, and only a save can fail
        // on it: loading a longer text is allowed.
        dx.MaxChars(res::IDC_SERIAL, 8);
    }
    std::string serial;
};

TEST(DataExchange, MovesTextBothWaysAndAFieldOverItsLimitFailsTheSave) {
    MessageBoxRecorder boxes;
    SerialPage d;
    d.serial = "1234A";
    ASSERT_TRUE(d.Create(nullptr));
    EXPECT_EQ(d.GetDlgItemText(res::IDC_SERIAL), "1234A");
    d.SetDlgItemText(res::IDC_SERIAL, "98765");
    ASSERT_TRUE(d.UpdateData(true));
    EXPECT_EQ(d.serial, "98765");
    EXPECT_EQ(boxes.Count(), 0u);

    // The limit stops typing but does not cut a longer text already there.
    d.SetDlgItemText(res::IDC_SERIAL, "123456789012");
    EXPECT_EQ(d.GetDlgItemText(res::IDC_SERIAL), "123456789012");
    EXPECT_FALSE(d.UpdateData(true));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Enter no more than 8 characters.");
    auto* edit = static_cast<QLineEdit*>(d.GetDlgItem(res::IDC_SERIAL)->GetSafeHwnd());
    d.SetDlgItemText(res::IDC_SERIAL, "1234567");
    // The cursor goes to the end so that the typed characters are appended. At seven characters
    // there is room for one more: the 8 enters, the 9 is dropped.
    edit->setCursorPosition(7);
    QTest::keyClicks(edit, "89");
    EXPECT_EQ(d.GetDlgItemText(res::IDC_SERIAL), "12345678");
}

class NumberPage : public Dialog {
public:
    NumberPage() : Dialog(res::IDD_WIFI_SETUP) {}
    // The order matters to the test below: the port comes first, so when it fails, the check box
    // and the text after it are not transferred.
    void DoDataExchange(DataExchange& dx) override {
        dx.Text(res::IDC_PORT, port);
        dx.Check(res::IDC_ENABLE_WIFI, enabled);
        dx.Text(res::IDC_SSID, ssid);
    }
    int port = 50111;
    int enabled = 1;
    std::string ssid = "lab";
};

TEST(DataExchange, NumbersAndCheckBoxesAndAFieldThatHoldsNoNumber) {
    MessageBoxRecorder boxes;
    NumberPage d;
    ASSERT_TRUE(d.Create(nullptr));
    EXPECT_EQ(d.GetDlgItemText(res::IDC_PORT), "50111");
    EXPECT_EQ(d.IsDlgButtonChecked(res::IDC_ENABLE_WIFI), 1);

    // Spaces around the number and a minus sign are accepted. Empty text and trailing letters are
    // not, nor is 9999999999, which exceeds the largest 32-bit int, 2147483647.
    const std::pair<const char*, bool> texts[] = {
        {" 50200 ", true}, {"-3", true}, {"", false}, {"50x", false}, {"9999999999", false}};
    for (const auto& [text, valid] : texts) {
        // Members and controls are given different values in every round, so it shows which
        // members the exchange has written and which it has not reached.
        d.port = 1;
        d.ssid = "lab";
        d.SetDlgItemText(res::IDC_PORT, text);
        d.SetDlgItemText(res::IDC_SSID, "changed");
        d.CheckDlgButton(res::IDC_ENABLE_WIFI, 0);
        d.enabled = 1;
        EXPECT_EQ(d.UpdateData(true), valid) << text;
        bool ok = false;
        // Reading the field directly must agree with the exchange on what counts as a number, and
        // for valid texts on its value.
        const int value = d.GetDlgItemInt(res::IDC_PORT, &ok);
        EXPECT_EQ(ok, valid) << text;
        if (valid) {
            EXPECT_EQ(d.port, value) << text;
            EXPECT_EQ(d.enabled, 0) << text;
            EXPECT_EQ(d.ssid, "changed") << text;
        } else {
            EXPECT_EQ(d.port, 1) << text;  // the exchange stopped at the field
            EXPECT_EQ(d.ssid, "lab") << text;
        }
    }
    // Three of the five texts are invalid, and each shows one box; the first comes from the empty
    // field.
    EXPECT_EQ(boxes.Count(), 3u);
    EXPECT_EQ(boxes.Records()[0].text, "Please enter an integer.");
}

TEST(DataExchange, GetDlgItemKnowsTheKindOfEachControl) {
    Host host;
    ModePage page;
    ASSERT_TRUE(page.Create(&host));
    EXPECT_NE(page.GetDlgItem<Button>(res::IDC_OUTPUT_0_5V), nullptr);
    // Asking for the wrong kind gives null, as an unknown id does, so a caller cannot tell the two
    // apart by the result.
    EXPECT_EQ(page.GetDlgItem<Edit>(res::IDC_OUTPUT_0_5V), nullptr);
    EXPECT_EQ(page.GetDlgItem(4242), nullptr);
    EXPECT_EQ(page.GetDlgItem(res::IDC_INPUT_STD)->GetWindowText(), "Std.  sensitivity (I/P A)");
}

}  // namespace

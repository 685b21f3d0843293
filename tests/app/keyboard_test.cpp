// SPDX-License-Identifier: GPL-3.0-or-later
// The main window by keyboard alone: Tab reaches every control of a page and End, and the
// tab-changing keys follow the rules of a click.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <set>

#include "app_fixture.h"
#include "link/instrument_link.h"
#include "ui/dialog.h"

namespace apptest {
namespace {

// Sends synthetic key presses to the main window and checks where the focus, the shown page and
// the dialogs end up. The keyboard tests start with one simulated USB instrument connected and
// Readings shown, because focus and page changes are only meaningful in an active window. Each key
// goes to the widget holding the focus at that moment, so the outcome of one press decides where
// the next one lands. For the Tab walk, the expected stops are gathered from the live widgets of
// the shown page, not from a fixed list. The last test sends no keys and follows the first-start
// hint as an instrument comes and goes.
class Keyboard : public AppTest {
protected:
    void OpenOnOneInstrument() {
        StartSim({"--usb", "COM5:SN1001"});
        OpenWindow();
        // Qt reports a focus widget only while a window of the application is active. Without the
        // activation and the wait, Press would fall back to the main window and the focus checks
        // would have nothing to look at.
        Main().GetSafeHwnd()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main().GetSafeHwnd()));
        ASSERT_EQ(ShownPage(), CMyTabControl::kReadings);
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Looked up afresh for each press, since the previous key may have moved the focus. With
        // no focus widget the key goes to the main window itself.
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : Main().GetSafeHwnd(),
                        static_cast<Qt::Key>(key), modifiers);
    }
};

// Every control of the page that can take the focus, the buttons beside End (Live view,
// Configuration, About), and End; but the Readings page's five readings, which hand the focus on
// to the slider.
std::set<QWidget*> Controls(ui::Dialog& page, CQuorvelDlg& main) {
    // End belongs to the main window and not to the page, so the walk over the page's children
    // below would not find it.
    std::set<QWidget*> controls{main.GetDlgItem(res::IDC_END)->GetSafeHwnd()};
    for (const char* name : {"liveView", "configuration", "about"}) {
        auto* button = main.GetSafeHwnd()->findChild<QToolButton*>(name);
        EXPECT_NE(button, nullptr) << name;
        if (button != nullptr) {
            controls.insert(button);
        }
    }
    // Direct children only: the inner parts of a composite control, such as the line edit of a
    // combo box, are not stops of their own. isVisible() is false for children of a hidden page,
    // so the page must be shown before this is called.
    for (QWidget* w : page.GetSafeHwnd()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->focusPolicy() == Qt::NoFocus || !w->isVisible() || !w->isEnabled() ||
            (&page == &main.m_tabHost.m_readings && qobject_cast<QLineEdit*>(w) != nullptr)) {
            continue;
        }
        controls.insert(w);
    }
    return controls;
}

class TabReaches : public Keyboard, public ::testing::WithParamInterface<int> {};

// Walks the focus once forwards and once backwards, each time starting from End, and collects the
// expected stops it passes. The order of the stops is not checked, only that none is left out.
TEST_P(TabReaches, EveryControlOfThePageAndEnd) {
    OpenOnOneInstrument();
    ClickTab(GetParam());
    ui::Dialog& page = *Tabs().m_pPages[GetParam()];
    const std::set<QWidget*> stops = Controls(page, Main());
    ASSERT_GE(stops.size(), 2u);
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "Shift+Tab" : "Tab");
        std::set<QWidget*> reached;
        Main().GetDlgItem(res::IDC_END)->SetFocus();
        // The limit of 40 presses ends the walk when a stop cannot be reached; the size comparison
        // below then fails instead of the loop running for ever.
        for (int i = 0; i < 40 && reached.size() < stops.size(); ++i) {
            // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier still set, so both are
            // sent to match a real key press.
            Press(backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                  backwards ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* focus = QApplication::focusWidget();
            // The focus may sit in a child of a stop, for example in the edit field inside a combo
            // box; that counts as reaching the stop.
            for (QWidget* stop : stops) {
                if (focus == stop || stop->isAncestorOf(focus)) {
                    reached.insert(stop);
                }
            }
        }
        // Only members of stops are ever inserted, so equal sizes mean equal sets.
        EXPECT_EQ(reached.size(), stops.size());
    }
    EXPECT_EQ(ShownPage(), GetParam()) << "Tab never changes the page";
}

INSTANTIATE_TEST_SUITE_P(Pages, TabReaches,
                         ::testing::Values(CMyTabControl::kReadings, CMyTabControl::kFactors,
                                           CMyTabControl::kMode, CMyTabControl::kConnection));

// A key combination, the page it is pressed on and the page expected afterwards. The Wraps cases
// cover both ends of the row: forwards from Connection leads to Readings, and backwards from
// Readings leads to Connection.
struct TabKey {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    int from;
    int to;
};

class TabKeys : public Keyboard, public ::testing::WithParamInterface<TabKey> {};

TEST_P(TabKeys, ChangeThePageAsAClickWould) {
    const TabKey& c = GetParam();
    OpenOnOneInstrument();
    ClickTab(c.from);
    ASSERT_EQ(ShownPage(), c.from);
    Press(c.key, c.modifiers);
    EXPECT_EQ(ShownPage(), c.to);
    // The selected tab and the shown page are read separately, so a key that moved only one of
    // them fails here.
    EXPECT_EQ(Tabs().GetCurSel(), c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TabKeys,
    ::testing::Values(TabKey{"CtrlTab", Qt::Key_Tab, Qt::ControlModifier, CMyTabControl::kReadings,
                             CMyTabControl::kFactors},
                      TabKey{"CtrlTabWraps", Qt::Key_Tab, Qt::ControlModifier,
                             CMyTabControl::kConnection, CMyTabControl::kReadings},
                      TabKey{"CtrlShiftTab", Qt::Key_Backtab,
                             Qt::ControlModifier | Qt::ShiftModifier, CMyTabControl::kMode,
                             CMyTabControl::kFactors},
                      TabKey{"CtrlShiftTabWraps", Qt::Key_Backtab,
                             Qt::ControlModifier | Qt::ShiftModifier, CMyTabControl::kReadings,
                             CMyTabControl::kConnection},
                      TabKey{"CtrlPageDown", Qt::Key_PageDown, Qt::ControlModifier,
                             CMyTabControl::kFactors, CMyTabControl::kMode},
                      TabKey{"CtrlPageUp", Qt::Key_PageUp, Qt::ControlModifier,
                             CMyTabControl::kMode, CMyTabControl::kFactors}),
    [](const ::testing::TestParamInfo<TabKey>& p) { return std::string(p.param.name); });

// A running Readings exchange refuses the change, as it refuses a click.
TEST_F(Keyboard, TabKeysWaitForTheReadingsExchange) {
    OpenOnOneInstrument();
    // The flag is set by hand in place of a real exchange, which makes the refusal independent of
    // timing.
    g_pInstrumentLink->m_bBusy = true;
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(ShownPage(), CMyTabControl::kReadings);
    // The tab must not move either, or it would be marked for a page that is not shown.
    EXPECT_EQ(Tabs().GetCurSel(), CMyTabControl::kReadings);
    g_pInstrumentLink->m_bBusy = false;
    Press(Qt::Key_Tab, Qt::ControlModifier);
    // Just one step on from Readings: the refused press was dropped. Had it been kept and carried
    // out later, the two presses together would lead to Mode.
    EXPECT_EQ(ShownPage(), CMyTabControl::kFactors);
}

// The serial-number spot is invisible: Tab passes it by, and its letter opens nothing.
TEST_F(Keyboard, TheInvisibleSerialNumberSpotIsNoKeyboardStop) {
    OpenOnOneInstrument();
    ClickTab(CMyTabControl::kConnection);
    QWidget* spot = Connection().GetDlgItem(res::IDC_SERIAL_NO)->GetSafeHwnd();
    int shown = 0;
    // Counts each dialog that opens and ends it at once, since a modal dialog left open would hold
    // up the test.
    ui::SetModalHook([&](ui::Dialog& d) {
        ++shown;
        d.EndDialog(ui::IDCANCEL);
    });
    Main().GetDlgItem(res::IDC_END)->SetFocus();
    for (int i = 0; i < 30; ++i) {
        Press(Qt::Key_Tab);
        // Checked after every press and not just at the end, because the focus could rest on the
        // spot in passing and move on with the next Tab.
        ASSERT_NE(QApplication::focusWidget(), spot) << "after " << i + 1 << " Tab";
    }
    Press(Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(shown, 0);
    // The mouse still finds it.
    ClickButton(Connection(), res::IDC_SERIAL_NO);
    // Going from 0 to 1 also proves that the hook does count, so the 0 after Alt+O was a real
    // result.
    EXPECT_EQ(shown, 1);
}

TEST_F(Keyboard, AltCOpensTheConfigurationMenu) {
    OpenOnOneInstrument();
    auto* menu = Main().GetSafeHwnd()->findChild<QMenu*>("configurationMenu");
    ASSERT_NE(menu, nullptr);
    bool opened = false;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        opened = true;
        // aboutToShow is emitted before the menu is on screen, so closing it right here would come
        // too early. The zero timer puts the close off until the event loop runs again, with the
        // menu open.
        QTimer::singleShot(0, menu, [menu] { menu->close(); });
    });
    Press(Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(PumpUntil([&] { return opened; }, 5000));
    auto* button = Main().GetSafeHwnd()->findChild<QToolButton*>("configuration");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->toolTip().contains("Alt+C")) << button->toolTip().toStdString();
}

// Space on a button beside End presses it, as a click does.
TEST_F(Keyboard, SpaceOnTheAboutButtonOpensTheAboutBox) {
    OpenOnOneInstrument();
    auto* about = Main().GetSafeHwnd()->findChild<QToolButton*>("about");
    ASSERT_NE(about, nullptr);
    // Stays -1 if no dialog opens, which tells that failure apart from a wrong dialog.
    int shown = -1;
    ui::SetModalHook([&](ui::Dialog& d) {
        shown = d.GetTemplateId();
        d.EndDialog(ui::IDOK);
    });
    // The focus is set directly, and the check below makes sure that Space goes to this button and
    // not to the control that had the focus before.
    about->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), about);
    Press(Qt::Key_Space);
    EXPECT_EQ(shown, res::IDD_ABOUTBOX);
}

// The first start without an instrument says what to do, and the hint goes once one is there.
TEST_F(AppTest, WithoutAnInstrumentTheConnectionPageSaysWhatToDo) {
    StartSim({});
    OpenWindow();
    ASSERT_EQ(ShownPage(), CMyTabControl::kConnection);
    auto* hint = Connection().GetSafeHwnd()->findChild<QLabel*>("firstStartHint");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    for (const char* said : {"Plug one in", "group dialout", "Wi-Fi Setup..."}) {
        EXPECT_TRUE(hint->text().contains(QString::fromLatin1(said))) << said;
    }
    // Whole, not cut off, and clear of the buttons below it.
    EXPECT_LE(hint->heightForWidth(hint->width()), hint->height());
    EXPECT_LE(hint->geometry().bottom(),
              Connection().GetDlgItem(res::IDC_WIFI_SETUP)->GetSafeHwnd()->y());

    Sim().Ok("add usb COM5 SN1001");
    EXPECT_TRUE(PumpUntil([&] { return Status() == "Connected to SN1001 (USB, COM5)"; }, 10000));
    EXPECT_FALSE(hint->isVisible());
    ClickTab(CMyTabControl::kConnection);
    // Checked again with the Connection page in front: a widget on a hidden page is never visible,
    // so only now does the result speak for the hint itself.
    EXPECT_FALSE(hint->isVisible());

    Sim().Ok("unplug COM5");
    EXPECT_TRUE(PumpUntil([&] { return Status() == "Disconnected"; }, 10000));
    // Waited for separately, because the hint need not return in the same step as the status text.
    EXPECT_TRUE(PumpUntil([&] { return hint->isVisible(); }, 10000));
}

}  // namespace
}  // namespace apptest

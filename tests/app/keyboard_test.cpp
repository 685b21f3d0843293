// SPDX-License-Identifier: GPL-3.0-or-later
// The main window by keyboard alone: Tab reaches every control of a page and End, and the
// tab-changing keys follow the rules of a click.

#include <QApplication>
#include <QLineEdit>

#include <set>

#include "app_fixture.h"
#include "link/instrument_link.h"

namespace apptest {
namespace {

class Keyboard : public AppTest {
protected:
    void OpenOnOneInstrument() {
        StartSim({"--usb", "COM5:SN1001"});
        OpenWindow();
        Main().GetSafeHwnd()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Main().GetSafeHwnd()));
        ASSERT_EQ(ShownPage(), CMyTabControl::kReadings);
    }
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : Main().GetSafeHwnd(),
                        static_cast<Qt::Key>(key), modifiers);
    }
};

// Every control of the page that can take the focus, and End; but the Readings page's five
// readings, which hand the focus on to the slider.
std::set<QWidget*> Controls(ui::Dialog& page, CQuorvelDlg& main) {
    std::set<QWidget*> controls{main.GetDlgItem(res::IDC_END)->GetSafeHwnd()};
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
        for (int i = 0; i < 40 && reached.size() < stops.size(); ++i) {
            Press(backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                  backwards ? Qt::ShiftModifier : Qt::NoModifier);
            QWidget* focus = QApplication::focusWidget();
            for (QWidget* stop : stops) {
                if (focus == stop || stop->isAncestorOf(focus)) {
                    reached.insert(stop);
                }
            }
        }
        EXPECT_EQ(reached.size(), stops.size());
    }
    EXPECT_EQ(ShownPage(), GetParam()) << "Tab never changes the page";
}

INSTANTIATE_TEST_SUITE_P(Pages, TabReaches,
                         ::testing::Values(CMyTabControl::kReadings, CMyTabControl::kFactors,
                                           CMyTabControl::kMode, CMyTabControl::kConnection));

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
    g_pInstrumentLink->m_bBusy = true;
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(ShownPage(), CMyTabControl::kReadings);
    EXPECT_EQ(Tabs().GetCurSel(), CMyTabControl::kReadings);
    g_pInstrumentLink->m_bBusy = false;
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(ShownPage(), CMyTabControl::kFactors);
}

}  // namespace
}  // namespace apptest

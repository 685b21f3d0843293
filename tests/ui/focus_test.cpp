// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard focus shows on every control of every window, in each style the utility runs in.

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <string>

#include "app/visible_focus.h"
#include "ui/widgets.h"
#include "ui_fixture.h"

namespace uitest {
namespace {

// What a control looks like now, as the window paints it (the focus ring may lie around it).
QImage Look(QWidget* window, QWidget* control) {
    const QRect around = control->geometry().adjusted(-3, -3, 3, 3);
    return window->grab(around.translated(control->parentWidget()->mapTo(window, QPoint(0, 0))))
        .toImage();
}

class VisibleFocus : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_previous = QApplication::style()->name();
        QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(GetParam())));
        UseVisibleFocus(*qApp);
    }
    void TearDown() override { QApplication::setStyle(QStyleFactory::create(m_previous)); }

private:
    QString m_previous;
};

TEST_P(VisibleFocus, EveryControlThatTakesTheFocusShowsIt) {
    Host host;
    int checked = 0;
    for (const res::DialogTemplate& t : res::AllTemplates()) {
        const bool child = (t.style & res::Child) != 0;
        // One window at a time: the one whose controls are looked at is the active one.
        host.ShowWindow(child);
        Page d(t.id);
        ASSERT_TRUE(d.Create(child ? &host : nullptr));
        // A tab control shows its focus on its tabs: it gets the main window's four.
        if (auto* tabs = d.GetDlgItem<TabCtrl>(res::IDC_TAB)) {
            for (int i = 0; i < 4; ++i) {
                tabs->InsertItem(i, res::LoadString(res::IDS_TAB_READINGS + i));
            }
        }
        d.ShowWindow(true);
        QWidget* window = child ? host.GetSafeHwnd() : d.GetSafeHwnd();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        for (QWidget* w : d.GetSafeHwnd()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const detail::ControlSite* site = detail::ControlSite::Of(w);
            if (site == nullptr || (w->focusPolicy() & Qt::TabFocus) == 0 || !w->isVisible() ||
                !w->isEnabled()) {
                continue;
            }
            SCOPED_TRACE("template " + std::to_string(t.id) + ", control " +
                         std::to_string(site->Id()));
            // Away from it (on the window itself), then on it by the keyboard.
            window->setFocus(Qt::OtherFocusReason);
            w->clearFocus();
            const QImage without = Look(window, w);
            w->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(w->hasFocus() || w->isAncestorOf(QApplication::focusWidget()));
            const QImage with = Look(window, w);
            EXPECT_NE(with, without);
            ++checked;
        }
        d.DestroyWindow();
    }
    EXPECT_GT(checked, 20);
}

INSTANTIATE_TEST_SUITE_P(Styles, VisibleFocus, ::testing::Values("Fusion", "Windows"));

}  // namespace
}  // namespace uitest

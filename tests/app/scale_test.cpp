// SPDX-License-Identifier: GPL-3.0-or-later
// The main window at the desktop's scale (QT_SCALE_FACTOR, set by the suite: 1, 1.5, 2) and with
// a larger desktop font: its top row stays apart and whole, and the window grows with the room
// it is given, every page keeping the template's layout.

#include <QApplication>
#include <QLabel>

#include <cstdlib>

#include "app_fixture.h"
#include "ui/widgets.h"

namespace apptest {
namespace {

qreal ScaleFactor() {
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    return scale != nullptr ? QString::fromLatin1(scale).toDouble() : 1.0;
}

// The status line, the small buttons and End, as they lie in the window.
std::vector<QWidget*> TopRow(CQuorvelDlg& main) {
    QWidget* window = main.GetSafeHwnd();
    return {main.GetDlgItem(res::IDC_STATUS)->GetSafeHwnd(),
            window->findChild<QWidget*>(QStringLiteral("toolRow")),
            main.GetDlgItem(res::IDC_END)->GetSafeHwnd()};
}

class Scaled : public AppTest, public ::testing::WithParamInterface<qreal> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        m_font = QApplication::font();
        QFont larger = m_font;
        larger.setPointSizeF(m_font.pointSizeF() * GetParam());
        QApplication::setFont(larger);
    }
    void TearDown() override {
        AppTest::TearDown();
        QApplication::setFont(m_font);
    }

private:
    QFont m_font;
};

TEST_P(Scaled, TheTopRowStaysApartAndWholeAndTheWindowGrows) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ASSERT_EQ(Status(), "Connected to SN1001 (USB, COM5)");
    QWidget* window = Main().GetSafeHwnd();
    // The grab is as fine as the desktop's scale.
    EXPECT_DOUBLE_EQ(window->grab().devicePixelRatio(), ScaleFactor());

    const std::vector<QWidget*> row = TopRow(Main());
    for (QWidget* w : row) {
        ASSERT_NE(w, nullptr);
    }
    const auto check = [&] {
        for (std::size_t i = 0; i < row.size(); ++i) {
            EXPECT_TRUE(window->rect().contains(row[i]->geometry())) << i;
            for (std::size_t j = i + 1; j < row.size(); ++j) {
                EXPECT_FALSE(row[i]->geometry().intersects(row[j]->geometry())) << i << "/" << j;
            }
        }
        // The longest status line there is, whole in its room.
        const auto* status = static_cast<ui::detail::StaticWidget*>(row[0]);
        EXPECT_LE(status->TextHeight(status->width()), status->height()) << status->width();
        const QRect tab = Tabs().GetSafeHwnd()->geometry();
        EXPECT_TRUE(window->rect().contains(tab));
        for (ui::Dialog* page : Tabs().m_pPages) {
            EXPECT_TRUE(tab.contains(page->GetSafeHwnd()->geometry()));
        }
    };
    Main().m_strStatus = "Boiler room north w (Wi-Fi, 192.168.100.200): no answer since 12:34:56";
    Main().UpdateData(false);
    check();

    const QSize start = window->size();
    const QPoint reset = Tabs().m_readings.GetDlgItem(res::IDC_RESET)->GetSafeHwnd()->pos();
    const int endMargin = window->width() - row[2]->geometry().right();
    const QSize tabStart = Tabs().GetSafeHwnd()->size();
    const QSize pageStart = Tabs().m_readings.GetSafeHwnd()->size();
    window->resize(start + QSize(200, 120));
    EXPECT_EQ(window->size(), start + QSize(200, 120));
    EXPECT_EQ(window->width() - row[2]->geometry().right(), endMargin) << "End keeps right";
    EXPECT_EQ(Tabs().GetSafeHwnd()->size(), tabStart + QSize(200, 120));
    for (ui::Dialog* page : Tabs().m_pPages) {
        EXPECT_EQ(page->GetSafeHwnd()->size(), pageStart + QSize(200, 120));
    }
    EXPECT_EQ(Tabs().m_readings.GetDlgItem(res::IDC_RESET)->GetSafeHwnd()->pos(), reset)
        << "the page keeps the template's layout";
    check();

    window->resize(start - QSize(100, 100));
    EXPECT_EQ(window->size(), start) << "never smaller than the template";
}

INSTANTIATE_TEST_SUITE_P(Fonts, Scaled, ::testing::Values(1.0, 1.5),
                         [](const ::testing::TestParamInfo<qreal>& p) {
                             return p.param == 1.0 ? std::string("DesktopFont")
                                                   : std::string("LargerFont");
                         });

}  // namespace
}  // namespace apptest

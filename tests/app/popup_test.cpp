// Help pop-ups and the About box.

#include "app_fixture.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "connection/info_dlg.h"

#include <cstdlib>
#include <utility>

namespace apptest {
namespace {

// Opens the help pop-ups and the About box as modal dialogs and checks how they open, where they
// appear and how they close. DoModal does not return until the box is closed, so each test first
// installs a modal hook, which inspects the open box and closes it or sends it the input that
// should. The pop-up test runs without the simulator or the main window; the other two open the
// window and go through its buttons and menu commands. The values here are the ways a pop-up can
// be closed.
enum class Close { ClickOnText, ClickBesideText, Enter, Escape };

// Must differ from IDOK and IDCANCEL, the results the test expects, or a box ended by the timer
// would pass as closed by the input.
constexpr int kNotClosed = 99;

// Shows pop-up id with the mouse at `mouse`, closes it the given way and returns DoModal's
// result (kNotClosed when the way did not close it).
int ShowAndClose(int id, QPoint mouse, Close how, QRect* geometry) {
    // The mouse is placed before the box is created, because the box takes its position from it.
    QCursor::setPos(mouse);
    ui::SetModalHook([&](ui::Dialog& d) {
        QWidget* box = d.GetSafeHwnd();
        *geometry = box->frameGeometry();
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::FramelessWindowHint));
        // Whatever the way, the box must not stay open for ever.
        QTimer::singleShot(2000, box, [&d] { d.EndDialog(kNotClosed); });
        // Every pop-up's first text starts at 7,7 dialog units.
        const ui::Rect text = d.MapDialogRect(ui::Rect{7, 7, 8, 8});
        // Three pixels inside the corner of the first text, so that the click lands on the text
        // and not on its edge.
        const QPoint onText(text.left + 3, text.top + 3);
        switch (how) {
            case Close::ClickOnText:
            case Close::ClickBesideText: {
                // The point 2,2 is in pixels and lies in the margin, ahead of the text's corner at
                // 7,7 dialog units.
                const QPoint at = how == Close::ClickOnText ? onText : QPoint(2, 2);
                // Where the click lands, as the window system decides it.
                QWidget* target = box->childAt(at);
                // childAt() gives null where no child lies, and the click then goes to the box
                // itself. mapFrom() turns the point into the receiver's own coordinates: for a
                // child at 10,11 the box point 13,14 becomes 3,3.
                QWidget* receiver = target != nullptr ? target : box;
                QTest::mouseClick(receiver, Qt::LeftButton, Qt::NoModifier,
                                  receiver->mapFrom(box, at));
                break;
            }
            case Close::Enter:
                QTest::keyClick(box, Qt::Key_Return);
                break;
            case Close::Escape:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
        }
    });
    CInfo info(id);
    const int result = static_cast<int>(info.DoModal());
    // The hook holds references to this call's arguments and must not outlive it; a dialog opened
    // later would otherwise use them after they are gone.
    ui::SetModalHook({});
    return result;
}

// Tries every pop-up with every way of closing, 5 times 4 combinations. Only Escape gives
// IDCANCEL; Enter and both clicks give IDOK.
TEST(HelpPopUps, CloseOnAClickAnywhereEnterOrEscapeAndOpenUnderTheMouse) {
    const QPoint mouse(400, 300);
    for (const int id : {res::IDD_INFO_NAME, res::IDD_INFO_ROUTER, res::IDD_INFO_PORT,
                         res::IDD_INFO_NETWORK, res::IDD_INFO_REMOTE}) {
        for (const auto& [how, expected] :
             {std::pair{Close::ClickOnText, ui::IDOK}, std::pair{Close::ClickBesideText, ui::IDOK},
              std::pair{Close::Enter, ui::IDOK}, std::pair{Close::Escape, ui::IDCANCEL}}) {
            SCOPED_TRACE(::testing::Message()
                         << "pop-up " << id << ", way " << static_cast<int>(how));
            QRect geometry;
            EXPECT_EQ(ShowAndClose(id, mouse, how, &geometry), expected);
            // One pixel of tolerance, because QRect::center() rounds for even sizes: a box 200
            // wide starting at 300 has its centre at 399, not 400.
            EXPECT_LE(std::abs(geometry.center().x() - mouse.x()), 1);
            EXPECT_LE(std::abs(geometry.center().y() - mouse.y()), 1);
        }
    }
}

TEST_F(AppTest, TheQuestionMarkBesideTheListOpensTheNameHelp) {
    StartSim({});
    OpenWindow();
    std::vector<int> shown;
    ui::SetModalHook([&](ui::Dialog& d) {
        shown.push_back(d.GetTemplateId());
        d.EndDialog(ui::IDOK);
    });
    ClickButton(Connection(), res::IDC_HELP_NAME);
    // Comparing the whole vector checks both that the right pop-up opened and that it opened just
    // once.
    EXPECT_EQ(shown, std::vector<int>{res::IDD_INFO_NAME});
}

TEST_F(AppTest, TheAboutBoxOpensFromTheWindowMenuCommandAndFromItsButton) {
    StartSim({});
    OpenWindow();
    std::vector<std::string> texts;
    ui::SetModalHook([&](ui::Dialog& d) {
        texts.push_back(d.GetSafeHwnd()->windowTitle().toStdString());
        bool version = false;
        for (const QLabel* label : d.GetSafeHwnd()->findChildren<QLabel*>()) {
            // One matching label is enough; the others may hold any text.
            version = version || label->text() == "Quorvel Version 1.2";
        }
        EXPECT_TRUE(version);
        d.EndDialog(ui::IDOK);
    });
    Main().SendMessage(ui::WM_SYSCOMMAND, ui::IDM_ABOUTBOX, 0);
    auto* button = Main().GetSafeHwnd()->findChild<QToolButton*>(QStringLiteral("about"));
    ASSERT_NE(button, nullptr);
    // The button must lie clear of End, so that a click meant for one cannot land on the other.
    EXPECT_FALSE(
        button->geometry().intersects(Main().GetDlgItem(res::IDC_END)->GetSafeHwnd()->geometry()));
    QTest::mouseClick(button, Qt::LeftButton);
    // One entry from the menu command and one from the button, so each of them opened the box
    // once.
    EXPECT_EQ(texts, (std::vector<std::string>{"About Quorvel", "About Quorvel"}));
    EXPECT_FALSE(Main().HasEnded());

    // The window menu's Close ends the utility as End does.
    Main().SendMessage(ui::WM_SYSCOMMAND, ui::SC_CLOSE, 0);
    EXPECT_TRUE(Main().HasEnded());
}

}  // namespace
}  // namespace apptest

// Modal dialogs and message boxes: nested loops, Enter and Esc, the close box, the test hook, a
// box asked for from another thread, and the core's seam.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui_seam.h"
#include "ui_fixture.h"

namespace {

using namespace uitest;

// The serial-number dialog as the system uses it: its field bound to a member.
class SerialNumberDlg : public Dialog {
public:
    SerialNumberDlg() : Dialog(res::IDD_SERIAL_NUMBER) {}
    // One binding serves both directions: when the dialog comes up the member's text is in the
    // field, and on OK the field's text is put back into the member. After Cancel the member keeps
    // its old text.
    void DoDataExchange(DataExchange& dx) override { dx.Text(res::IDC_SERIAL, m_strSerial); }
    std::string m_strSerial;
};

// Runs action with the dialog once it is up, then leaves the dialog to the action.
class ModalAction {
public:
    explicit ModalAction(std::function<void(Dialog&)> action) {
        m_previous = SetModalHook(std::move(action));
    }
    // Must run before the locals that the action refers to go away, so declare the object after
    // them: destruction in reverse order then takes the hook out first.
    ~ModalAction() { SetModalHook(std::move(m_previous)); }
    ModalAction(const ModalAction&) = delete;
    ModalAction& operator=(const ModalAction&) = delete;

private:
    ModalHook m_previous;
};

QWidget* Item(Dialog& d, int id) {
    return d.GetDlgItem(id)->GetSafeHwnd();
}

// Each row ends the same dialog in its own way, after the field has been changed from 1234A to
// N42. The two OK rows must return IDOK with N42 in the member; the two Cancel rows must return
// IDCANCEL with 1234A untouched.
TEST(ModalDialog, OkMovesTheFieldIntoTheMemberEscAndTheCloseBoxDoNot) {
    struct Case {
        const char* name;
        std::function<void(Dialog&)> end;
        INT_PTR result;
        const char* serial;
    };
    const Case cases[] = {
        {"Enter", [](Dialog& d) { QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Return); }, IDOK, "N42"},
        {"OK clicked", [](Dialog& d) { QTest::mouseClick(Item(d, IDOK), Qt::LeftButton); }, IDOK,
         "N42"},
        {"Esc", [](Dialog& d) { QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Escape); }, IDCANCEL,
         "1234A"},
        {"close box", [](Dialog& d) { d.GetSafeHwnd()->close(); }, IDCANCEL, "1234A"},
    };
    for (const Case& c : cases) {
        SerialNumberDlg dlg;
        dlg.m_strSerial = "1234A";
        bool shownWithText = false;
        bool focusOnOk = false;
        // Runs inside DoModal, while the window still exists; the checks follow after the loop has
        // ended. Waiting for activation comes first, because hasFocus is true only in the active
        // window.
        ModalAction action([&](Dialog& d) {
            (void)QTest::qWaitForWindowActive(d.GetSafeHwnd());
            shownWithText = d.GetDlgItemText(res::IDC_SERIAL) == "1234A";
            focusOnOk = Item(d, IDOK)->hasFocus();  // the first control of the template
            d.SetDlgItemText(res::IDC_SERIAL, "N42");
            c.end(d);
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
        EXPECT_TRUE(shownWithText) << c.name;
        EXPECT_TRUE(focusOnOk) << c.name;
        EXPECT_EQ(dlg.m_strSerial, c.serial) << c.name;
        EXPECT_FALSE(dlg.IsWindow()) << c.name;  // the widget went with the loop
    }
}

// Enter is sent twice with the focus in different places. From the SSID field it must reach IDOK
// and log apply; from the IDC_SAVE_EXIT button it must press that button and log exit.
TEST(ModalDialog, EnterInAFieldTakesTheDefaultButtonEnterOnAButtonTakesThatButton) {
    // The Wi-Fi dialog: Enter in the SSID field means "Save && Apply" (id 1).
    class Wifi : public Dialog {
    public:
        Wifi() : Dialog(res::IDD_WIFI_SETUP) {
            // The mapped IDOK handler takes the click, so Enter doesn't end the dialog here and
            // the second key press still finds it open.
            Map(this)
                .Clicked(IDOK, [this] { log.push_back("apply"); })
                .Clicked(res::IDC_SAVE_EXIT, [this] { log.push_back("exit"); });
        }
        std::vector<std::string> log;
    } wifi;
    ModalAction action([&](Dialog& d) {
        (void)QTest::qWaitForWindowActive(d.GetSafeHwnd());
        Item(d, res::IDC_SSID)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        Item(d, res::IDC_SAVE_EXIT)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        d.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(wifi.DoModal(), IDCANCEL);
    EXPECT_EQ(wifi.log, (std::vector<std::string>{"apply", "exit"}));
}

// The three ways out are tried in turn: Enter runs OnOK once, and Esc and the close box each run
// OnCancel, which gives one OK and two cancels. As the overrides don't call the base class,
// nothing ends the dialog before EndDialog(5).
TEST(ModalDialog, OverriddenOkAndCancelCanKeepADialogOpen) {
    class Stubborn : public SerialNumberDlg {
    public:
        int oks = 0;
        int cancels = 0;

    protected:
        void OnOK() override { ++oks; }
        void OnCancel() override { ++cancels; }
    } dlg;
    bool stillOpen = false;
    ModalAction action([&](Dialog& d) {
        QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Return);
        QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Escape);
        d.GetSafeHwnd()->close();
        stillOpen = d.IsWindow() && d.GetSafeHwnd()->isVisible();
        d.EndDialog(5);
    });
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(dlg.oks, 1);
    EXPECT_EQ(dlg.cancels, 2);
}

// Qt passes a key that a widget ignores on to its parent, so a key typed in the page could climb
// to the main window and cancel it. Both keys have to stop in the page: cancels stays 0 after Esc
// and Enter in the field and becomes 1 when Esc is typed on the main window's own control.
TEST(ModalDialog, EnterAndEscInsideAPageNeverReachTheMainWindow) {
    class Main : public Dialog {
    public:
        Main() : Dialog(res::IDD_QUORVEL_DIALOG) {}
        int cancels = 0;

    protected:
        void OnCancel() override { ++cancels; }
    } main;
    ASSERT_TRUE(main.Create(nullptr));
    main.ShowWindow(true);
    Page page(res::IDD_FACTORS);
    ASSERT_TRUE(page.Create(&main));
    page.ShowWindow(true);
    QWidget* edit = Item(page, res::IDC_OFFSET);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(main.cancels, 0);
    EXPECT_TRUE(page.IsWindowVisible());
    // On the main window itself Esc is its Cancel.
    QTest::keyClick(Item(main, res::IDC_END), Qt::Key_Escape);
    EXPECT_EQ(main.cancels, 1);
}

// EndDialog(7) is called before the dialog has been shown. DoModal must hand that value back
// without calling the modal hook, which would otherwise set hookRan.
TEST(ModalDialog, EndingInInitialisationNeverShowsTheDialog) {
    class Quick : public SerialNumberDlg {
    protected:
        bool OnInitDialog() override {
            EndDialog(7);
            return true;
        }
    } dlg;
    bool hookRan = false;
    ModalAction action([&](Dialog&) { hookRan = true; });
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_FALSE(hookRan);
    EXPECT_EQ(Dialog(4711).DoModal(), -1);  // no such template
}

// One tick takes this path: the 20 ms timer calls OnTimer, which posts WM_PAGE_POLL, whose handler
// adds one to polls. Three polls under the open dialog therefore show that both timers and posted
// messages of another window get through the modal loop.
TEST(ModalDialog, OtherWindowsKeepTheirTimersAndMessagesWhileABoxIsOpen) {
    Host host;
    class Ticking : public Page {
    public:
        Ticking() : Page(res::IDD_MODE) {
            Map(this)
                .Timer([](UINT_PTR) {})  // replaced below: the last entry wins
                .Timer(&Ticking::OnTimer)
                .Message(WM_PAGE_POLL, [this](WPARAM, LPARAM) -> LRESULT {
                    ++polls;
                    return 0;
                });
        }
        void OnTimer(UINT_PTR) { PostMessage(WM_PAGE_POLL); }
        int polls = 0;
    } page;
    ASSERT_TRUE(page.Create(&host));
    page.SetTimer(IDT_POLL, 20);

    int pollsWhileOpen = 0;
    SerialNumberDlg dlg;
    ModalAction action([&](Dialog& d) {
        QTimer::singleShot(10, [&] {
            // Once the page has polled a few times under the open dialog, end it.
            if (!PumpUntil([&] { return page.polls >= 3; })) {
                // Not fatal, because the code below must still run: EndDialog is what lets DoModal
                // return.
                ADD_FAILURE() << "no polls while the dialog was open";
            }
            pollsWhileOpen = page.polls;
            d.EndDialog(IDOK);
        });
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_GE(pollsWhileOpen, 3);
}

// Outer's loop runs inner's DoModal from a timer callback, so outer is further down the stack and
// can't return first. Although outer is told to end first, its DoModal has to wait until inner's
// has unwound: the log reads ending inner, inner 1, outer 2, where 1 is IDOK and 2 is IDCANCEL.
TEST(ModalDialog, AnOuterDialogEndedUnderAnInnerOneReturnsAfterTheInnerOne) {
    SerialNumberDlg outer;
    SerialNumberDlg inner;
    std::vector<std::string> order;
    bool first = true;
    ModalAction action([&](Dialog&) {
        if (first) {  // the outer dialog: open the inner one from inside it
            first = false;
            QTimer::singleShot(
                0, [&] { order.push_back("inner " + std::to_string(inner.DoModal())); });
            return;
        }
        // The inner dialog: end the outer one first, then this one.
        outer.EndDialog(IDCANCEL);
        // The delay gives outer's pending end a turn of the event loop. If that closed the inner
        // dialog or returned early, the entries would come in another order.
        QTimer::singleShot(0, [&] {
            order.push_back("ending inner");
            inner.EndDialog(IDOK);
        });
    });
    const INT_PTR result = outer.DoModal();
    order.push_back("outer " + std::to_string(result));
    EXPECT_EQ(order, (std::vector<std::string>{"ending inner", "inner 1", "outer 2"}));
}

TEST(ModalDialog, AClickOnAPopUpsTextReachesThePopUp) {
    class Info : public Dialog {
    public:
        explicit Info(int id) : Dialog(id) {
            // The dialog itself maps the button press, while a label lies under the pointer. The
            // press has to get past the label to end the dialog; otherwise DoModal would keep
            // running.
            Map(this).LButtonDown([this](UINT, Point) { EndDialog(IDOK); });
        }
    };
    Host host;
    for (int id : {144, 150}) {
        Info info(id);
        ModalAction action([&](Dialog& d) {
            QWindow* window = d.GetSafeHwnd()->windowHandle();
            QWidget* text = d.GetSafeHwnd()->findChildren<QLabel*>().front();
            QTest::mouseClick(window, Qt::LeftButton, {}, text->geometry().center());
        });
        EXPECT_EQ(info.DoModal(), IDOK) << id;
    }
}

// Each round arms choose first and then opens the menu with Alt+Space, because the counters are
// checked directly after the key press: the menu must have been answered by then. About raises
// abouts, and Close has to arrive in OnCancel through DefWindowProc.
TEST(ModalDialog, TheSystemMenuSendsItsCommands) {
    class Main : public Dialog {
    public:
        Main() : Dialog(res::IDD_QUORVEL_DIALOG) {
            Map(this).SysCommand([this](UINT id, LPARAM l) {
                // The low four bits of a system command's id are not part of the command and are
                // masked off: 0xF063 counts as 0xF060. IDM_ABOUTBOX must therefore have those bits
                // clear to match.
                if ((id & 0xFFF0) == IDM_ABOUTBOX) {
                    ++abouts;
                } else {
                    DefWindowProc(WM_SYSCOMMAND, id, l);
                }
            });
        }
        int abouts = 0;
        int cancels = 0;

    protected:
        bool OnInitDialog() override {
            AppendSystemMenu(0, "");
            AppendSystemMenu(IDM_ABOUTBOX, res::LoadString(res::IDS_ABOUTBOX));
            return Dialog::OnInitDialog();
        }
        void OnCancel() override { ++cancels; }
    } main;
    ASSERT_TRUE(main.Create(nullptr));
    main.ShowWindow(true);
    // Picks the menu entry whose text contains what, once the menu is open.
    auto choose = [](const QString& what) {
        // Fires once, from whichever event loop is running by then. The text is captured by value
        // because choose has already returned.
        QTimer::singleShot(20, [what] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) {
                    for (QAction* a : menu->actions()) {
                        if (a->text().contains(what)) {
                            menu->setActiveAction(a);
                            QTest::keyClick(menu, Qt::Key_Return);
                            return;
                        }
                    }
                }
            }
        });
    };
    choose(QStringLiteral("About Kestiv-USB"));
    QTest::keyClick(main.GetSafeHwnd(), Qt::Key_Space, Qt::AltModifier);
    EXPECT_EQ(main.abouts, 1);
    choose(QStringLiteral("Close"));
    QTest::keyClick(main.GetSafeHwnd(), Qt::Key_Space, Qt::AltModifier);
    EXPECT_EQ(main.cancels, 1);
    EXPECT_EQ(main.abouts, 1);
}

// ---- message boxes ----

TEST(MessageBoxes, TheHookAnswersAndRecordsEveryBox) {
    MessageBoxRecorder boxes;
    // Used up by the first box; the three that follow get the first button of their style, which
    // is IDYES for MB_YESNO and IDOK for the others.
    boxes.QueueAnswer(IDNO);
    Host host;
    EXPECT_EQ(
        host.MessageBox(res::LoadString(112), res::LoadString(113), MB_ICONQUESTION | MB_YESNO),
        IDNO);
    EXPECT_EQ(host.MessageBox("Again?", "Reset", MB_YESNO), IDYES);  // no more queued: first button
    EXPECT_EQ(MessageBox(res::IDS_NO_OUTPUT_OPTION), IDOK);
    EXPECT_EQ(MessageBox(res::IDS_DIVISION_FACTOR_LIMIT, MB_ICONERROR), IDOK);
    const auto records = boxes.Records();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].text,
              "Are you sure that you want to reset\nthe Max.,Min. and Total Count items?");
    EXPECT_EQ(records[0].caption, "Reset");
    EXPECT_EQ(records[0].style, MB_ICONQUESTION | MB_YESNO);
    EXPECT_EQ(records[0].answer, IDNO);
    EXPECT_EQ(records[2].text, "You must select an Analogue Output option (Mode Tab)");
    EXPECT_EQ(records[2].caption, "Quorvel");
    EXPECT_EQ(records[3].style, MB_ICONERROR);
}

// The listener's call hands the box to the window thread and stays blocked until it is answered.
// The window thread gets to show it while PumpUntil runs, so joining the listener before pumping
// would leave both threads waiting for each other.
TEST(MessageBoxes, ABoxAskedFromAnotherThreadIsShownOnTheWindowThreadWhileThatThreadWaits) {
    MessageBoxRecorder boxes;
    // Atomic, because the listener writes them while the window thread reads them. The plain
    // answer needs no such care: it is read after join.
    std::atomic<bool> asking{false};
    std::atomic<bool> answered{false};
    bool askerWaitedWhileOpen = false;
    boxes.OnBox([&](const MessageBoxRequest&) {
        // The asking thread is still inside its call while the box is open.
        askerWaitedWhileOpen = asking.load() && !answered.load();
    });
    boxes.QueueAnswer(IDOK);
    int answer = 0;
    std::thread listener([&] {
        asking = true;
        answer = MessageBox("Too many receivers", {}, MB_OK);
        answered = true;
    });
    // The window thread keeps pumping while it waits for the other thread.
    ASSERT_TRUE(PumpUntil([&] { return answered.load(); }));
    listener.join();
    EXPECT_EQ(answer, IDOK);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Records()[0].onWindowThread);
    EXPECT_EQ(boxes.Records()[0].caption, "Quorvel");
    EXPECT_TRUE(askerWaitedWhileOpen);
}

TEST(MessageBoxes, WithoutTheHookAModalBoxRunsUntilTheOperatorAnswers) {
    // A real box: answered by "pressing" its No button from a timer.
    QTimer::singleShot(50, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->inherits("QMessageBox")) {
                for (auto* b : w->findChildren<QPushButton*>()) {
                    if (b->text().contains(QStringLiteral("No"))) {
                        b->click();
                    }
                }
            }
        }
    });
    EXPECT_EQ(MessageBox("Are you sure?", "Reset", MB_YESNO | MB_ICONQUESTION), IDNO);
}

// The listener's boxes: the thread that tells goes on at once, the box does not block the
// window, and a box that is still open is not stacked a second time.
TEST(Notices, AskedFromAnotherThreadTheyNeitherWaitNorBlockAndComeOnce) {
    InstallUiSeam();
    Host host;
    auto notices = [] {
        std::vector<QMessageBox*> open;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible()) {
                open.push_back(box);
            }
        }
        return open;
    };
    // Nobody pumps while the other thread tells, twice: neither call waits for an answer.
    std::thread listener([] {
        quorvel::Ui().Notify("Too many receivers", quorvel::kAppCaption, quorvel::MB_OK);
        quorvel::Ui().Notify("Too many receivers", quorvel::kAppCaption, quorvel::MB_OK);
    });
    // Nothing has pumped events so far, so if Notify waited for an answer this join would never
    // return.
    listener.join();
    ASSERT_TRUE(PumpUntil([&] { return notices().size() == 1u; }));
    QMessageBox* box = notices()[0];
    EXPECT_EQ(box->text(), QStringLiteral("Too many receivers"));
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Still open: the same text again is not shown; another text is.
    quorvel::Ui().Notify("Too many receivers", quorvel::kAppCaption, quorvel::MB_OK);
    quorvel::Ui().Notify("Exception received", quorvel::kAppCaption, quorvel::MB_OK);
    ASSERT_TRUE(PumpUntil([&] { return notices().size() == 2u; }));
    // The count of 2 is already reached here; pumping on for a while gives a wrongly stacked third
    // box time to appear before the boxes are counted again.
    test_support::PumpFor(100);
    EXPECT_EQ(notices().size(), 2u);

    // Answered, the text may come again; shut-down closes what is open.
    box->close();
    ASSERT_TRUE(PumpUntil([&] { return notices().size() == 1u; }));
    quorvel::Ui().Notify("Too many receivers", quorvel::kAppCaption, quorvel::MB_OK);
    ASSERT_TRUE(PumpUntil([&] { return notices().size() == 2u; }));
    CloseNotices();
    EXPECT_TRUE(PumpUntil([&] { return notices().empty(); }));

    // With the hook installed, it records them instead.
    MessageBoxRecorder boxes;
    quorvel::Ui().Notify("Not yet supported!", quorvel::kAppCaption, quorvel::MB_OK);
    ASSERT_TRUE(PumpUntil([&] { return boxes.Count() == 1u; }));
    EXPECT_EQ(boxes.Records()[0].text, "Not yet supported!");
    EXPECT_TRUE(notices().empty());
    quorvel::InstallUiSeam(nullptr);
}

// ---- the core's seam ----

TEST(Seam, TheCoreReachesBoxesPumpingAndTheWaitCursorThroughTheLayer) {
    InstallUiSeam();
    MessageBoxRecorder boxes;
    EXPECT_EQ(
        quorvel::Ui().MessageBox("Port no longer available", quorvel::kAppCaption, quorvel::MB_OK),
        IDOK);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Records()[0].text, "Port no longer available");

    Host host;
    class Polled : public Page {
    public:
        Polled() : Page(res::IDD_MODE) {
            Map(this).Message(WM_PAGE_POLL, [this](WPARAM, LPARAM) -> LRESULT {
                ++polls;
                return 0;
            });
        }
        int polls = 0;
    } page;
    ASSERT_TRUE(page.Create(&host));
    page.PostMessage(WM_PAGE_POLL);
    EXPECT_TRUE(quorvel::Ui().PumpMessages(0));
    EXPECT_EQ(page.polls, 1);

    // A message posted by another thread ends a long wait early.
    std::thread poster([&] {
        // The pause lets the window thread get into its long wait first, so that the message has
        // to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        page.PostMessage(WM_PAGE_POLL);
    });
    bool dispatched = false;
    for (int i = 0; i < 50 && page.polls < 2; ++i) {
        // The pump stands on the left of the or, so it is called in each round even after
        // dispatched has become true.
        dispatched = quorvel::Ui().PumpMessages(10000) || dispatched;
    }
    poster.join();
    EXPECT_EQ(page.polls, 2);
    EXPECT_TRUE(dispatched);

    // Qt keeps override cursors on a stack, so two plain sets would need two restores. Here a
    // single false has to clear the cursor after two trues, which the check for null shows.
    quorvel::Ui().SetWaitCursor(true);
    quorvel::Ui().SetWaitCursor(true);  // does not stack
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    quorvel::Ui().SetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    quorvel::InstallUiSeam(nullptr);
}

}  // namespace

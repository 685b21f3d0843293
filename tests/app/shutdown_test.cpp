// Shut-down by signal, and what arrives while a handler waits inside a message pump.

#include "app_fixture.h"

#include <signal.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "app/quorvel_app.h"
#include "app/signal_bridge.h"
#include "link/instrument_link.h"

namespace apptest {
namespace {

constexpr int kEventMs = 10000;

TEST_F(AppTest, SigtermAndSigintEndAsEndDoes) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        StartSim({"--usb", "COM5:SN1001"});
        OpenWindow();
        const SignalBridge bridge(&CQuorvelApp::RequestEnd);
        ASSERT_TRUE(bridge.IsInstalled());
        raise(signal);
        EXPECT_TRUE(PumpUntil([&] { return Main().HasEnded(); }, kEventMs));
        EXPECT_EQ(g_pInstrumentLink, nullptr);
        EXPECT_EQ(Sim().State("COM5")["signoffs"], "1");
        m_window.reset();
        m_sim.reset();
        g_nCurrentDevice = -1;
    }
}

// The serial-number dialog is open: its handler waits in the dialog's loop, and the port it is
// about to write to must stay as it is until the handler has returned.
TEST_F(AppTest, ARemovalWhileAHandlerWaitsIsTakenOnlyAfterItReturns) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    ASSERT_TRUE(g_bPortOpen);

    bool portOpenWhileWaiting = false;
    int pageWhileWaiting = -1;
    ui::SetModalHook([&](ui::Dialog& d) {
        Sim().Ok("unplug COM5");
        // Long enough for the removal to be told and dispatched inside this wait.
        PumpFor(1500);
        portOpenWhileWaiting = g_bPortOpen;
        pageWhileWaiting = ShownPage();
        QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Return);
    });
    ui::MessageBoxRecorder boxes;
    ClickButton(Connection(), res::IDC_SERIAL_NO);

    EXPECT_TRUE(portOpenWhileWaiting);
    EXPECT_EQ(pageWhileWaiting, CMyTabControl::kConnection);
    // The write went to a port whose instrument was gone: the operator was told.
    EXPECT_EQ(boxes.Count(), 1u);
    // Then the removal ran.
    EXPECT_TRUE(PumpUntil([&] { return !g_bPortOpen && Status() == "Disconnected"; }, kEventMs));
    EXPECT_EQ(g_nCurrentDevice, -1);
}

// A signal while the serial-number dialog is open closes the dialog; the handler writes nothing
// then, and the utility ends once it has returned.
TEST_F(AppTest, EndWhileADialogIsOpenClosesItAndEndsAfterItsHandler) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ClickTab(CMyTabControl::kConnection);
    ClearReceived("COM5");

    const SignalBridge bridge(&CQuorvelApp::RequestEnd);
    bool closedByTimer = false;
    bool linkGoneUnderTheDialog = true;
    ui::SetModalHook([&](ui::Dialog& d) {
        // Not answered here: the dialog's own loop runs, and the signal arrives there. Should
        // the signal not close it, OK ends it later and the write shows.
        QTimer::singleShot(5000, d.GetSafeHwnd(), [&] {
            closedByTimer = true;
            d.EndDialog(ui::IDOK);
        });
        QObject::connect(d.GetSafeHwnd(), &QObject::destroyed,
                         [&] { linkGoneUnderTheDialog = g_pInstrumentLink == nullptr; });
        raise(SIGTERM);
    });
    ClickButton(Connection(), res::IDC_SERIAL_NO);
    EXPECT_FALSE(closedByTimer);
    EXPECT_FALSE(linkGoneUnderTheDialog);
    EXPECT_TRUE(PumpUntil([&] { return Main().HasEnded(); }, kEventMs));
    EXPECT_TRUE(Sim().WaitReceived("COM5", 2, kEventMs));
    EXPECT_EQ(Sim().Received("COM5"), std::string("\x26\x0d", 2));
}

// End clicked while an unacknowledged write is being tried again: the click waits behind the
// attempts, is taken before the warning that would follow (and would swallow it), and nothing
// starts on the link any more but the sign-off.
TEST_F(AppTest, EndClickedDuringUnacknowledgedWritesIsTakenAndOnlyTheSignOffFollows) {
    StartSim({"--usb", "COM5:SN1001"});
    OpenWindow();
    ASSERT_EQ(ShownPage(), CMyTabControl::kReadings);
    Sim().Ok("fault COM5 noack on");
    Tabs().m_readings.KillTimer(ui::IDT_POLL);
    Settle();
    ClearReceived("COM5");

    QWidget* end = Main().GetDlgItem(res::IDC_END)->GetSafeHwnd();
    m_boxes->OnBox([&](const ui::MessageBoxRequest&) {
        m_boxes->OnBox({});
        // Queued now, while the question is answered: dispatched once the writes let it.
        const QPointF at = QRectF(end->rect()).center();
        const QPointF global = end->mapToGlobal(at);
        QCoreApplication::postEvent(
            end, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                 Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            end, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier));
    });
    ClickButton(Tabs().m_readings, res::IDC_RESET);
    EXPECT_TRUE(PumpUntil([&] { return Main().HasEnded(); }, kEventMs));
    ASSERT_EQ(m_boxes->Count(), 1u) << "only the question: no warning after End";

    const std::string resets = "\x23\x0d\x23\x0d\x23\x0d\x23\x0d\x23\x0d";
    ASSERT_TRUE(Sim().WaitReceived("COM5", resets.size() + 2, kEventMs));
    EXPECT_EQ(kestiv_sim::Hex(Sim().Received("COM5")), kestiv_sim::Hex(resets + "\x26\x0d"));
}

// Without device notifications the utility cannot follow its instruments: it ends at once,
// with exit code 1 and without a word.
class WithoutNotifications : public CQuorvelDlg {
protected:
    bool RegisterDeviceNotification() override { return false; }
};

TEST(RegistrationFailure, EndsTheProcessWithCodeOneSilently) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // A box would end the process with another code.
            ui::SetMessageBoxHook([](const ui::MessageBoxRequest&) -> int { std::_Exit(3); });
            WorkDir work;
            WithoutNotifications window;
            window.Create(nullptr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace apptest

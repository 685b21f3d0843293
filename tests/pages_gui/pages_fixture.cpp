/*
 * Builds and tears down the surroundings of each page test: a simulator process, the utility's
 * main window and the link globals that outlive a test. StartSim comes before OpenWindow, as it
 * puts the port directory into the environment and the window then has to connect an instrument.
 * Received bytes cross a pseudo-terminal with a delay, so the helpers that compare or clear them
 * wait for the stream to settle. The scripted variant adds its own instrument between these two
 * steps and answers commands on that instrument's thread.
 */
#include "pages_fixture.h"

#include <unistd.h>

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "../support/sent_in_order.h"
#include "link/device_db.h"
#include "link/discovery.h"
#include "platform/clock.h"
#include "protocol/command_set.h"

namespace pagestest {

namespace {
constexpr int kGraceMs = 60;
constexpr int kQuietMs = 20;
constexpr int kStartUpMs = 15000;

// Runs both before and after a test, because these globals belong to the process and would carry
// one test's device, error and option state into the next.
void ResetGlobals() {
    g_nCurrentDevice = -1;
    g_instruments.clear();
    g_bPeerConnected = false;
    g_bLinkError = false;
    g_nFailedSlot = -1;
    g_nPingSlot = 0;
    g_nPingRetries = 0;
    g_nLastSliderPos = 1000;
    g_nOutputOption = 0;
    g_nInputOption = 0;
}
}  // namespace

RecordingMainWindow::RecordingMainWindow() {
    // The event is recorded before the real handler runs, so m_events keeps the order of arrival
    // even if handling one event leads to another.
    Map(this).Message(ui::WM_INSTRUMENTS_CHANGED, [this](ui::WPARAM w, ui::LPARAM l) {
        m_events.push_back(w);
        return OnInstrumentsChanged(w, l);
    });
}

PagesTest::PagesTest() {
    ui::InstallUiSeam();
    ResetGlobals();
}

PagesTest::~PagesTest() {
    ::unsetenv("QUORVEL_PORT_DIR");
    ResetGlobals();
}

void PagesTest::SetUp() {
    StartSim({"--usb", std::string(kUsb) + ":SN1001"});
    OpenWindow();
}

void PagesTest::TearDown() {
    // False when SetUp skipped or failed before creating the window, or when the test itself ended
    // it.
    if (main.IsWindow() && !main.HasEnded()) {
        // Nobody would answer the question about values typed but not written.
        factors.DiscardEdits();
        mode.DiscardEdits();
        main.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
    }
}

void PagesTest::StartSim(const std::vector<std::string>& args) {
    m_sim = std::make_unique<kestiv_sim::SimProcess>(args);
    ::setenv("QUORVEL_PORT_DIR", m_sim->PortDir().c_str(), 1);
}

void PagesTest::OpenWindow() {
    ASSERT_TRUE(main.Create(nullptr));
    main.ShowWindow(true);
    main.GetSafeHwnd()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.GetSafeHwnd()));
    // Either an open serial port or a network link counts as connected. The null test must stay
    // first, since the link pointer is read right after it.
    ASSERT_TRUE(PumpUntil(
        [&] {
            const CInstrumentLink* l = g_pInstrumentLink;
            return l != nullptr && (g_bPortOpen || l->m_bNetwork != 0) &&
                   main.m_tabHost.m_nCurPage == kReadings && readings.IsWindowVisible();
        },
        kStartUpMs))
        << "the window did not connect the instrument";
    // Reached only when every assertion above held; otherwise link stays null, and googletest does
    // not run the test body after a fatal failure in SetUp.
    link = g_pInstrumentLink;
}

void PagesTest::Select(Page page) {
    CMyTabControl& tabs = main.m_tabHost;
    if (page == kNone) {
        tabs.SelectPage(CMyTabControl::kConnection);
        return;
    }
    if (tabs.m_nCurPage == page) {
        tabs.SelectPage(CMyTabControl::kConnection);
    }
    ASSERT_EQ(tabs.SelectPage(page), page);
}

std::string PagesTest::Rx() {
    return m_sim->Received(kUsb);
}

void PagesTest::ClearRx() {
    // Bytes the page wrote before may still be on their way through the pseudo-terminal: wait
    // until they stop coming, so they are not taken for bytes of what follows.
    std::size_t seen = Rx().size();
    // Two equal sizes in a row end the wait: sizes 4, 9, 9 stop at the second 9. The 50 rounds of
    // 20 ms cap it at about a second, so a page that is still polling cannot hold the test here.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
        const std::size_t now = Rx().size();
        if (now == seen) {
            break;
        }
        seen = now;
    }
    m_sim->ClearReceived(kUsb);
}

std::string PagesTest::RxSettled(std::size_t count) {
    // The result is ignored on purpose of the comparison that follows: on a timeout the caller
    // gets the short data and its own check shows the difference.
    m_sim->WaitReceived(kUsb, count, 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(kGraceMs));
    return Rx();
}

::testing::AssertionResult PagesTest::ReceivedInOrder(const std::vector<std::string>& commands) {
    // Each command is counted once, so commands of 2 and 3 bytes wait for 5; repeats have to
    // arrive within the grace time.
    std::size_t count = 0;
    for (const std::string& command : commands) {
        count += command.size();
    }
    return testsupport::SentInOrder(RxSettled(count), commands);
}

void PagesTest::StopReadingsTimer() {
    // The timer goes first, or it could post new polls while the queue is being drained. The loop
    // below is bounded, so messages that keep coming cannot trap it.
    readings.KillTimer(ui::IDT_POLL);
    // A poll that was posted already runs now, not in the middle of the test.
    for (int i = 0; i < 100 && ui::PumpWaitingMessages(); ++i) {
    }
}

void PagesTest::PollOnce() {
    readings.SendMessage(ui::WM_PAGE_POLL);
}

void PagesTest::FocusThrough(ui::Window& page, int id, int next) {
    page.GetDlgItem(id)->SetFocus();
    page.GetDlgItem(next)->SetFocus();
}

void ScriptedPagesTest::SetUp() {
    m_rows[0] = {"1", "1", "1", "1", "1", "1", "1", "0.1", "1", "2"};
    StartSim({});
    // Needs the simulator's port directory, and must be published before the window opens and
    // looks for an instrument.
    instrument = std::make_unique<ScriptedInstrument>(
        Sim().PortDir(), "COM7", [this](const std::string& command) { return Answer(command); });
    OpenWindow();
}

void ScriptedPagesTest::TearDown() {
    PagesTest::TearDown();
    // Released after the window has ended, so closing still finds an answering instrument. The
    // reset joins the thread that calls Answer on this fixture.
    instrument.reset();
}

void ScriptedPagesTest::SetRows(const std::array<Row, 3>& rows) {
    const std::lock_guard<std::mutex> lock(m_rowsMutex);
    m_rows = rows;
}

std::string ScriptedPagesTest::Answer(const std::string& command) {
    // Safe on an otherwise empty command, because the instrument passes the closing CR along and
    // the string has at least one byte.
    const auto code = static_cast<std::uint8_t>(command[0]);
    if (code == cmd::kSerialNumberQuery) {
        return cmd::EncodeSerialNumber("SN7007");
    }
    // Three bytes are the code, one digit and CR; the digit '9' gives index 9, the last entry of a
    // row.
    if (code == cmd::kFactorQuery && command.size() == 3) {
        const int index = command[1] - '0';
        if (index == m_silentAt) {
            return {};
        }
        // With m_wrongAt at 4, the query for 4 is answered as factor 5 but still carries the value
        // of 4.
        const int echoed = index == m_wrongAt ? index + 1 : index;
        const std::lock_guard<std::mutex> lock(m_rowsMutex);
        return cmd::EncodeFactor(
            echoed,
            m_rows[static_cast<std::size_t>(m_row.load())][static_cast<std::size_t>(index)]);
    }
    if (code == cmd::kModeQuery || code == cmd::kReadingsPoll || code == cmd::ACK ||
        code == cmd::NAK) {
        return {};
    }
    return cmd::Ack();
}

std::vector<std::string> ModeWrites(const std::string& rx) {
    std::vector<std::string> writes;
    for (std::size_t at = rx.find(static_cast<char>(cmd::kModeWrite)); at != std::string::npos;
         at = rx.find(static_cast<char>(cmd::kModeWrite), at + 1)) {
        const std::size_t end = rx.find(static_cast<char>(cmd::kCR), at);
        // A write whose CR has not arrived is dropped, not returned in part.
        if (end == std::string::npos) {
            break;
        }
        writes.push_back(rx.substr(at, end + 1 - at));
        // The search resumes behind the CR, so a payload byte equal to the write code does not
        // start a second entry.
        at = end;
    }
    return writes;
}

std::string Hex(const std::string& bytes) {
    return kestiv_sim::Hex(bytes);
}

}  // namespace pagestest

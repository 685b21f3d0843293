#pragma once

// The utility's main window with kestiv-sim's USB instrument COM5 (or the instrument a fixture
// chooses): each test gets its own working directory and simulator, opens the window as the
// application does and starts once the window connected the instrument and shows the Readings
// page. Message boxes are answered by a recorder.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/quorvel_dlg.h"
#include "link/instrument_link.h"
#include "pages/factors_page.h"
#include "pages/mode_page.h"
#include "pages/readings_page.h"
#include "pump_until.h"
#include "scratch_dir.h"
#include "scripted_instrument.h"
#include "sim_client.h"
#include "ui/ui.h"

namespace pagestest {

inline constexpr const char* kUsb = "COM5";

enum Page { kNone = -1, kReadings = 0, kFactors = 1, kMode = 2 };

// The main window, recording the instrument events the Readings page reports to it.
class RecordingMainWindow : public CQuorvelDlg {
public:
    RecordingMainWindow();
    std::vector<ui::WPARAM> m_events;  // wParam of each WM_INSTRUMENTS_CHANGED
};

// A private temporary directory, the working directory while it lives.
using WorkDir = test_support::ScratchWorkingDir;
using test_support::PumpFor;
using test_support::PumpUntil;

class PagesTest : public ::testing::Test {
protected:
    PagesTest();
    ~PagesTest() override;
    // The simulator with COM5, then the window.
    void SetUp() override;
    void TearDown() override;

    void StartSim(const std::vector<std::string>& args);
    // Opens the main window as the application does and waits until it has connected an
    // instrument and shows the Readings page.
    void OpenWindow();

    kestiv_sim::SimProcess& Sim() { return *m_sim; }

    // Shows `page` through the tab host, as a click on its tab does; a page already shown is
    // left for the Connection page first, so that it is shown anew. kNone shows the Connection
    // page.
    void Select(Page page);

    // The bytes COM5 received since the last ClearRx.
    std::string Rx();
    // Forgets what COM5 received so far, once the bytes already sent have arrived.
    void ClearRx();
    // Waits (without pumping) until COM5 received at least `count` bytes, then a little longer
    // for any that should not come, and returns everything received.
    std::string RxSettled(std::size_t count);
    // Whether COM5 received exactly these commands in this order, once their bytes have come;
    // each may have gone out more than once in a row, as a late reply or acknowledge makes the
    // link ask again.
    ::testing::AssertionResult ReceivedInOrder(const std::vector<std::string>& commands);

    // One poll of the Readings page with its timer stopped: the bytes it sent are all that COM5
    // receives.
    void StopReadingsTimer();
    void PollOnce();

    std::string Text(const ui::Window& page, int id) const { return page.GetDlgItemText(id); }
    void Type(ui::Window& page, int id, const std::string& text) { page.SetDlgItemText(id, text); }
    // Moves the keyboard focus into control `id` and then to control `next`.
    void FocusThrough(ui::Window& page, int id, int next);

    WorkDir workDir;
    ui::MessageBoxRecorder boxes;
    std::unique_ptr<kestiv_sim::SimProcess> m_sim;
    RecordingMainWindow main;
    CReadings& readings = main.m_tabHost.m_readings;
    CFactors& factors = main.m_tabHost.m_factors;
    CMode& mode = main.m_tabHost.m_mode;
    CInstrumentLink* link = nullptr;  // once the window is open
};

// The pages with a USB instrument played by the test (COM7, serial number SN7007), for
// answers kestiv-sim cannot give. It answers the serial number, factor queries from the row of
// values chosen (with a query that stays silent or a wrong echo, when asked for) and
// acknowledges every write; the mode query and the readings poll stay unanswered.
class ScriptedPagesTest : public PagesTest {
protected:
    using Row = std::array<const char*, 10>;  // factor values by query index

    void SetUp() override;
    void TearDown() override;
    std::string Answer(const std::string& command);
    // The instrument's thread reads the rows while it answers.
    void SetRows(const std::array<Row, 3>& rows);

    std::mutex m_rowsMutex;
    std::array<Row, 3> m_rows{};
    std::atomic<int> m_row{0};
    std::atomic<int> m_silentAt{-1};
    std::atomic<int> m_wrongAt{-1};
    std::unique_ptr<ScriptedInstrument> instrument;
};

// The mode writes (0x0B up to CR) among the bytes an instrument received.
std::vector<std::string> ModeWrites(const std::string& rx);

// Bytes written as hex, for readable failures.
std::string Hex(const std::string& bytes);

}  // namespace pagestest

#pragma once

// The three instrument pages in a stand-in for the main window, connected over a pseudo-terminal
// to kestiv-sim's USB instrument COM5. The stand-in selects pages as the tab host does and
// records the instrument events the Readings page reports; message boxes are answered by a
// recorder.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/instrument_link.h"
#include "pages/factors_page.h"
#include "pages/mode_page.h"
#include "pages/readings_page.h"
#include "sim_client.h"
#include "ui/ui.h"

namespace pagestest {

inline constexpr const char* kUsb = "COM5";
inline constexpr int kUsbPort = 5;

enum Page { kNone = -1, kReadings = 0, kFactors = 1, kMode = 2 };

class MainWindowStandIn : public ui::Dialog {
public:
    MainWindowStandIn();
    std::vector<ui::WPARAM> m_events;  // wParam of each WM_INSTRUMENTS_CHANGED
};

// A private working directory, so that no WifiSettings.txt of another run is read.
class WorkDir {
public:
    WorkDir();
    ~WorkDir();
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_previous;
};

class PagesTest : public ::testing::Test {
protected:
    PagesTest();
    ~PagesTest() override;
    void SetUp() override;

    // Hides the page shown and shows `page`, as a change of tab does (kNone only hides).
    void Select(Page page);

    // The bytes COM5 received since the last ClearRx.
    std::string Rx();
    // Forgets what COM5 received so far, once the bytes already sent have arrived.
    void ClearRx();
    // Waits (without pumping) until COM5 received at least `count` bytes, then a little longer
    // for any that should not come, and returns everything received.
    std::string RxSettled(std::size_t count);
    // Pumps the window thread's messages until pred holds or timeoutMs passed.
    static bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 3000);

    // One poll of the Readings page with its timer stopped: the bytes it sent are all that COM5
    // receives.
    void StopReadingsTimer();
    void PollOnce();

    std::string Text(const ui::Window& page, int id) const { return page.GetDlgItemText(id); }
    void Type(ui::Window& page, int id, const std::string& text) { page.SetDlgItemText(id, text); }
    // Moves the keyboard focus into control `id` and then to control `next`.
    void FocusThrough(ui::Window& page, int id, int next);

    kestiv_sim::SimProcess sim;
    WorkDir workDir;
    ui::MessageBoxRecorder boxes;
    std::unique_ptr<CInstrumentLink> link;
    MainWindowStandIn main;
    CReadings readings;
    CFactors factors;
    CMode mode;
    Page m_current = kNone;
};

// The mode writes (0x0B up to CR) among the bytes an instrument received.
std::vector<std::string> ModeWrites(const std::string& rx);

// Bytes written as hex, for readable failures.
std::string Hex(const std::string& bytes);

}  // namespace pagestest

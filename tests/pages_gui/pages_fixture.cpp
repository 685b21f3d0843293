#include "pages_fixture.h"

#include <unistd.h>

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/clock.h"

namespace pagestest {

namespace {
constexpr int kGraceMs = 60;
constexpr int kQuietMs = 20;
}  // namespace

MainWindowStandIn::MainWindowStandIn() : ui::Dialog(res::IDD_QUORVEL_DIALOG) {
    Map(this).Message(ui::WM_INSTRUMENTS_CHANGED, [this](ui::WPARAM w, ui::LPARAM) {
        m_events.push_back(w);
        return ui::LRESULT{0};
    });
}

WorkDir::WorkDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pages-gui-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
    m_previous = std::filesystem::current_path().string();
    std::filesystem::current_path(m_path);
}

WorkDir::~WorkDir() {
    std::error_code ignored;
    std::filesystem::current_path(m_previous, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

PagesTest::PagesTest() : sim({"--usb", std::string(kUsb) + ":SN1001"}) {
    ::setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
    ui::InstallUiSeam();
    g_nLastSliderPos = 1000;
    g_nOutputOption = 0;
    g_nInputOption = 0;
    g_bLinkError = false;
    g_nFailedSlot = -1;
    g_bPeerConnected = false;
}

PagesTest::~PagesTest() {
    SetPages({});
    g_pInstrumentLink = nullptr;
    if (link) {
        link->ClosePort();
    }
    ::unsetenv("QUORVEL_PORT_DIR");
}

void PagesTest::SetUp() {
    link = std::make_unique<CInstrumentLink>();
    g_pInstrumentLink = link.get();
    ASSERT_EQ(link->OpenPort(kUsbPort), kUsbPort);
    ASSERT_TRUE(g_bPortOpen);

    ASSERT_TRUE(main.Create(nullptr));
    main.ShowWindow(true);
    main.GetSafeHwnd()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.GetSafeHwnd()));
    ASSERT_TRUE(readings.Create(&main));
    ASSERT_TRUE(factors.Create(&main));
    ASSERT_TRUE(mode.Create(&main));
    SetPages({&main, &readings, &factors, &mode});
}

void PagesTest::Select(Page page) {
    if (link) {
        link->m_bHold = true;
    }
    if (page == m_current) {
        return;
    }
    ui::Dialog* pages[] = {&readings, &factors, &mode};
    if (m_current != kNone) {
        pages[m_current]->EnableWindow(false);
        pages[m_current]->ShowWindow(false);
    }
    m_current = page;
    if (page != kNone) {
        pages[page]->EnableWindow(true);
        pages[page]->ShowWindow(true);
    }
}

std::string PagesTest::Rx() {
    return sim.Received(kUsb);
}

void PagesTest::ClearRx() {
    // Bytes the page wrote before may still be on their way through the pseudo-terminal: wait
    // until they stop coming, so they are not taken for bytes of what follows.
    std::size_t seen = Rx().size();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
        const std::size_t now = Rx().size();
        if (now == seen) {
            break;
        }
        seen = now;
    }
    sim.ClearReceived(kUsb);
}

std::string PagesTest::RxSettled(std::size_t count) {
    sim.WaitReceived(kUsb, count, 3000);
    std::this_thread::sleep_for(std::chrono::milliseconds(kGraceMs));
    return Rx();
}

bool PagesTest::PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
    const std::int64_t deadline = quorvel::NowMs() + timeoutMs;
    while (!pred()) {
        if (quorvel::NowMs() >= deadline) {
            return false;
        }
        ui::PumpMessages(10);
    }
    return true;
}

void PagesTest::StopReadingsTimer() {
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

std::vector<std::string> ModeWrites(const std::string& rx) {
    std::vector<std::string> writes;
    for (std::size_t at = rx.find(static_cast<char>(cmd::kModeWrite)); at != std::string::npos;
         at = rx.find(static_cast<char>(cmd::kModeWrite), at + 1)) {
        const std::size_t end = rx.find(static_cast<char>(cmd::kCR), at);
        if (end == std::string::npos) {
            break;
        }
        writes.push_back(rx.substr(at, end + 1 - at));
        at = end;
    }
    return writes;
}

std::string Hex(const std::string& bytes) {
    return kestiv_sim::Hex(bytes);
}

}  // namespace pagestest

// The Readings page on screen for a simulated USB instrument, its timer asking for four polls a
// second: how many complete polls (five frames, five ACKs) the instrument sees per second, the
// share of one core this process uses meanwhile, and its peak resident memory.
//
//   readings_bench [seconds]    (default 60; runs offscreen unless QT_QPA_PLATFORM says otherwise)
#include <sys/resource.h>

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/quorvel_dlg.h"
#include "link/instrument_link.h"
#include "pages/command_set.h"
#include "platform/clock.h"
#include "sim_client.h"
#include "ui/ui.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long PeakRssKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Complete polls among the bytes the instrument received: the poll command and five ACKs.
// A private working directory: no settings or name file of another run is read or written.
class WorkDir {
public:
    WorkDir() {
        char dir[] = "/tmp/readings-bench-XXXXXX";
        if (::mkdtemp(dir) == nullptr) {
            throw std::runtime_error("cannot make a working directory");
        }
        m_dir = dir;
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
    }
    ~WorkDir() {
        std::error_code ignored;
        std::filesystem::current_path(m_previous, ignored);
        std::filesystem::remove_all(m_dir, ignored);
    }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

private:
    std::filesystem::path m_dir;
    std::filesystem::path m_previous;
};

int CompletePolls(const std::string& rx) {
    std::string complete = cmd::ReadingsPoll();
    for (int i = 0; i < 5; ++i) {
        complete += cmd::Ack() + "\r";
    }
    int count = 0;
    for (std::size_t at = rx.find(complete); at != std::string::npos;
         at = rx.find(complete, at + complete.size())) {
        ++count;
    }
    return count;
}

int Run(int seconds) {
    ::setenv("QUORVEL_SIM", QUORVEL_SIM_PATH, 0);
    WorkDir work;
    kestiv_sim::SimProcess sim({"--usb", "COM5:SN1001"});
    ::setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
    ui::InstallUiSeam();

    // The utility as it starts: with one instrument attached it connects it and shows Readings.
    CQuorvelDlg main;
    if (!main.Create(nullptr)) {
        std::fprintf(stderr, "cannot create the main window\n");
        return 1;
    }
    main.ShowWindow(true);
    const std::int64_t deadline = quorvel::NowMs() + 15000;
    while (!(g_bPortOpen && main.m_tabHost.m_nCurPage == CMyTabControl::kReadings)) {
        if (quorvel::NowMs() > deadline) {
            std::fprintf(stderr, "the window did not connect the simulated instrument\n");
            return 1;
        }
        ui::PumpMessages(10);
    }
    // Up to speed first: the start-up's exchanges are not part of the measurement.
    QTimer::singleShot(1000, [] { QApplication::exit(0); });
    QApplication::exec();
    sim.ClearReceived("COM5");

    const double cpu0 = CpuSeconds();
    const std::int64_t t0 = quorvel::NowMs();
    QTimer::singleShot(seconds * 1000, [] { QApplication::exit(0); });
    QApplication::exec();
    const double wall = static_cast<double>(quorvel::NowMs() - t0) / 1000.0;
    const double cpu = CpuSeconds() - cpu0;
    const int polls = CompletePolls(sim.Received("COM5"));
    const CReadings& readings = main.m_tabHost.m_readings;

    std::printf("Readings page, simulated USB instrument, %.1f s\n", wall);
    std::printf("  complete polls     %d (%.2f per second; the timer asks for 4)\n", polls,
                polls / wall);
    std::printf("  CPU of the process %.2f%% of one core\n", 100.0 * cpu / wall);
    std::printf("  peak memory        %.1f MiB (maxrss)\n",
                static_cast<double>(PeakRssKb()) / 1024.0);
    std::printf("  readings shown     rate %s, analogue %s, total %s\n", readings.m_strRate.c_str(),
                readings.m_strAnalogue.c_str(), readings.m_strTotal.c_str());
    main.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    try {
        return Run(seconds > 0 ? seconds : 60);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "readings_bench: %s\n", e.what());
        return 1;
    }
}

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
#include <string>

#include "link/instrument_link.h"
#include "pages/command_set.h"
#include "pages/factors_page.h"
#include "pages/mode_page.h"
#include "pages/readings_page.h"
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
    kestiv_sim::SimProcess sim({"--usb", "COM5:SN1001"});
    ::setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
    ui::InstallUiSeam();

    CInstrumentLink link;
    g_pInstrumentLink = &link;
    if (link.OpenPort(5) != 5) {
        std::fprintf(stderr, "cannot open the simulated instrument's port\n");
        return 1;
    }
    ui::Dialog main(res::IDD_QUORVEL_DIALOG);
    CReadings readings;
    CFactors factors;
    CMode mode;
    if (!main.Create(nullptr) || !readings.Create(&main) || !factors.Create(&main) ||
        !mode.Create(&main)) {
        std::fprintf(stderr, "cannot create the windows\n");
        return 1;
    }
    SetPages({&main, &readings, &factors, &mode});
    main.ShowWindow(true);

    // Up to speed first: the mode load and the first polls are not part of the measurement.
    readings.ShowWindow(true);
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

    readings.ShowWindow(false);
    SetPages({});
    g_pInstrumentLink = nullptr;
    link.ClosePort();

    std::printf("Readings page, simulated USB instrument, %.1f s\n", wall);
    std::printf("  complete polls     %d (%.2f per second; the timer asks for 4)\n", polls,
                polls / wall);
    std::printf("  CPU of the process %.2f%% of one core\n", 100.0 * cpu / wall);
    std::printf("  peak memory        %.1f MiB (maxrss)\n",
                static_cast<double>(PeakRssKb()) / 1024.0);
    std::printf("  readings shown     rate %s, analogue %s, total %s\n", readings.m_strRate.c_str(),
                readings.m_strAnalogue.c_str(), readings.m_strTotal.c_str());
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

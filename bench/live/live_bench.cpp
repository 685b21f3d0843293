// SPDX-License-Identifier: GPL-3.0-or-later
// The Live view open on the 1-hour window with an hour of history (14,400 points, synthetic)
// and a recording running, the Readings page polling a simulated USB instrument: the share of
// one core the process uses, the median time of one chart update, and the resident memory once
// the history holds 24 hours (345,600 points) drawn on the "Everything" window.
//
//   live_bench [seconds]    (default 60; runs offscreen unless QT_QPA_PLATFORM says otherwise)
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/quorvel_dlg.h"
#include "bench_support.h"
#include "link/instrument_link.h"
#include "live/feed.h"
#include "live/live_controls.h"
#include "live/live_view.h"
#include "live/recorder.h"
#include "main_window.h"
#include "platform/clock.h"
#include "sim_client.h"
#include "ui/ui.h"

namespace {

void RunFor(int ms) {
    QTimer::singleShot(ms, [] { QApplication::exit(0); });
    QApplication::exec();
}

// Synthetic answered polls, four a second from `from` on (ms since the epoch), through the feed
// as polls come, with the feed's clock set to their times.
void FillHistory(live::Feed& feed, std::int64_t from, std::int64_t points) {
    std::int64_t at = from;
    feed.SetClock([&at] { return QDateTime::fromMSecsSinceEpoch(at, Qt::UTC); });
    for (std::int64_t i = 0; i < points; ++i, at += 250) {
        const double t = static_cast<double>(i);
        feed.PollAnswered({QString::number(50.0 + 20.0 * std::sin(t / 3000.0) + std::fmod(t, 5.0)),
                           QStringLiteral("2.5"), QStringLiteral("V"), QStringLiteral("1"),
                           QStringLiteral("90"), QString::number(i)});
    }
    feed.SetClock({});
}

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Medians {
    double wallMs;  // on a busy machine mostly time spent waiting for a core
    double cpuMs;   // the work itself: new points, axes, layout and painting
};

// One update: the series and axes from the history, then the chart laid out and painted.
Medians MedianUpdate(live::LiveView& view, int runs) {
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = ThreadCpuMs();
        view.UpdateChart();
        view.ChartView()->viewport()->repaint();
        cpu.push_back(ThreadCpuMs() - cpu0);
        wall.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

int Run(int seconds) {
    ::setenv("QUORVEL_SIM", QUORVEL_SIM_PATH, 0);
    bench::WorkDir work("live-bench");
    kestiv_sim::SimProcess sim({"--usb", "COM5:SN1001"});
    ::setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
    ui::InstallUiSeam();

    CQuorvelDlg main;
    if (!bench::StartConnected(main)) {
        return 1;
    }
    live::LiveControls& controls = *main.Live();
    live::Feed& feed = live::Feed::Get();
    controls.Open();
    live::LiveView& view = *controls.View();
    view.resize(1000, 600);
    view.SetSpan(live::LiveView::Span::Hour);
    view.SetPaused(true);  // one update when it resumes, not one per synthetic point
    // After the polls the connect brought: the history keeps its order, so the synthetic hour
    // lies ahead of the clock and the real polls join its end (the cost of drawing is the same).
    FillHistory(feed,
                std::max<std::int64_t>(QDateTime::currentMSecsSinceEpoch(),
                                       controls.TheHistory().LastMs()) +
                    250,
                14'400);
    view.SetPaused(false);
    const QString csv = QString::fromStdString((work.Path() / "bench.csv").string());
    if (!controls.StartRecording(csv)) {
        return 1;
    }
    RunFor(1000);

    const double cpu0 = bench::CpuSeconds();
    const std::int64_t t0 = quorvel::NowMs();
    const qint64 rows0 = controls.TheRecorder().Rows();
    RunFor(seconds * 1000);
    const double wall = static_cast<double>(quorvel::NowMs() - t0) / 1000.0;
    const double cpu = bench::CpuSeconds() - cpu0;
    const qint64 rows = controls.TheRecorder().Rows() - rows0;
    const Medians hourUpdate = MedianUpdate(view, 200);

    std::printf("Live view, 1-hour window, %zu points, recording, %.1f s\n",
                controls.TheHistory().Size(), wall);
    std::printf("  rows recorded      %lld (%.2f per second)\n", static_cast<long long>(rows),
                static_cast<double>(rows) / wall);
    std::printf("  CPU of the process %.2f%% of one core\n", 100.0 * cpu / wall);
    std::printf("  chart update       %.2f ms CPU, %.2f ms wall, medians (1-hour window)\n",
                hourUpdate.cpuMs, hourUpdate.wallMs);

    controls.StopRecording();
    view.SetPaused(true);
    FillHistory(feed, controls.TheHistory().LastMs() + 250,
                static_cast<std::int64_t>(24 * 3600 * 4 - controls.TheHistory().Size()));
    view.SetPaused(false);
    view.SetSpan(live::LiveView::Span::All);
    const Medians dayUpdate = MedianUpdate(view, 50);
    RunFor(500);
    std::printf(
        "  24 hours           %zu points, chart update %.2f ms CPU, %.2f ms wall "
        "(everything), resident memory %.1f MiB\n",
        controls.TheHistory().Size(), dayUpdate.cpuMs, dayUpdate.wallMs, bench::RssMiB());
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
        std::fprintf(stderr, "live_bench: %s\n", e.what());
        return 1;
    }
}

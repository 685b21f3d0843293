// SPDX-License-Identifier: GPL-3.0-or-later
// The Live view's cost, in one run per round, against a simulated USB instrument:
//  1. CPU of the whole utility with the Readings page alone (4 polls a second), then with the
//     Live view open on the 1-hour window with an hour of history and a recording running
//     (taking turns, `seconds` each); the ratio of the two.
//  2. The cost of one poll on the "Everything" window (the new sample kept, the row recorded,
//     the chart redrawn and painted, as every poll would if none were coalesced) after one
//     simulated hour and after seven simulated days of history, on a view of its own with a
//     virtual clock; the ratio of the two.
//  3. The memory held after one simulated hour and after seven days: the history's own bytes
//     and the process's resident memory.
//
//   live_bench [runs] [seconds] [cpu|polls]    (default 3 and 30; "cpu": part 1 only, "polls":
//                                              parts 2 and 3; offscreen unless QT_QPA_PLATFORM
//                                              says otherwise)
#include <time.h>

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/quorvel_dlg.h"
#include "bench_support.h"
#include "live/live_controls.h"
#include "live/live_view.h"
#include "main_window.h"
#include "platform/clock.h"
#include "readings/feed.h"
#include "readings/history.h"
#include "readings/recorder.h"
#include "sim_client.h"
#include "ui/ui.h"

namespace {

void RunFor(int ms) {
    QTimer::singleShot(ms, [] { QApplication::exit(0); });
    QApplication::exec();
}

using bench::Of;
using bench::Print;
using bench::ThreadCpuMs;

// Synthetic polls, four a second, on the view's own feed with a virtual clock.
class Synthetic {
public:
    Synthetic() : m_recorder(m_feed), m_view(m_feed, m_history, m_recorder, nullptr) {
        m_feed.SetClock([this] { return QDateTime::fromMSecsSinceEpoch(m_at, Qt::UTC); });
        m_feed.InstrumentConnected(
            {QStringLiteral("SN1001"), QStringLiteral("Bench"), QStringLiteral("USB COM5")});
        m_history.StartTrace(m_at, QStringLiteral("SN1001"), QStringLiteral("Bench"));
        m_view.resize(1000, 600);
        m_view.SetSpan(live::LiveView::Span::All);
    }
    live::LiveView& View() { return m_view; }
    live::Recorder& TheRecorder() { return m_recorder; }
    const live::History& TheHistory() const { return m_history; }

    // One poll as the window takes it: the sample kept, then the feed told (row, figures).
    void Poll() {
        const double t = static_cast<double>(m_polls++);
        const double rate = 50.0 + 20.0 * std::sin(t / 3000.0) + std::fmod(t, 5.0);
        m_history.Append(m_at, rate);
        m_feed.PollAnswered({QString::number(rate), QStringLiteral("2.5"), QStringLiteral("V"),
                             QStringLiteral("1"), QStringLiteral("90"), QString::number(m_polls)});
        m_at += 250;
    }
    void PollsUntil(std::int64_t polls) {
        while (m_polls < polls) {
            Poll();
        }
    }
    // The median processor time of one poll with the chart redrawn and painted.
    double PollMs(int times) {
        std::vector<double> cpu;
        std::vector<double> update;
        std::vector<double> paint;
        for (int i = 0; i < times; ++i) {
            const double cpu0 = ThreadCpuMs();
            Poll();
            const double cpu1 = ThreadCpuMs();
            m_view.UpdateChart();
            const double cpu2 = ThreadCpuMs();
            m_view.ChartView()->viewport()->repaint();
            const double cpu3 = ThreadCpuMs();
            cpu.push_back(cpu3 - cpu0);
            update.push_back(cpu2 - cpu1);
            paint.push_back(cpu3 - cpu2);
        }
        m_updateMs.push_back(Of(update).median);
        m_paintMs.push_back(Of(paint).median);
        return Of(cpu).median;
    }
    std::vector<double> m_updateMs;  // of which the series and axes from the history
    std::vector<double> m_paintMs;   // of which the painting

private:
    std::int64_t m_at = 1'800'000'000'000;
    std::int64_t m_polls = 0;
    live::Feed m_feed;
    live::History m_history;
    live::Recorder m_recorder;
    live::LiveView m_view;
};

int Run(int runs, int seconds, const std::string& part) {
    const bool withPolls = part != "cpu";
    const bool withCpu = part != "polls";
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
    view.SetPaused(true);
    // An hour of synthetic history ahead of the clock; the real polls join its end.
    std::int64_t at = std::max<std::int64_t>(QDateTime::currentMSecsSinceEpoch(),
                                             controls.TheHistory().LastMs()) +
                      250;
    feed.SetClock([&at] { return QDateTime::fromMSecsSinceEpoch(at, Qt::UTC); });
    for (int i = 0; i < 14'400; ++i, at += 250) {
        feed.PollAnswered({QString::number(50.0 + 20.0 * std::sin(i / 3000.0)),
                           QStringLiteral("2.5"), QStringLiteral("V"), QStringLiteral("1"),
                           QStringLiteral("90"), QString::number(i)});
    }
    feed.SetClock({});
    view.SetPaused(false);
    view.close();
    RunFor(1000);

    std::vector<double> readingsCpu;
    std::vector<double> liveCpu;
    std::vector<double> ratio;
    std::vector<double> rowsPerSecond;
    const auto cpuShare = [&](int ms) {
        const double cpu0 = bench::CpuSeconds();
        const std::int64_t t0 = quorvel::NowMs();
        RunFor(ms);
        return 100.0 * (bench::CpuSeconds() - cpu0) * 1000.0 /
               static_cast<double>(quorvel::NowMs() - t0);
    };
    for (int run = 0; run < runs && withCpu; ++run) {
        // The Readings page alone.
        controls.StopRecording();
        if (controls.View() != nullptr) {
            controls.View()->close();
        }
        RunFor(500);
        readingsCpu.push_back(cpuShare(seconds * 1000));
        // The Live view on the 1-hour window, recording.
        controls.Open();
        const QString csv = QString::fromStdString((work.Path() / "bench.csv").string());
        if (!controls.StartRecording(csv)) {
            return 1;
        }
        RunFor(500);
        const qint64 rows0 = controls.TheRecorder().Rows();
        const std::int64_t t0 = quorvel::NowMs();
        liveCpu.push_back(cpuShare(seconds * 1000));
        rowsPerSecond.push_back(static_cast<double>(controls.TheRecorder().Rows() - rows0) *
                                1000.0 / static_cast<double>(quorvel::NowMs() - t0));
        ratio.push_back(liveCpu.back() / readingsCpu.back());
    }
    controls.StopRecording();
    view.close();
    if (!withPolls) {
        Print("CPU, Readings page alone", readingsCpu, "% of one core");
        Print("CPU, Live view (1 hour) + recording", liveCpu, "% of one core");
        Print("  ratio (target at most 1.5)", ratio, "");
        main.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
        return 0;
    }

    std::vector<double> hourPollMs;
    std::vector<double> hourUpdateMs;
    std::vector<double> hourPaintMs;
    std::vector<double> weekPaintMs;
    std::vector<double> weekUpdateMs;
    std::vector<double> weekPollMs;
    std::vector<double> pollRatio;
    std::vector<double> hourBytes;
    std::vector<double> weekBytes;
    std::vector<double> hourRss;
    std::vector<double> weekRss;
    for (int run = 0; run < runs; ++run) {
        Synthetic s;
        const QString csv = QString::fromStdString((work.Path() / "synthetic.csv").string());
        s.View().show();
        s.View().hide();  // filled unseen: the polls pay for no drawing
        s.PollsUntil(4 * 3600);
        s.View().show();
        QApplication::processEvents();
        s.TheRecorder().Start(csv, nullptr);
        hourPollMs.push_back(s.PollMs(200));
        hourUpdateMs.push_back(s.m_updateMs.back());
        hourPaintMs.push_back(s.m_paintMs.back());
        s.TheRecorder().Stop();
        hourBytes.push_back(static_cast<double>(s.TheHistory().MemoryBytes()) / 1024.0);
        hourRss.push_back(bench::RssMiB());
        s.View().hide();
        s.PollsUntil(7 * 24 * 3600 * 4);
        s.View().show();
        QApplication::processEvents();
        s.TheRecorder().Start(csv, nullptr);
        weekPollMs.push_back(s.PollMs(200));
        weekUpdateMs.push_back(s.m_updateMs.back());
        weekPaintMs.push_back(s.m_paintMs.back());
        s.TheRecorder().Stop();
        weekBytes.push_back(static_cast<double>(s.TheHistory().MemoryBytes()) / 1024.0);
        weekRss.push_back(bench::RssMiB());
        pollRatio.push_back(weekPollMs.back() / hourPollMs.back());
    }
    std::vector<double> rssGrowth;
    for (int run = 0; run < runs; ++run) {
        rssGrowth.push_back(weekRss[static_cast<std::size_t>(run)] -
                            hourRss[static_cast<std::size_t>(run)]);
    }

    std::printf("Live view, %d runs of %d s per phase: min / median / max\n", runs, seconds);
    Print("CPU, Readings page alone", readingsCpu, "% of one core");
    Print("CPU, Live view (1 hour) + recording", liveCpu, "% of one core");
    Print("  ratio (target at most 1.5)", ratio, "");
    Print("rows recorded", rowsPerSecond, "per second");
    Print("one poll, Everything, after 1 hour", hourPollMs, "ms CPU");
    Print("one poll, Everything, after 7 days", weekPollMs, "ms CPU");
    Print("  ratio (target within 1.2)", pollRatio, "");
    Print("  of which series and axes, after 1 hour", hourUpdateMs, "ms CPU");
    Print("  of which series and axes, after 7 days", weekUpdateMs, "ms CPU");
    Print("  of which painting, after 1 hour", hourPaintMs, "ms CPU");
    Print("  of which painting, after 7 days", weekPaintMs, "ms CPU");
    Print("history held after 1 hour", hourBytes, "KiB");
    Print("history held after 7 days", weekBytes, "KiB");
    Print("resident memory growth, 1 hour to 7 days", rssGrowth, "MiB (target within 2)");
    main.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    try {
        return Run(runs > 0 ? runs : 3, seconds > 0 ? seconds : 30,
                   argc > 3 ? std::string(argv[3]) : std::string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "live_bench: %s\n", e.what());
        return 1;
    }
}

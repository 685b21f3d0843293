// SPDX-License-Identifier: GPL-3.0-or-later
// A recording of a week at four readings a second (2.4 million rows, as the recorder writes
// them) opened in the recording window, offscreen unless QT_QPA_PLATFORM says otherwise:
//  1. the time from Open to the first painting of the whole week (target under 3 s);
//  2. the resident memory then, and the most the process held (target under 200 MiB);
//  3. the processor time of the window thread for one zoom step and one pan step, each with
//     the chart redrawn and painted, at every zoom level from the whole week to a minute
//     (target a median under 16 ms).
//
//   replay_bench [runs] [file]    (default 3; a file of the form to open instead of a made one)
#include <time.h>

#include <QApplication>
#include <QChartView>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_support.h"
#include "live/replay_window.h"
#include "live/trend_chart_view.h"
#include "readings/csv.h"

namespace {

using bench::Print;
using bench::ThreadCpuMs;

// The rows as the recorder writes them; a few events among them.
std::string MakeWeek(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    const QByteArray header = live::HeaderLine();
    std::fwrite(header.constData(), 1, static_cast<std::size_t>(header.size()), f);
    const std::int64_t start = 1'800'000'000'000;
    const std::int64_t count = 7LL * 24 * 3600 * 4;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t ms = start + i * 250;
        const QByteArray time =
            live::UtcText(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)).toLatin1();
        if (i % 100'000 == 50'000) {
            std::fprintf(f,
                         "%s,KV-10231,Pump house,USB COM3,,,,,,,,factor,High Alarm,%lld,%lld\r\n",
                         time.constData(), static_cast<long long>(80 + i % 7),
                         static_cast<long long>(81 + i % 7));
        }
        const double rate =
            50.0 + 20.0 * static_cast<double>((i / 7) % 13) / 13.0 + static_cast<double>(i % 5);
        std::fprintf(
            f, "%s,KV-10231,Pump house,USB COM3,%.3f,%.2f,mA,31.50,99.25,%lld,%lld,poll,,,\r\n",
            time.constData(), rate, 4 + rate / 10, static_cast<long long>(i * 3),
            static_cast<long long>(i + 1));
    }
    std::fclose(f);
    return path;
}

int Run(int runs, std::string file) {
    bench::WorkDir work("replay-bench");
    if (file.empty()) {
        QElapsedTimer made;
        made.start();
        file = MakeWeek((work.Path() / "week.csv").string());
        std::printf("made %s in %.1f s\n", file.c_str(), static_cast<double>(made.elapsed()) / 1e3);
    }
    std::vector<double> firstPaint;
    std::vector<double> rss;
    std::vector<double> zoom;
    std::vector<double> pan;
    for (int run = 0; run < runs; ++run) {
        live::ReplayWindow window;
        window.resize(1000, 560);
        window.show();
        QApplication::processEvents();
        QEventLoop wait;
        bool ok = false;
        QObject::connect(&window, &live::ReplayWindow::loaded, &wait, [&](bool loaded) {
            ok = loaded;
            wait.quit();
        });
        QElapsedTimer opened;
        opened.start();
        window.Open(QString::fromStdString(file));
        wait.exec();
        if (!ok) {
            std::fprintf(stderr, "replay_bench: %s\n",
                         window.StatusText().toLocal8Bit().constData());
            return 1;
        }
        window.ChartView()->viewport()->repaint();
        firstPaint.push_back(static_cast<double>(opened.nsecsElapsed()) / 1e9);
        rss.push_back(bench::RssMiB());
        const auto step = [&](const auto& change) {
            const double cpu0 = ThreadCpuMs();
            change();
            window.ChartView()->viewport()->repaint();
            return ThreadCpuMs() - cpu0;
        };
        // In to a minute and back out, panning at each level.
        for (int i = 0; i < 26; ++i) {
            const auto [from, to] = window.ShownRange();
            const double centre =
                static_cast<double>(from + to) / 2 + static_cast<double>(i * 7919);
            zoom.push_back(step([&] { window.ZoomBy(centre, 0.6); }));
            pan.push_back(step([&] { window.PanBy(static_cast<double>(to - from) * 0.05); }));
        }
        for (int i = 0; i < 26; ++i) {
            const auto [from, to] = window.ShownRange();
            zoom.push_back(
                step([&] { window.ZoomBy(static_cast<double>(from + to) / 2, 1 / 0.6); }));
            pan.push_back(step([&] { window.PanBy(-static_cast<double>(to - from) * 0.05); }));
        }
        std::printf("run %d: %zu readings, history %.1f MiB\n", run + 1,
                    window.TheRecording()->Size(),
                    static_cast<double>(window.TheRecording()->MemoryBytes()) / 1048576.0);
    }
    std::printf("A week's recording, %d runs: min / median / max\n", runs);
    Print("Open to first paint (target under 3)", firstPaint, "s");
    Print("resident memory after opening (target < 200)", rss, "MiB");
    std::printf("  %-44s %9.1f MiB\n", "the most the process held",
                static_cast<double>(bench::PeakRssKb()) / 1024.0);
    Print("one zoom step, thread CPU (median < 16)", zoom, "ms");
    Print("one pan step, thread CPU (median < 16)", pan, "ms");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    try {
        return Run(runs > 0 ? runs : 3, argc > 2 ? std::string(argv[2]) : std::string());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "replay_bench: %s\n", e.what());
        return 1;
    }
}

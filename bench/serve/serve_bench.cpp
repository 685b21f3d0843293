// SPDX-License-Identifier: GPL-3.0-or-later
// The service mode under load: simulated Wi-Fi and USB instruments, quorvelctl serve publishing to
// a local mosquitto, a subscriber counting what arrives. Reports polls per second per
// instrument, the service's CPU use and resident memory, and the latency from the end of a poll
// (the reading's time, stamped when the last frame came) to the subscriber.
//
// Starts the Wi-Fi listener, so it must run inside a private network namespace:
//   tests/support/netns-run.sh build/default/bench/serve/serve_bench [SECONDS] [WIFI USB]...
// Without instrument counts it first lets 32 Wi-Fi instruments join at the same moment (the
// simulator's crowd) beside 4 USB ones already published, and reports the time until all 36
// publish; then it runs 32 Wi-Fi + 4 USB for SECONDS (60), then 1, 8 and 36 instruments for a
// third of that each, for the CPU growth.
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "serve/serve_fixture.h"
#include "service_bench.h"
#include "sim_client.h"

namespace {

struct Result {
    double minRate = 0, meanRate = 0, cpuPercent = 0, medianMs = 0, p99Ms = 0;
    long rssKb = 0;
    int instruments = 0, publishing = 0;
};

Result Run(int wifi, int usb, int seconds) {
    bench::BrokerRig rig("serve-bench");
    serve_test::Subscriber& sub = *rig.sub;

    std::vector<std::string> simArgs = {"--multicast"};
    std::vector<std::string> serials;
    for (int i = 0; i < usb; ++i) {
        serials.push_back("U" + std::to_string(i));
        simArgs.insert(simArgs.end(),
                       {"--usb", "COM" + std::to_string(i + 1) + ":" + serials.back()});
    }
    for (int i = 0; i < wifi; ++i) {
        serials.push_back("W" + std::to_string(i));
        simArgs.insert(simArgs.end(), {"--wifi", serials.back()});
    }
    kestiv_sim::SimProcess sim(simArgs);
    std::vector<std::string> args = {"--mqtt", rig.BrokerUrl(), "--host", "bench"};
    if (wifi > 0) {
        args.push_back("--wifi");
    }
    serve_test::ServeProcess serve(rig.work.path().string(), sim.PortDir(), args);
    const auto publishing = [&] {
        return static_cast<int>(bench::ReadingsByTopic(sub.Messages()).size());
    };
    kestiv_sim::WaitUntil([&] { return publishing() == wifi + usb; }, 60000, 200);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // settled

    const pid_t pid = serve.Pid();
    const std::size_t mark = sub.Count();
    const bench::ProcessUse before = bench::UseOf(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const bench::ProcessUse after = bench::UseOf(pid);
    const std::vector<serve_test::Message> messages = sub.Messages(mark);

    Result r;
    r.instruments = wifi + usb;
    std::vector<double> latency;
    for (const serve_test::Message& m : messages) {
        if (bench::IsReading(m)) {
            latency.push_back(static_cast<double>(m.wallMs - m.TimeMs()));
        }
    }
    const std::map<std::string, int> count = bench::ReadingsByTopic(messages);
    r.publishing = static_cast<int>(count.size());
    const bench::Rates rates = bench::RatesOf(count, r.instruments, elapsed);
    r.minRate = rates.min;
    r.meanRate = rates.mean;
    r.cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / elapsed;
    r.rssKb = after.rssKb;
    std::sort(latency.begin(), latency.end());
    if (!latency.empty()) {
        r.medianMs = latency[latency.size() / 2];
        r.p99Ms = latency[std::min(latency.size() - 1, latency.size() * 99 / 100)];
    }
    serve.Stop();
    return r;
}

// Seconds from the moment 32 Wi-Fi instruments connect together until every one of them and the
// 4 USB instruments published a reading; negative when not all did within a minute.
double JoinTogether() {
    bench::BrokerRig rig("serve-bench");
    serve_test::Subscriber& sub = *rig.sub;
    kestiv_sim::SimProcess sim(
        {"--usb", "COM1:U1", "--usb", "COM2:U2", "--usb", "COM3:U3", "--usb", "COM4:U4"});
    serve_test::ServeProcess serve(rig.work.path().string(), sim.PortDir(),
                                   {"--mqtt", rig.BrokerUrl(), "--host", "bench", "--wifi"});
    const auto publishing = [&] {
        return static_cast<int>(bench::ReadingsByTopic(sub.Messages()).size());
    };
    kestiv_sim::WaitUntil([&] { return publishing() == 4; }, 60000, 50);
    const auto start = std::chrono::steady_clock::now();
    sim.Ok("crowd 32 J 127.0.0.1:50112");
    const bool all = kestiv_sim::WaitUntil([&] { return publishing() == 36; }, 60000, 10);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    serve.Stop();
    return all ? seconds : -seconds;
}

void Print(const Result& r) {
    std::printf(
        "%2d instruments (%2d publishing): polls/s per instrument min %.2f mean %.2f | CPU %.1f%% "
        "of a core | latency median %.1f ms p99 %.1f ms | RSS %ld kB\n",
        r.instruments, r.publishing, r.minRate, r.meanRate, r.cpuPercent, r.medianMs, r.p99Ms,
        r.rssKb);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!bench::InPrivateNetwork()) {
        return 2;
    }
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    if (argc > 3) {
        for (int i = 2; i + 1 < argc; i += 2) {
            Print(Run(std::atoi(argv[i]), std::atoi(argv[i + 1]), seconds));
        }
        return 0;
    }
    const double join = JoinTogether();
    std::printf("32 Wi-Fi instruments joining at the same moment beside 4 USB: %s after %.2f s\n",
                join >= 0 ? "all 36 publishing" : "NOT all publishing", join >= 0 ? join : -join);
    std::fflush(stdout);
    Print(Run(32, 4, seconds));
    const int part = std::max(5, seconds / 3);
    Print(Run(0, 1, part));
    Print(Run(4, 4, part));
    Print(Run(32, 4, part));
    return 0;
}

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

#include "listener/private_network.h"
#include "scratch_dir.h"
#include "serve/serve_fixture.h"
#include "sim_client.h"

namespace {

struct ProcessUse {
    double cpuSeconds = 0;
    long rssKb = 0;
};

ProcessUse Use(pid_t pid) {
    ProcessUse u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    std::vector<std::string> f;
    while (fields >> field) {
        f.push_back(field);
    }
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    if (f.size() > 12) {
        u.cpuSeconds = (std::stod(f[11]) + std::stod(f[12])) / tick;  // utime, stime
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            u.rssKb = std::stol(line.substr(6));
        }
    }
    return u;
}

struct Result {
    double minRate = 0, meanRate = 0, cpuPercent = 0, medianMs = 0, p99Ms = 0;
    long rssKb = 0;
    int instruments = 0, publishing = 0;
};

Result Run(int wifi, int usb, int seconds) {
    test_support::ScratchDir work("serve-bench");
    work.Write("WifiSettings.txt", "1000\r\n\r\n\r\n50111\r\n\r\n\r\n\r\n");
    serve_test::Broker broker(work.path().string(), serve_test::FreePort());
    broker.Start();
    serve_test::Subscriber sub(broker.Port(), "quorvel/#");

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
    std::vector<std::string> args = {"--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.Port()),
                                     "--host", "bench"};
    if (wifi > 0) {
        args.push_back("--wifi");
    }
    serve_test::ServeProcess serve(work.path().string(), sim.PortDir(), args);
    const auto publishing = [&] {
        std::map<std::string, int> seen;
        for (const serve_test::Message& m : sub.Messages()) {
            if (m.topic.size() > 9 && m.topic.substr(m.topic.size() - 9) == "/readings") {
                ++seen[m.topic];
            }
        }
        return static_cast<int>(seen.size());
    };
    kestiv_sim::WaitUntil([&] { return publishing() == wifi + usb; }, 60000, 200);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // settled

    const pid_t pid = serve.Pid();
    const std::size_t mark = sub.Count();
    const ProcessUse before = Use(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const ProcessUse after = Use(pid);
    const std::vector<serve_test::Message> messages = sub.Messages(mark);

    Result r;
    r.instruments = wifi + usb;
    std::map<std::string, int> count;
    std::vector<double> latency;
    for (const serve_test::Message& m : messages) {
        if (m.topic.size() > 9 && m.topic.substr(m.topic.size() - 9) == "/readings") {
            ++count[m.topic];
            latency.push_back(static_cast<double>(m.wallMs - m.TimeMs()));
        }
    }
    r.publishing = static_cast<int>(count.size());
    r.minRate = count.size() == static_cast<std::size_t>(r.instruments) ? 1e9 : 0;
    double sum = 0;
    for (const auto& [topic, n] : count) {
        r.minRate = std::min(r.minRate, n / elapsed);
        sum += n / elapsed;
    }
    r.meanRate = count.empty() ? 0 : sum / static_cast<double>(count.size());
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
    test_support::ScratchDir work("serve-bench");
    work.Write("WifiSettings.txt", "1000\r\n\r\n\r\n50111\r\n\r\n\r\n\r\n");
    serve_test::Broker broker(work.path().string(), serve_test::FreePort());
    broker.Start();
    serve_test::Subscriber sub(broker.Port(), "quorvel/#");
    kestiv_sim::SimProcess sim(
        {"--usb", "COM1:U1", "--usb", "COM2:U2", "--usb", "COM3:U3", "--usb", "COM4:U4"});
    serve_test::ServeProcess serve(work.path().string(), sim.PortDir(),
                                   {"--mqtt", "mqtt://127.0.0.1:" + std::to_string(broker.Port()),
                                    "--host", "bench", "--wifi"});
    const auto publishing = [&] {
        std::map<std::string, int> seen;
        for (const serve_test::Message& m : sub.Messages()) {
            if (m.topic.size() > 9 && m.topic.substr(m.topic.size() - 9) == "/readings") {
                ++seen[m.topic];
            }
        }
        return static_cast<int>(seen.size());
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
    if (!listener_test::OnlyLoopback()) {
        std::fprintf(stderr, "run me through tests/support/netns-run.sh\n");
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

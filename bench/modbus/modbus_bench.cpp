// SPDX-License-Identifier: GPL-3.0-or-later
// The service's Modbus TCP server beside its MQTT publishing: 32 Wi-Fi and 4 USB instruments of
// the simulator, quorvelctl serve with --mqtt and --modbus, and Modbus clients (libmodbus) that
// each read all input registers of every unit once a second. Reports the service's CPU, the
// Modbus response times and the polls per second per instrument (from the readings that reach
// the broker), first without Modbus clients, then with them.
//
// Starts the Wi-Fi listener, so it must run inside a private network namespace:
//   tests/support/netns-run.sh build/default/bench/modbus/modbus_bench [SECONDS] [CLIENTS]
// (defaults 60 s and 16 clients).
#include <modbus/modbus.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "serve/serve_fixture.h"
#include "service_bench.h"
#include "sim_client.h"
#include "telemetry/modbus_map.h"

namespace {

// Brings up a broker rig, a simulator and the service once, waits until readings from all the
// instruments have arrived, and then runs the same measurement twice against that one service
// process. Measure brackets a time window with CPU and message-count readings while Client
// threads, if there are any, fill result slots of their own. It joins the threads before merging
// those slots into a Phase, which Print turns into one line of output. The baseline phase is the
// same code path with zero clients.
constexpr int kWifi = 32;
constexpr int kUsb = 4;

// Result of one measured window. responseMs holds milliseconds and must be sorted ascending before
// Print, which picks percentiles by index and takes the last element as the maximum. requests is
// the size of responseMs, so a client that never connected adds to failures but not to requests.
struct Phase {
    double cpuPercent = 0, minRate = 0, meanRate = 0;
    std::vector<double> responseMs;
    long requests = 0, failures = 0;
};

// One client: every unit's input registers once a second, for `seconds`.
void Client(int port, int units, int seconds, std::vector<double>* times, long* failures) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (ctx == nullptr || modbus_connect(ctx) != 0) {
        ++*failures;
        if (ctx != nullptr) {
            modbus_free(ctx);
        }
        return;
    }
    modbus_set_response_timeout(ctx, 2, 0);
    const int count = telemetry::RegisterCount(telemetry::RegisterTable::Input);
    std::vector<std::uint16_t> registers(static_cast<std::size_t>(count));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    auto next = std::chrono::steady_clock::now();
    // next advances from its own previous value, not from the current time, so slow rounds do not
    // shift the schedule: after a round longer than a second, sleep_until returns at once and the
    // client catches up. With 60 seconds and 36 units an on-time client makes 60 rounds, 2160
    // requests.
    while (next < end) {
        for (int unit = 1; unit <= units; ++unit) {
            modbus_set_slave(ctx, unit);
            const auto start = std::chrono::steady_clock::now();
            const int n = modbus_read_input_registers(ctx, 0, count, registers.data());
            // Recorded before the result is checked, so failed and timed-out reads count in the
            // response times too.
            times->push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            if (n != count) {
                ++*failures;
            }
        }
        next += std::chrono::seconds(1);
        std::this_thread::sleep_until(next);
    }
    modbus_close(ctx);
    modbus_free(ctx);
}

Phase Measure(pid_t pid, serve_test::Subscriber& sub, int seconds, int clients, int port) {
    const std::size_t mark = sub.Count();
    const double before = bench::UseOf(pid).cpuSeconds;
    const auto start = std::chrono::steady_clock::now();
    // Both vectors get their full size before a thread starts and are never resized, so the
    // pointers handed to the threads stay valid. Each thread writes only its own slot, which needs
    // no lock because the slots are read after the joins.
    std::vector<std::vector<double>> times(static_cast<std::size_t>(clients));
    std::vector<long> failures(static_cast<std::size_t>(clients), 0);
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back(Client, port, kWifi + kUsb, seconds,
                             &times[static_cast<std::size_t>(c)],
                             &failures[static_cast<std::size_t>(c)]);
        // Spread over the second, as independent SCADA clients would be.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / std::max(1, clients)));
    }
    // With no clients there is nothing to join, and this wait alone gives the phase its length.
    std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
    for (std::thread& t : threads) {
        t.join();
    }
    // Taken after the joins, because staggered clients outlast the nominal window: with 16 clients
    // the step is 1000 / 16 = 62 ms, so the last starts about 930 ms late and ends that much
    // later. Rates and CPU share are divided by this real time.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Phase p;
    p.cpuPercent = 100.0 * (bench::UseOf(pid).cpuSeconds - before) / elapsed;
    const bench::Rates rates =
        bench::RatesOf(bench::ReadingsByTopic(sub.Messages(mark)), kWifi + kUsb, elapsed);
    p.minRate = rates.min;
    p.meanRate = rates.mean;
    for (std::size_t c = 0; c < times.size(); ++c) {
        p.responseMs.insert(p.responseMs.end(), times[c].begin(), times[c].end());
        p.failures += failures[c];
    }
    p.requests = static_cast<long>(p.responseMs.size());
    std::sort(p.responseMs.begin(), p.responseMs.end());
    return p;
}

void Print(const char* name, const Phase& p) {
    // Value at quantile q of the sorted times: 2160 entries and q 0.99 give 2138.4, cut to index
    // 2138. The min keeps the index inside the vector, and a phase without requests yields 0.
    const auto at = [&p](double q) {
        return p.responseMs.empty()
                   ? 0.0
                   : p.responseMs[std::min(
                         p.responseMs.size() - 1,
                         static_cast<std::size_t>(q * static_cast<double>(p.responseMs.size())))];
    };
    std::printf(
        "%-22s CPU %.1f%% of a core | polls/s per instrument min %.2f mean %.2f | Modbus "
        "requests %ld, failed %ld, response median %.2f ms p99 %.2f ms max %.2f ms\n",
        name, p.cpuPercent, p.minRate, p.meanRate, p.requests, p.failures, at(0.5), at(0.99),
        p.responseMs.empty() ? 0.0 : p.responseMs.back());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!bench::InPrivateNetwork()) {
        return 2;
    }
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const int clients = argc > 2 ? std::atoi(argv[2]) : 16;

    bench::BrokerRig rig("modbus-bench");
    serve_test::Subscriber& sub = *rig.sub;
    std::vector<std::string> simArgs = {"--multicast"};
    for (int i = 0; i < kUsb; ++i) {
        simArgs.insert(simArgs.end(),
                       {"--usb", "COM" + std::to_string(i + 1) + ":U" + std::to_string(i)});
    }
    for (int i = 0; i < kWifi; ++i) {
        simArgs.insert(simArgs.end(), {"--wifi", "W" + std::to_string(i)});
    }
    kestiv_sim::SimProcess sim(simArgs);
    // Chosen before the service starts, as the service listens on it and the clients connect to
    // it.
    const int port = serve_test::FreePort();
    serve_test::ServeProcess serve(rig.work.path().string(), sim.PortDir(),
                                   {"--mqtt", rig.BrokerUrl(), "--host", "bench", "--wifi",
                                    "--modbus", "127.0.0.1:" + std::to_string(port)});
    // Counts distinct topics, so an instrument that publishes repeatedly cannot stand in for one
    // still silent.
    const bool all = kestiv_sim::WaitUntil(
        [&] {
            return bench::ReadingsByTopic(sub.Messages()).size() ==
                   static_cast<std::size_t>(kWifi + kUsb);
        },
        60000, 200);
    if (!all) {
        std::fprintf(stderr, "not every instrument published within a minute\n");
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));  // settled
    Print("MQTT only:", Measure(serve.Pid(), sub, seconds, 0, port));
    Print(("MQTT + " + std::to_string(clients) + " Modbus:").c_str(),
          Measure(serve.Pid(), sub, seconds, clients, port));
    serve.Stop();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the service's benchmarks measure: the service process's processor time and memory, and
// the readings that reach the broker per instrument.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "listener/private_network.h"
#include "scratch_dir.h"
#include "serve/serve_fixture.h"

namespace bench {

struct ProcessUse {
    double cpuSeconds = 0;  // user and system
    long rssKb = 0;
};

inline ProcessUse UseOf(pid_t pid) {
    ProcessUse u;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string field; fields >> field;) {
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

inline bool IsReading(const serve_test::Message& m) {
    return m.topic.size() > 9 && m.topic.substr(m.topic.size() - 9) == "/readings";
}

// Readings by instrument topic.
inline std::map<std::string, int> ReadingsByTopic(
    const std::vector<serve_test::Message>& messages) {
    std::map<std::string, int> count;
    for (const serve_test::Message& m : messages) {
        if (IsReading(m)) {
            ++count[m.topic];
        }
    }
    return count;
}

// Readings per second per instrument over `seconds`: the lowest (0 unless all `instruments`
// published) and the mean.
struct Rates {
    double min = 0, mean = 0;
};
inline Rates RatesOf(const std::map<std::string, int>& count, int instruments, double seconds) {
    Rates r;
    r.min = count.size() == static_cast<std::size_t>(instruments) ? 1e9 : 0;
    double sum = 0;
    for (const auto& [topic, n] : count) {
        r.min = std::min(r.min, n / seconds);
        sum += n / seconds;
    }
    r.mean = count.empty() ? 0 : sum / static_cast<double>(count.size());
    return r;
}

// A working directory with Wi-Fi on (base port 50111), a broker on 127.0.0.1 and a subscriber to
// all under quorvel/.
struct BrokerRig {
    explicit BrokerRig(const char* tag) : work(tag) {
        work.Write("WifiSettings.txt", "1000\r\n\r\n\r\n50111\r\n\r\n\r\n\r\n");
        broker = std::make_unique<serve_test::Broker>(work.path().string(), serve_test::FreePort());
        broker->Start();
        sub = std::make_unique<serve_test::Subscriber>(broker->Port(), "quorvel/#");
    }
    std::string BrokerUrl() const { return "mqtt://127.0.0.1:" + std::to_string(broker->Port()); }

    test_support::ScratchDir work;
    std::unique_ptr<serve_test::Broker> broker;
    std::unique_ptr<serve_test::Subscriber> sub;
};

// The service's listener sends beacons: false, having said so, outside a private network
// namespace.
inline bool InPrivateNetwork() {
    if (!listener_test::OnlyLoopback()) {
        std::fprintf(stderr, "run me through tests/support/netns-run.sh\n");
        return false;
    }
    return true;
}

}  // namespace bench

// The whole utility's readings poll as the instrument feels it: the Readings page on screen for a
// simulated USB instrument, its timer asking for four polls a second, against a minimal client (a
// thread of plain blocking reads and writes) polling a second simulated instrument in the same
// run. The two take turns: the client polls half-way between two polls of the utility, so both
// start from idle and neither meets the other's exchange on the two cores. Each poll is timed from
// the instrument's side: from the arrival of the poll command to the arrival of its fifth ACK. A
// run has two phases, readings changing every poll and a fixed rate; each gives the ratio of the
// medians. Besides: the polls per second the utility completes, the share of one core the utility
// uses (the client thread's own time taken out), and the peak resident memory.
//
//   readings_bench [runs] [seconds per phase]    (default 3 and 20; offscreen unless
//                                                  QT_QPA_PLATFORM says otherwise)
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/quorvel_dlg.h"
#include "bench_support.h"
#include "link/instrument_link.h"
#include "main_window.h"
#include "platform/clock.h"
#include "protocol/command_set.h"
#include "readings/feed.h"
#include "sim_client.h"
#include "ui/ui.h"

namespace {

std::vector<double> g_ratioChanging;
std::vector<double> g_ratioFixed;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void Summary(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-46s min/median/max %.2f / %.2f / %.2f over %zu runs\n", what, v.front(),
                v[v.size() / 2], v.back(), v.size());
}

// The complete polls the instrument received, in microseconds: each from the chunk with the poll
// command to the chunk that brought its fifth ACK, and split at each ACK's arrival (a step is
// the instrument's frame out and the acknowledge back), so that a slow poll shows where.
struct Polls {
    std::vector<double> durations;
    std::array<std::vector<double>, 5> steps;

    std::string StepMedians() const {
        std::string text;
        for (const std::vector<double>& step : steps) {
            text += (text.empty() ? "" : " ") + std::to_string(std::lround(Median(step)));
        }
        return text;
    }
};

Polls PollsOf(const std::vector<kestiv_sim::RxChunk>& chunks) {
    const std::string ack = cmd::Ack() + "\r";
    const std::string poll = cmd::ReadingsPoll();
    std::string bytes;
    std::vector<double> at;  // arrival of each byte
    for (const kestiv_sim::RxChunk& c : chunks) {
        bytes += c.bytes;
        at.insert(at.end(), c.bytes.size(), c.ms * 1000.0);
    }
    std::string complete = poll;
    for (int i = 0; i < 5; ++i) {
        complete += ack;
    }
    Polls polls;
    for (std::size_t pos = bytes.find(complete); pos != std::string::npos;
         pos = bytes.find(complete, pos + complete.size())) {
        polls.durations.push_back(at[pos + complete.size() - 1] - at[pos]);
        std::size_t previous = pos;
        for (std::size_t k = 0; k < polls.steps.size(); ++k) {
            const std::size_t end = pos + poll.size() + (k + 1) * ack.size() - 1;
            polls.steps[k].push_back(at[end] - at[previous]);
            previous = end;
        }
    }
    return polls;
}

// The minimal client: a raw descriptor, blocking writes, reads bounded by poll, nothing else.
class MinimalClient {
public:
    explicit MinimalClient(const std::string& device) {
        m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) {
            throw std::runtime_error("the minimal client cannot open " + device);
        }
        termios t{};
        ::tcgetattr(m_fd, &t);
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B115200);
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    ~MinimalClient() {
        Stop();
        ::close(m_fd);
    }
    MinimalClient(const MinimalClient&) = delete;
    MinimalClient& operator=(const MinimalClient&) = delete;

    void Start() {
        m_run = true;
        m_thread = std::thread([this] { Run(); });
    }
    void Stop() {
        if (m_thread.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_run = false;
            }
            m_turn.notify_one();
            m_thread.join();
        }
    }
    // The utility has just polled: the client's turn comes half-way to its next poll.
    void UtilityPolled() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_utilityPolledAt = std::chrono::steady_clock::now();
            ++m_utilityPolls;
        }
        m_turn.notify_one();
    }
    double CpuSeconds() const { return m_cpuSeconds; }

private:
    void Run() {
        const std::string poll = cmd::ReadingsPoll();
        const std::string ack = cmd::Ack() + "\r";
        std::uint64_t seen = 0;
        for (;;) {
            std::chrono::steady_clock::time_point at;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Bounded: a utility that stopped polling ends the client's turns too.
                m_turn.wait_for(lock, std::chrono::seconds(1),
                                [&] { return !m_run || m_utilityPolls != seen; });
                if (!m_run) {
                    break;
                }
                if (m_utilityPolls == seen) {
                    continue;
                }
                seen = m_utilityPolls;
                at = m_utilityPolledAt + std::chrono::milliseconds(125);
            }
            std::this_thread::sleep_until(at);
            if (::write(m_fd, poll.data(), poll.size()) != static_cast<ssize_t>(poll.size())) {
                continue;
            }
            for (int frame = 0; frame < 5; ++frame) {
                char buf[12];
                std::size_t got = 0;
                while (got < sizeof buf) {
                    pollfd p{m_fd, POLLIN, 0};
                    if (::poll(&p, 1, 100) <= 0) {
                        break;
                    }
                    const ssize_t n = ::read(m_fd, buf + got, sizeof buf - got);
                    if (n <= 0) {
                        break;
                    }
                    got += static_cast<std::size_t>(n);
                }
                if (got < sizeof buf) {
                    break;
                }
                (void)!::write(m_fd, ack.data(), ack.size());
            }
        }
        timespec cpu{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        m_cpuSeconds = static_cast<double>(cpu.tv_sec) + static_cast<double>(cpu.tv_nsec) / 1e9;
    }

    int m_fd = -1;
    std::mutex m_mutex;
    std::condition_variable m_turn;
    bool m_run = false;
    std::chrono::steady_clock::time_point m_utilityPolledAt;
    std::uint64_t m_utilityPolls = 0;
    std::thread m_thread;
    std::atomic<double> m_cpuSeconds{0};
};

void RunFor(int seconds) {
    QTimer::singleShot(seconds * 1000, [] { QApplication::exit(0); });
    QApplication::exec();
}

int Run(int runs, int seconds) {
    ::setenv("QUORVEL_SIM", QUORVEL_SIM_PATH, 0);
    bench::WorkDir work("readings-bench");
    // Two simulators, each with a port directory of its own: the utility sees only its own
    // instrument (with two it would connect one and open the list).
    kestiv_sim::SimProcess sim({"--usb", "COM5:SN1001"});
    kestiv_sim::SimProcess other({"--usb", "COM6:SN1002"});
    ::setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
    ui::InstallUiSeam();

    // The utility as it starts: with one instrument attached it connects it and shows Readings.
    CQuorvelDlg main;
    if (!bench::StartConnected(main)) {
        return 1;
    }
    // Up to speed first: the start-up's exchanges are not part of the measurement.
    RunFor(1);

    std::vector<double> cpuPercent;
    std::vector<double> rate;
    for (int run = 0; run < runs; ++run) {
        for (const bool fixed : {false, true}) {
            const std::string rateSetting = fixed ? " rate 123.4" : " rate live";
            sim.Ok("set COM5" + rateSetting);
            other.Ok("set COM6" + rateSetting);
            MinimalClient client(other.PortPath("COM6"));
            const QMetaObject::Connection turns = QObject::connect(
                &live::Feed::Get(), &live::Feed::polled,
                [&client](const QDateTime&, const live::Reading&) { client.UtilityPolled(); });
            sim.ClearReceived("COM5");
            other.ClearReceived("COM6");
            client.Start();
            const double cpu0 = bench::CpuSeconds();
            const std::int64_t t0 = quorvel::NowMs();
            RunFor(seconds);
            const double wall = static_cast<double>(quorvel::NowMs() - t0) / 1000.0;
            QObject::disconnect(turns);
            client.Stop();
            const double cpu = bench::CpuSeconds() - cpu0 - client.CpuSeconds();

            const Polls utility = PollsOf(sim.ReceivedChunks("COM5"));
            const Polls minimal = PollsOf(other.ReceivedChunks("COM6"));
            const double ratio = Median(utility.durations) / Median(minimal.durations);
            (fixed ? g_ratioFixed : g_ratioChanging).push_back(ratio);
            if (!fixed) {
                cpuPercent.push_back(100.0 * cpu / wall);
                rate.push_back(static_cast<double>(utility.durations.size()) / wall);
            }
            std::printf(
                "run %d, %s: utility %zu polls, median %.1f us (steps %s); minimal client %zu "
                "polls, median %.1f us (steps %s); ratio %.2f; utility CPU %.2f%%\n",
                run + 1, fixed ? "fixed rate" : "changing values", utility.durations.size(),
                Median(utility.durations), utility.StepMedians().c_str(), minimal.durations.size(),
                Median(minimal.durations), minimal.StepMedians().c_str(), ratio,
                100.0 * cpu / wall);
            std::fflush(stdout);
        }
    }
    const CReadings& readings = main.m_tabHost.m_readings;
    std::printf("readings shown: rate %s, analogue %s, total %s\n", readings.m_strRate.c_str(),
                readings.m_strAnalogue.c_str(), readings.m_strTotal.c_str());
    Summary("poll ratio, changing values (target <= 1.5)", g_ratioChanging);
    Summary("poll ratio, fixed rate (target <= 1.5)", g_ratioFixed);
    Summary("utility polls per second (timer asks for 4)", rate);
    Summary("utility CPU, % of one core", cpuPercent);
    std::printf("peak memory %.1f MiB (maxrss)\n",
                static_cast<double>(bench::PeakRssKb()) / 1024.0);
    main.SendMessage(ui::WM_COMMAND, ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED), 0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    try {
        return Run(runs, seconds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "readings_bench: %s\n", e.what());
        return 1;
    }
}

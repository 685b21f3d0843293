// The listener's cost while idle with 32 instruments connected, and the keep-alive probe's round
// trip against a bare TCP echo over loopback.
//
// The instruments are echo peers in a child process (as real ones are elsewhere), so their work
// is not counted as the utility's: idle cost is given for the listener thread and for the whole
// process. Probes and bare echoes take turns round by round, timed in nanoseconds; each run gives
// the ratio of the medians, the summary min/median/max over the runs.
//
// Starts the listener, so it must run inside a private network namespace:
//   tests/support/netns-run.sh build/default/bench/listener/listener_bench [runs] [seconds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "link/instrument_link.h"
#include "link/listener.h"
#include "link/settings_file.h"
#include "private_network.h"

namespace {

constexpr int kNetPort = 50111;
constexpr int kProbes = 2000;

std::int64_t NowNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int ConnectTo(std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 300; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            NoDelay(fd);
            return fd;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "cannot connect to port %u\n", port);
    std::exit(1);
}

// The echo peers' process: connects `instruments` times to the listener, accepts one connection
// on `bareServer`, and echoes every byte on all of them until `go` ends (the parent closed it).
[[noreturn]] void EchoPeers(int go, int bareServer, int instruments) {
    char start = 0;
    if (::read(go, &start, 1) != 1) {
        ::_exit(0);
    }
    std::vector<pollfd> fds{{go, POLLIN, 0}};
    for (int i = 0; i < instruments; ++i) {
        fds.push_back({ConnectTo(kNetPort + 1), POLLIN, 0});
    }
    const int bare = ::accept(bareServer, nullptr, nullptr);
    NoDelay(bare);
    fds.push_back({bare, POLLIN, 0});
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            continue;
        }
        if (fds[0].revents != 0) {
            ::_exit(0);
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            char buf[64];
            const ssize_t n = ::recv(fds[i].fd, buf, sizeof buf, 0);
            if (n <= 0) {
                fds[i].fd = -1;  // hung up: poll ignores it from now on
                continue;
            }
            (void)!::send(fds[i].fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
    }
}

double ThreadCpuMs(std::thread& thread) {
    clockid_t clock;
    if (::pthread_getcpuclockid(thread.native_handle(), &clock) != 0) {
        return 0;
    }
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ProcessCpuMs() {
    return bench::CpuSeconds() * 1e3;
}

struct Idle {
    double listener = 0;  // % of one core
    double process = 0;
};

Idle IdleCpu(CInstrumentLink& link, int seconds) {
    std::thread& thread = link.m_pListenerThread->m_thread;
    const double thread0 = ThreadCpuMs(thread);
    const double process0 = ProcessCpuMs();
    const std::int64_t t0 = NowNs();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double wallMs = static_cast<double>(NowNs() - t0) / 1e6;
    return {100.0 * (ThreadCpuMs(thread) - thread0) / wallMs,
            100.0 * (ProcessCpuMs() - process0) / wallMs};
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Summary(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-52s min/median/max %.3f / %.3f / %.3f over %zu runs\n", what, v.front(),
                v[v.size() / 2], v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (!listener_test::OnlyLoopback()) {
        std::fprintf(stderr,
                     "refusing to run: this starts the listener and its beacon; run it inside a "
                     "private network namespace (tests/support/netns-run.sh)\n");
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    // The bare echo's server, then the peers' process, before any thread of ours exists.
    const int bareServer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(bareServer, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    ::listen(bareServer, 1);
    socklen_t len = sizeof at;
    ::getsockname(bareServer, reinterpret_cast<sockaddr*>(&at), &len);
    int go[2];
    if (::pipe(go) != 0) {
        return 1;
    }
    const pid_t peers = ::fork();
    if (peers == 0) {
        ::close(go[1]);
        EchoPeers(go[0], bareServer, kSlotCount);
    }
    ::close(go[0]);

    CInstrumentLink link{LinkSettings{}};
    g_pInstrumentLink = &link;
    link.m_nNetPort = kNetPort;
    link.m_bWifiEnabled = 1;
    link.StartListener();
    const char start = 1;
    (void)!::write(go[1], &start, 1);
    const int bare = ConnectTo(ntohs(at.sin_port));
    while (link.m_nConnections.load() < kSlotCount || link.m_slots[0].bWritable.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::vector<double> idleListener;
    std::vector<double> idleProcess;
    std::vector<double> ratios;
    const char probe = static_cast<char>(cmd::KEEPALIVE);
    for (int run = 0; run < runs; ++run) {
        const Idle idle = IdleCpu(link, seconds);
        idleListener.push_back(idle.listener);
        idleProcess.push_back(idle.process);

        std::vector<double> ping;
        std::vector<double> echo;
        for (int i = 0; i < kProbes; ++i) {
            for (int turn = 0; turn < 2; ++turn) {
                const bool pingTurn = (turn == 0) == (i % 2 == 0);
                const std::int64_t t0 = NowNs();
                if (pingTurn) {
                    if (link.PingSlot(0) != 1) {
                        std::fprintf(stderr, "keep-alive probe %d went unanswered\n", i);
                        return 1;
                    }
                } else {
                    char back = 0;
                    if (::send(bare, &probe, 1, MSG_NOSIGNAL) != 1 ||
                        ::recv(bare, &back, 1, 0) != 1) {
                        std::fprintf(stderr, "bare echo failed\n");
                        return 1;
                    }
                }
                (pingTurn ? ping : echo).push_back(static_cast<double>(NowNs() - t0) / 1e3);
            }
        }
        ratios.push_back(Median(ping) / Median(echo));
        std::printf(
            "run %d: idle listener %.3f%%, process %.3f%% of a core; probe %.1f us, "
            "bare echo %.1f us, ratio %.2f\n",
            run + 1, idle.listener, idle.process, Median(ping), Median(echo), ratios.back());
        std::fflush(stdout);
    }
    std::printf("%d instruments connected\n", kSlotCount);
    Summary("idle listener thread, % of a core (target < 2)", idleListener);
    Summary("idle whole process, % of a core (target < 2)", idleProcess);
    Summary("keep-alive probe / bare echo (target <= 2)", ratios);

    StopListener(link);
    ::close(bare);
    ::close(go[1]);  // the peers' process ends
    ::waitpid(peers, nullptr, 0);
    ::close(bareServer);
    g_pInstrumentLink = nullptr;
    return 0;
}

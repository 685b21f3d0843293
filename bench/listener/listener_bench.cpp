// The listener's cost while idle, and the keep-alive probe's round trip against a bare TCP echo.
//
// Starts the listener, so it must run inside a private network namespace:
//   tests/support/netns-run.sh build/default/bench/listener/listener_bench [seconds]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/instrument_link.h"
#include "link/listener.h"
#include "platform/clock.h"
#include "private_network.h"

namespace {

constexpr int kNetPort = 50111;
constexpr int kProbes = 2000;

int ConnectTo(std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 300; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return fd;
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "cannot connect to port %u\n", port);
    std::exit(1);
}

// An instrument's side of the keep-alive: echoes every byte, blocked in recv meanwhile, so an
// idle instrument costs nothing.
void Echo(int fd) {
    char buf[64];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0 || ::send(fd, buf, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
            return;
        }
    }
}

struct Instrument {
    int fd = -1;
    std::thread echo;
};

double ThreadCpuMs(std::thread& thread) {
    clockid_t clock;
    if (::pthread_getcpuclockid(thread.native_handle(), &clock) != 0) {
        return 0;
    }
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Share of one core that the listener thread used over the next `seconds`.
double IdleCpuPercent(CInstrumentLink& link, int seconds) {
    std::thread& thread = link.m_pListenerThread->m_thread;
    const double cpu0 = ThreadCpuMs(thread);
    const std::int64_t t0 = quorvel::NowMs();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = ThreadCpuMs(thread) - cpu0;
    return 100.0 * cpu / static_cast<double>(quorvel::NowMs() - t0);
}

double Median(std::vector<std::int64_t> v) {
    std::sort(v.begin(), v.end());
    return static_cast<double>(v[v.size() / 2]);
}

// A bare echo over loopback: one byte out, blocked in recv until it comes back.
double BareEchoMedianUs() {
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(server, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    ::listen(server, 1);
    socklen_t len = sizeof at;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&at), &len);
    const int client = ConnectTo(ntohs(at.sin_port));
    const int far = ::accept(server, nullptr, nullptr);
    const int on = 1;
    ::setsockopt(far, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::thread echo(Echo, far);

    std::vector<std::int64_t> samples;
    const char probe = static_cast<char>(cmd::KEEPALIVE);
    for (int i = 0; i < kProbes; ++i) {
        const std::int64_t t0 = quorvel::NowUs();
        char back = 0;
        if (::send(client, &probe, 1, MSG_NOSIGNAL) != 1 || ::recv(client, &back, 1, 0) != 1) {
            std::fprintf(stderr, "bare echo failed\n");
            std::exit(1);
        }
        samples.push_back(quorvel::NowUs() - t0);
    }
    ::close(client);
    echo.join();
    ::close(far);
    ::close(server);
    return Median(samples);
}

double PingSlotMedianUs(CInstrumentLink& link, int slot) {
    std::vector<std::int64_t> samples;
    for (int i = 0; i < kProbes; ++i) {
        const std::int64_t t0 = quorvel::NowUs();
        if (link.PingSlot(slot) != 1) {
            std::fprintf(stderr, "keep-alive probe %d went unanswered\n", i);
            std::exit(1);
        }
        samples.push_back(quorvel::NowUs() - t0);
    }
    return Median(samples);
}

}  // namespace

int main(int argc, char** argv) {
    if (!listener_test::OnlyLoopback()) {
        std::fprintf(stderr,
                     "refusing to run: this starts the listener and its beacon; run it inside a "
                     "private network namespace (tests/support/netns-run.sh)\n");
        return 1;
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    CInstrumentLink link;
    g_pInstrumentLink = &link;
    link.m_nNetPort = kNetPort;
    link.m_bWifiEnabled = 1;
    link.StartListener();

    std::vector<Instrument> instruments(kSlotCount);
    for (Instrument& in : instruments) {
        in.fd = ConnectTo(kNetPort + 1);
        in.echo = std::thread(Echo, in.fd);
    }
    while (link.m_nConnections.load() < kSlotCount || link.m_slots[0].bWritable.load() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const double idle = IdleCpuPercent(link, seconds);

    // A 33rd instrument waiting in the listen queue for a slot.
    const int queued = ConnectTo(kNetPort + 1);
    const double idleQueued = IdleCpuPercent(link, seconds);
    ::close(queued);

    // An instrument that hung up, its slot not yet closed by the window thread.
    ::shutdown(instruments.back().fd, SHUT_RDWR);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double idleHungUp = IdleCpuPercent(link, seconds);

    const double bare = BareEchoMedianUs();
    const double ping = PingSlotMedianUs(link, 0);

    std::printf("listener with %d instruments connected, idle: %.3f %% of a core (target < 2)\n",
                kSlotCount, idle);
    std::printf("  with a 33rd waiting in the listen queue: %.3f %% of a core\n", idleQueued);
    std::printf("  with one that hung up and is not yet closed: %.3f %% of a core\n", idleHungUp);
    std::printf("keep-alive probe (PingSlot) median: %.1f us\n", ping);
    std::printf("bare TCP echo over loopback median: %.1f us\n", bare);
    std::printf("ratio: %.2f (target <= 2)\n", ping / bare);

    StopListener(link);
    for (Instrument& in : instruments) {
        ::shutdown(in.fd, SHUT_RDWR);
        in.echo.join();
        ::close(in.fd);
    }
    g_pInstrumentLink = nullptr;
    return 0;
}

// The cost of the link's exchange over a pseudo-terminal against an instrument that answers at
// once, compared with a minimal hand-written loop moving the same bytes; and the CPU the process
// spends while an acknowledge wait gets no answer.
//
//   link_bench [rounds]
#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/instrument_link.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace {

constexpr int kFrames = 5;
constexpr int kFrameBytes = 12;
const std::string kPoll = {static_cast<char>(cmd::kReadingsPoll), static_cast<char>(cmd::kCR)};
const std::string kAckFrame = {static_cast<char>(cmd::ACK), static_cast<char>(cmd::kCR)};

std::string Frame(int i) {
    std::string f(kFrameBytes, '\0');
    f[0] = static_cast<char>(cmd::kRate + i);
    f.replace(1, 8, "  123.45");
    f[9] = '\r';
    return f;
}

void MakeRaw(int fd, bool blocking) {
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    t.c_cc[VMIN] = blocking ? 1 : 0;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &t);
}

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

// The instrument: the poll command starts five frames, each ACK brings the next. With answer
// off it only swallows what it gets.
class Instrument {
public:
    explicit Instrument(int master) : m_master(master) {
        if (::pipe(m_stop) != 0) {
            std::abort();
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~Instrument() {
        const char stop = 1;
        (void)!::write(m_stop[1], &stop, 1);
        m_thread.join();
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }
    std::atomic<bool> answer{true};

private:
    void Run() {
        std::string pending;
        int next = kFrames;
        for (;;) {
            pollfd fds[2] = {{m_master, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) {
                return;
            }
            char buf[256];
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0) {
                return;
            }
            pending.append(buf, static_cast<std::size_t>(n));
            while (pending.size() >= 2) {
                if (pending.compare(0, 2, kPoll) == 0) {
                    next = 0;
                } else if (pending.compare(0, 2, kAckFrame) != 0) {
                    pending.erase(0, 1);
                    continue;
                }
                pending.erase(0, 2);
                if (next < kFrames && answer.load()) {
                    WriteAll(m_master, Frame(next++));
                }
            }
        }
    }

    int m_master;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ProcessCpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    // Seconds and microseconds of processor time: far inside a double's exact integers.
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// One readings poll through the link; false when a frame did not come whole.
bool LinkExchange(CInstrumentLink& link) {
    if (link.SendCommand(kPoll, 0) != 1) {
        return false;
    }
    for (int i = 0; i < kFrames; ++i) {
        const char* reply = link.ReadReply(kFrameBytes);
        if (reply == nullptr || reply[0] != static_cast<char>(cmd::kRate + i)) {
            return false;
        }
        link.SendAck(1);
    }
    return true;
}

// The same bytes with blocking reads and writes and nothing else.
bool RawExchange(int fd) {
    WriteAll(fd, kPoll);
    for (int i = 0; i < kFrames; ++i) {
        char frame[kFrameBytes];
        int got = 0;
        while (got < kFrameBytes) {
            const ssize_t n = ::read(fd, frame + got, static_cast<std::size_t>(kFrameBytes - got));
            if (n <= 0) {
                return false;
            }
            got += static_cast<int>(n);
        }
        if (frame[0] != static_cast<char>(cmd::kRate + i)) {
            return false;
        }
        WriteAll(fd, kAckFrame);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    MakeRaw(master, true);
    const std::string slave = ::ptsname(master);
    // Held open so that the instrument does not see a hang-up while the two sides take turns.
    const int keepSlave = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    char dirTemplate[] = "/tmp/quorvel-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(dirTemplate);
    std::filesystem::create_symlink(slave, dir / "COM5");
    ::setenv("QUORVEL_PORT_DIR", dir.c_str(), 1);

    auto instrument = std::make_unique<Instrument>(master);
    CInstrumentLink link;
    std::vector<double> linkUs;
    std::vector<double> rawUs;
    // Alternate blocks of both so that a change of machine load hits both alike.
    const int block = std::max(1, std::min(rounds, 200));
    for (int done = 0; done < rounds; done += block) {
        if (link.OpenPort(5) != 5) {
            std::fprintf(stderr, "link could not open the port\n");
            return 1;
        }
        for (int i = 0; i < block; ++i) {
            const double t0 = NowSeconds();
            if (!LinkExchange(link)) {
                std::fprintf(stderr, "link exchange failed\n");
                return 1;
            }
            linkUs.push_back((NowSeconds() - t0) * 1e6);
        }
        link.ClosePort();

        const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        MakeRaw(fd, true);
        for (int i = 0; i < block; ++i) {
            const double t0 = NowSeconds();
            if (!RawExchange(fd)) {
                std::fprintf(stderr, "raw exchange failed\n");
                return 1;
            }
            rawUs.push_back((NowSeconds() - t0) * 1e6);
        }
        ::close(fd);
    }
    const double linkMedian = Median(linkUs);
    const double rawMedian = Median(rawUs);
    std::printf("readings poll (command + 5 frames + 5 ACKs), %zu rounds each\n", linkUs.size());
    std::printf("  link exchange median   %8.1f us\n", linkMedian);
    std::printf("  minimal loop median    %8.1f us\n", rawMedian);
    std::printf("  ratio link / minimal   %8.2f   (target <= 1.5)\n", linkMedian / rawMedian);

    // An acknowledge wait that gets no answer: the process should sleep through it.
    instrument->answer = false;
    if (link.OpenPort(5) != 5) {
        return 1;
    }
    const double cpu0 = ProcessCpuMs();
    const double wall0 = NowSeconds();
    const int acked = link.WaitAck(link.m_hPort.get(), 200);
    const double wallMs = (NowSeconds() - wall0) * 1e3;
    const double cpuMs = ProcessCpuMs() - cpu0;
    link.ClosePort();
    std::printf(
        "unanswered serial WaitAck(200 ms): result %d, %.1f ms wall, %.2f ms CPU "
        "(target <= 10)\n",
        acked, wallMs, cpuMs);

    instrument.reset();
    ::close(keepSlave);
    ::close(master);
    std::filesystem::remove_all(dir);
    return 0;
}

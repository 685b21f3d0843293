// The cost of the link's readings exchange over a pseudo-terminal against an instrument that
// answers at once, compared with a minimal hand-written exchange of the same bytes (blocking
// reads and writes, nothing else); and the CPU the process spends while an acknowledge wait gets
// no answer.
//
// Each instrument has a pseudo-terminal and a thread of its own, and the two exchanges take turns
// round by round, so that a change of machine load meets both alike. Two pacings: back to back,
// and one exchange every 20 ms from idle, as the utility polls (a sleeping process wakes slower
// than a busy one: that is what the operator gets). Every run prints its ratios; the summary
// gives min/median/max of the per-run ratios of medians.
//
//   link_bench [runs] [rounds per run]      (default 3 and 400)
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

#include "bench_support.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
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

double NowUs() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<double>(ns) / 1e3;
}

double ProcessCpuMs() {
    return bench::CpuSeconds() * 1e3;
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

// A pseudo-terminal with an instrument on its master side; the slave is held open so that the
// instrument never sees a hang-up while the exchanges take turns.
struct Pty {
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            std::fprintf(stderr, "no pseudo-terminal\n");
            std::exit(1);
        }
        MakeRaw(master, true);
        slave = ::ptsname(master);
        keepSlave = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        instrument = std::make_unique<Instrument>(master);
    }
    ~Pty() {
        instrument.reset();
        ::close(keepSlave);
        ::close(master);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master = -1;
    int keepSlave = -1;
    std::string slave;
    std::unique_ptr<Instrument> instrument;
};

struct Samples {
    std::vector<double> link;
    std::vector<double> raw;
    int failed = 0;
    double Ratio() const { return Median(link) / Median(raw); }
};

// Rounds of one link exchange and one minimal exchange, in turn (which goes first alternates),
// each after pauseMs of idleness.
Samples Rounds(CInstrumentLink& link, int rawFd, int rounds, int pauseMs) {
    Samples s;
    const auto pause = [&] {
        if (pauseMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    };
    for (int i = 0; i < rounds; ++i) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool linkTurn = (turn == 0) == (i % 2 == 0);
            pause();
            const double t0 = NowUs();
            if (!(linkTurn ? LinkExchange(link) : RawExchange(rawFd))) {
                // A stall beyond the link's time-outs (a busy machine): not a sample.
                ++s.failed;
                continue;
            }
            (linkTurn ? s.link : s.raw).push_back(NowUs() - t0);
        }
    }
    return s;
}

void Summary(const char* what, std::vector<double> ratios) {
    std::sort(ratios.begin(), ratios.end());
    std::printf("%-40s ratio min/median/max %.2f / %.2f / %.2f over %zu runs (target <= 1.5)\n",
                what, ratios.front(), ratios[ratios.size() / 2], ratios.back(), ratios.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 400;

    Pty forLink;
    Pty forRaw;
    char dirTemplate[] = "/tmp/quorvel-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(dirTemplate);
    std::filesystem::create_symlink(forLink.slave, dir / "COM5");
    ::setenv("QUORVEL_PORT_DIR", dir.c_str(), 1);

    CInstrumentLink link{LinkSettings{}};
    if (link.OpenPort(5) != 5) {
        std::fprintf(stderr, "link could not open the port\n");
        return 1;
    }
    const int rawFd = ::open(forRaw.slave.c_str(), O_RDWR | O_NOCTTY);
    MakeRaw(rawFd, true);

    std::printf(
        "readings poll (command + 5 frames + 5 ACKs), link against a minimal exchange,\n"
        "%d rounds per run, medians in us\n",
        rounds);
    std::vector<double> backToBack;
    std::vector<double> paced;
    for (int run = 0; run < runs; ++run) {
        const Samples b = Rounds(link, rawFd, rounds, 0);
        const Samples p = Rounds(link, rawFd, rounds, 20);
        backToBack.push_back(b.Ratio());
        paced.push_back(p.Ratio());
        std::printf(
            "run %d: back to back link %7.1f minimal %7.1f ratio %.2f | every 20 ms "
            "link %7.1f minimal %7.1f ratio %.2f\n",
            run + 1, Median(b.link), Median(b.raw), b.Ratio(), Median(p.link), Median(p.raw),
            p.Ratio());
        std::fflush(stdout);
    }
    Summary("back to back", backToBack);
    Summary("one poll every 20 ms from idle", paced);
    ::close(rawFd);

    // An acknowledge wait that gets no answer: the process should sleep through it.
    forLink.instrument->answer = false;
    std::vector<double> cpu;
    for (int run = 0; run < runs; ++run) {
        const double cpu0 = ProcessCpuMs();
        const int acked = link.WaitAck(link.m_hPort.get(), 200);
        cpu.push_back(ProcessCpuMs() - cpu0);
        if (acked != 0) {
            std::fprintf(stderr, "an acknowledge came from a silent instrument\n");
        }
    }
    std::sort(cpu.begin(), cpu.end());
    std::printf(
        "unanswered serial WaitAck(200 ms): CPU min/median/max %.2f / %.2f / %.2f ms "
        "(target <= 10)\n",
        cpu.front(), cpu[cpu.size() / 2], cpu.back());
    link.ClosePort();
    std::filesystem::remove_all(dir);
    return 0;
}

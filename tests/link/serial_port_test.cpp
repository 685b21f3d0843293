#include "platform/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "link_fixtures.h"
#include "platform/unique_fd.h"

namespace {

using linktest::PortDir;
using linktest::PtyInstrument;
using quorvel::NowMs;
using quorvel::OpenFailure;
using quorvel::SerialPort;
using quorvel::SerialTimeouts;

constexpr std::uint32_t kForever = SerialTimeouts::kForever;

TEST(SerialPortOpen, TellsWhyAnOpenFailed) {
    PortDir dir;
    PtyInstrument held;
    SerialPort holder;
    ASSERT_TRUE(holder.Open(dir.Add("COM1", held.SlavePath())));
    std::ofstream(dir.Path() / "plain") << "not a tty";
    dir.Add("COM2", (dir.Path() / "gone").string());

    struct Case {
        std::string path;
        OpenFailure expected;
    } cases[] = {
        {(dir.Path() / "missing").string(), OpenFailure::kNotFound},
        {(dir.Path() / "COM2").string(), OpenFailure::kNotFound},  // dangling entry
        {(dir.Path() / "plain").string(), OpenFailure::kOther},
        {(dir.Path() / "COM1").string(), OpenFailure::kBusy},
    };
    for (const Case& c : cases) {
        SerialPort port;
        EXPECT_FALSE(port.Open(c.path)) << c.path;
        EXPECT_EQ(port.LastOpenFailure(), c.expected) << c.path;
        EXPECT_FALSE(port.IsOpen()) << c.path;
    }

    holder.Close();
    SerialPort again;
    EXPECT_TRUE(again.Open((dir.Path() / "COM1").string()));
    EXPECT_EQ(again.LastOpenFailure(), OpenFailure::kNone);
}

// Another program's claim on a port, in the forms programs use: an advisory lock on the device,
// or a lock file in the lock directory naming its process, by the port's name or the device's.
class SerialPortLocks : public ::testing::Test {
protected:
    SerialPortLocks() : m_previous(quorvel::SetPortLockDirectories({m_locks.path().string()})) {
        m_entry = m_dir.Add("COM1", m_instrument.SlavePath());
    }
    ~SerialPortLocks() override { quorvel::SetPortLockDirectories(m_previous); }

    void WriteLockFile(const std::string& name, const std::string& content) {
        std::ofstream(m_locks.path() / ("LCK.." + name), std::ios::binary) << content;
    }
    static std::string DeviceName(const std::string& path) {
        return path.substr(path.find_last_of('/') + 1);
    }
    // A process id that no process has any more.
    static pid_t GonePid() {
        const pid_t child = ::fork();
        if (child == 0) {
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        return child;
    }

    test_support::ScratchDir m_locks;
    PortDir m_dir;
    PtyInstrument m_instrument;
    std::string m_entry;
    std::vector<std::string> m_previous;
};

TEST_F(SerialPortLocks, APortAnotherProgramLockedIsRefusedAsBusy) {
    const std::string live = std::to_string(::getppid());
    std::int32_t binaryPid = ::getppid();
    const std::string device = DeviceName(m_instrument.SlavePath());
    std::string flattened = m_entry;
    std::replace(flattened.begin(), flattened.end(), '/', '_');
    struct Case {
        const char* what;
        std::string lockName;  // empty: flock on the device instead
        std::string content;
        bool refused;
    } cases[] = {
        {"flock on the device", "", "", true},
        {"lock file by port name, ASCII pid", "COM1",
         std::string(10 - live.size(), ' ') + live + "\n", true},
        {"lock file by device name, pid first of three lines", device, live + "\nterm\nhost\n",
         true},
        {"lock file by the whole path", flattened, live + "\n", true},
        {"lock file with a binary pid", "COM1",
         std::string(reinterpret_cast<const char*>(&binaryPid), sizeof binaryPid), true},
        {"lock file of a process that is gone", "COM1", std::to_string(GonePid()) + "\n", false},
        {"lock file without a pid", device, "free\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        quorvel::UniqueFd other;
        if (c.lockName.empty()) {
            other.Reset(::open(m_instrument.SlavePath().c_str(), O_RDWR | O_NOCTTY));
            ASSERT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
        } else {
            WriteLockFile(c.lockName, c.content);
        }
        SerialPort port;
        EXPECT_EQ(port.Open(m_entry), !c.refused);
        EXPECT_EQ(port.LastOpenFailure(), c.refused ? OpenFailure::kBusy : OpenFailure::kNone);
        port.Close();
        std::filesystem::remove_all(m_locks.path());
        std::filesystem::create_directory(m_locks.path());
    }
}

// What others see of an open port: the advisory lock and the terminal's exclusive mode, both
// given up with the port.
TEST_F(SerialPortLocks, AnOpenPortIsLockedForOthersUntilItCloses) {
    SerialPort port;
    ASSERT_TRUE(port.Open(m_entry));
    quorvel::UniqueFd other(::open(m_instrument.SlavePath().c_str(), O_RDWR | O_NOCTTY));
    if (::geteuid() != 0) {
        EXPECT_FALSE(other.IsValid()) << "exclusive mode keeps a second open out";
        return;
    }
    ASSERT_TRUE(other.IsValid());  // the exclusive mode does not stop root
    int exclusive = 0;
    ASSERT_EQ(::ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
    EXPECT_NE(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);

    port.Close();
    ASSERT_EQ(::ioctl(other.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    EXPECT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
}

// Permission checks need an unprivileged user: the open runs in a child that drops to nobody.
TEST(SerialPortOpen, NamesTheOwningGroupWhenPermissionIsDenied) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to drop to another user";
    }
    const group* tty = ::getgrnam("tty");
    ASSERT_NE(tty, nullptr);
    PtyInstrument instrument;
    const std::string device = "/tmp/quorvel-perm-" + std::to_string(::getpid());
    std::ofstream(device) << "";
    ASSERT_EQ(::chown(device.c_str(), 0, tty->gr_gid), 0);
    ASSERT_EQ(::chmod(device.c_str(), 0660), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        SerialPort port;
        const bool opened = port.Open(device);
        const bool ok = !opened && port.LastOpenFailure() == OpenFailure::kPermissionDenied &&
                        port.OwningGroup() == "tty";
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::unlink(device.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not drop privileges";
}

// Each case: time-outs, bytes asked for, what the instrument sends when (ms after the read
// starts, or kAfterTheRead: only once the read has returned, so those bytes can never be read),
// and how many bytes the read must return. Bytes that must be read come far inside their
// time-outs and bytes that must not come after the read, so a busy machine changes nothing.
constexpr int kAfterTheRead = -1;

struct ReadCase {
    const char* name;
    SerialTimeouts timeouts;
    int request;
    std::vector<std::pair<int, std::string>> script;
    int expected;
    int endsWithinMs;  // 0: no bound; else the read must have ended by a limit shorter than this
};

class SerialPortRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SerialPortRead, EndsAsTheTimeoutsSay) {
    const ReadCase& c = GetParam();
    PtyInstrument instrument;
    SerialPort port;
    ASSERT_TRUE(port.Open(instrument.SlavePath()));
    port.SetTimeouts(c.timeouts);

    std::mutex mutex;
    std::condition_variable readEnded;
    bool ended = false;
    std::thread peer([&] {
        const std::int64_t start = NowMs();
        for (const auto& [atMs, bytes] : c.script) {
            if (atMs == kAfterTheRead) {
                std::unique_lock<std::mutex> lock(mutex);
                readEnded.wait_for(lock, std::chrono::seconds(30), [&] { return ended; });
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(atMs - (NowMs() - start)));
            }
            instrument.Send(bytes);
        }
    });
    char buf[64] = {};
    const std::int64_t start = NowMs();
    const int got = port.Read(buf, c.request);
    const std::int64_t took = NowMs() - start;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
    }
    readEnded.notify_all();
    peer.join();
    EXPECT_EQ(got, c.expected);
    std::string all;
    for (const auto& step : c.script) {
        all += step.second;
    }
    EXPECT_EQ(std::string(buf, static_cast<size_t>(std::max(got, 0))),
              all.substr(0, static_cast<size_t>(std::max(got, 0))));
    if (c.endsWithinMs > 0) {
        EXPECT_LT(took, c.endsWithinMs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Timeouts, SerialPortRead,
    ::testing::Values(
        // Ended by the 20 ms pause, long before the 20 s in all.
        ReadCase{"IntervalEndsTheReadAfterAPause",
                 {20, 0, 20000},
                 5,
                 {{0, "ab"}, {kAfterTheRead, "cde"}},
                 2,
                 10000},
        ReadCase{"IntervalStartsOnlyWithTheFirstByte", {20, 0, 20000}, 5, {{150, "abcde"}}, 5, 0},
        ReadCase{"BytesWithinTheIntervalKeepTheReadGoing",
                 {5000, 0, 0},
                 4,
                 {{0, "a"}, {20, "b"}, {40, "c"}, {60, "d"}},
                 4,
                 0},
        ReadCase{
            "ConstantBoundsTheWholeRead", {0, 0, 60}, 5, {{0, "ab"}, {kAfterTheRead, "cde"}}, 2, 0},
        // 2 s for four bytes: the second pair comes later than one byte's share.
        ReadCase{"PerByteLimitGrowsWithTheRequest", {0, 500, 0}, 4, {{0, "ab"}, {700, "cd"}}, 4, 0},
        ReadCase{"NoLimitsWaitForEveryByte", {0, 0, 0}, 3, {{0, "a"}, {150, "bc"}}, 3, 0},
        ReadCase{"FirstBytesOnlyReturnsWhatTheFirstArrivalBrought",
                 {kForever, kForever, 20000},
                 5,
                 {{50, "ab"}, {kAfterTheRead, "cde"}},
                 2,
                 10000},
        ReadCase{"FirstBytesOnlyGivesUpAfterTheConstant",
                 {kForever, kForever, 40},
                 5,
                 {{kAfterTheRead, "ab"}},
                 0,
                 0},
        ReadCase{"NonWaitingReadReturnsAtOnceEmpty",
                 {kForever, 0, 0},
                 5,
                 {{kAfterTheRead, "ab"}},
                 0,
                 0}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return param.param.name; });

// A port open on a fresh pseudo-terminal with the given time-outs.
class OpenSerialPort : public ::testing::Test {
protected:
    void Open(const SerialTimeouts& timeouts) {
        ASSERT_TRUE(port.Open(instrument.SlavePath()));
        port.SetTimeouts(timeouts);
    }

    PtyInstrument instrument;
    SerialPort port;
};

TEST_F(OpenSerialPort, NonWaitingReadReturnsWhatIsAlreadyThere) {
    Open({kForever, 0, 0, 0, 0});
    instrument.SendAndSettle("abc");
    char buf[10] = {};
    EXPECT_EQ(port.Read(buf, 10), 3);
    EXPECT_EQ(std::string(buf), "abc");
}

TEST_F(OpenSerialPort, CountsWaitingBytesAndPurgeDropsThem) {
    Open({kForever, 0, 0, 0, 0});

    instrument.SendAndSettle("hello");
    ASSERT_TRUE(port.WaitForInput(1000));
    quorvel::LineStatus status = port.ClearErrors();
    EXPECT_EQ(status.errors, 0u);  // a pseudo-terminal cannot count line errors
    EXPECT_EQ(status.bytesWaiting, 5u);

    port.Purge();
    EXPECT_EQ(port.ClearErrors().bytesWaiting, 0u);
    char buf[8];
    EXPECT_EQ(port.Read(buf, 8), 0);
}

// A short read takes more from the device than it asked for (a reply's first byte, then its
// rest): those bytes still count as waiting, are read next, in order, and are purged.
TEST_F(OpenSerialPort, BytesReadAheadAreWaitingReadNextAndPurged) {
    Open({10, 10, 10, 10, 10});

    instrument.SendAndSettle("\x0CSN1");
    char first = 0;
    ASSERT_EQ(port.Read(&first, 1), 1);
    EXPECT_EQ(first, '\x0C');
    EXPECT_EQ(port.ClearErrors().bytesWaiting, 3u);
    EXPECT_TRUE(port.WaitForInput(0));

    instrument.Send("!");
    port.SetTimeouts({0, 0, 20000, 10, 10});  // however late the last byte comes
    char buf[8] = {};
    EXPECT_EQ(port.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf), "SN1!");

    instrument.SendAndSettle("late");
    ASSERT_EQ(port.Read(&first, 1), 1);
    port.Purge();
    EXPECT_EQ(port.ClearErrors().bytesWaiting, 0u);
    EXPECT_FALSE(port.WaitForInput(0));
    port.SetTimeouts({kForever, 0, 0, 0, 0});
    EXPECT_EQ(port.Read(buf, 8), 0);
}

// Settings that already say what the port needs are left as another program wrote them (its
// code for the rate included); anything else is made raw, 8N1, at the rate asked for.
TEST(SerialPortLine, KeepsMatchingSettingsAndMendsTheRest) {
    struct Case {
        const char* name;
        speed_t otherRate;
        bool otherRaw;
        bool codeKept;  // the other program's code for the rate is still there
    } cases[] = {
        {"same rate, raw", B115200, true, true},
        {"other rate", B9600, true, false},
        {"same rate, cooked", B115200, false, true},
    };
    for (const Case& c : cases) {
        PtyInstrument instrument;
        quorvel::UniqueFd other(::open(instrument.SlavePath().c_str(), O_RDWR | O_NOCTTY));
        ASSERT_TRUE(other.IsValid()) << c.name;
        termios t{};
        ASSERT_EQ(::tcgetattr(other.Get(), &t), 0);
        if (c.otherRaw) {
            ::cfmakeraw(&t);
        } else {
            t.c_lflag |= ICANON | ECHO;
            t.c_iflag |= ICRNL;
        }
        t.c_cc[VMIN] = 1;
        ::cfsetspeed(&t, c.otherRate);
        ASSERT_EQ(::tcsetattr(other.Get(), TCSANOW, &t), 0);

        SerialPort port;
        ASSERT_TRUE(port.Open(instrument.SlavePath())) << c.name;
        port.SetLine(115200);

        termios after{};
        ASSERT_EQ(::tcgetattr(other.Get(), &after), 0);
        EXPECT_EQ((after.c_cflag & CBAUD) == c.otherRate, c.codeKept) << c.name;
        EXPECT_EQ(after.c_lflag & (ICANON | ECHO), 0u) << c.name;
        EXPECT_EQ(after.c_iflag & ICRNL, 0u) << c.name;
        EXPECT_EQ(after.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8)) << c.name;
        // Raw bytes pass as they are, at whatever rate code.
        const std::string frame("\r\n\x03", 3);
        ASSERT_EQ(port.Write(frame.data(), 3), 3);
        EXPECT_EQ(instrument.WaitReceived(3), frame) << c.name;
    }
}

TEST_F(OpenSerialPort, WritesAndTransmitsBytesInOrder) {
    Open({10, 10, 10, 10, 10});
    port.SetLine(115200);  // DTR is refused by a pseudo-terminal, and that is no failure
    const std::string frame("\x0B\x00\x31\r", 4);  // a zero byte travels like any other
    EXPECT_EQ(port.Write(frame.data(), 4), 4);
    EXPECT_TRUE(port.TransmitChar('e'));
    EXPECT_EQ(instrument.WaitReceived(5), frame + "e");
}

TEST(SerialPort, WriteTimeoutReturnsWhatWentOut) {
    PtyInstrument instrument(linktest::kDeaf);
    SerialPort port;
    ASSERT_TRUE(port.Open(instrument.SlavePath()));
    port.SetTimeouts({0, 0, 0, 0, 50});
    const std::string big(1 << 20, 'x');  // far more than the pseudo-terminal buffers
    const int sent = port.Write(big.data(), static_cast<int>(big.size()));
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, static_cast<int>(big.size()));
    EXPECT_EQ(port.ClearErrors().errors, 0u);  // a time-out is no line failure
}

TEST_F(OpenSerialPort, AHangUpEndsWaitsThatHaveNoLimit) {
    Open({0, 0, 0, 0, 0});
    std::thread hangUp([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        instrument.HangUp();
    });
    char buf[4];
    EXPECT_EQ(port.Read(buf, 4), 0);
    hangUp.join();
    EXPECT_NE(port.ClearErrors().errors & quorvel::kLineDeviceFailed, 0u);
    EXPECT_LT(port.Write("ab", 2), 2);
}

TEST(SerialPort, CallsOnAClosedPortDoNothing) {
    SerialPort port;
    char buf[2];
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Read(buf, 2), 0);
    EXPECT_EQ(port.Write("ab", 2), 0);
    EXPECT_FALSE(port.TransmitChar('e'));
    EXPECT_FALSE(port.WaitForInput(10));
    EXPECT_EQ(port.ClearErrors().bytesWaiting, 0u);
    port.Purge();
    port.Close();
}

}  // namespace

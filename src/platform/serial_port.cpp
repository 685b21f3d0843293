// The port is a plain descriptor: opened, locked, configured and purged with the system's own
// calls, and bytes moved with poll/read/write. No lock file is written: a synced file per open
// made discovery of a port cost many times its exchange, while flock on the device and the
// terminal's exclusive mode are what current programs honour. Lock files of older programs are
// still respected.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/clock.h"
#include "platform/directory_listing.h"
#include "platform/line_settings.h"
#include "platform/unique_fd.h"

namespace quorvel {
namespace {

// TransmitChar on a port without write time-outs must still not hang on a stalled line.
constexpr std::int64_t kTransmitCharLimitMs = 100;

std::string GroupName(gid_t gid) {
    std::vector<char> buf(1024);
    for (int tries = 0; tries < 4; ++tries) {
        group entry{};
        group* found = nullptr;
        const int rc = getgrgid_r(gid, &entry, buf.data(), buf.size(), &found);
        if (rc == ERANGE) {
            buf.resize(buf.size() * 4);
            continue;
        }
        return rc == 0 && found != nullptr ? std::string(found->gr_name) : std::string();
    }
    return {};
}

// A deadline in microseconds, or -1 for none, from a time-out in milliseconds that may be
// switched off (0 and 0).
std::int64_t DeadlineUs(std::int64_t startUs, std::uint64_t multiplierMs, std::uint64_t constantMs,
                        int length) {
    if (multiplierMs == 0 && constantMs == 0) {
        return -1;
    }
    return startUs + static_cast<std::int64_t>(
                         (multiplierMs * static_cast<std::uint64_t>(length) + constantMs) * 1000);
}

// Real time even under a test's virtual clock: what it bounds is the device's own buffer.
std::int64_t DeviceTimeUs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

SerialOpener* g_opener = nullptr;

std::vector<std::string>& LockDirectories() {
    static std::vector<std::string> directories{"/var/lock"};
    return directories;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The process named in a lock file: ASCII digits (the usual form, also the first line of newer
// lock files) or, in a file of exactly four bytes with a zero among them, a binary number.
pid_t LockOwner(const std::string& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.IsValid()) {
        return 0;
    }
    char text[64] = {};
    const ssize_t n = ::read(fd.Get(), text, sizeof text - 1);
    if (n <= 0) {
        return 0;
    }
    const std::size_t size = static_cast<std::size_t>(n);
    if (size == sizeof(std::int32_t) && std::memchr(text, 0, size) != nullptr) {
        std::int32_t pid = 0;
        std::memcpy(&pid, text, sizeof pid);
        return static_cast<pid_t>(pid);
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t at = 0;
    while (at < size && std::isspace(bytes[at]) != 0) {
        ++at;
    }
    long pid = 0;
    for (; at < size && std::isdigit(bytes[at]) != 0; ++at) {
        pid = std::min(pid * 10 + (bytes[at] - '0'), long{std::numeric_limits<pid_t>::max()});
    }
    return static_cast<pid_t>(pid);
}

bool ProcessLives(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The "LCK.." files of a lock directory, without the prefix.
std::vector<std::string> LockNames(const std::string& dir) {
    std::vector<std::string> locks;
    for (const std::string& name : ListedNames(dir)) {
        if (name.compare(0, 5, "LCK..") == 0) {
            locks.push_back(name.substr(5));
        }
    }
    return locks;
}

// A path as some programs name its lock file: the whole path with '/' made '_'.
std::string Flattened(std::string path) {
    std::replace(path.begin(), path.end(), '/', '_');
    return path;
}

// Whether a lock file of a running process names the port: by the name it was opened with or by
// the device behind it (a port entry is often a link to the device), each as its last part
// ("ttyUSB0") or whole ("_dev_ttyUSB0").
bool LockedByLockFile(const std::string& devicePath, int fd) {
    std::vector<std::string> candidates;
    for (const std::string& dir : LockDirectories()) {
        for (const std::string& name : LockNames(dir)) {
            if (candidates.empty()) {
                candidates = {BaseName(devicePath), Flattened(devicePath)};
                char target[256];
                const std::string self = "/proc/self/fd/" + std::to_string(fd);
                const ssize_t n = ::readlink(self.c_str(), target, sizeof target - 1);
                if (n > 0) {
                    const std::string device(target, static_cast<std::size_t>(n));
                    candidates.push_back(BaseName(device));
                    candidates.push_back(Flattened(device));
                }
            }
            if (std::find(candidates.begin(), candidates.end(), name) != candidates.end() &&
                ProcessLives(LockOwner((dir + "/LCK..").append(name)))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<SerialLine> OpenSerialLine(const std::string& devicePath, OpenFailure* failure) {
    if (g_opener != nullptr) {
        return g_opener->Open(devicePath, failure);
    }
    auto port = std::make_unique<SerialPort>();
    if (!port->Open(devicePath)) {
        *failure = port->LastOpenFailure();
        return nullptr;
    }
    *failure = OpenFailure::kNone;
    return port;
}

SerialOpener* InstallSerialOpener(SerialOpener* opener) {
    return std::exchange(g_opener, opener);
}

std::vector<std::string> SetPortLockDirectories(std::vector<std::string> directories) {
    return std::exchange(LockDirectories(), std::move(directories));
}

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::Fail(OpenFailure failure) {
    m_openFailure = failure;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return false;
}

bool SerialPort::Open(const std::string& devicePath) {
    Close();
    m_openFailure = OpenFailure::kNone;
    m_owningGroup.clear();
    m_bFailed = false;

    m_fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        const int error = errno;
        switch (error) {
            case EACCES:
            case EPERM: {
                struct stat info {};
                if (::stat(devicePath.c_str(), &info) == 0) {
                    m_owningGroup = GroupName(info.st_gid);
                }
                return Fail(OpenFailure::kPermissionDenied);
            }
            case EBUSY:  // exclusive mode set by another program
                return Fail(OpenFailure::kBusy);
            case ENOENT:
            case ENXIO:
            case ENODEV:
            case ENOTDIR:
            case ELOOP:
                return Fail(OpenFailure::kNotFound);
            default:
                return Fail(OpenFailure::kOther);
        }
    }
    if (!m_terminal.Read(m_fd)) {
        return Fail(OpenFailure::kOther);  // not a terminal
    }
    // A file system without advisory locks (flock fails otherwise) leaves the other checks.
    if ((::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ||
        LockedByLockFile(devicePath, m_fd)) {
        return Fail(OpenFailure::kBusy);
    }
    if (!m_terminal.MakeRaw(m_fd)) {
        return Fail(OpenFailure::kOther);
    }
    ::ioctl(m_fd, TIOCEXCL);
    m_timeouts = SerialTimeouts{};
    SnapshotCounters();
    return true;
}

bool SerialPort::IsOpen() const {
    return m_fd >= 0;
}

void SerialPort::SetLine(std::int32_t baud) {
    if (!IsOpen()) {
        return;
    }
    m_nQuietPurgeUs = -1;
    m_terminal.SetLine(m_fd, baud);
    // Opening a port whose rate is set raises DTR, and so does a driver taking a port off rate
    // zero; asserted here once more only after a change, for drivers that do neither.
    if (m_terminal.Changed()) {
        const int dtr = TIOCM_DTR;
        ::ioctl(m_fd, TIOCMBIS, &dtr);  // refused by pseudo-terminals
    }
}

void SerialPort::Purge() {
    if (!IsOpen()) {
        return;
    }
    // Opening purges and so does the question that follows at once: a second purge with nothing
    // sent or read in between, within a moment, drops nothing that could not as well have come a
    // moment later.
    const std::int64_t now = DeviceTimeUs();
    if (m_nQuietPurgeUs >= 0 && now - m_nQuietPurgeUs < kRepeatPurgeUs) {
        return;
    }
    // What was written goes out before anything is dropped: a purge that also dropped output
    // threw away the acknowledge of the exchange before, when the next one began at once (a
    // pseudo-terminal drops what its other side has not read yet). Only input is dropped.
    if (m_bUndrained) {
        ::tcdrain(m_fd);
        m_bUndrained = false;
    }
    ::tcflush(m_fd, TCIFLUSH);
    m_aheadBegin = m_aheadEnd = 0;
    m_nQuietPurgeUs = now;
}

void SerialPort::SnapshotCounters() {
    serial_icounter_struct counts{};
    m_bHaveCounters = ::ioctl(Descriptor(), TIOCGICOUNT, &counts) == 0;
    if (m_bHaveCounters) {
        const int now[5] = {counts.parity, counts.frame, counts.brk, counts.overrun,
                            counts.buf_overrun};
        std::copy(std::begin(now), std::end(now), m_counters);
    }
}

unsigned SerialPort::ClearErrorBits() {
    unsigned errors = 0;
    if (!IsOpen()) {
        return errors;
    }
    if (m_bHaveCounters) {
        const int before[5] = {m_counters[0], m_counters[1], m_counters[2], m_counters[3],
                               m_counters[4]};
        SnapshotCounters();
        if (m_bHaveCounters) {
            static constexpr unsigned kBits[5] = {kLineParity, kLineFraming, kLineBreak,
                                                  kLineOverrun, kLineOverrun};
            for (int i = 0; i < 5; ++i) {
                if (m_counters[i] != before[i]) {
                    errors |= kBits[i];
                }
            }
        }
    }
    if (m_bFailed) {
        errors |= kLineDeviceFailed;
        m_bFailed = false;
    }
    return errors;
}

LineStatus SerialPort::ClearErrors() {
    LineStatus status;
    if (!IsOpen()) {
        return status;
    }
    status.errors = ClearErrorBits();
    int queued = 0;
    if (::ioctl(Descriptor(), FIONREAD, &queued) != 0 || queued < 0) {
        queued = 0;
    }
    status.bytesWaiting =
        static_cast<std::size_t>(queued) + static_cast<std::size_t>(m_aheadEnd - m_aheadBegin);
    return status;
}

bool SerialPort::PollUntil(short events, std::int64_t deadlineUs) {
    for (;;) {
        int waitMs = -1;
        if (deadlineUs >= 0) {
            const std::int64_t leftUs = deadlineUs - NowUs();
            if (leftUs <= 0) {
                waitMs = 0;
            } else {
                waitMs = static_cast<int>(
                    std::min<std::int64_t>((leftUs + 999) / 1000, std::numeric_limits<int>::max()));
            }
        }
        pollfd p{Descriptor(), events, 0};
        const int rc = ::poll(&p, 1, waitMs);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        // A hung-up tty stays "readable" and reads nothing, so a hang-up ends the wait even when
        // poll also reports the asked-for event.
        if (rc < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            m_bFailed = true;
            return false;
        }
        return rc > 0 && (p.revents & events) != 0;
    }
}

bool SerialPort::WaitForInput(int timeoutMs) {
    if (!IsOpen()) {
        return false;
    }
    if (m_aheadEnd > m_aheadBegin) {
        return true;
    }
    return PollUntil(POLLIN, NowUs() + std::int64_t{std::max(timeoutMs, 0)} * 1000);
}

int SerialPort::WriteUntil(const char* data, int length, std::int64_t deadlineUs) {
    m_nQuietPurgeUs = -1;
    int sent = 0;
    while (sent < length) {
        const ssize_t n = ::write(Descriptor(), data + sent, static_cast<size_t>(length - sent));
        if (n > 0) {
            sent += static_cast<int>(n);
            m_bUndrained = true;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == EAGAIN) {
            if (!PollUntil(POLLOUT, deadlineUs)) {
                break;
            }
            continue;
        }
        m_bFailed = true;
        break;
    }
    return sent;
}

int SerialPort::Write(const char* data, int length) {
    if (!IsOpen() || length <= 0) {
        return 0;
    }
    return WriteUntil(
        data, length,
        DeadlineUs(NowUs(), m_timeouts.writeMultiplier, m_timeouts.writeConstant, length));
}

bool SerialPort::TransmitChar(char byte) {
    if (!IsOpen()) {
        return false;
    }
    const std::int64_t start = NowUs();
    std::int64_t deadline =
        DeadlineUs(start, m_timeouts.writeMultiplier, m_timeouts.writeConstant, 1);
    if (deadline < 0) {
        deadline = start + kTransmitCharLimitMs * 1000;
    }
    return WriteUntil(&byte, 1, deadline) == 1;
}

int SerialPort::Read(char* data, int length) {
    if (!IsOpen() || length <= 0) {
        return 0;
    }
    m_nQuietPurgeUs = -1;
    const SerialTimeouts& t = m_timeouts;
    constexpr std::uint32_t kForever = SerialTimeouts::kForever;
    const bool returnAtOnce =
        t.readInterval == kForever && t.readMultiplier == 0 && t.readConstant == 0;
    const bool firstBytesOnly = t.readInterval == kForever && t.readMultiplier == kForever &&
                                t.readConstant > 0 && t.readConstant < kForever;
    const bool useInterval = t.readInterval != 0 && t.readInterval != kForever;

    const std::int64_t start = NowUs();
    std::int64_t totalDeadline = -1;
    if (firstBytesOnly) {
        totalDeadline = start + std::int64_t{t.readConstant} * 1000;
    } else if (!returnAtOnce) {
        totalDeadline = DeadlineUs(start, t.readMultiplier, t.readConstant, length);
    }

    int got = TakeAhead(data, length);
    std::int64_t lastArrival = got > 0 ? start : -1;
    if (got > 0 && (returnAtOnce || firstBytesOnly)) {
        return got;
    }
    // Bytes asked for are rarely there yet (the instrument answers what was just sent): waiting
    // first spares the read that would only find nothing. Reads that must not wait, and those
    // that end with the first arrival, look at once.
    bool look = returnAtOnce;
    while (got < length) {
        if (!look) {
            std::int64_t deadline = totalDeadline;
            if (useInterval && lastArrival >= 0) {
                const std::int64_t intervalEnd = lastArrival + std::int64_t{t.readInterval} * 1000;
                deadline = deadline < 0 ? intervalEnd : std::min(deadline, intervalEnd);
            }
            if (!PollUntil(POLLIN, deadline)) {
                break;
            }
        }
        // A short read asks the device for more than it needs: what follows is usually there.
        const bool intoAhead = length - got < kReadAhead;
        const ssize_t n = intoAhead
                              ? ::read(Descriptor(), m_ahead, sizeof m_ahead)
                              : ::read(Descriptor(), data + got, static_cast<size_t>(length - got));
        if (n > 0) {
            if (intoAhead) {
                m_aheadBegin = 0;
                m_aheadEnd = static_cast<int>(n);
                got += TakeAhead(data + got, length - got);
            } else {
                got += static_cast<int>(n);
            }
            lastArrival = NowUs();
            look = returnAtOnce || firstBytesOnly;
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Raw mode without a minimum count reads nothing when nothing is there; a hang-up shows
        // in poll.
        if (n < 0 && errno != EAGAIN) {
            m_bFailed = true;
            break;
        }
        if (returnAtOnce || (firstBytesOnly && got > 0)) {
            break;
        }
        look = false;
    }
    return got;
}

void SerialPort::ExchangeEnded() {
    if (!IsOpen()) {
        return;
    }
    if (m_pseudoTerminal == Pseudo::kUnknown) {
        struct stat info {};
        const bool pty = ::fstat(m_fd, &info) == 0 && S_ISCHR(info.st_mode) &&
                         major(info.st_rdev) >= kPtySlaveMajor &&
                         major(info.st_rdev) < kPtySlaveMajor + kPtySlaveMajors;
        m_pseudoTerminal = pty ? Pseudo::kYes : Pseudo::kNo;
    }
    if (m_pseudoTerminal == Pseudo::kYes) {
        timespec rest{0, kPtyRestUs * 1000};
        ::nanosleep(&rest, nullptr);
    }
}

int SerialPort::TakeAhead(char* data, int length) {
    const int n = std::min(length, m_aheadEnd - m_aheadBegin);
    if (n > 0) {
        std::memcpy(data, m_ahead + m_aheadBegin, static_cast<std::size_t>(n));
        m_aheadBegin += n;
    }
    return n;
}

void SerialPort::Close() {
    if (m_fd >= 0) {
        // The exclusive mode outlives the descriptor on a terminal that stays (a pseudo-
        // terminal's other side). The line settings stay as they are, as the instrument knows
        // them: a pseudo-terminal put back into its echoing mode would send the instrument's
        // bytes back to it.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
    m_bHaveCounters = false;
    m_bFailed = false;
    m_bUndrained = false;
    m_aheadBegin = m_aheadEnd = 0;
    m_nQuietPurgeUs = -1;
    m_pseudoTerminal = Pseudo::kUnknown;
}

}  // namespace quorvel

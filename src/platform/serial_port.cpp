// The port is opened, configured and purged through QSerialPort (lock file, exclusive access, raw
// mode, line settings). Bytes move with poll/read/write on its descriptor: QSerialPort's blocking
// waits spin when the other end hangs up (a pseudo-terminal whose master closed reports POLLHUP
// without POLLIN), a timed-out write would leave bytes in its queue to go out with the next
// command, and the interval time-out needs to see each arrival.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>
#include <vector>

#include "platform/clock.h"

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

SerialOpener* g_opener = nullptr;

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

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() {
    Close();
}

bool SerialPort::Open(const std::string& devicePath) {
    Close();
    m_openFailure = OpenFailure::kNone;
    m_owningGroup.clear();
    m_bFailed = false;

    struct stat info {};
    if (::stat(devicePath.c_str(), &info) != 0) {
        m_openFailure = errno == EACCES ? OpenFailure::kPermissionDenied : OpenFailure::kNotFound;
        return false;
    }
    m_port.setPortName(QString::fromStdString(devicePath));
    if (!m_port.open(QIODevice::ReadWrite)) {
        switch (m_port.error()) {
            case QSerialPort::DeviceNotFoundError:
                m_openFailure = OpenFailure::kNotFound;
                break;
            case QSerialPort::PermissionError:
                // QSerialPort says "permission" both for access rights and for a port that
                // another program holds (its lock file, or EBUSY from exclusive mode).
                if (::faccessat(AT_FDCWD, devicePath.c_str(), R_OK | W_OK, AT_EACCESS) == 0) {
                    m_openFailure = OpenFailure::kBusy;
                } else {
                    m_openFailure = OpenFailure::kPermissionDenied;
                    m_owningGroup = GroupName(info.st_gid);
                }
                break;
            default:
                m_openFailure = OpenFailure::kOther;
                break;
        }
        m_port.clearError();
        return false;
    }
    const int fd = Descriptor();
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_timeouts = SerialTimeouts{};
    SnapshotCounters();
    return true;
}

bool SerialPort::IsOpen() const {
    return m_port.isOpen();
}

int SerialPort::Descriptor() const {
    return static_cast<int>(m_port.handle());
}

void SerialPort::SetLine(std::int32_t baud) {
    if (!IsOpen()) {
        return;
    }
    m_port.setBaudRate(baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setDataTerminalReady(true);
    m_port.clearError();
}

void SerialPort::Purge() {
    if (!IsOpen()) {
        return;
    }
    m_port.clear(QSerialPort::Output);
    m_port.clear(QSerialPort::Input);
    m_port.clearError();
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

LineStatus SerialPort::ClearErrors() {
    LineStatus status;
    if (!IsOpen()) {
        return status;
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
                    status.errors |= kBits[i];
                }
            }
        }
    }
    if (m_bFailed) {
        status.errors |= kLineDeviceFailed;
        m_bFailed = false;
    }
    int queued = 0;
    if (::ioctl(Descriptor(), FIONREAD, &queued) != 0 || queued < 0) {
        queued = 0;
    }
    status.bytesWaiting =
        static_cast<std::size_t>(m_port.bytesAvailable()) + static_cast<std::size_t>(queued);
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
    if (m_port.bytesAvailable() > 0) {
        return true;
    }
    return PollUntil(POLLIN, NowUs() + std::int64_t{std::max(timeoutMs, 0)} * 1000);
}

int SerialPort::WriteUntil(const char* data, int length, std::int64_t deadlineUs) {
    int sent = 0;
    while (sent < length) {
        const ssize_t n = ::write(Descriptor(), data + sent, static_cast<size_t>(length - sent));
        if (n > 0) {
            sent += static_cast<int>(n);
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

int SerialPort::TakeBuffered(char* data, int length) {
    // QSerialPort reads into its own buffer whenever the thread runs its event loop.
    if (m_port.bytesAvailable() <= 0) {
        return 0;
    }
    return static_cast<int>(std::max<qint64>(m_port.read(data, length), 0));
}

int SerialPort::Read(char* data, int length) {
    if (!IsOpen() || length <= 0) {
        return 0;
    }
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

    int got = TakeBuffered(data, length);
    std::int64_t lastArrival = got > 0 ? start : -1;
    while (got < length) {
        const ssize_t n = ::read(Descriptor(), data + got, static_cast<size_t>(length - got));
        if (n > 0) {
            got += static_cast<int>(n);
            lastArrival = NowUs();
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Raw mode without a minimum count reads 0 when nothing is there; a hang-up shows in poll.
        if (n < 0 && errno != EAGAIN) {
            m_bFailed = true;
            break;
        }
        if (returnAtOnce || (firstBytesOnly && got > 0)) {
            break;
        }
        std::int64_t deadline = totalDeadline;
        if (useInterval && lastArrival >= 0) {
            const std::int64_t intervalEnd = lastArrival + std::int64_t{t.readInterval} * 1000;
            deadline = deadline < 0 ? intervalEnd : std::min(deadline, intervalEnd);
        }
        if (!PollUntil(POLLIN, deadline)) {
            break;
        }
    }
    return got;
}

void SerialPort::Close() {
    if (m_port.isOpen()) {
        m_port.close();
    }
    m_port.clearError();
    m_bHaveCounters = false;
    m_bFailed = false;
}

}  // namespace quorvel

/*
 * Simulates instruments on serial ports, with time that moves only when something waits.
 * FakePorts::Open looks up a device by path and returns a FakeLine on it; a write goes to
 * FakeDevice::Heard, which runs the script and queues its answer by arrival time. Reads and waits
 * move the VirtualClock to the next arrival, the deadline or the unplug, whichever is first, and
 * Deliver then shifts due bytes into the receive buffer. Queue, buffer and line errors belong to
 * the device, so they carry over from one open to the next.
 */
#include "fake_serial_line.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <utility>

namespace fakeline {

using quorvel::LineStatus;
using quorvel::OpenFailure;
using quorvel::SerialTimeouts;

// Keeps the clock that was installed before and puts it back on destruction, so nested clocks must
// end in reverse order.
VirtualClock::VirtualClock() : m_previous(quorvel::InstallClock(this)) {}

VirtualClock::~VirtualClock() {
    quorvel::InstallClock(m_previous);
}

Answer Reply(std::string bytes, std::int64_t afterMs) {
    return {Chunk{afterMs, std::move(bytes), 0, false}};
}

Script AnswerEvery(std::string reply, std::int64_t afterMs) {
    return [reply = std::move(reply), afterMs](const std::string&, int) {
        return Reply(reply, afterMs);
    };
}

// The count lives inside the closure, so each copy of the script keeps its own.
Script AnswerFrom(int answerFrom, std::string question, std::string reply) {
    return [answerFrom, question = std::move(question), reply = std::move(reply), asked = 0](
               const std::string& written, int) mutable {
        // Other writes get silence and aren't counted, because the comparison comes first. With
        // answerFrom 3, the first two questions go unanswered and every one from the third on gets
        // the reply.
        if (written != question || ++asked < answerFrom) {
            return Answer{};
        }
        return Reply(reply);
    };
}

FakeDevice::FakeDevice(VirtualClock& clock, Script script)
    : m_clock(clock), m_script(std::move(script)) {}

void FakeDevice::Send(const std::string& bytes, std::int64_t afterMs, unsigned errors) {
    const std::int64_t at = m_clock.NowMs() + afterMs;
    // upper_bound places a new arrival behind those with the same time, so chunks due together
    // keep the order they were sent in. Deliver needs the queue sorted, as it looks only at the
    // front.
    auto later = std::upper_bound(m_onTheWay.begin(), m_onTheWay.end(), at,
                                  [](std::int64_t t, const Arrival& a) { return t < a.atMs; });
    m_onTheWay.insert(later, Arrival{at, bytes, errors});
}

std::string FakeDevice::Received() const {
    std::string all;
    for (const Written& w : m_writes) {
        all += w.bytes;
    }
    return all;
}

int FakeDevice::CountOnly(const std::string& bytes) const {
    // With no writes at all this holds, so the result is 0, not -1.
    const bool only = std::all_of(m_writes.begin(), m_writes.end(),
                                  [&](const Written& w) { return w.bytes == bytes; });
    return only ? static_cast<int>(m_writes.size()) : -1;
}

void FakeDevice::Heard(const std::string& bytes) {
    // Recorded before the script runs, so the first write is number 1.
    m_writes.push_back(Written{m_clock.ElapsedMs(), bytes});
    if (!m_script) {
        return;
    }
    // Each afterMs counts from the write, not from the chunk before: delays of 10 and 30 arrive 20
    // ms apart.
    for (const Chunk& chunk : m_script(bytes, static_cast<int>(m_writes.size()))) {
        if (chunk.unplug) {
            const std::int64_t at = m_clock.NowMs() + chunk.afterMs;
            // The earliest planned unplug wins.
            m_unpluggedAtMs = m_unpluggedAtMs < 0 ? at : std::min(m_unpluggedAtMs, at);
        } else {
            Send(chunk.bytes, chunk.afterMs, chunk.errors);
        }
    }
}

void FakeDevice::Deliver() {
    const std::int64_t now = m_clock.NowMs();
    // Bytes due at or after the unplug are never delivered: with an unplug at 50, those due at 49
    // arrive and those due at 50 don't. Arrival times decide, so a late call gives the same result
    // as a prompt one.
    while (!m_onTheWay.empty() && m_onTheWay.front().atMs <= now &&
           (m_unpluggedAtMs < 0 || m_onTheWay.front().atMs < m_unpluggedAtMs)) {
        m_buffer += m_onTheWay.front().bytes;
        m_errors |= m_onTheWay.front().errors;
        m_onTheWay.pop_front();
    }
}

std::int64_t FakeDevice::NextArrivalMs() const {
    if (m_onTheWay.empty()) {
        return -1;
    }
    const std::int64_t at = m_onTheWay.front().atMs;
    // An arrival the unplug would cut off doesn't count, or a wait would move time towards bytes
    // that never come.
    return m_unpluggedAtMs >= 0 && at >= m_unpluggedAtMs ? -1 : at;
}

// One open of a FakeDevice, with the semantics of quorvel::SerialPort in virtual time.
class FakeLine final : public quorvel::SerialLine {
public:
    FakeLine(FakeDevice& device, VirtualClock& clock) : m_device(device), m_clock(clock) {
        ++m_device.m_opens;
        ++m_device.m_openLines;
        // As the real port, which counts line errors from its open on.
        m_device.Deliver();
        // Deliver has to come first, so that errors already due are dropped here. Their bytes stay
        // readable.
        m_device.m_errors = 0;
    }
    ~FakeLine() override { Close(); }

    bool IsOpen() const override { return m_open; }
    void SetLine(std::int32_t) override {}
    void SetTimeouts(const SerialTimeouts& timeouts) override { m_timeouts = timeouts; }
    const SerialTimeouts& Timeouts() const override { return m_timeouts; }

    void Purge() override {
        if (!m_open) {
            return;
        }
        // Brings in what is already due so that it is discarded too; bytes still on their way
        // survive the purge.
        m_device.Deliver();
        m_device.m_buffer.clear();
    }

    LineStatus ClearErrors() override {
        LineStatus status;
        if (!m_open) {
            return status;
        }
        m_device.Deliver();
        // Reading resets the errors, so each one is reported once; the failure flag below works
        // the same way.
        status.errors = std::exchange(m_device.m_errors, 0u);
        if (std::exchange(m_failed, false)) {
            status.errors |= quorvel::kLineDeviceFailed;
        }
        status.bytesWaiting = m_device.m_buffer.size();
        return status;
    }

    bool WaitForInput(int timeoutMs) override {
        if (!m_open) {
            return false;
        }
        // Asked before looking at the buffer, so an unplugged device gives false even with bytes
        // waiting. Read takes from the buffer first and can still return them.
        if (!Waitable()) {
            return false;
        }
        if (!m_device.m_buffer.empty()) {
            return true;
        }
        return WaitUntil(m_clock.NowMs() + std::max(timeoutMs, 0));
    }

    bool TransmitChar(char byte) override { return Write(&byte, 1) == 1; }

    int Write(const char* data, int length) override {
        if (!m_open || length <= 0) {
            return 0;
        }
        if (m_device.Unplugged()) {
            // The failure shows up in the next ClearErrors; the device neither records nor answers
            // this write.
            m_failed = true;
            return 0;
        }
        m_device.Heard(std::string(data, static_cast<std::size_t>(length)));
        return length;
    }

    int Read(char* data, int length) override {
        if (!m_open || length <= 0) {
            return 0;
        }
        const SerialTimeouts& t = m_timeouts;
        constexpr std::uint32_t kForever = SerialTimeouts::kForever;
        // Three special settings: return what is there, return with the first bytes, or end on a
        // gap between bytes. Otherwise the read runs until length bytes or the total deadline.
        const bool returnAtOnce =
            t.readInterval == kForever && t.readMultiplier == 0 && t.readConstant == 0;
        const bool firstBytesOnly = t.readInterval == kForever && t.readMultiplier == kForever &&
                                    t.readConstant > 0 && t.readConstant < kForever;
        const bool useInterval = t.readInterval != 0 && t.readInterval != kForever;

        const std::int64_t start = m_clock.NowMs();
        // -1 means no total limit.
        std::int64_t totalDeadline = -1;
        if (firstBytesOnly) {
            totalDeadline = start + t.readConstant;
        } else if (!returnAtOnce && (t.readMultiplier != 0 || t.readConstant != 0)) {
            // With a multiplier of 2, a constant of 100 and a length of 10, the read may take 120
            // ms. The 64-bit product can't wrap for large settings.
            totalDeadline = start + std::int64_t{t.readMultiplier} * length + t.readConstant;
        }

        int got = 0;
        std::int64_t lastArrival = -1;
        for (;;) {
            const int n = Take(data + got, length - got);
            if (n > 0) {
                got += n;
                lastArrival = m_clock.NowMs();
            }
            if (got == length || returnAtOnce || (firstBytesOnly && got > 0)) {
                break;
            }
            std::int64_t deadline = totalDeadline;
            // The gap limit starts only with the first bytes this call takes. With a total
            // deadline at 120, an interval of 20 and bytes at 30, the read ends at 50 unless more
            // come.
            if (useInterval && lastArrival >= 0) {
                const std::int64_t intervalEnd = lastArrival + t.readInterval;
                deadline = deadline < 0 ? intervalEnd : std::min(deadline, intervalEnd);
            }
            if (!Waitable() || !WaitUntil(deadline)) {
                break;
            }
        }
        return got;
    }

    void Close() override {
        // The destructor calls Close again, so the check keeps the open count from dropping twice.
        if (m_open) {
            m_open = false;
            --m_device.m_openLines;
        }
    }

private:
    // A hung-up line ends every wait at once, as poll's hang-up does on the real port.
    bool Waitable() {
        if (m_device.Unplugged()) {
            m_failed = true;
            return false;
        }
        return true;
    }

    // Lets virtual time pass until bytes arrive or deadlineMs (-1: none); true when bytes are
    // waiting. A wait without a deadline for bytes that never come would block a real port for
    // good; here it ends at once with nothing.
    bool WaitUntil(std::int64_t deadlineMs) {
        m_device.Deliver();
        if (!m_device.m_buffer.empty()) {
            return true;
        }
        const std::int64_t next = m_device.NextArrivalMs();
        const std::int64_t unplugAt = m_device.m_unpluggedAtMs;
        std::int64_t until = deadlineMs;
        // An arrival exactly at the deadline still counts: for a deadline of 1100, bytes due at
        // 1100 are returned and bytes due at 1101 are not.
        if (next >= 0 && (until < 0 || next <= until)) {
            until = next;
        }
        // Stops the clock at the unplug instead of running out the time-out. Arrivals before it
        // were already chosen as until, so they are delivered first.
        if (unplugAt >= 0 && unplugAt > m_clock.NowMs() && (until < 0 || unplugAt < until)) {
            m_clock.AdvanceTo(unplugAt);
            m_failed = true;
            return false;
        }
        if (until >= 0) {
            m_clock.AdvanceTo(until);
        }
        m_device.Deliver();
        return !m_device.m_buffer.empty();
    }

    // Takes only what has arrived by now and never moves the clock.
    int Take(char* data, int length) {
        m_device.Deliver();
        const int n = std::min(length, static_cast<int>(m_device.m_buffer.size()));
        std::copy_n(m_device.m_buffer.begin(), n, data);
        m_device.m_buffer.erase(0, static_cast<std::size_t>(n));
        return n;
    }

    FakeDevice& m_device;
    VirtualClock& m_clock;
    SerialTimeouts m_timeouts;
    bool m_open = true;
    bool m_failed = false;
};

FakePorts::FakePorts() : m_previous(quorvel::InstallSerialOpener(this)) {
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char pattern[] = "/tmp/quorvel-fake-ports-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("mkdtemp");
    }
    m_dir = pattern;
    if (const char* previous = std::getenv("QUORVEL_PORT_DIR")) {
        // Tells an unset variable from an empty one, so the destructor can restore either state.
        m_hadDir = true;
        m_previousDir = previous;
    }
    ::setenv("QUORVEL_PORT_DIR", m_dir.c_str(), 1);
}

FakePorts::~FakePorts() {
    if (m_hadDir) {
        ::setenv("QUORVEL_PORT_DIR", m_previousDir.c_str(), 1);
    } else {
        ::unsetenv("QUORVEL_PORT_DIR");
    }
    quorvel::InstallSerialOpener(m_previous);
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_dir, ignored);
}

FakeDevice& FakePorts::Add(const std::string& portName, Script script) {
    // The key is the full path, the same string Open receives.
    auto& device = m_devices[m_dir + "/" + portName];
    if (device != nullptr) {
        throw std::logic_error("port " + portName + " published twice");
    }
    AddDangling(portName);
    device = std::make_unique<FakeDevice>(m_clock, std::move(script));
    return *device;
}

void FakePorts::AddDangling(const std::string& portName) {
    // The temporary stream closes at the end of the statement, so the entry is on disk when this
    // returns.
    std::ofstream(m_dir + "/" + portName).put('\0');
}

std::unique_ptr<quorvel::SerialLine> FakePorts::Open(const std::string& devicePath,
                                                     OpenFailure* failure) {
    const auto found = m_devices.find(devicePath);
    // An entry without a device and an unplugged device look the same to the caller, and both come
    // before a reason set by FailOpens.
    if (found == m_devices.end() || found->second->Unplugged()) {
        *failure = OpenFailure::kNotFound;
        return nullptr;
    }
    FakeDevice& device = *found->second;
    if (device.m_openFailure != OpenFailure::kNone) {
        *failure = device.m_openFailure;
        return nullptr;
    }
    *failure = OpenFailure::kNone;
    return std::make_unique<FakeLine>(device, m_clock);
}

}  // namespace fakeline

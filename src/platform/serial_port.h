#pragma once

#include <QSerialPort>

#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvel {

// Read and write time-outs in milliseconds, with the meaning the instrument protocol was built on:
// - a read ends when the requested bytes have come, when more than readInterval passes between two
//   bytes (counted from the first byte on), or after readConstant + readMultiplier * requested in
//   all; a zero value turns that limit off, and with all three zero a read waits for every byte;
// - readInterval kForever with the other two 0: a read returns at once with what is there;
// - readInterval and readMultiplier kForever with 0 < readConstant < kForever: a read returns at
//   once when anything is there, else with the first bytes that come within readConstant;
// - a write ends after writeConstant + writeMultiplier * length (both zero: no limit).
struct SerialTimeouts {
    static constexpr std::uint32_t kForever = 0xFFFFFFFFu;

    std::uint32_t readInterval = 0;
    std::uint32_t readMultiplier = 0;
    std::uint32_t readConstant = 0;
    std::uint32_t writeMultiplier = 0;
    std::uint32_t writeConstant = 0;
};

// Why an open failed, so that the operator can be told what to do about it.
enum class OpenFailure {
    kNone,
    kNotFound,          // no such device (unplugged, or a dangling port entry)
    kPermissionDenied,  // see OwningGroup(): the operator may need to join it
    kBusy,              // another program holds the port
    kOther,             // not a serial device, or the system refused for another reason
};

// Line error bits, accumulated since the previous ClearErrors().
enum LineError : unsigned {
    kLineParity = 0x1,
    kLineFraming = 0x2,
    kLineBreak = 0x4,
    kLineOverrun = 0x8,
    kLineDeviceFailed = 0x100,  // the device stopped answering reads or writes (unplugged)
};

struct LineStatus {
    unsigned errors = 0;           // LineError bits
    std::size_t bytesWaiting = 0;  // received and not yet read
};

// A serial port used synchronously from one thread: every call blocks at most for its time-outs
// and sleeps on the descriptor while it waits.
class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device read-write and for this process alone, in raw mode. On failure,
    // LastOpenFailure() and, for kPermissionDenied, OwningGroup() tell why.
    bool Open(const std::string& devicePath);
    bool IsOpen() const;
    OpenFailure LastOpenFailure() const { return m_openFailure; }
    // The group that owns a device that could not be opened for lack of permission; empty when
    // unknown.
    const std::string& OwningGroup() const { return m_owningGroup; }

    // baud, 8 data bits, no parity, one stop bit, DTR asserted. Settings the device refuses (DTR
    // on a pseudo-terminal, a rate it cannot do) are left as they are.
    void SetLine(std::int32_t baud);
    void SetTimeouts(const SerialTimeouts& timeouts) { m_timeouts = timeouts; }
    const SerialTimeouts& Timeouts() const { return m_timeouts; }

    // Drops pending output, then everything received and not yet read.
    void Purge();
    // The line errors since the last call (none where the device cannot count them, as on
    // pseudo-terminals) and the bytes waiting.
    LineStatus ClearErrors();
    // Waits up to timeoutMs for received bytes; false on time-out or a failed device.
    bool WaitForInput(int timeoutMs);

    // Sends one byte at once (nothing of ours is ever left queued behind a write), bounded by the
    // write time-outs or, without them, by a short limit.
    bool TransmitChar(char byte);
    // Both return the number of bytes moved, bounded by the time-outs.
    int Write(const char* data, int length);
    int Read(char* data, int length);

    void Close();

private:
    int Descriptor() const;
    int WriteUntil(const char* data, int length, std::int64_t deadlineUs);
    int TakeBuffered(char* data, int length);
    // Blocks until the descriptor is ready for events or deadlineUs (-1: no limit) passes; false
    // on time-out, and false with m_bFailed set on a hang-up.
    bool PollUntil(short events, std::int64_t deadlineUs);
    void SnapshotCounters();

    QSerialPort m_port;
    SerialTimeouts m_timeouts;
    OpenFailure m_openFailure = OpenFailure::kNone;
    std::string m_owningGroup;
    bool m_bFailed = false;
    bool m_bHaveCounters = false;
    int m_counters[5] = {};  // parity, framing, break, overrun, buffer overrun
};

}  // namespace quorvel

#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/line_settings.h"
#include "platform/serial_line.h"

namespace quorvel {

// Where other programs leave their "LCK..name" files; a port named in one whose process still
// runs is refused. Returns the directories used before. (Tests point it at a scratch directory.)
std::vector<std::string> SetPortLockDirectories(std::vector<std::string> directories);

// A serial port used synchronously from one thread: every call blocks at most for its time-outs
// and sleeps on the descriptor while it waits.
class SerialPort final : public SerialLine {
public:
    SerialPort();
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device read-write and for this process alone, in raw mode: an advisory lock on
    // the device (flock) and the terminal's exclusive mode keep other programs out, and a port
    // that another program holds by either, or by a lock file of a live process, is refused as
    // kBusy. On failure, LastOpenFailure() and, for kPermissionDenied, OwningGroup() tell why.
    bool Open(const std::string& devicePath);
    bool IsOpen() const override;
    OpenFailure LastOpenFailure() const { return m_openFailure; }
    // The group that owns a device that could not be opened for lack of permission; empty when
    // unknown.
    const std::string& OwningGroup() const { return m_owningGroup; }

    // baud, 8 data bits, no parity, one stop bit, DTR asserted. Settings the device refuses (DTR
    // on a pseudo-terminal, a rate it cannot do) are left as they are.
    void SetLine(std::int32_t baud) override;
    void SetTimeouts(const SerialTimeouts& timeouts) override { m_timeouts = timeouts; }
    const SerialTimeouts& Timeouts() const override { return m_timeouts; }

    // Waits until what was written has gone out, then drops everything received and not yet
    // read.
    void Purge() override;
    // The line errors since the last call (none where the device cannot count them, as on
    // pseudo-terminals) and the bytes waiting.
    LineStatus ClearErrors() override;
    unsigned ClearErrorBits() override;
    // Waits up to timeoutMs for received bytes; false on time-out or a failed device.
    bool WaitForInput(int timeoutMs) override;

    // Sends one byte at once (nothing of ours is ever left queued behind a write), bounded by the
    // write time-outs or, without them, by a short limit.
    bool TransmitChar(char byte) override;
    // Both return the number of bytes moved, bounded by the time-outs.
    int Write(const char* data, int length) override;
    int Read(char* data, int length) override;
    // A pseudo-terminal hands written bytes to its other side through a kernel worker, which
    // cannot run on this core while the window thread works: window work straight after a poll
    // held its last acknowledge back from a simulated or bridged instrument by most of a
    // millisecond. On a pseudo-terminal the thread rests a moment first, so that the worker and
    // the instrument go first. A real port's driver sends within the write itself.
    void ExchangeEnded() override;

    void Close() override;

private:
    int Descriptor() const { return m_fd; }
    bool Fail(OpenFailure failure);
    int WriteUntil(const char* data, int length, std::int64_t deadlineUs);
    // Blocks until the descriptor is ready for events or deadlineUs (-1: no limit) passes; false
    // on time-out, and false with m_bFailed set on a hang-up.
    bool PollUntil(short events, std::int64_t deadlineUs);
    void SnapshotCounters();
    // Moves up to length bytes already taken from the device into data.
    int TakeAhead(char* data, int length);

    int m_fd = -1;
    TerminalSettings m_terminal;
    SerialTimeouts m_timeouts;
    OpenFailure m_openFailure = OpenFailure::kNone;
    std::string m_owningGroup;
    bool m_bFailed = false;
    bool m_bHaveCounters = false;
    bool m_bUndrained = false;  // written since the last drain
    int m_counters[5] = {};     // parity, framing, break, overrun, buffer overrun
    // Bytes read from the device beyond what a short read asked for: a reply's first byte and
    // its rest then cost one read, not a wait and a read each. Dropped by Purge and Close.
    static constexpr int kReadAhead = 64;
    char m_ahead[kReadAhead] = {};
    int m_aheadBegin = 0;
    int m_aheadEnd = 0;
    // When the last purge was, while nothing has been sent or read since; -1 otherwise.
    static constexpr std::int64_t kRepeatPurgeUs = 1000;
    std::int64_t m_nQuietPurgeUs = -1;
    // Unix 98 pseudo-terminal slaves have majors 136 to 143.
    static constexpr unsigned kPtySlaveMajor = 136;
    static constexpr unsigned kPtySlaveMajors = 8;
    static constexpr long kPtyRestUs = 100;
    enum class Pseudo { kUnknown, kYes, kNo };
    Pseudo m_pseudoTerminal = Pseudo::kUnknown;  // found out at the first exchange's end
};

}  // namespace quorvel

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// What the link does with an open serial port, used synchronously from one thread: every call
// blocks at most for its time-outs. The real port is SerialPort; tests put a scripted line in
// virtual time in its place (see InstallSerialOpener).
class SerialLine {
public:
    virtual ~SerialLine() = default;

    virtual bool IsOpen() const = 0;
    // baud, 8 data bits, no parity, one stop bit, DTR asserted.
    virtual void SetLine(std::int32_t baud) = 0;
    virtual void SetTimeouts(const SerialTimeouts& timeouts) = 0;
    virtual const SerialTimeouts& Timeouts() const = 0;

    // Lets what was written reach the line (an acknowledge is never dropped), then drops
    // everything received and not yet read.
    virtual void Purge() = 0;
    // The line errors since the last call and the bytes waiting.
    virtual LineStatus ClearErrors() = 0;
    // As ClearErrors, for callers that want only the errors: counting the waiting bytes is a
    // call of its own on a real port.
    virtual unsigned ClearErrorBits() { return ClearErrors().errors; }
    // Waits up to timeoutMs for received bytes; false on time-out or a failed device.
    virtual bool WaitForInput(int timeoutMs) = 0;

    // Sends one byte at once, bounded by the write time-outs or, without them, by a short limit.
    virtual bool TransmitChar(char byte) = 0;
    // Both return the number of bytes moved, bounded by the time-outs.
    virtual int Write(const char* data, int length) = 0;
    virtual int Read(char* data, int length) = 0;
    // An exchange's last bytes are written and other work follows: see SerialPort.
    virtual void ExchangeEnded() {}

    virtual void Close() = 0;
};

// Opens the device at devicePath as a serial line (a SerialPort unless a test installed an
// opener); null on failure, with the reason in *failure.
std::unique_ptr<SerialLine> OpenSerialLine(const std::string& devicePath, OpenFailure* failure);

class SerialOpener {
public:
    virtual ~SerialOpener() = default;
    virtual std::unique_ptr<SerialLine> Open(const std::string& devicePath,
                                             OpenFailure* failure) = 0;
};

// Routes OpenSerialLine to opener (null: the real ports again); returns the previous one.
SerialOpener* InstallSerialOpener(SerialOpener* opener);

}  // namespace quorvel

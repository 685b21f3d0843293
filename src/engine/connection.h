// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One instrument's connection in the service's engine: its own receive buffer, its own failure
// state and time-outs, so that any number of them run side by side, each on its own thread,
// and a slow or silent instrument holds up nobody but itself. The exchanges keep the window's
// bytes and time-outs: over USB they are the very same functions (link/serial_exchange), over
// Wi-Fi the connection receives on its own socket instead of through a shared listener.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "link/instrument_exchange.h"
#include "link/serial_exchange.h"
#include "platform/serial_line.h"
#include "protocol/command_set.h"

namespace engine {

class Connection : public InstrumentExchange {
public:
    enum class Kind { Usb, Wifi };

    ~Connection() override = default;

    virtual Kind GetKind() const = 0;
    // The port name (USB) or the peer's address and port (Wi-Fi).
    virtual std::string Where() const = 0;
    // The transport is gone (unplugged, peer closed, a send failed, keep-alive unanswered).
    bool Failed() const { return m_failed.load(); }
    // The keep-alive probe (Wi-Fi): 1 when echoed. Two probes in a row without an echo mark
    // the connection failed, as the window's probe marks its slot.
    virtual int Ping() { return 1; }

    bool PollHeld() const override { return m_hold.load(); }
    void SetHold(bool hold) { m_hold.store(hold); }

protected:
    void MarkFailed() { m_failed.store(true); }
    char m_rx[serial_exchange::kBufferSize + 1] = {};  // the last byte stays 0

private:
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_hold{false};
};

// A USB instrument on an open serial line.
class SerialConnection final : public Connection {
public:
    SerialConnection(std::unique_ptr<quorvel::SerialLine> line, std::string portName);
    ~SerialConnection() override;

    Kind GetKind() const override { return Kind::Usb; }
    std::string Where() const override { return m_portName; }

    int SendCommand(std::string_view command, int bWait) override;
    const char* Query(std::string_view command, signed char nReplyLength) override;
    const char* ReadReply(int nBytes) override;
    int SendAck(int bAck) override;

private:
    // The wire trace (quorvel.engine.wire at debug).
    void Trace(const char* direction, const char* data, std::size_t length) const;
    void NoteDeviceState();

    std::unique_ptr<quorvel::SerialLine> m_line;
    std::string m_portName;
};

// Opens a USB port as the window's link opens a named port: 115200 8N1, DTR, 10 ms time-outs,
// purged. Null when it cannot be opened.
std::unique_ptr<quorvel::SerialLine> OpenInstrumentLine(const std::string& devicePath,
                                                        quorvel::OpenFailure* why = nullptr);

// A Wi-Fi instrument on an accepted TCP connection; owns the socket.
class SocketConnection final : public Connection {
public:
    SocketConnection(int fd, std::string peer);
    ~SocketConnection() override;

    Kind GetKind() const override { return Kind::Wifi; }
    std::string Where() const override { return m_peer; }

    int SendCommand(std::string_view command, int bWait) override;
    const char* Query(std::string_view command, signed char nReplyLength) override;
    const char* ReadReply(int nBytes) override;
    int SendAck(int bAck) override;
    int Ping() override;

private:
    bool WaitWritable(int timeoutMs);
    // One receive of at most 30 bytes within timeoutMs, into m_rx.
    bool Receive(int timeoutMs);
    // Drops what came before the send, as the window clears its buffer and flag, then sends;
    // a short or failed send marks the connection failed.
    bool Send(const char* data, std::size_t length);

    int m_fd;
    std::string m_peer;
    int m_pingRetries = 0;
};

// The serial number as the window's query asks for it: four attempts, 50 ms apart. Empty when
// no valid answer came.
std::string QuerySerialNumber(Connection& connection);

// What one poll brought: the accepted frames' texts by kind.
struct PollResult {
    bool answered = false;  // at least one frame was accepted
    std::optional<std::string> rate, analogue, minimum, maximum, total;
};

// One readings poll (0x27 CR, then the frames as the Readings page reads them).
PollResult PollConnectionReadings(Connection& connection);

// Sign-off (0x26 CR with acknowledge), sent once, as End does for a USB instrument.
bool SignOff(Connection& connection);

}  // namespace engine

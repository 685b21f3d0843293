// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "link/poll_frames.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/serial_line.h"
#include "protocol/keep_alive.h"
#include "protocol/protocol.h"

namespace engine {

namespace {

// For the wire trace: the bytes 0x27 0x0D become "27 0d".
QByteArray Hex(const char* data, std::size_t length) {
    return QByteArray(data, static_cast<qsizetype>(length)).toHex(' ');
}

// poll() on one descriptor for up to timeoutMs, resumed after signals.
short PollOne(int fd, short events, int timeoutMs) {
    // A fixed end time, so that repeated signals cannot stretch the wait: each round polls for
    // what is left of it.
    const std::int64_t deadline = quorvel::NowUs() + std::int64_t{timeoutMs} * 1000;
    for (;;) {
        pollfd p{fd, events, 0};
        const std::int64_t left = std::max<std::int64_t>(0, deadline - quorvel::NowUs());
        // Rounded up to whole milliseconds: with 250 us left, (250 + 999) / 1000 waits 1 ms, where
        // plain division would give 0 and end the wait early. Nothing left gives 0, a single look
        // without blocking.
        const int rc = ::poll(&p, 1, static_cast<int>((left + 999) / 1000));
        if (rc > 0) {
            // May carry POLLERR, POLLHUP or POLLNVAL, which poll() reports unasked, so a nonzero
            // result does not prove that the requested event came.
            return p.revents;
        }
        // A time-out and a failure of poll() itself both come back as 0; callers treat either as
        // nothing having happened.
        if (rc == 0 || errno != EINTR) {
            return 0;
        }
    }
}

}  // namespace

// ---- USB.

std::unique_ptr<quorvel::SerialLine> OpenInstrumentLine(const std::string& devicePath,
                                                        quorvel::OpenFailure* why) {
    // A local stands in because `why` may be null. When given, *why is written on success too.
    quorvel::OpenFailure failure = quorvel::OpenFailure::kNone;
    std::unique_ptr<quorvel::SerialLine> line = quorvel::OpenSerialLine(devicePath, &failure);
    if (why != nullptr) {
        *why = failure;
    }
    if (line == nullptr) {
        return nullptr;
    }
    // The line is set up first and purged after, so that bytes and error flags gathered before the
    // set-up do not reach the first exchange.
    serial_exchange::SetInstrumentLine(*line);
    line->Purge();
    line->ClearErrors();
    return line;
}

// Takes ownership of the line. The destructor tolerates a null one, but the exchanges use it
// unchecked, so it must not be null for them.
SerialConnection::SerialConnection(std::unique_ptr<quorvel::SerialLine> line, std::string portName)
    : m_line(std::move(line)), m_portName(std::move(portName)) {}

SerialConnection::~SerialConnection() {
    if (m_line) {
        m_line->Purge();
        m_line->ClearErrors();
        m_line->Close();
    }
}

// Called after an exchange went wrong, to tell a silent instrument from a lost port: a time-out
// alone leaves the connection usable. IsOpen is tested first so that a closed line is not asked
// for its errors. The failed mark cannot be taken back.
void SerialConnection::NoteDeviceState() {
    if (!m_line->IsOpen() || (m_line->ClearErrors().errors & quorvel::kLineDeviceFailed) != 0) {
        MarkFailed();
    }
}

void SerialConnection::Trace(const char* direction, const char* data, std::size_t length) const {
    // The hex text is built only when the category's debug output is on, so tracing costs little
    // otherwise.
    qCDebug(lcEngineWire).noquote() << m_portName.c_str() << direction << Hex(data, length);
}

int SerialConnection::SendCommand(std::string_view command, int bWait) {
    Trace("->", command.data(), command.size());
    const int sent = serial_exchange::SendCommand(*m_line, command, bWait != 0);
    if (sent == 0) {
        NoteDeviceState();
    }
    return sent;
}

const char* SerialConnection::Query(std::string_view command, signed char nReplyLength) {
    // The signed length is read as a byte: -56 means 200, not a negative count. What falls outside
    // 1 to kBufferSize is refused before anything is sent.
    const int length = static_cast<unsigned char>(nReplyLength);
    // Clearing the whole buffer pads a short reply with zeros and keeps the end byte 0. It also
    // means that a pointer returned earlier shows the new contents from here on.
    std::fill(std::begin(m_rx), std::end(m_rx), '\0');
    if (length < 1 || length > serial_exchange::kBufferSize) {
        return nullptr;
    }
    int got = 0;
    Trace("->", command.data(), command.size());
    const serial_exchange::QueryOutcome outcome =
        serial_exchange::Query(*m_line, command, length, m_rx, &got);
    // A negative count would turn into a huge size_t, hence the max.
    Trace("<-", m_rx, static_cast<std::size_t>(std::max(got, 0)));
    if (outcome != serial_exchange::QueryOutcome::Complete) {
        NoteDeviceState();
    }
    // An incomplete reply is still returned, padded with zeros; null stands for a bad length or a
    // failed write. Callers therefore have to check the contents, not just the pointer. ReadReply
    // is stricter and gives null for a short read.
    return outcome == serial_exchange::QueryOutcome::WriteFailed ? nullptr : m_rx;
}

const char* SerialConnection::ReadReply(int nBytes) {
    std::fill(std::begin(m_rx), std::end(m_rx), '\0');
    if (nBytes < 1 || nBytes > serial_exchange::kBufferSize) {
        return nullptr;
    }
    const int got = serial_exchange::ReadReply(*m_line, nBytes, m_rx);
    Trace("<-", m_rx, static_cast<std::size_t>(std::max(got, 0)));
    if (got == nBytes) {
        return m_rx;
    }
    NoteDeviceState();
    return nullptr;
}

int SerialConnection::SendAck(int bAck) {
    const char code = static_cast<char>(bAck != 0 ? cmd::ACK : cmd::NAK);
    Trace("->", &code, 1);
    // The result goes back without NoteDeviceState, so a failed acknowledgement does not by itself
    // mark the connection failed.
    return serial_exchange::SendAck(*m_line, bAck != 0);
}

// ---- Wi-Fi.

SocketConnection::SocketConnection(int fd, std::string peer) : m_fd(fd), m_peer(std::move(peer)) {}

SocketConnection::~SocketConnection() {
    ::close(m_fd);
}

bool SocketConnection::WaitWritable(int timeoutMs) {
    if (Failed()) {
        return false;
    }
    const short revents = PollOne(m_fd, POLLOUT, timeoutMs);
    // Only a socket error marks the connection failed. A time-out returns false and leaves it open
    // for another try.
    if ((revents & (POLLERR | POLLNVAL)) != 0) {
        MarkFailed();
        return false;
    }
    return (revents & POLLOUT) != 0;
}

bool SocketConnection::Receive(int timeoutMs) {
    // Cleared before any return, so that after a time-out m_rx cannot show the previous reply.
    std::fill(std::begin(m_rx), std::end(m_rx), '\0');
    if (Failed()) {
        return false;
    }
    const short revents = PollOne(m_fd, POLLIN, timeoutMs);
    if (revents == 0) {
        return false;
    }
    // Reads at most kBufferSize bytes, one less than m_rx holds, which keeps the final 0.
    // MSG_DONTWAIT prevents blocking should the data be gone after poll(). An error or hang-up
    // reported by poll() comes here too and shows in the result of recv.
    const ssize_t n = ::recv(m_fd, m_rx, serial_exchange::kBufferSize, MSG_DONTWAIT);
    if (n > 0) {
        qCDebug(lcEngineWire).noquote()
            << m_peer.c_str() << "<-" << Hex(m_rx, static_cast<std::size_t>(n));
        return true;
    }
    // 0 means an orderly close by the peer, and errno is not looked at then. The three excepted
    // codes mean there was nothing to read this time, which is no failure.
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        MarkFailed();  // the instrument closed the connection, or it broke
    }
    return false;
}

bool SocketConnection::Send(const char* data, std::size_t length) {
    char stale[64];
    // Without this, a late answer to an earlier command would be taken for the answer to this one.
    // The loop stops when nothing is waiting, and also on close or error, which it leaves for the
    // send or the next receive to find.
    while (::recv(m_fd, stale, sizeof stale, MSG_DONTWAIT) > 0) {
    }
    std::fill(std::begin(m_rx), std::end(m_rx), '\0');
    qCDebug(lcEngineWire).noquote() << m_peer.c_str() << "->" << Hex(data, length);
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that could
    // end the process. A part-sent command cannot be taken back from the stream, so a short count
    // ends the connection as an error does.
    if (::send(m_fd, data, length, MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(length)) {
        MarkFailed();
        return false;
    }
    return true;
}

int SocketConnection::SendCommand(std::string_view command, int bWait) {
    if (!WaitWritable(serial_exchange::kWritableWaitMs) || !Send(command.data(), command.size())) {
        return 0;
    }
    if (!bWait) {
        return 1;
    }
    // Looks at the first byte alone. A time-out and any other first byte both give 0, but only a
    // closed or broken socket marks the connection failed.
    return Receive(serial_exchange::kAckWaitMs) && static_cast<std::uint8_t>(m_rx[0]) == cmd::ACK
               ? 1
               : 0;
}

const char* SocketConnection::Query(std::string_view command, signed char /*nReplyLength*/) {
    // Over TCP the reply is what one receive brings, whatever its length.
    if (Failed() || !Send(command.data(), command.size())) {
        return nullptr;
    }
    return Receive(serial_exchange::kQueryReplyMs) ? m_rx : nullptr;
}

const char* SocketConnection::ReadReply(int /*nBytes*/) {
    // Nothing is sent here, so bytes already waiting are kept and read, unlike in Query.
    return Receive(serial_exchange::kReadReplyMs) ? m_rx : nullptr;
}

int SocketConnection::SendAck(int bAck) {
    const char code = static_cast<char>(bAck ? cmd::ACK : cmd::NAK);
    // Send drops unread input, so a frame has to be read before it is acknowledged.
    return WaitWritable(serial_exchange::kAckWritableWaitMs) && Send(&code, 1) ? 1 : 0;
}

int SocketConnection::Ping() {
    // Adapts the connection to the interface that ProbeKeepAlive works on. Being local to a member
    // function, it may use the private WaitWritable, Receive and Send.
    class SocketLine final : public cmd::KeepAliveLine {
    public:
        explicit SocketLine(SocketConnection& connection) : m_c(connection) {}

        bool WaitWritable(int timeoutMs) override { return m_c.WaitWritable(timeoutMs); }
        bool SendProbe() override {
            const char probe = static_cast<char>(cmd::KEEPALIVE);
            // Send empties the input first, so an echo left from an earlier probe is not counted
            // for this one.
            return m_c.Send(&probe, 1);
        }
        bool AwaitEcho(int timeoutMs) override {
            return m_c.Receive(timeoutMs) &&
                   static_cast<std::uint8_t>(m_c.m_rx[0]) == cmd::KEEPALIVE;
        }
        bool Held() const override { return m_c.PollHeld(); }
        void MarkFailed() override { m_c.MarkFailed(); }

    private:
        SocketConnection& m_c;
    };
    SocketLine line(*this);
    // The retry count belongs to the connection because `line` is made anew for each call and
    // could not remember an earlier miss.
    return cmd::ProbeKeepAlive(line, m_pingRetries);
}

// ---- Exchanges.

std::string QuerySerialNumber(Connection& connection) {
    const bool network = connection.GetKind() == Connection::Kind::Wifi;
    const std::string command = cmd::SerialNumberQuery(network);
    // A failed connection ends the attempts early. The pause falls between attempts, so the first
    // query goes out at once and no wait follows the last.
    for (int attempt = 0; attempt < cmd::kSerialNumberAttempts && !connection.Failed(); ++attempt) {
        if (attempt > 0) {
            quorvel::SleepMs(cmd::kSerialNumberPauseMs);
        }
        const char* reply = connection.Query(command, cmd::kSerialFrameLength);
        if (reply == nullptr) {
            continue;
        }
        // The decoder gets the whole buffer, not the received length; Query has zeroed what the
        // reply did not fill. A reply that does not decode uses up an attempt, as a missing one
        // does.
        if (std::optional<std::string> serial =
                cmd::DecodeSerialNumber(std::string_view(reply, serial_exchange::kBufferSize))) {
            return *serial;
        }
    }
    return {};
}

PollResult PollConnectionReadings(Connection& connection) {
    PollResult result;
    // Sent without waiting for an acknowledgement, as the frames themselves are the answer. If the
    // send fails, the result has answered false and no texts.
    if (connection.SendCommand(cmd::ReadingsPoll(), 0) != 1) {
        return result;
    }
    ReadPollFrames(connection, [&result](const cmd::ReadingFrame& frame) {
        // Set for each frame handed over, including kind None, so answered can be true while all
        // texts are absent. If a kind comes twice in one poll, the later text replaces the
        // earlier.
        result.answered = true;
        switch (frame.kind) {
            case cmd::ReadingKind::Rate:
                result.rate = frame.text;
                break;
            case cmd::ReadingKind::Analogue:
                result.analogue = frame.text;
                break;
            case cmd::ReadingKind::Minimum:
                result.minimum = frame.text;
                break;
            case cmd::ReadingKind::Maximum:
                result.maximum = frame.text;
                break;
            case cmd::ReadingKind::Total:
                result.total = frame.text;
                break;
            case cmd::ReadingKind::None:
                break;
        }
    });
    return result;
}

bool SignOff(Connection& connection) {
    // True requires the acknowledgement: a sign-off that was sent but not answered counts as
    // false.
    return connection.SendCommand(cmd::SignOff(), 1) == 1;
}

}  // namespace engine

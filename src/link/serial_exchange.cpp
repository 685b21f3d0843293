// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serial_exchange.h"

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"
#include "platform/serial_line.h"
#include "protocol/command_codes.h"
#include "protocol/protocol.h"

namespace serial_exchange {

namespace {

// More than this many bytes waiting is not an acknowledge in progress.
constexpr std::size_t kMaxAckBacklog = 1999;
constexpr int kIdleSliceMs = 10;

}  // namespace

void SetInstrumentLine(quorvel::SerialLine& port) {
    constexpr std::uint32_t t = cmd::kLineTimeoutMs;
    port.SetLine(cmd::kLineBaud);
    port.SetTimeouts(quorvel::SerialTimeouts{t, t, t, t, t});
}

// Takes one byte per pass until ACK turns up, so whatever follows the ACK stays on the line for
// the next read. A closed port, a line error and a time-out all give 0.
int WaitAck(quorvel::SerialLine& port, int timeoutMs) {
    if (!port.IsOpen()) {
        return 0;
    }
    const std::int64_t start = quorvel::NowMs();
    for (;;) {
        // Worked out anew from the start on each pass, so a stream of other bytes cannot stretch
        // the wait: after 150 of 200 ms, 50 are left.
        const std::int64_t left = timeoutMs - (quorvel::NowMs() - start);
        if (left <= 0) {
            return 0;
        }
        const quorvel::LineStatus status = port.ClearErrors();
        if (status.errors != 0) {
            return 0;
        }
        if (status.bytesWaiting >= 1 && status.bytesWaiting <= kMaxAckBacklog) {
            char byte = 0;
            if (port.Read(&byte, 1) == 1 && static_cast<std::uint8_t>(byte) == cmd::ACK) {
                return 1;
            }
        } else if (status.bytesWaiting == 0) {
            port.WaitForInput(static_cast<int>(left));
        } else {
            // Nothing to do with such a backlog but let the time-out run out.
            quorvel::SleepMs(std::min<std::int64_t>(left, kIdleSliceMs));
        }
    }
}

int SendCommand(quorvel::SerialLine& port, std::string_view command, bool wait) {
    // Leftovers of an earlier exchange go first, or an old ACK could be taken for the answer to
    // this command.
    port.Purge();
    port.ClearErrorBits();
    const int length = static_cast<int>(command.size());
    if (port.Write(command.data(), length) < length) {
        return 0;
    }
    return wait ? WaitAck(port, kAckWaitMs) : 1;
}

// A failed write ends the query at once; only a missing or short reply is tried again. length must
// be from 1 to kBufferSize, as it is not checked against the buffer here.
QueryOutcome Query(quorvel::SerialLine& port, std::string_view command, int length, char* reply,
                   int* got) {
    const int commandLength = static_cast<int>(command.size());
    *got = 0;
    for (int attempt = 1; attempt <= kQueryAttempts; ++attempt) {
        port.Purge();
        port.ClearErrorBits();
        // Cleared for each attempt, so a short reply is not followed by bytes of an earlier,
        // longer one.
        std::fill(reply, reply + kBufferSize, '\0');
        *got = 0;
        if (port.Write(command.data(), commandLength) < commandLength) {
            return QueryOutcome::WriteFailed;
        }
        // The first byte is read alone, so a silent instrument costs one read time-out per attempt
        // before the command is sent again, not two.
        if (port.Read(reply, 1) != 1 && attempt < kQueryAttempts) {
            continue;
        }
        const int rest = port.Read(reply + 1, length - 1);
        *got = 1 + rest;
        // For a 12-byte reply, the second read must bring 11.
        if (rest == length - 1) {
            return QueryOutcome::Complete;
        }
    }
    return QueryOutcome::Partial;
}

int ReadReply(quorvel::SerialLine& port, int n, char* reply) {
    // The whole buffer is cleared whatever n is, so n must not exceed kBufferSize.
    std::fill(reply, reply + kBufferSize, '\0');
    return port.Read(reply, n);
}

int SendAck(quorvel::SerialLine& port, bool ack) {
    const char frame[2] = {static_cast<char>(ack ? cmd::ACK : cmd::NAK),
                           static_cast<char>(cmd::kCR)};
    return port.Write(frame, 2) == 2 ? 1 : 0;
}

}  // namespace serial_exchange

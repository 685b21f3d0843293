// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command exchange over a serial line, with the caller's receive buffer: the window's link
// (one port, the shared buffer) and the service's engine (a buffer per connection) both run it,
// so the bytes and time-outs are the same for both.

#include <string_view>

namespace quorvel {
class SerialLine;
}

namespace serial_exchange {

// Time-outs and limits of the exchange, over either transport.
inline constexpr int kAckWaitMs = 200;
inline constexpr int kWritableWaitMs = 100;
inline constexpr int kAckWritableWaitMs = 500;
inline constexpr int kQueryReplyMs = 200;
inline constexpr int kReadReplyMs = 500;
inline constexpr int kQueryAttempts = 5;
inline constexpr int kBufferSize = 30;

// The instrument's rate and time-outs (pages/protocol.h), as every opener of its port sets them.
void SetInstrumentLine(quorvel::SerialLine& port);

// 1 when ACK arrives within timeoutMs; other bytes are dropped, a line error ends the wait.
int WaitAck(quorvel::SerialLine& port, int timeoutMs);
// Purge, write, and with wait the acknowledge: 1 sent (and acknowledged), 0 otherwise.
int SendCommand(quorvel::SerialLine& port, std::string_view command, bool wait);

enum class QueryOutcome { WriteFailed, Complete, Partial };
// Up to five attempts of purge, write, read length bytes. reply (kBufferSize bytes) holds the
// last attempt's bytes and zeros after them; *got says how many came.
QueryOutcome Query(quorvel::SerialLine& port, std::string_view command, int length, char* reply,
                   int* got);
// Reads n bytes into reply; returns how many came.
int ReadReply(quorvel::SerialLine& port, int n, char* reply);
// ACK or NAK followed by CR: 1 when both bytes went.
int SendAck(quorvel::SerialLine& port, bool ack);

}  // namespace serial_exchange

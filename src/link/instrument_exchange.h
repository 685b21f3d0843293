// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// The exchange operations as the pages and the configuration code use them, on one instrument.
// The window's link implements them over its one port or its current slot; the service's engine
// implements them per connection. Results as CInstrumentLink documents them: 1 or a pointer to
// the receive buffer on success, 0 or null otherwise.
class InstrumentExchange {
public:
    virtual ~InstrumentExchange() = default;

    virtual int SendCommand(std::string_view command, int bWait) = 0;
    virtual const char* Query(std::string_view command, signed char nReplyLength) = 0;
    virtual const char* ReadReply(int nBytes) = 0;
    virtual int SendAck(int bAck) = 0;
    // Someone else wants the instrument: a running readings poll stops after its current read.
    virtual bool PollHeld() const = 0;
};

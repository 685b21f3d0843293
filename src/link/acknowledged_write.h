#pragma once

#include <string_view>

class CInstrumentLink;
class InstrumentExchange;

// What the instrument pages share about writing to the instrument and taking turns on the link.
namespace pages {

// A write that wants an acknowledge goes out at most this often. An instrument that stays silent
// must not hold the window for ever: after the last attempt the page tells the operator which
// value was not accepted.
inline constexpr int kWriteAttempts = 5;

// How long a page waits for someone else's running poll before it goes on regardless. Far longer
// than any exchange lasts; it only keeps a flag that was never cleared from hanging the window.
inline constexpr int kPollEndWaitMs = 10000;

// Writes the frame and waits for ACK, again at once each time it does not come, at most
// kWriteAttempts times. True when the instrument acknowledged it.
bool WriteAcknowledged(InstrumentExchange& link, std::string_view frame);

// What a page's poll timer asks before it posts a poll: the link exists and neither a poll is
// running (m_bBusy) nor is polling held off (m_bHold), no exchange waits for its reply and End was
// not asked for.
bool PollAllowed();

// Whether End was asked for, asked before a page tells the operator that a write failed. The input
// that waited behind the write is dispatched first: an End clicked during the attempts is taken
// instead of being swallowed by the box. (No poll starts inside.)
bool EndAsked();

// The link, when an instrument is selected: the serial port is open or a network instrument is
// current. Null otherwise.
CInstrumentLink* ConnectedLink();

}  // namespace pages

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One readings poll's exchange, as the Readings page does it, without the page: the window's
// page and the command-line program both poll through here, so the bytes on the wire are the
// same.

#include <array>
#include <functional>
#include <string>

#include "protocol/command_set.h"

class CInstrumentLink;

namespace pages {

// Of five texts in the order of cmd::ReadingKind (rate, analogue output, minimum, maximum,
// total), the one a frame of this kind goes to; null for none.
std::string* TextOfKind(cmd::ReadingKind kind, const std::array<std::string*, 5>& texts);

// Called for each frame the poll accepts (rate, analogue output, maximum, minimum, total), before
// the instrument gets its ACK.
using ReadingSeen = std::function<void(const cmd::ReadingFrame& frame)>;

// Reads the replies to a readings poll already sent: up to five 12-byte frames, ACK for each
// accepted one, NAK when the poll ends early after the first frame, the keep-alive step at the
// end. Returns false when a hold cut the poll short (then no keep-alive step is taken).
bool ReadWindowPollReplies(CInstrumentLink& link, const ReadingSeen& seen);

// The whole poll: sends 0x27 CR under the busy flag, then the replies as above. False when the
// command could not be sent or a hold cut the poll short.
bool PollWindowReadings(CInstrumentLink& link, const ReadingSeen& seen);

}  // namespace pages

// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/window_poll.h"

#include <string>
#include <string_view>

#include "link/instrument_link.h"
#include "link/poll_frames.h"

namespace pages {

std::string* TextOfKind(cmd::ReadingKind kind, const std::array<std::string*, 5>& texts) {
    const auto index = static_cast<std::size_t>(kind);
    // Checked against the array's size, so a kind beyond the five gives null instead of an access
    // past the end.
    return index < texts.size() ? texts[index] : nullptr;
}

bool ReadWindowPollReplies(CInstrumentLink& link, const ReadingSeen& seen) {
    link.m_bBusy = true;
    const PollEnd end = ReadPollFrames(link, [&seen](const cmd::ReadingFrame& frame) {
        // An empty std::function throws when called, so a caller may pass none.
        if (seen) {
            seen(frame);
        }
    });
    if (end == PollEnd::Held) {
        return false;  // no keep-alive either: the holder has the link now
    }
    link.ExchangeEnded();
    PingNextSlot();
    return true;
}

bool PollWindowReadings(CInstrumentLink& link, const ReadingSeen& seen) {
    link.m_bHold = false;
    link.m_bBusy = true;
    // The replies are read only when the send succeeded. Either way control comes back to the line
    // below, which clears the busy flag after a failed send or a hold too.
    const bool done =
        link.SendCommand(cmd::ReadingsPoll(), 0) == 1 && ReadWindowPollReplies(link, seen);
    link.m_bBusy = false;
    return done;
}

}  // namespace pages

// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/readings_poll.h"

#include <string>
#include <string_view>

#include "link/instrument_link.h"

namespace pages {
namespace {

constexpr int kFramesPerPoll = 5;

}  // namespace

// Handles at most five replies, fewer if Total or an end of poll comes first. Each accepted frame
// goes to `seen` before its ACK, so a slow callback delays the instrument.
bool ReadReadingReplies(CInstrumentLink& link, const ReadingSeen& seen) {
    link.m_bBusy = true;
    for (int n = 0; n < kFramesPerPoll; ++n) {
        const char* reply = link.ReadReply(cmd::kReadingFrameLength);
        // A hold raised during the read drops this reply: it is neither reported nor acknowledged,
        // and no slot is pinged.
        if (link.m_bHold) {
            return false;
        }
        const cmd::ReadingFrame frame =
            cmd::DecodeReading(reply != nullptr ? std::string_view(reply, cmd::kReadingFrameLength)
                                                : std::string_view());
        if (frame.action == cmd::ReadingAction::EndOfPoll) {
            // An end of poll as the very first reply gets no ACK.
            if (n > 0) {
                link.SendAck(0);
            }
            break;
        }
        if (frame.action == cmd::ReadingAction::Ignore || frame.kind == cmd::ReadingKind::None) {
            continue;  // no answer; it still counts toward the five
        }
        if (seen) {
            seen(frame);
        }
        link.SendAck(1);
        if (frame.kind == cmd::ReadingKind::Total) {
            break;
        }
    }
    PingNextSlot();
    return true;
}

// False means either that the command failed or that a hold cut the replies short; m_bBusy is
// cleared in both cases.
bool PollReadings(CInstrumentLink& link, const ReadingSeen& seen) {
    link.m_bHold = false;
    link.m_bBusy = true;
    const bool done =
        link.SendCommand(cmd::ReadingsPoll(), 0) == 1 && ReadReadingReplies(link, seen);
    link.m_bBusy = false;
    return done;
}

}  // namespace pages

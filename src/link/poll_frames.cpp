// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/poll_frames.h"

#include <string_view>

#include "link/instrument_exchange.h"

// Reads one reply per pass, decodes it, hands a usable frame on and answers it, until an ending
// frame, a hold or the frame limit stops the loop.
PollEnd ReadPollFrames(InstrumentExchange& link,
                       const std::function<void(const cmd::ReadingFrame&)>& accepted) {
    for (int n = 0; n < kFramesPerPoll; ++n) {
        const char* reply = link.ReadReply(cmd::kReadingFrameLength);
        // Tested before decoding, so a reply read under a hold is neither handed on nor answered.
        if (link.PollHeld()) {
            return PollEnd::Held;
        }
        const cmd::ReadingFrame frame =
            cmd::DecodeReading(reply != nullptr ? std::string_view(reply, cmd::kReadingFrameLength)
                                                : std::string_view());
        if (frame.action == cmd::ReadingAction::EndOfPoll) {
            // Counts passes, not accepted frames: an ignored frame followed by silence still sends
            // the NAK.
            if (n > 0) {
                link.SendAck(0);
            }
            break;
        }
        if (frame.action == cmd::ReadingAction::Ignore || frame.kind == cmd::ReadingKind::None) {
            continue;  // no answer; it still counts toward the five
        }
        accepted(frame);
        link.SendAck(1);
        if (frame.kind == cmd::ReadingKind::Total) {
            break;
        }
    }
    return PollEnd::Done;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "protocol/command_set.h"

class InstrumentExchange;

// The frames that answer one readings poll command (0x27 CR), as the Readings page reads them:
// at most five 12-byte frames; each accepted frame is handed to `accepted` and answered with
// ACK; codes 0x00-0x0F and 0x14-0x16 get no answer but count; nothing, or a code above 0x17,
// ends the poll with NAK unless it was the first frame; Total ends it too.
// Over any exchange: the window's link (pages/window_poll.h) and the service's connections
// (engine::PollConnectionReadings) both read their frames here.
enum class PollEnd {
    Done,  // the poll ran to its end
    Held,  // someone else took the instrument: no answer was sent for the last read
};

inline constexpr int kFramesPerPoll = 5;

PollEnd ReadPollFrames(InstrumentExchange& link,
                       const std::function<void(const cmd::ReadingFrame&)>& accepted);

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window's reads and writes of the current instrument tell: the process's history
// journal, and the Live view's feed (factor values seen, mode and factor writes as events).

#include "config/recorder.h"

namespace live {

// The window thread only.
config::Recorder& WindowRecorder();

}  // namespace live

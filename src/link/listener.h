#pragma once

#include "link/instrument_link.h"

// Clears the listener's run flag and waits, with no time-out, until the listener thread has ended,
// pumping the window thread's messages meanwhile: a box the listener asked for in its last pass is
// shown and answered on the window thread, so the wait cannot deadlock. Window thread only.
// Returns the thread's exit code (0, 1 or 2), or 0 when no listener was started.
unsigned StopListener(CInstrumentLink& link);

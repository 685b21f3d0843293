#pragma once

namespace ui {

// Whether the caller runs on the window thread (the QApplication's).
bool IsWindowThread();

// Window thread: dispatches what is waiting (posted messages, due timers, input) and returns at
// once; true when a message or timer was dispatched.
bool PumpWaitingMessages();

// Window thread: dispatches what is waiting; when nothing was, sleeps until something arrives or
// maxWaitMs pass, and dispatches that. Never spins. Returns whether a message, timer or other
// event was dispatched. Another thread just sleeps up to maxWaitMs.
bool PumpMessages(int maxWaitMs);

// Shows (true) or restores (false) the wait cursor over every window; repeated calls do not
// stack. Thread-safe.
void SetWaitCursor(bool shown);

// Makes the window layer the core's quorvel::UiSeam (message boxes, pumping, wait cursor). The
// application calls it once at start-up, after creating the QApplication.
void InstallUiSeam();

}  // namespace ui

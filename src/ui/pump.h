#pragma once

#include <functional>

#include "ui/types.h"

namespace ui {

class Window;

// Whether the caller runs on the window thread (the QApplication's).
bool IsWindowThread();

// Window thread: dispatches what is waiting (posted messages, due timers, input) and returns at
// once; true when a message or timer was dispatched.
bool PumpWaitingMessages();

// Window thread: dispatches what is waiting; when nothing was, sleeps until something arrives or
// maxWaitMs pass, and dispatches that. Never spins. Returns whether a message, timer or other
// event was dispatched. Another thread just sleeps up to maxWaitMs.
bool PumpMessages(int maxWaitMs);
// As PumpMessages, but the operator's input (keys, clicks) stays queued until a later pump.
bool PumpMessagesWithoutInput(int maxWaitMs);

// Shows (true) or restores (false) the wait cursor over every window; repeated calls do not
// stack. Thread-safe.
void SetWaitCursor(bool shown);

// Handlers that wait inside a nested loop they started (a pump, a modal dialog, a message box):
// whatever is dispatched now has interrupted them, and they go on once it has returned.
int WaitingHandlers();

// Runs fn on the window thread once the outermost handler has returned; at once when no handler
// runs. fn must not throw.
void RunWhenHandlersReturn(std::function<void()> fn);

// Posts the message to window once the outermost handler has returned, so that it is dispatched
// when no handler waits below it. False when the window does not exist.
bool PostWhenHandlersReturn(Window& window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

namespace detail {
// Counts one dispatch (a message handler running on the window thread) while it lives.
class HandlerScope {
public:
    HandlerScope();
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;
};
// Marks a nested loop for WaitingHandlers while it lives, when a handler started it.
class NestedLoop {
public:
    NestedLoop();
    ~NestedLoop();
    NestedLoop(const NestedLoop&) = delete;
    NestedLoop& operator=(const NestedLoop&) = delete;

private:
    bool m_bInHandler;
};
}  // namespace detail

// Makes the window layer the core's quorvel::UiSeam (message boxes, pumping, wait cursor). The
// application calls it once at start-up, after creating the QApplication.
void InstallUiSeam();

}  // namespace ui

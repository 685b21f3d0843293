#pragma once

#include <string>

namespace quorvel {

// Message box styles and answers, with the values the window layer maps to Qt.
enum MessageBoxStyle : unsigned {
    MB_OK = 0x0,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
enum MessageBoxAnswer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// What the core needs from the window side: show the operator a message, and keep the window
// thread's messages flowing while it waits. The window layer installs its implementation at
// start-up; tests install a recorder.
class UiSeam {
public:
    virtual ~UiSeam() = default;

    // Shows a modal box on the window thread and returns the answer. Called from another thread,
    // it blocks that thread until the operator has answered.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;

    // Tells the operator without waiting for an answer: the box goes up on the window thread and
    // the caller goes on at once, from any thread. A text whose box is still open is not shown a
    // second time. (A seam without its own way shows a box as MessageBox does.)
    virtual void Notify(const std::string& text, const std::string& caption, unsigned style) {
        MessageBox(text, caption, style);
    }

    // Window thread only: as PumpMessages, but the operator's input (keys, clicks) waits for the
    // end of the wait: the window repaints and answers the desktop, timers and posted messages
    // run, and no control is used under an exchange that is still in progress.
    virtual bool PumpWithoutInput(int maxWaitMs) { return PumpMessages(maxWaitMs); }

    // Window thread only: dispatches the messages that are waiting. When none is waiting it waits
    // up to maxWaitMs for one to arrive instead of spinning. Returns whether any was dispatched.
    virtual bool PumpMessages(int maxWaitMs) = 0;

    // Shows (true) or restores (false) the wait cursor.
    virtual void SetWaitCursor(bool shown) = 0;
};

// The seam in force. Until one is installed, a headless default writes boxes to standard error
// and answers them with OK (or Yes).
UiSeam& Ui();

// Installs a seam (nullptr restores the headless default) and returns the previous one.
UiSeam* InstallUiSeam(UiSeam* seam);

// The caption of the utility's message boxes.
inline constexpr const char* kAppCaption = "Quorvel";

}  // namespace quorvel

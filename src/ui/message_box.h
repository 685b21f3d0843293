#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ui/messages.h"

namespace ui {

class Window;

struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned style = MB_OK;  // MB_OK, MB_OKCANCEL or MB_YESNO, with an MB_ICON... flag
};

// Shows a modal message box and returns IDOK, IDCANCEL, IDYES or IDNO. An empty caption gives
// the utility's name. The box is always shown on the window thread: asked from another thread,
// the call waits (blocking) until the operator has answered there, so the window thread must
// keep pumping while it waits for that thread. Texts are single-byte (Latin-1).
int MessageBox(const std::string& text, const std::string& caption = {}, unsigned style = MB_OK,
               Window* owner = nullptr);
// The text of string-table entry stringId, with the utility's name as caption.
int MessageBox(int stringId, unsigned style = MB_OK);

// Tells the operator without waiting: a box that does not block the window (nor, asked from
// another thread, the caller) goes up on the window thread once that thread gets to it. While a
// box with the same text is open, or waiting to go up, the text is not shown again. While the hook
// below is installed it receives the box instead (its answer is not used).
void Notify(const std::string& text, const std::string& caption = {}, unsigned style = MB_OK);
// Closes the boxes of Notify that are still open (the utility ends).
void CloseNotices();

// The one hook through which tests answer message boxes without a person: while installed, every
// box goes to it (on the window thread) instead of the screen, and its result is the answer.
// Returns the previous hook; an empty hook shows boxes again.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Installs itself as the hook for its lifetime, records every box and answers it: with the
// queued answers first, in order, then with the first button (IDOK; IDYES for MB_YESNO).
//     ui::MessageBoxRecorder boxes;
//     boxes.QueueAnswer(ui::IDNO);
//     ... ASSERT_EQ(boxes.Count(), 1u); EXPECT_EQ(boxes.Records()[0].text, "...");
class MessageBoxRecorder {
public:
    struct Record {
        std::string text;
        std::string caption;
        unsigned style = 0;
        int answer = 0;
        bool onWindowThread = false;  // where it was shown: always, also when asked elsewhere
    };

    MessageBoxRecorder();
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    void QueueAnswer(int answer);
    // Runs while each box is "open", before it is answered (for checks of the state then).
    void OnBox(std::function<void(const MessageBoxRequest&)> action);

    std::vector<Record> Records() const;
    std::size_t Count() const;
    void Clear();

private:
    int Answer(const MessageBoxRequest& request);

    mutable std::mutex m_mutex;
    std::vector<Record> m_records;
    std::vector<int> m_answers;
    std::function<void(const MessageBoxRequest&)> m_onBox;
    MessageBoxHook m_previous;
};

}  // namespace ui

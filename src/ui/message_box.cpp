/*
 * Shows two sorts of box on the application's thread. MessageBox waits for the operator's answer,
 * and a call from another thread blocks until the window thread has it. Notify queues a modeless
 * notice and returns at once; its text stays in a pending set until ShowNotice runs, then the list
 * of open boxes takes over keeping duplicates out. Both paths ask the installed hook first, and a
 * hook replaces the real box. MessageBoxRecorder installs itself as that hook for its lifetime,
 * answering from a queue and recording what it was asked.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <set>

#include "texts/string_table.h"
#include "ui/pump.h"
#include "ui/widgets.h"
#include "ui/window.h"

namespace ui {
namespace {

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

QMessageBox::Icon IconOf(unsigned style) {
    // The icon is in bits 4 to 7 of the style, the button set in bits 0 to 3, so each is masked
    // out before it is compared.
    switch (style & 0xF0) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int ShowOnWindowThread(const MessageBoxRequest& request, Window* owner) {
    // Calling a copy lets the hook install or remove a hook while it runs.
    if (const MessageBoxHook hook = Hook()) {
        return hook(request);
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (request.style & 0xF) {
        case MB_OKCANCEL:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MB_YESNO:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        default:
            break;
    }
    QWidget* parent = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    // An open modal dialog comes before the active window, so that the box belongs to the dialog
    // that is blocking the others.
    if (parent == nullptr) {
        parent = QApplication::activeModalWidget();
    }
    if (parent == nullptr) {
        parent = QApplication::activeWindow();
    }
    QMessageBox box(IconOf(request.style), detail::ToQ(request.caption), detail::ToQ(request.text),
                    buttons, parent);
    // Without this Qt guesses the format and would render a text that looks like HTML as markup.
    box.setTextFormat(Qt::PlainText);
    // The operator answers with the arrow, even while the program shows the wait cursor.
    const bool waiting = QApplication::overrideCursor() != nullptr;
    if (waiting) {
        // Override cursors form a stack: the arrow goes on top of the wait cursor, and the one
        // restore below brings the wait cursor back.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    int answer = 0;
    {
        const detail::NestedLoop nested;
        answer = box.exec();
    }
    if (waiting) {
        QApplication::restoreOverrideCursor();
    }
    switch (answer) {
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        default:
            return IDOK;
    }
}

// Window thread only: the notices that are open, and the texts on their way to the window thread.
std::vector<QPointer<QMessageBox>>& OpenNotices() {
    // A QPointer turns null when its box is deleted, also when a parent takes the box with it, so
    // entries never dangle.
    static std::vector<QPointer<QMessageBox>> notices;
    return notices;
}

// Guards PendingNotices, which Notify fills on the caller's thread and ShowNotice empties on the
// window thread.
std::mutex g_pendingMutex;
std::set<std::string>& PendingNotices() {
    static std::set<std::string> pending;
    return pending;
}

bool NoticeOpen(const std::string& text) {
    std::vector<QPointer<QMessageBox>>& open = OpenNotices();
    // Closed ones may wait for their deletion a while yet.
    open.erase(std::remove_if(open.begin(), open.end(),
                              [](const QPointer<QMessageBox>& box) {
                                  return box == nullptr || !box->isVisible();
                              }),
               open.end());
    const QString q = detail::ToQ(text);
    // Only the text counts: the same text under another caption or icon is still a duplicate.
    return std::any_of(open.begin(), open.end(),
                       [&q](const QPointer<QMessageBox>& box) { return box->text() == q; });
}

void ShowNotice(const MessageBoxRequest& request) {
    {
        const std::lock_guard lock(g_pendingMutex);
        // Done before any early return; a text left in the set would make Notify drop that notice
        // from then on.
        PendingNotices().erase(request.text);
    }
    if (const MessageBoxHook hook = Hook()) {
        (void)hook(request);
        return;
    }
    if (NoticeOpen(request.text)) {
        return;
    }
    // Over the window the operator uses, but never owned by another box: that one's closing
    // would take this one with it.
    QWidget* parent = QApplication::activeWindow();
    // The cast of a null pointer is null, so the loop also ends when no window is active or a box
    // has no parent.
    while (qobject_cast<QMessageBox*>(parent) != nullptr) {
        parent = parent->parentWidget();
    }
    auto* box = new QMessageBox(IconOf(request.style), detail::ToQ(request.caption),
                                detail::ToQ(request.text), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    // The box frees itself on closing; OpenNotices only observes it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    OpenNotices().emplace_back(box);
    box->show();
}

}  // namespace

void Notify(const std::string& text, const std::string& caption, unsigned style) {
    MessageBoxRequest request{text, caption.empty() ? res::LoadString(res::IDS_APP_TITLE) : caption,
                              style};
    QCoreApplication* app = QCoreApplication::instance();
    // Tested before the text is marked as pending, since without an application nothing would run
    // to unmark it.
    if (app == nullptr) {
        return;
    }
    {
        // Not a second one on its way while the first has not gone up yet.
        const std::lock_guard lock(g_pendingMutex);
        if (!PendingNotices().insert(request.text).second) {
            return;
        }
    }
    // The request is captured by copy because the call runs after Notify has returned. It is
    // queued even from the window thread, so no box opens inside the caller.
    QMetaObject::invokeMethod(
        app, [request] { ShowNotice(request); }, Qt::QueuedConnection);
}

void CloseNotices() {
    for (const QPointer<QMessageBox>& box : OpenNotices()) {
        if (box != nullptr) {
            box->close();
        }
    }
    OpenNotices().clear();
}

int MessageBox(const std::string& text, const std::string& caption, unsigned style, Window* owner) {
    MessageBoxRequest request{text, caption.empty() ? res::LoadString(res::IDS_APP_TITLE) : caption,
                              style};
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        // With no application there is nobody to ask: yes/no questions get IDYES, all other styles
        // IDOK.
        return (style & 0xF) == MB_YESNO ? IDYES : IDOK;
    }
    // A blocking queued call to the thread's own event loop would deadlock, so the window thread
    // shows the box directly.
    if (QThread::currentThread() == app->thread()) {
        return ShowOnWindowThread(request, owner);
    }
    int answer = IDOK;
    // Capturing by reference works because this thread waits until the call is done. The window
    // thread must be processing events, so don't call this while holding a lock it needs. The
    // owner is not passed on; the parent is chosen there.
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowOnWindowThread(request, nullptr); }, Qt::BlockingQueuedConnection);
    return answer;
}

int MessageBox(int stringId, unsigned style) {
    return MessageBox(res::LoadString(stringId), {}, style, nullptr);
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    MessageBoxHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

// ---- MessageBoxRecorder ----

MessageBoxRecorder::MessageBoxRecorder() {
    // The hook captures this, so the recorder must stay in place while installed. Nested recorders
    // have to be destroyed in reverse order for each to put the right hook back.
    m_previous = SetMessageBoxHook([this](const MessageBoxRequest& r) { return Answer(r); });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHook(std::move(m_previous));
}

void MessageBoxRecorder::QueueAnswer(int answer) {
    const std::lock_guard lock(m_mutex);
    m_answers.push_back(answer);
}

void MessageBoxRecorder::OnBox(std::function<void(const MessageBoxRequest&)> action) {
    const std::lock_guard lock(m_mutex);
    m_onBox = std::move(action);
}

std::vector<MessageBoxRecorder::Record> MessageBoxRecorder::Records() const {
    const std::lock_guard lock(m_mutex);
    return m_records;
}

std::size_t MessageBoxRecorder::Count() const {
    const std::lock_guard lock(m_mutex);
    return m_records.size();
}

void MessageBoxRecorder::Clear() {
    const std::lock_guard lock(m_mutex);
    m_records.clear();
}

int MessageBoxRecorder::Answer(const MessageBoxRequest& request) {
    std::function<void(const MessageBoxRequest&)> onBox;
    {
        const std::lock_guard lock(m_mutex);
        onBox = m_onBox;
    }
    // Runs without the lock, so the action may call the recorder's own methods. An answer it
    // queues can serve this very box, while Count does not include the box yet.
    if (onBox) {
        onBox(request);
    }
    const std::lock_guard lock(m_mutex);
    int answer = (request.style & 0xF) == MB_YESNO ? IDYES : IDOK;
    // Queued answers are used up in order, whatever the buttons: after QueueAnswer(IDNO), two
    // yes/no boxes get IDNO, then IDYES.
    if (!m_answers.empty()) {
        answer = m_answers.front();
        m_answers.erase(m_answers.begin());
    }
    const QCoreApplication* app = QCoreApplication::instance();
    m_records.push_back(Record{request.text, request.caption, request.style, answer,
                               app != nullptr && QThread::currentThread() == app->thread()});
    return answer;
}

}  // namespace ui

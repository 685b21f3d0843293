/*
 * Runs the window thread's event loop by hand for code that has to wait, and keeps count of the
 * handlers which that waiting interrupts. The pumps call the dispatcher inside a NestedLoop and
 * compare g_dispatched before and after to learn whether a message ran. HandlerScope tracks how
 * deep handlers are nested and, when the outermost one ends, runs the work put off until then. The
 * depth counters, the queue and the cursor flag are plain variables that belong to the window
 * thread; calls from other threads sleep, return at once or post their work there.
 */
#include "ui/pump.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>
#include <QTimerEvent>

#include <atomic>
#include <utility>
#include <vector>

#include "platform/ui_seam.h"
#include "ui/message_box.h"
#include "ui/widgets.h"

namespace ui {

namespace detail {
std::atomic<unsigned long> g_dispatched{0};

namespace {
// Window thread only.
int g_handlerDepth = 0;
// One for each open nested loop that a handler started: a handler that pumps gives 1, a second one
// dispatched by that pump and pumping in turn gives 2.
int g_waitingHandlers = 0;
std::vector<std::function<void()>> g_afterHandlers;
}  // namespace

HandlerScope::HandlerScope() {
    ++g_handlerDepth;
}

HandlerScope::~HandlerScope() {
    if (--g_handlerDepth != 0) {
        return;
    }
    // Bounded: work queued by these runs at once, since no handler runs any more.
    std::vector<std::function<void()>> due;
    // Emptied before the calls: fn may dispatch a handler whose own HandlerScope drains the queue
    // again, which must not touch the list being walked.
    due.swap(g_afterHandlers);
    for (const std::function<void()>& fn : due) {
        fn();
    }
}

// The answer is kept in m_bInHandler so that the destructor takes back exactly what was added
// here.
NestedLoop::NestedLoop() : m_bInHandler(g_handlerDepth > 0) {
    if (m_bInHandler) {
        ++g_waitingHandlers;
    }
}

NestedLoop::~NestedLoop() {
    if (m_bInHandler) {
        --g_waitingHandlers;
    }
}
}  // namespace detail

int WaitingHandlers() {
    return detail::g_waitingHandlers;
}

void RunWhenHandlersReturn(std::function<void()> fn) {
    if (detail::g_handlerDepth == 0) {
        fn();
        return;
    }
    detail::g_afterHandlers.push_back(std::move(fn));
}

namespace {

// Ends a bounded wait for events.
class WakeTimer : public QObject {
public:
    bool m_bFired = false;

protected:
    void timerEvent(QTimerEvent* e) override {
        m_bFired = true;
        killTimer(e->timerId());
    }
};

class QtUiSeam final : public quorvel::UiSeam {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
        // The ui:: is needed: without it the name would find this member and the call would
        // recurse.
        return ui::MessageBox(text, caption, style);
    }
    void Notify(const std::string& text, const std::string& caption, unsigned style) override {
        ui::Notify(text, caption, style);
    }
    bool PumpMessages(int maxWaitMs) override { return ui::PumpMessages(maxWaitMs); }
    bool PumpWithoutInput(int maxWaitMs) override {
        return ui::PumpMessagesWithoutInput(maxWaitMs);
    }
    void SetWaitCursor(bool shown) override { ui::SetWaitCursor(shown); }
};

bool g_waitCursor = false;  // window thread

void ApplyWaitCursor(bool shown) {
    // Qt stacks override cursors, so only a change gets through: true, true, false makes one push
    // and one pop.
    if (shown == g_waitCursor) {
        return;
    }
    g_waitCursor = shown;
    if (shown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

}  // namespace

bool IsWindowThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool PumpWaitingMessages() {
    if (!IsWindowThread()) {
        return false;
    }
    const unsigned long before = detail::g_dispatched.load(std::memory_order_relaxed);
    if (QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher()) {
        const detail::NestedLoop nested;
        dispatcher->processEvents(QEventLoop::AllEvents);
    }
    return detail::g_dispatched.load(std::memory_order_relaxed) != before;
}

namespace {

// The first pass does not block; only when it finds nothing does a second pass sleep, with a timer
// as its limit.
bool Pump(int maxWaitMs, QEventLoop::ProcessEventsFlags flags) {
    if (!IsWindowThread()) {
        if (maxWaitMs > 0) {
            QThread::msleep(static_cast<unsigned long>(maxWaitMs));
        }
        return false;
    }
    QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher();
    if (dispatcher == nullptr) {
        return false;
    }
    const detail::NestedLoop nested;
    const unsigned long before = detail::g_dispatched.load(std::memory_order_relaxed);
    const bool other = dispatcher->processEvents(flags);
    if (other || detail::g_dispatched.load(std::memory_order_relaxed) != before) {
        return true;
    }
    if (maxWaitMs <= 0) {
        return false;
    }
    static WakeTimer* wake = new WakeTimer;  // lives as long as the window thread
    wake->m_bFired = false;
    const int id = wake->startTimer(maxWaitMs, Qt::PreciseTimer);
    dispatcher->processEvents(flags | QEventLoop::WaitForMoreEvents);
    // Something else ended the wait, so the timer still runs and would wake a later pump; id is 0
    // when it could not start.
    if (!wake->m_bFired && id != 0) {
        wake->killTimer(id);
    }
    // The timer's own tick is no event for the caller, unless a handler ran in the same pass.
    return !wake->m_bFired || detail::g_dispatched.load(std::memory_order_relaxed) != before;
}

}  // namespace

bool PumpMessages(int maxWaitMs) {
    return Pump(maxWaitMs, QEventLoop::AllEvents);
}

namespace {

int g_withoutInputDepth = 0;  // window thread
bool g_flushPosted = false;

// Input held back by a pump without input stays queued until something else wakes the window
// thread: a click on End during a list rebuild waited for the next mouse move, seconds later.
// Once no such pump runs any more, the held input is dispatched.
void FlushHeldInput() {
    // Cleared before dispatching, so that a pump without input started by one of these handlers
    // can post the next flush.
    g_flushPosted = false;
    if (g_withoutInputDepth > 0) {
        return;  // the pump that holds it posts this again as it ends
    }
    if (QAbstractEventDispatcher* dispatcher = QThread::currentThread()->eventDispatcher()) {
        const detail::NestedLoop nested;
        dispatcher->processEvents(QEventLoop::AllEvents);
    }
}

}  // namespace

bool PumpMessagesWithoutInput(int maxWaitMs) {
    if (!IsWindowThread()) {
        return Pump(maxWaitMs, QEventLoop::ExcludeUserInputEvents);
    }
    ++g_withoutInputDepth;
    const bool dispatched = Pump(maxWaitMs, QEventLoop::ExcludeUserInputEvents);
    // Only the outermost such pump posts, and one flush at a time is enough; being queued, it runs
    // from a later dispatch and not inside this call.
    if (--g_withoutInputDepth == 0 && !g_flushPosted) {
        g_flushPosted = true;
        QMetaObject::invokeMethod(QCoreApplication::instance(), &FlushHeldInput,
                                  Qt::QueuedConnection);
    }
    return dispatched;
}

void SetWaitCursor(bool shown) {
    if (IsWindowThread()) {
        ApplyWaitCursor(shown);
    } else if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [shown] { ApplyWaitCursor(shown); }, Qt::QueuedConnection);
    }
}

void InstallUiSeam() {
    static QtUiSeam seam;
    quorvel::InstallUiSeam(&seam);
}

}  // namespace ui

/*
 * Carries Win32-style windows on Qt widgets: handles, messages, timers, dialog items and the
 * two-way exchange between controls and variables. Sent messages and timer ticks go through
 * Dispatch to WindowProc, which looks for a handler in the message map and falls back on
 * DefWindowProc. The window object keeps a list of its control sites and a map of its timers; both
 * describe the current widget and are emptied when it goes. UpdateData runs DoDataExchange over
 * that site list, and a field that fails ends the run by an exception.
 */
#include "ui/window.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "texts/string_table.h"
#include "ui/controls.h"
#include "ui/message_box.h"
#include "ui/pump.h"
#include "ui/widgets.h"

namespace ui {
namespace detail {

// DataExchange::Fail unwinds to UpdateData with this.
struct ExchangeFailure {
    // The control that failed; UpdateData gives it the focus.
    int id;
};

// The whole text as a decimal integer, spaces around it allowed.
bool ParseInt(const std::string& text, int& value) {
    // strtol skips leading white space itself, and the loop below accepts spaces and tabs after
    // the digits. So " 42 " gives 42, while "", "42x" and "4 2" fail and leave value untouched.
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good number.
    errno = 0;
    const long v = std::strtol(begin, &end, 10);
    // Where long is 64 bits wide, 3000000000 converts without ERANGE and is caught by the INT_MAX
    // comparison; where it is 32 bits, ERANGE catches it.
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        return false;
    }
    while (*end == ' ' || *end == '\t') {
        ++end;
    }
    if (*end != '\0') {
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

namespace {
bool OnWindowThread(const QObject* object) {
    return QThread::currentThread() == object->thread();
}
}  // namespace

}  // namespace detail

// ---- WindowBase ----

int WindowBase::GetDlgCtrlID() const {
    const detail::ControlSite* site = detail::ControlSite::Of(GetSafeHwnd());
    return site != nullptr ? site->Id() : 0;
}

void WindowBase::SetWindowText(const std::string& text) {
    detail::SetWidgetText(GetSafeHwnd(), text);
}

std::string WindowBase::GetWindowText() const {
    return detail::GetWidgetText(GetSafeHwnd());
}

bool WindowBase::EnableWindow(bool enable) {
    QWidget* w = GetSafeHwnd();
    if (w == nullptr) {
        return false;
    }
    // WA_ForceDisabled marks a widget disabled by its own setEnabled(false), not one that is grey
    // because its parent is disabled. The result is the state before the call, true for disabled,
    // as with the Win32 function.
    const bool wasDisabled = w->testAttribute(Qt::WA_ForceDisabled);
    w->setEnabled(enable);
    return wasDisabled;
}

bool WindowBase::IsWindowEnabled() const {
    const QWidget* w = GetSafeHwnd();
    return w != nullptr && !w->testAttribute(Qt::WA_ForceDisabled);
}

bool WindowBase::ShowWindow(bool show) {
    QWidget* w = GetSafeHwnd();
    if (w == nullptr) {
        return false;
    }
    // isHidden looks at the widget's own state, while IsWindowVisible also needs its ancestors on
    // screen. A shown control on a hidden page therefore returns true here and false there.
    const bool wasShown = !w->isHidden();
    w->setVisible(show);
    return wasShown;
}

bool WindowBase::IsWindowVisible() const {
    const QWidget* w = GetSafeHwnd();
    return w != nullptr && w->isVisible();
}

void WindowBase::SetFocus() {
    if (QWidget* w = GetSafeHwnd()) {
        w->setFocus(Qt::OtherFocusReason);
    }
}

bool WindowBase::HasFocus() const {
    const QWidget* w = GetSafeHwnd();
    return w != nullptr && w->hasFocus();
}

Rect WindowBase::GetWindowRect() const {
    const QWidget* w = GetSafeHwnd();
    if (w == nullptr) {
        return {};
    }
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    // Screen coordinates with right and bottom exclusive: a 200 by 80 widget at (100, 50) gives
    // 100, 50, 300, 130. The origin is that of the client area, so a top-level window's frame is
    // not counted.
    return Rect{origin.x(), origin.y(), origin.x() + w->width(), origin.y() + w->height()};
}

void WindowBase::MoveWindow(const Rect& rect, bool repaint) {
    if (QWidget* w = GetSafeHwnd()) {
        // Qt takes the position relative to the parent widget, so a rectangle from GetWindowRect
        // must first go through the parent's ScreenToClient.
        w->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
        if (repaint) {
            w->update();
        }
    }
}

void WindowBase::ScreenToClient(Rect& rect) const {
    if (const QWidget* w = GetSafeHwnd()) {
        const QPoint origin = w->mapToGlobal(QPoint(0, 0));
        rect = Rect{rect.left - origin.x(), rect.top - origin.y(), rect.right - origin.x(),
                    rect.bottom - origin.y()};
    }
}

// ---- Window ----

Window::Window() = default;

Window::~Window() {
    DestroyWidget();
}

void Window::AttachWidget(detail::WindowWidget* widget, Window* parent) {
    m_hWnd = widget;
    m_pParentWnd = parent;
    // Sites and timer ids belong to one widget; entries left from an earlier one would point to
    // controls and timers that no longer exist.
    m_sites.clear();
    m_timers.clear();
}

void Window::DestroyWidget() {
    if (QWidget* w = GetSafeHwnd()) {
        // Raised before the delete, so that it already holds while the widget and its children are
        // being torn down.
        m_bQuiet = true;
        delete w;  // its destructor calls OnWidgetDestroyed
    }
}

void Window::OnWidgetDestroyed() {
    m_bQuiet = true;
    // The child widgets are still alive here, because QWidget's own destructor deletes them after
    // that of the derived class has run. Detaching them now keeps their last signals from reaching
    // the window.
    for (detail::ControlSite* site : m_sites) {
        site->Detach();
    }
    m_sites.clear();
    // Qt ends a widget's timers along with the widget, so forgetting the ids is enough.
    m_timers.clear();
}

void Window::AddControl(detail::ControlSite* site) {
    m_sites.push_back(site);
}

detail::ControlSite* Window::FindSite(int id) const {
    // If an id occurs twice, the control added first is found.
    for (detail::ControlSite* site : m_sites) {
        if (site->Id() == id) {
            return site;
        }
    }
    return nullptr;
}

LRESULT Window::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* w = GetSafeHwnd();
    if (w == nullptr) {
        return 0;
    }
    if (!detail::OnWindowThread(w)) {
        LRESULT result = 0;
        // The caller sleeps until the window thread has run the lambda, which is why capturing
        // locals by reference works. The thread test above is required: a blocking call to one's
        // own thread would deadlock. The window thread must be processing events and must not
        // itself be waiting for the caller.
        QMetaObject::invokeMethod(
            w, [&] { result = Dispatch(message, wParam, lParam); }, Qt::BlockingQueuedConnection);
        return result;
    }
    return Dispatch(message, wParam, lParam);
}

bool Window::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* w = GetSafeHwnd();
    if (w == nullptr) {
        return false;
    }
    // Qt owns the event from here on and drops it if the widget dies first. Delivery comes later,
    // so anything lParam points to must still exist by then.
    QCoreApplication::postEvent(w, new detail::MessageEvent(message, wParam, lParam));
    return true;
}

// Puts off even the queueing, unlike PostMessage. A result of true says that the widget existed at
// the time of the call, not that the message will arrive.
bool PostWhenHandlersReturn(Window& window, UINT message, WPARAM wParam, LPARAM lParam) {
    QPointer<QWidget> target = window.GetSafeHwnd();
    if (target.isNull()) {
        return false;
    }
    // The widget, not the window object, decides: it is gone when the window is.
    RunWhenHandlersReturn([target, message, wParam, lParam] {
        if (!target.isNull()) {
            QCoreApplication::postEvent(target.data(),
                                        new detail::MessageEvent(message, wParam, lParam));
        }
    });
    return true;
}

LRESULT Window::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    detail::g_dispatched.fetch_add(1, std::memory_order_relaxed);
    // Declared outside the try block, so it also covers the error box shown from the catch
    // clauses.
    const detail::HandlerScope scope;
    // Handler exceptions are turned into a message here instead of unwinding through Qt's event
    // code; the sender then gets 0, the same as from a handler that returned 0. ExchangeFailure
    // does not derive from std::exception and needs its own clause, or it would be reported as an
    // unknown error.
    try {
        return WindowProc(message, wParam, lParam);
    } catch (const std::exception& e) {
        ReportHandlerError(e.what());
    } catch (const detail::ExchangeFailure&) {
        // UpdateData has told the operator already.
    } catch (...) {
        ReportHandlerError(res::LoadString(res::IDS_UNKNOWN_ERROR));
    }
    return 0;
}

void Window::ReportHandlerError(const std::string& text) {
    MessageBox(text, {}, MB_OK | MB_ICONERROR);
}

const MessageEntry* Window::FindEntry(UINT message, WPARAM wParam, LPARAM lParam) const {
    int id = 0;
    int code = 0;
    if (message == WM_COMMAND) {
        // WM_COMMAND packs both values into wParam: 0x00010065 is id 101 with code 1.
        id = LOWORD(wParam);
        code = HIWORD(wParam);
    } else if (message == WM_NOTIFY) {
        const auto* header = ParamPointer<const NMHDR>(lParam);
        if (header == nullptr) {
            return nullptr;
        }
        id = static_cast<int>(header->idFrom);
        code = header->code;
    }
    // Searched from the back, so the later of two matching entries wins and can override an
    // earlier one. The pointer returned leads into the map and holds only until the map changes.
    for (auto it = m_messageMap.rbegin(); it != m_messageMap.rend(); ++it) {
        if (it->message != message) {
            continue;
        }
        if (message == WM_COMMAND || message == WM_NOTIFY) {
            // Ids travel in 16 bits: a range is compared the same way.
            const int first = it->idFirst & 0xFFFF;
            // An id of -1, for example, becomes 65535, which is also what LOWORD makes of it in
            // wParam.
            const int last = it->idLast & 0xFFFF;
            if (id < first || id > last || it->code != code) {
                continue;
            }
        }
        return &*it;
    }
    return nullptr;
}

LRESULT Window::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (const MessageEntry* entry = FindEntry(message, wParam, lParam)) {
        // The entry may be replaced while its handler runs: call a copy.
        const auto handler = entry->handler;
        return handler(wParam, lParam);
    }
    return DefWindowProc(message, wParam, lParam);
}

LRESULT Window::DefWindowProc(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    // Closing runs as a chain: SC_CLOSE sends WM_CLOSE, which sends a click on IDCANCEL. Since
    // these steps go through SendMessage, the message map can take over at any of them.
    switch (message) {
        case WM_CLOSE:
            return SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        case WM_SYSCOMMAND:
            // The low four bits are not part of the command: 0xF063 still counts as SC_CLOSE,
            // 0xF060.
            if ((wParam & 0xFFF0) == SC_CLOSE) {
                return SendMessage(WM_CLOSE, 0, 0);
            }
            return 0;
        default:
            return 0;
    }
}

void Window::DoDataExchange(DataExchange& /*dx*/) {}

UINT_PTR Window::SetTimer(UINT_PTR id, UINT ms) {
    QWidget* w = GetSafeHwnd();
    if (w == nullptr) {
        return 0;
    }
    // Setting a running id restarts it. Without this the old Qt timer would go on ticking with no
    // entry left to stop it by.
    KillTimer(id);
    // An interval of 0 becomes 10 ms, and the upper bound keeps the cast to int from overflowing.
    const int interval = static_cast<int>(std::clamp<UINT>(ms, 10, INT_MAX));
    const int qtId = w->startTimer(interval, Qt::CoarseTimer);
    if (qtId == 0) {
        return 0;
    }
    m_timers[id] = qtId;
    return id;
}

bool Window::KillTimer(UINT_PTR id) {
    const auto it = m_timers.find(id);
    if (it == m_timers.end()) {
        return false;
    }
    if (QWidget* w = GetSafeHwnd()) {
        w->killTimer(it->second);
    }
    m_timers.erase(it);
    return true;
}

void Window::OnTimerEvent(int qtTimerId) {
    for (const auto& [id, qtId] : m_timers) {
        if (qtId == qtTimerId) {
            const UINT_PTR timerId = id;  // the handler may kill or reset it
            Dispatch(WM_TIMER, timerId, 0);
            // The loop must not go on after the dispatch: the handler may have changed m_timers
            // and invalidated the iterator.
            return;
        }
    }
}

bool Window::ShowWindow(bool show) {
    QWidget* w = GetSafeHwnd();
    if (w == nullptr) {
        return false;
    }
    const bool wasShown = !w->isHidden();
    // No WM_SHOWWINDOW goes out when the state does not change.
    if (show == wasShown) {
        return wasShown;
    }
    if (show) {
        w->setVisible(true);
        // The handler finds the window already shown here, while on hiding it runs before the
        // window disappears.
        SendMessage(WM_SHOWWINDOW, 1, 0);
    } else {
        SendMessage(WM_SHOWWINDOW, 0, 0);
        // Fetched again because the handler may have destroyed the widget.
        if (QWidget* still = GetSafeHwnd()) {
            still->setVisible(false);
        }
    }
    return wasShown;
}

Control* Window::GetDlgItem(int id) const {
    const detail::ControlSite* site = FindSite(id);
    return site != nullptr ? site->Handle() : nullptr;
}

void Window::SetDlgItemText(int id, const std::string& text) {
    if (Control* c = GetDlgItem(id)) {
        c->SetWindowText(text);
    }
}

std::string Window::GetDlgItemText(int id) const {
    const Control* c = GetDlgItem(id);
    return c != nullptr ? c->GetWindowText() : std::string();
}

int Window::GetDlgItemInt(int id, bool* ok) const {
    int value = 0;
    // The ok flag tells a typed "0" from a failure: "abc", an empty field and a missing control
    // all return 0 too, but with false.
    const bool parsed = GetDlgItem(id) != nullptr && detail::ParseInt(GetDlgItemText(id), value);
    if (ok != nullptr) {
        *ok = parsed;
    }
    return parsed ? value : 0;
}

void Window::CheckDlgButton(int id, int check) {
    if (auto* b = GetDlgItem<Button>(id)) {
        b->SetCheck(check);
    }
}

int Window::IsDlgButtonChecked(int id) const {
    const auto* b = GetDlgItem<Button>(id);
    return b != nullptr ? b->GetCheck() : 0;
}

void Window::CheckRadioButton(int first, int last, int check) {
    for (detail::ControlSite* site : m_sites) {
        if (site->Id() >= first && site->Id() <= last) {
            // Plain push buttons within the id range are left alone, since they cannot be checked.
            // For the range 10 to 12 and check 11, the calls are false, true, false.
            if (auto* b = dynamic_cast<QAbstractButton*>(site->Widget()); b && b->isCheckable()) {
                b->setChecked(site->Id() == check);
            }
        }
    }
}

int Window::GetCheckedRadioButton(int first, int last) const {
    for (int id = first; id <= last; ++id) {
        // Ids without a button read as 0 and are passed over; the lowest checked id wins.
        if (IsDlgButtonChecked(id) == 1) {
            return id;
        }
    }
    return 0;
}

bool Window::UpdateData(bool bSaveAndValidate) {
    if (!IsWindow()) {
        return false;
    }
    // With true the controls are read into the variables, with false the variables are written to
    // the controls.
    DataExchange dx(*this, bSaveAndValidate);
    try {
        DoDataExchange(dx);
    } catch (const detail::ExchangeFailure& failure) {
        // The exchange stopped at this control, so variables handled before it already have their
        // new values and later ones keep their old. Other exceptions pass through to the caller.
        if (Control* c = GetDlgItem(failure.id)) {
            c->SetFocus();
        }
        return false;
    }
    return true;
}

int Window::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
    return ui::MessageBox(text, caption, style, this);
}

void Window::AppendSystemMenu(UINT id, const std::string& text) {
    m_systemMenu.emplace_back(id, text);
}

// ---- DataExchange ----

QWidget* DataExchange::Item(int id) const {
    const detail::ControlSite* site = m_window.FindSite(id);
    if (site == nullptr) {
        // A missing control is an error in the program, not in the input. It is thrown as
        // logic_error, which UpdateData does not catch, and reaches Dispatch when a handler
        // started the exchange.
        throw std::logic_error(res::Latin1(
            QCoreApplication::translate("ui::Window", "The dialog has no control %1.").arg(id)));
    }
    return site->Widget();
}

void DataExchange::Text(int id, std::string& value) {
    QWidget* w = Item(id);
    if (m_bSaveAndValidate) {
        value = detail::GetWidgetText(w);
    } else if (detail::GetWidgetText(w) != value) {
        // As the framework's exchange does: a text that is already there is not set again,
        // which would lay it out anew and move the caret.
        detail::SetWidgetText(w, value);
    }
}

void DataExchange::Text(int id, int& value) {
    QWidget* w = Item(id);
    if (!m_bSaveAndValidate) {
        detail::SetWidgetText(w, std::to_string(value));
        return;
    }
    // Parsed into a local so that a rejected entry leaves the caller's variable as it was.
    int parsed = 0;
    if (!detail::ParseInt(detail::GetWidgetText(w), parsed)) {
        // The message comes before Fail, because whoever catches the failure sets the focus but
        // explains nothing.
        m_window.MessageBox(res::LoadString(res::IDS_ENTER_INTEGER), {},
                            MB_OK | MB_ICONEXCLAMATION);
        Fail(id);
    }
    value = parsed;
}

void DataExchange::Check(int id, int& value) {
    auto* b = dynamic_cast<QAbstractButton*>(Item(id));
    if (b == nullptr) {
        throw std::logic_error(res::Latin1(
            QCoreApplication::translate("ui::Window", "Control %1 is not a button.").arg(id)));
    }
    if (m_bSaveAndValidate) {
        value = b->isChecked() ? 1 : 0;
    } else {
        // Only 1 checks the button; 0 and any other value uncheck it.
        b->setChecked(value == 1);
    }
}

namespace {
// Tells whether a control object's class suits the widget kind. The casts also accept classes
// derived from the expected one.
bool Fits(res::Kind kind, const ui::Control& control) {
    switch (kind) {
        case res::Kind::Edit:
            return dynamic_cast<const Edit*>(&control) != nullptr;
        case res::Kind::PushButton:
        case res::Kind::CheckBox:
        case res::Kind::RadioButton:
            return dynamic_cast<const Button*>(&control) != nullptr;
        case res::Kind::ComboBox:
            return dynamic_cast<const ComboBox*>(&control) != nullptr;
        case res::Kind::Slider:
            return dynamic_cast<const SliderCtrl*>(&control) != nullptr;
        case res::Kind::TabControl:
            return dynamic_cast<const TabCtrl*>(&control) != nullptr;
        case res::Kind::Static:
        case res::Kind::Icon:
        case res::Kind::GroupBox:
            return dynamic_cast<const Static*>(&control) != nullptr;
    }
    return false;
}
}  // namespace

void DataExchange::Control(int id, ui::Control& control) {
    QWidget* w = Item(id);
    // The exchange runs again with each UpdateData, in either direction. An object already bound
    // to this widget is left alone, so PreSubclassWindow is not repeated.
    if (control.GetSafeHwnd() == w) {
        return;
    }
    const detail::ControlSite* site = detail::ControlSite::Of(w);
    if (!Fits(site->Kind(), control)) {
        throw std::logic_error(res::Latin1(
            QCoreApplication::translate("ui::Window", "Control %1 is of another kind.").arg(id)));
    }
    control.Attach(w, true);
    control.PreSubclassWindow();
}

void DataExchange::MaxChars(int id, int count) {
    QWidget* w = Item(id);
    QLineEdit* edit = dynamic_cast<QLineEdit*>(w);
    if (auto* combo = dynamic_cast<QComboBox*>(w)) {
        // The line edit is null for a combo box that is not editable; there is then nothing to
        // limit.
        edit = combo->lineEdit();
    }
    if (edit == nullptr) {
        return;
    }
    if (!m_bSaveAndValidate) {
        // The limit is set while loading and checked while saving. The check is still needed
        // because the limit holds back typing but does not cut a longer text set by the program.
        detail::SetEditLimit(edit, count);
        return;
    }
    if (edit->text().size() > count) {
        std::string text = res::LoadString(res::IDS_MAX_CHARS);
        const auto at = text.find("%d");
        // A text without the placeholder is shown unchanged.
        if (at != std::string::npos) {
            text.replace(at, 2, std::to_string(count));
        }
        m_window.MessageBox(text, {}, MB_OK | MB_ICONEXCLAMATION);
        Fail(id);
    }
}

void DataExchange::Fail(int id) {
    // Never returns; Text relies on this to skip its assignment after a bad number.
    throw detail::ExchangeFailure{id};
}

}  // namespace ui

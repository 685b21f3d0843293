#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "ui/messages.h"
#include "ui/types.h"

// Windows with message maps over Qt widgets.
//
// A window object (ui::Window, and its dialog form ui::Dialog) exists before and after its Qt
// widget: construct it, create its widget (Dialog::Create or Dialog::DoModal), and it dispatches
// messages to the handlers its constructor put into its message map. All of it runs on the window
// thread (the thread of the QApplication), except PostMessage and SendMessage, which may be
// called from any thread while the window exists.
//
// Texts cross this layer as single-byte std::string (Latin-1): what the operator types is stored
// one byte per character; a character outside Latin-1 becomes '?'.
namespace ui {

class Control;
class DataExchange;
class Window;

namespace detail {
class ControlSite;
class WindowWidget;
}  // namespace detail

// What windows and controls share: text, geometry, enabled and visible state, focus.
class WindowBase {
public:
    WindowBase() = default;
    virtual ~WindowBase() = default;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // The Qt widget, or null before creation and after destruction.
    QWidget* GetSafeHwnd() const { return m_hWnd.data(); }
    bool IsWindow() const { return !m_hWnd.isNull(); }

    // A control's identifier; 0 for a window without one.
    int GetDlgCtrlID() const;

    // Caption of a dialog, text of a static, button or edit, edit field of a combo box.
    void SetWindowText(const std::string& text);
    std::string GetWindowText() const;

    // Returns whether the window was disabled before.
    bool EnableWindow(bool enable = true);
    bool IsWindowEnabled() const;

    // Shows or hides; returns whether it was shown before. A Window also tells its handler.
    virtual bool ShowWindow(bool show);
    // Shown itself and inside shown parents.
    bool IsWindowVisible() const;

    void SetFocus();
    bool HasFocus() const;

    // In screen coordinates.
    Rect GetWindowRect() const;
    // In the parent's client coordinates (screen coordinates for a top-level window).
    void MoveWindow(const Rect& rect, bool repaint = true);
    void ScreenToClient(Rect& rect) const;

protected:
    QPointer<QWidget> m_hWnd;
};

// A message handler registered in a window's map. The entries of a derived class are looked up
// before those of its base, so a derived class overrides by mapping the same message again.
struct MessageEntry {
    UINT message = 0;
    int idFirst = 0;  // WM_COMMAND and WM_NOTIFY: the range of control ids
    int idLast = 0;
    int code = 0;  // WM_COMMAND: notification code; WM_NOTIFY: NMHDR code
    std::function<LRESULT(WPARAM, LPARAM)> handler;
};

template <class T>
class MessageMapBuilder;

// A window with a message map, timers, controls reachable by id and data exchange.
class Window : public WindowBase {
public:
    Window();
    ~Window() override;

    // Dispatches at once, through the message map, and returns the handler's result (0 when no
    // handler took it). From another thread it waits until the window thread has dispatched.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Queues the message behind everything already queued for the window thread and returns at
    // once; false when the window does not exist. Thread-safe.
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Starts timer id, which sends WM_TIMER (wParam id) every ms milliseconds (at least 10).
    // Setting a running timer again replaces its interval. Returns id, or 0 without a window.
    UINT_PTR SetTimer(UINT_PTR id, UINT ms);
    // Returns whether the timer was running.
    bool KillTimer(UINT_PTR id);

    // Shows or hides the window and, when that changes its state, sends WM_SHOWWINDOW at once:
    // after showing (the window is already visible to the handler), before hiding (still
    // visible). Qt's own show and hide events are not used for this.
    bool ShowWindow(bool show) override;

    // The control with this id, or null. The typed form yields null for another kind.
    Control* GetDlgItem(int id) const;
    template <class T>
    T* GetDlgItem(int id) const {
        return dynamic_cast<T*>(GetDlgItem(id));
    }

    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    // The text as a decimal integer (spaces around it allowed); 0, and ok (if given) false, when
    // it is not one.
    int GetDlgItemInt(int id, bool* ok = nullptr) const;

    // Check boxes and radio buttons: 1 checked, 0 clear.
    void CheckDlgButton(int id, int check);
    int IsDlgButtonChecked(int id) const;
    // Checks button check and clears every other button whose id lies in first..last; an id
    // outside the range leaves them all clear.
    void CheckRadioButton(int first, int last, int check);
    // The lowest id in first..last whose button is checked, or 0.
    int GetCheckedRadioButton(int first, int last) const;

    // Runs DoDataExchange: true moves the controls into the members (and validates), false moves
    // the members into the controls. Returns false when a field failed validation; the focus is
    // then on that field and the operator has been told.
    bool UpdateData(bool bSaveAndValidate = true);

    // A modal message box owned by this window; an empty caption gives the utility's name.
    int MessageBox(const std::string& text, const std::string& caption = {},
                   unsigned style = MB_OK);

    // The window this one was created in (null for a top-level window without one).
    Window* GetParent() const { return m_pParentWnd; }

    // The system menu of a top-level window (Alt+Space, or a right click on the window's
    // background): items send WM_SYSCOMMAND with their id; "Close" sends SC_CLOSE.
    void AppendSystemMenu(UINT id, const std::string& text);  // empty text: a separator

protected:
    // Binds members to controls; see DataExchange.
    virtual void DoDataExchange(DataExchange& dx);

    // Looks the message up in the map; unmapped messages go to DefWindowProc. A handler that
    // throws std::exception ends there: the operator sees its text in an error box.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default processing: WM_CLOSE becomes WM_COMMAND IDCANCEL, WM_SYSCOMMAND SC_CLOSE
    // becomes WM_CLOSE; everything else gives 0.
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Starts the message map in a constructor:
    //     Map(this).Clicked(IDC_RESET, &CReadings::OnReset).Message(WM_PAGE_POLL, ...);
    template <class T>
    MessageMapBuilder<T> Map(T* self) {
        return MessageMapBuilder<T>(*this, self);
    }
    void AddMessageEntry(MessageEntry entry) { m_messageMap.push_back(std::move(entry)); }

    // Takes a widget built by a derived class: its events reach this window's map from now on.
    void AttachWidget(detail::WindowWidget* widget, Window* parent);
    // Destroys the widget and with it every control; the window object stays.
    void DestroyWidget();
    // Registers a control built inside the widget (template order).
    void AddControl(detail::ControlSite* site);
    // The widget is going away (destroyed here or by its Qt parent).
    virtual void OnWidgetDestroyed();

    // While true, controls tell the window nothing (building, destroying).
    bool m_bQuiet = false;

    Window* m_pParentWnd = nullptr;

private:
    friend class detail::WindowWidget;
    friend class detail::ControlSite;
    friend class Dialog;
    friend class DataExchange;
    template <class T>
    friend class MessageMapBuilder;

    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    const MessageEntry* FindEntry(UINT message, WPARAM wParam, LPARAM lParam) const;
    void OnTimerEvent(int qtTimerId);
    void ReportHandlerError(const std::string& text);
    detail::ControlSite* FindSite(int id) const;
    const std::vector<detail::ControlSite*>& Sites() const { return m_sites; }

    std::vector<MessageEntry> m_messageMap;
    std::map<UINT_PTR, int> m_timers;  // timer id -> Qt timer id
    std::vector<detail::ControlSite*> m_sites;
    std::vector<std::pair<UINT, std::string>> m_systemMenu;
};

// Builds a window's message map. Each handler is a member function of T or any callable with
// the same parameters; each call adds one entry, and the last entry for a message wins.
template <class T>
class MessageMapBuilder {
public:
    MessageMapBuilder(Window& window, T* self) : m_window(window), m_self(self) {}

    // Any message: LRESULT OnX(WPARAM, LPARAM) (a handler returning nothing answers 0).
    template <class F>
    MessageMapBuilder& Message(UINT message, F fn) {
        auto f = Bind<F, WPARAM, LPARAM>(fn);
        return Add({message, 0, 0, 0, [f](WPARAM w, LPARAM l) -> LRESULT {
                        if constexpr (std::is_void_v<decltype(f(w, l))>) {
                            f(w, l);
                            return 0;
                        } else {
                            return static_cast<LRESULT>(f(w, l));
                        }
                    }});
    }

    // WM_COMMAND from control id with notification code: void OnX().
    template <class F>
    MessageMapBuilder& Command(int id, UINT code, F fn) {
        auto f = Bind<F>(fn);
        return Add({WM_COMMAND, id, id, static_cast<int>(code), [f](WPARAM, LPARAM) -> LRESULT {
                        f();
                        return 0;
                    }});
    }
    // BN_CLICKED from button id (also what Enter, Esc and menu commands send): void OnX().
    template <class F>
    MessageMapBuilder& Clicked(int id, F fn) {
        return Command(id, BN_CLICKED, fn);
    }
    // WM_COMMAND with code from any control in first..last: void OnX(UINT id).
    template <class F>
    MessageMapBuilder& CommandRange(int first, int last, UINT code, F fn) {
        auto f = Bind<F, UINT>(fn);
        return Add(
            {WM_COMMAND, first, last, static_cast<int>(code), [f](WPARAM w, LPARAM) -> LRESULT {
                 f(static_cast<UINT>(LOWORD(w)));
                 return 0;
             }});
    }

    // WM_NOTIFY from control id with code: void OnX(NMHDR*, LRESULT* pResult).
    template <class F>
    MessageMapBuilder& Notify(int id, int code, F fn) {
        auto f = Bind<F, NMHDR*, LRESULT*>(fn);
        return Add({WM_NOTIFY, id, id, code, [f](WPARAM, LPARAM l) -> LRESULT {
                        LRESULT result = 0;
                        f(ParamPointer<NMHDR>(l), &result);
                        return result;
                    }});
    }

    // WM_SHOWWINDOW: void OnShowWindow(bool bShow, UINT nStatus).
    template <class F>
    MessageMapBuilder& ShowWindow(F fn) {
        auto f = Bind<F, bool, UINT>(fn);
        return Add({WM_SHOWWINDOW, 0, 0, 0, [f](WPARAM w, LPARAM l) -> LRESULT {
                        f(w != 0, static_cast<UINT>(l));
                        return 0;
                    }});
    }

    // WM_TIMER: void OnTimer(UINT_PTR nIDEvent).
    template <class F>
    MessageMapBuilder& Timer(F fn) {
        auto f = Bind<F, UINT_PTR>(fn);
        return Add({WM_TIMER, 0, 0, 0, [f](WPARAM w, LPARAM) -> LRESULT {
                        f(static_cast<UINT_PTR>(w));
                        return 0;
                    }});
    }

    // WM_VSCROLL / WM_HSCROLL: void OnVScroll(UINT nSBCode, UINT nPos, Control* pScrollBar).
    template <class F>
    MessageMapBuilder& VScroll(F fn) {
        return Scroll(WM_VSCROLL, fn);
    }

    // WM_SYSCOMMAND: void OnSysCommand(UINT nID, LPARAM lParam). Commands the handler does not
    // take go on to DefWindowProc(WM_SYSCOMMAND, nID, lParam), which handles SC_CLOSE.
    template <class F>
    MessageMapBuilder& SysCommand(F fn) {
        auto f = Bind<F, UINT, LPARAM>(fn);
        return Add({WM_SYSCOMMAND, 0, 0, 0, [f](WPARAM w, LPARAM l) -> LRESULT {
                        f(static_cast<UINT>(w), l);
                        return 0;
                    }});
    }

    // WM_LBUTTONDOWN on the window itself or on a static text: void OnLButtonDown(UINT, Point).
    template <class F>
    MessageMapBuilder& LButtonDown(F fn) {
        auto f = Bind<F, UINT, Point>(fn);
        return Add({WM_LBUTTONDOWN, 0, 0, 0, [f](WPARAM w, LPARAM l) -> LRESULT {
                        const auto packed = static_cast<WPARAM>(l);
                        f(static_cast<UINT>(w), Point{static_cast<std::int16_t>(LOWORD(packed)),
                                                      static_cast<std::int16_t>(HIWORD(packed))});
                        return 0;
                    }});
    }

private:
    // A member function of T is called on the window; anything else is called as it is.
    template <class F, class... Args>
    auto Bind(F fn) {
        if constexpr (std::is_member_function_pointer_v<F>) {
            T* self = m_self;
            return [self, fn](Args... args) { return (self->*fn)(args...); };
        } else {
            return fn;
        }
    }
    template <class F>
    MessageMapBuilder& Scroll(UINT message, F fn) {
        auto f = Bind<F, UINT, UINT, Control*>(fn);
        return Add({message, 0, 0, 0, [f](WPARAM w, LPARAM l) -> LRESULT {
                        f(static_cast<UINT>(LOWORD(w)), static_cast<UINT>(HIWORD(w)),
                          ParamPointer<Control>(l));
                        return 0;
                    }});
    }
    MessageMapBuilder& Add(MessageEntry entry) {
        m_window.AddMessageEntry(std::move(entry));
        return *this;
    }

    Window& m_window;
    T* m_self;
};

// Moves data between a window's members and its controls (Window::UpdateData runs
// DoDataExchange with one of these). Each call names a control by id:
//     void DoDataExchange(ui::DataExchange& dx) override {
//         dx.Control(IDC_SENSITIVITY, m_sliderSensitivity);
//         dx.Text(IDC_RATE, m_strRate);
//         dx.MaxChars(IDC_SSID, 32);
//     }
class DataExchange {
public:
    DataExchange(Window& window, bool bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_window(window) {}

    // True: controls -> members; false: members -> controls.
    const bool m_bSaveAndValidate;

    // An edit's (or combo box's edit field's, or static's) text.
    void Text(int id, std::string& value);
    // The same as a decimal integer; a text that is not one fails the exchange.
    void Text(int id, int& value);
    // A check box: 1 checked, 0 clear.
    void Check(int id, int& value);
    // Binds a control object to the control (the first time only; then its PreSubclassWindow
    // runs). Works in both directions.
    void Control(int id, ui::Control& control);
    // Limits the field to count characters; a longer text fails the exchange.
    void MaxChars(int id, int count);

    // Ends the exchange as failed, with the focus on control id.
    [[noreturn]] void Fail(int id);

private:
    QWidget* Item(int id) const;
    Window& m_window;
};

}  // namespace ui

#pragma once

// The Qt widgets behind windows and controls. Internal to the window layer: pages and dialogs use
// ui::Window, ui::Dialog and the control objects of controls.h instead.

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTextLayout>
#include <QWidget>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "res/templates.h"
#include "ui/controls.h"
#include "ui/window.h"

namespace ui::detail {

// Messages and timers dispatched so far on the window thread (counted by Window::Dispatch).
extern std::atomic<unsigned long> g_dispatched;

// Single-byte text in and out of Qt.
QString ToQ(const std::string& text);
std::string FromQ(const QString& text);

// A message queued by PostMessage.
class MessageEvent : public QEvent {
public:
    MessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
        : QEvent(Type()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}
    static QEvent::Type Type();

    const UINT m_message;
    const WPARAM m_wParam;
    const LPARAM m_lParam;
};

// The widget of a window: delivers posted messages, timers, keys, clicks and the close box to
// its window object.
class WindowWidget : public QWidget {
public:
    WindowWidget(Window* owner, QWidget* parent, Qt::WindowFlags flags);
    ~WindowWidget() override;

    Window* Owner() const { return m_owner; }
    void Detach() { m_owner = nullptr; }

    bool m_bHasDefaultButton = false;
    bool m_bSystemMenu = false;

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void ShowSystemMenu(const QPoint& globalPos);
    Window* m_owner;
};

// What every control widget carries: its window, its template entry and its control objects.
class ControlSite {
public:
    ControlSite(Window* owner, const res::ControlTemplate& t, QWidget* self);
    virtual ~ControlSite();
    ControlSite(const ControlSite&) = delete;
    ControlSite& operator=(const ControlSite&) = delete;

    static ControlSite* Of(const QWidget* widget);

    QWidget* Widget() const { return m_self; }
    Window* Owner() const { return m_owner; }
    int Id() const { return m_template.id; }
    res::Kind Kind() const { return m_template.kind; }
    bool Has(res::Style style) const { return (m_template.style & style) != 0; }
    const res::ControlTemplate& Template() const { return m_template; }

    // The control object GetDlgItem hands out.
    Control* Handle() const { return m_handle.get(); }
    // Who hears the control's own notifications first: the bound member object, if any.
    Control* Target() const { return m_bound != nullptr ? m_bound : m_handle.get(); }
    void Bind(Control* control) { m_bound = control; }
    void Unbind(const Control* control) {
        if (m_bound == control) {
            m_bound = nullptr;
        }
    }

    // The window is going away: from now on the control tells nobody.
    void Detach() { m_owner = nullptr; }
    // Whether the window hears nothing now (gone, building or being destroyed).
    bool Silent() const;
    // The controls of the same window, in template order.
    const std::vector<ControlSite*>& Siblings() const;

    // WM_COMMAND with this control's id and code to the window.
    void Command(UINT code);
    // WM_VSCROLL or WM_HSCROLL to the window.
    void Scroll(UINT message, UINT code, int pos);
    // WM_NOTIFY to the window; returns its result.
    LRESULT Notify(int code);

private:
    Window* m_owner;
    const res::ControlTemplate m_template;
    QWidget* m_self;
    std::unique_ptr<Control> m_handle;
    Control* m_bound = nullptr;
};

// A character limit that stops typing but never cuts a longer text; 0 removes it.
void SetEditLimit(QLineEdit* edit, int limit);

// Builds the widget for one template entry inside parent; the caller places it.
QWidget* CreateControlWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);

// Text of any widget as the layer sees it (static texts keep their '&' marks).
std::string GetWidgetText(const QWidget* widget);
void SetWidgetText(QWidget* widget, const std::string& text);

class StaticWidget : public QLabel, public ControlSite {
public:
    StaticWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);
    void SetRawText(const std::string& text);
    const std::string& RawText() const { return m_raw; }
    // Height of the wrapped text at this width: its lines, one font height apart.
    int TextHeight(int width) const;

protected:
    // Lines one font height apart, as a dialog draws them, so a text fits the box it was
    // measured for.
    void paintEvent(QPaintEvent* e) override;

private:
    void Layout(QTextLayout& layout, int width) const;
    QString Shown() const;
    std::string m_raw;
};

class EditWidget : public QLineEdit, public ControlSite {
public:
    EditWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

class PushButtonWidget : public QPushButton, public ControlSite {
public:
    PushButtonWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
};

class CheckBoxWidget : public QCheckBox, public ControlSite {
public:
    CheckBoxWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);
};

class RadioWidget : public QRadioButton, public ControlSite {
public:
    RadioWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);

protected:
    // An automatic radio button checks itself and clears the others of its group.
    void nextCheckState() override;
};

class GroupBoxWidget : public QGroupBox, public ControlSite {
public:
    GroupBoxWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);
};

class ComboWidget : public QComboBox, public ControlSite {
public:
    ComboWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);

    void showPopup() override;
    void hidePopup() override;
    bool IsDropped() const { return m_bDropped; }

protected:
    // The list also closes without hidePopup (a click elsewhere, another window): its hiding
    // is what counts.
    bool eventFilter(QObject* watched, QEvent* e) override;
    // A list must not stay open over a page that went away.
    void hideEvent(QHideEvent* e) override;

private:
    void ClosedUp();
    bool m_bDropped = false;
    QObject* m_pWatched = nullptr;
};

class SliderWidget : public QSlider, public ControlSite {
public:
    SliderWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);

    void SetPosQuietly(int pos);
    // Arrow keys move by one line, Page Up/Down and clicks beside the thumb by a page.
    static constexpr int kLineSize = 1;
    int PageSize() const;  // range / 5

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void MoveBy(UINT code, int newPos);
    void OnAction(int action);
    void OnValueChanged(int value);
    UINT ScrollMessage() const;

    int m_nPendingAction = -1;
    int m_nLastValue = 0;
    bool m_bMouseDown = false;
    bool m_bDragged = false;
};

class TabWidget;

// The header of a tab control: asks before the operator's change, tells after it.
class TabHeader : public QTabBar {
public:
    explicit TabHeader(TabWidget* owner);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    bool MayChangeTo(int index);
    TabWidget* m_tab;
};

class TabWidget : public QWidget, public ControlSite {
public:
    TabWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent);

    TabHeader* Header() const { return m_header; }
    // The height of a tab in this control's font, whether or not the header holds tabs yet:
    // where the display area starts. Measured once per font and style.
    int HeaderHeight() const;
    static constexpr int kFrame = 3;

    bool m_bOperatorChange = false;

protected:
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    TabHeader* m_header;
    mutable int m_nHeaderHeight = -1;  // -1: not measured in the current font
};

}  // namespace ui::detail

#include "ui/dialog.h"

#include <QApplication>
#include <QCursor>
#include <QScreen>

#include <algorithm>

#include "res/icons.h"
#include "ui/controls.h"
#include "ui/pump.h"
#include "ui/widgets.h"

namespace ui {
namespace {

ModalHook& Hook() {
    static ModalHook hook;
    return hook;
}

// Keeps a top-level window on the screen it mostly lies on.
QPoint OnScreen(QPoint topLeft, QSize size) {
    const QScreen* screen =
        QGuiApplication::screenAt(topLeft + QPoint(size.width(), size.height()) / 2);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return topLeft;
    }
    const QRect area = screen->availableGeometry();
    const int x =
        std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - size.width()));
    const int y =
        std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() - size.height()));
    return QPoint(x, y);
}

}  // namespace

ModalHook SetModalHook(ModalHook hook) {
    ModalHook previous = std::move(Hook());
    Hook() = std::move(hook);
    return previous;
}

Dialog::Dialog(int templateId, Window* parent) : m_nTemplateId(templateId) {
    m_pParentWnd = parent;
}

Dialog::~Dialog() {
    DestroyWidget();
}

Rect Dialog::MapDialogRect(const Rect& dialogUnits) const {
    return ui::MapDialogRect(dialogUnits, m_units);
}

bool Dialog::Build(const res::DialogTemplate& t, Window* parent, bool modal) {
    const bool child = (t.style & res::Child) != 0;
    QWidget* parentWidget = parent != nullptr ? parent->GetSafeHwnd() : nullptr;
    if (child && (parentWidget == nullptr || modal)) {
        return false;
    }
    Qt::WindowFlags flags = Qt::Widget;
    if (!child) {
        if (parentWidget == nullptr) {
            // Owned by the window in front, as a box without a parent is.
            parentWidget = QApplication::activeModalWidget();
            if (parentWidget == nullptr) {
                parentWidget = QApplication::activeWindow();
            }
        }
        flags = Qt::Dialog;
        if ((t.style & res::NoBorder) != 0) {
            flags |= Qt::FramelessWindowHint;
        } else {
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
            if ((t.style & res::SysMenu) != 0) {
                flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
            }
        }
    }
    auto* widget = new detail::WindowWidget(this, parentWidget, flags);
    AttachWidget(widget, parent);
    m_pTemplate = &t;
    m_nTemplateId = t.id;
    m_bQuiet = true;

    const QFont font = DialogFont(t.fontName, t.fontPointSize);
    widget->setFont(font);
    m_units = DialogBaseUnits(font);
    const Rect client = MapDialogRect(Rect{t.x, t.y, t.x + t.cx, t.y + t.cy});
    if (child) {
        widget->setGeometry(client.left, client.top, client.Width(), client.Height());
        widget->setVisible(false);  // a page starts hidden
    } else {
        widget->setFixedSize(client.Width(), client.Height());
        widget->setWindowTitle(detail::ToQ(t.caption != nullptr ? t.caption : ""));
        widget->m_bSystemMenu = (t.style & res::SysMenu) != 0;
    }

    for (const res::ControlTemplate& c : t.controls) {
        QWidget* control = detail::CreateControlWidget(this, c, widget);
        const Rect r = MapDialogRect(Rect{c.x, c.y, c.x + c.cx, c.y + c.cy});
        // A combo box's template height is that of its opened list; the box is one line high.
        const int height =
            c.kind == res::Kind::ComboBox ? control->sizeHint().height() : r.Height();
        control->setGeometry(r.left, r.top, r.Width(), height);
        if (c.kind == res::Kind::GroupBox) {
            control->lower();
        }
        if ((c.style & res::DefaultButton) != 0) {
            widget->m_bHasDefaultButton = true;
        }
        AddControl(detail::ControlSite::Of(control));
    }
    m_bQuiet = false;
    return true;
}

bool Dialog::Create(int templateId, Window* parent) {
    const res::DialogTemplate* t = res::FindTemplate(templateId);
    if (t == nullptr || IsWindow()) {
        return false;
    }
    m_bModal = false;
    m_bEnded = false;
    if (!Build(*t, parent, false)) {
        return false;
    }
    // A window that is not shown takes no focus.
    SendMessage(WM_INITDIALOG, 0, 0);
    return IsWindow();
}

INT_PTR Dialog::DoModal() {
    const res::DialogTemplate* t = res::FindTemplate(m_nTemplateId);
    if (t == nullptr || IsWindow() || !Build(*t, m_pParentWnd, true)) {
        return -1;
    }
    m_bModal = true;
    m_bEnded = false;
    m_nResult = -1;
    const bool focusFirst = SendMessage(WM_INITDIALOG, 0, 0) != 0;

    if (!m_bEnded && IsWindow()) {
        QWidget* w = GetSafeHwnd();
        w->setWindowModality(Qt::ApplicationModal);
        const QSize size = w->size();
        QPoint topLeft;
        if ((t->style & res::CenterMouse) != 0) {
            topLeft = QCursor::pos() - QPoint(size.width() / 2, size.height() / 2);
        } else if (const QWidget* owner = w->parentWidget();
                   owner != nullptr && owner->isVisible()) {
            const QRect frame = owner->frameGeometry();
            topLeft = frame.center() - QPoint(size.width() / 2, size.height() / 2);
        } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            topLeft =
                screen->availableGeometry().center() - QPoint(size.width() / 2, size.height() / 2);
        }
        w->move(OnScreen(topLeft, size));
        ShowWindow(true);
        if (QWidget* shown = GetSafeHwnd()) {
            shown->raise();
            shown->activateWindow();
            if (focusFirst) {
                FocusFirstTabStop();
            }
        }
        if (Hook() && !m_bEnded && IsWindow()) {
            const ModalHook hook = Hook();
            hook(*this);
        }
        if (!m_bEnded && IsWindow()) {
            QEventLoop loop;
            m_pLoop = &loop;
            const detail::NestedLoop nested;
            loop.exec(QEventLoop::DialogExec);
            m_pLoop = nullptr;
        }
    }
    const int result = m_nResult;
    DestroyWidget();
    m_bModal = false;
    return result;
}

void Dialog::EndDialog(int result) {
    m_nResult = result;
    m_bEnded = true;
    if (m_pLoop != nullptr) {
        m_pLoop->exit(result);
    } else if (!m_bModal) {
        ShowWindow(false);
    }
}

void Dialog::OnWidgetDestroyed() {
    Window::OnWidgetDestroyed();
    if (m_pLoop != nullptr) {
        m_pLoop->exit(m_nResult);
    }
}

void Dialog::FocusFirstTabStop() {
    for (detail::ControlSite* site : Sites()) {
        QWidget* w = site->Widget();
        if (site->Has(res::TabStop) && w->isEnabled() && !w->isHidden()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void Dialog::SetIcon(int iconId) {
    if (QWidget* w = GetSafeHwnd()) {
        w->setWindowIcon(res::LoadIcon(iconId));
    }
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    if (UpdateData(true)) {
        EndDialog(IDOK);
    }
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

LRESULT Dialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        return OnInitDialog() ? 1 : 0;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
            OnOK();
            return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            OnCancel();
            return 0;
        }
    }
    return Window::DefWindowProc(message, wParam, lParam);
}

}  // namespace ui

#include "ui/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <vector>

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

// A combo box is one line high on the dialog; its template height is that of its opened list.
constexpr int kComboLineHeight = 12;

// The width a control's text needs on one line; 0 for controls whose text never grows them (push
// buttons, group boxes, texts of several lines). A check box or radio button needs its indicator,
// the gap after it and the text.
int NeededWidth(const res::ControlTemplate& c, const QWidget* control, BaseUnits units) {
    const QFontMetrics metrics = control->fontMetrics();
    switch (c.kind) {
        case res::Kind::Static: {
            if (c.cy * units.y / 8 >= 2 * metrics.height()) {
                return 0;
            }
            return metrics.horizontalAdvance(static_cast<const QLabel*>(control)->text()) + 1;
        }
        case res::Kind::CheckBox:
        case res::Kind::RadioButton: {
            const bool radio = c.kind == res::Kind::RadioButton;
            const QStyle* style = control->style();
            const QString text = static_cast<const QAbstractButton*>(control)->text();
            return style->pixelMetric(
                       radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                       nullptr, control) +
                   style->pixelMetric(
                       radio ? QStyle::PM_RadioButtonLabelSpacing : QStyle::PM_CheckBoxLabelSpacing,
                       nullptr, control) +
                   metrics.size(Qt::TextShowMnemonic, text).width() + 1;
        }
        default:
            return 0;
    }
}

bool Contains(const Rect& outer, const Rect& inner) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// Where a control whose text was translated goes: its own rectangle while the text fits, else
// widened into the free room beside it, first on the side its text opens to (a right-aligned
// label and a check box with its text on the left grow leftwards, every other rightwards), then
// on the other, up to the next control, the frame of its group box or the dialog's edge, a
// dialog unit apart.
Rect RoomForText(const res::DialogTemplate& t, std::size_t index, const std::vector<Rect>& rects,
                 const QWidget* control, int dialogWidth, BaseUnits units) {
    const res::ControlTemplate& c = t.controls[index];
    Rect r = rects[index];
    int missing = NeededWidth(c, control, units) - r.Width();
    if (missing <= 0) {
        return r;
    }
    const int gap = MulDiv(1, units.x, 4);
    int leftLimit = gap;
    int rightLimit = dialogWidth - gap;
    for (std::size_t j = 0; j < rects.size(); ++j) {
        const Rect& o = rects[j];
        if (j == index || o.bottom <= r.top || o.top >= r.bottom) {
            continue;
        }
        if (t.controls[j].kind == res::Kind::GroupBox && Contains(o, r)) {
            leftLimit = std::max(leftLimit, o.left + gap);
            rightLimit = std::min(rightLimit, o.right - gap);
        } else if (o.right <= r.left) {
            leftLimit = std::max(leftLimit, o.right + gap);
        } else if (o.left >= r.right) {
            rightLimit = std::min(rightLimit, o.left - gap);
        }
    }
    const auto growLeft = [&] {
        const int step = std::clamp(r.left - leftLimit, 0, missing);
        r.left -= step;
        missing -= step;
    };
    const auto growRight = [&] {
        const int step = std::clamp(rightLimit - r.right, 0, missing);
        r.right += step;
        missing -= step;
    };
    if ((c.style & (res::AlignRight | res::TextLeft)) != 0) {
        growLeft();
        growRight();
    } else {
        growRight();
        growLeft();
    }
    return r;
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
    Rect client = MapDialogRect(Rect{t.x, t.y, t.x + t.cx, t.y + t.cy});

    // The controls' rectangles in pixels, a combo box one line high (its template height is
    // that of its opened list).
    std::vector<Rect> rects;
    rects.reserve(t.controls.size());
    for (const res::ControlTemplate& c : t.controls) {
        Rect r = MapDialogRect(Rect{c.x, c.y, c.x + c.cx, c.y + c.cy});
        if (c.kind == res::Kind::ComboBox) {
            r.bottom = r.top + MapDialogRect(Rect{0, 0, 0, kComboLineHeight}).bottom;
        }
        rects.push_back(r);
    }

    std::vector<QWidget*> controls;
    controls.reserve(t.controls.size());
    for (std::size_t i = 0; i < t.controls.size(); ++i) {
        const res::ControlTemplate& c = t.controls[i];
        QWidget* control = detail::CreateControlWidget(this, c, widget);
        // One layout for every language: a translated text replaces the English one and takes
        // the free room beside its control where it needs more.
        const std::string text = res::TranslatedText(t, c.text);
        if (c.text != nullptr && text != c.text) {
            detail::SetWidgetText(control, text);
            rects[i] = RoomForText(t, i, rects, control, client.Width(), m_units);
        }
        const Rect& r = rects[i];
        const int height =
            c.kind == res::Kind::ComboBox ? control->sizeHint().height() : r.Height();
        control->setGeometry(r.left, r.top, r.Width(), height);
        if (c.kind == res::Kind::GroupBox) {
            control->lower();
        }
        if ((c.style & res::DefaultButton) != 0) {
            widget->m_bHasDefaultButton = true;
        }
        controls.push_back(control);
        AddControl(detail::ControlSite::Of(control));
    }

    if (child) {
        widget->setGeometry(client.left, client.top, client.Width(), client.Height());
        widget->setVisible(false);  // a page starts hidden
    } else {
        const QString caption = detail::ToQ(res::TranslatedText(t, t.caption));
        widget->setWindowTitle(caption);
        widget->m_bSystemMenu = (t.style & res::SysMenu) != 0;
        // The window manager cuts a title that is wider than its bar: a dialog whose caption is
        // translated is widened for it, its controls kept in the middle.
        if ((t.style & res::Caption) != 0 && t.caption != nullptr && caption != t.caption) {
            const int extra = TitleBarWidth(caption) - client.Width();
            if (extra > 0) {
                client.right += extra;
                for (QWidget* control : controls) {
                    control->move(control->x() + extra / 2, control->y());
                }
            }
        }
        widget->setFixedSize(client.Width(), client.Height());
    }
    m_bQuiet = false;
    return true;
}

int TitleBarWidth(const QString& caption) {
    // The desktop draws the title, often in a bold font somewhat larger than the application's,
    // between the window icon on the left and the close button on the right.
    QFont font = QApplication::font();
    font.setBold(true);
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 1.2);
    } else {
        font.setPixelSize(font.pixelSize() * 6 / 5);
    }
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(caption) + 6 * metrics.height();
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

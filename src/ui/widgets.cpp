/*
 * Builds the Qt widgets behind a window and its controls and turns what Qt reports into window
 * messages. CreateControlWidget makes the widget for a template entry; that widget is also a
 * ControlSite, which knows the owning window and tells it of events through Command, Scroll and
 * Notify. WindowWidget does the same for keys, mouse, timers, closing and posted messages. Both
 * check for an owner before sending, since a widget can be detached from its window; for controls,
 * Silent makes that check and also heeds the window's m_bQuiet flag. Texts cross between
 * std::string and QString as Latin-1.
 */
#include "ui/widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QValidator>

#include <algorithm>

#include "res/icons.h"
#include "ui/pump.h"

namespace ui::detail {

// The size is passed along, so a zero byte inside the text does not end it.
QString ToQ(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Characters outside Latin-1 have no byte of their own and do not survive the way back.
std::string FromQ(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Registered once, at the first call; the initialisation of a local static is thread-safe, so the
// first caller may be on any thread.
QEvent::Type MessageEvent::Type() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {

// A static text shows '&' marks as a dialog does: "&&" is '&', a single '&' marks a mnemonic.
QString WithoutMnemonics(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // Steps over the mark and takes the next character as it is: "&File" gives "File",
            // "R&&D" gives "R&D", and a lone '&' at the end is dropped.
            ++i;
            if (i >= text.size()) {
                break;
            }
        }
        shown.append(text[i]);
    }
    return shown;
}

// An edit's character limit that, unlike QLineEdit's maximum length, never cuts a text that is
// already longer: the limit stops typing, as in a dialog's edit field.
class LimitValidator : public QValidator {
public:
    LimitValidator(QLineEdit* edit, int limit)
        : QValidator(edit), m_limit(limit), m_length(edit->text().size()) {
        connect(edit, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_length = text.size(); });
    }
    State validate(QString& input, int& /*pos*/) const override {
        // Refuses only what is over the limit and also longer than the present text. With limit 5
        // and 8 characters in the field, 9 is Invalid, while 8 or 7 is Acceptable, so a text that
        // is too long can still be shortened step by step.
        return input.size() > m_limit && input.size() > m_length ? Invalid : Acceptable;
    }

private:
    int m_limit;
    // Kept up to date by textChanged, so validate compares with the length before the edit under
    // test.
    qsizetype m_length;  // of the text the edit holds
};

void ApplyCommonStyle(QWidget* widget, const res::ControlTemplate& t) {
    const bool takesFocus =
        t.kind != res::Kind::Static && t.kind != res::Kind::Icon && t.kind != res::Kind::GroupBox;
    if (!takesFocus) {
        widget->setFocusPolicy(Qt::NoFocus);
    } else {
        // With TabStop both the Tab key and a click give the focus; without it only a click does.
        widget->setFocusPolicy((t.style & res::TabStop) != 0 ? Qt::StrongFocus : Qt::ClickFocus);
    }
    if ((t.style & res::Disabled) != 0) {
        widget->setEnabled(false);
    }
    if ((t.style & res::Hidden) != 0) {
        // Hidden explicitly, so Qt leaves the control hidden when its parent is shown later.
        widget->setVisible(false);
    }
}

std::unique_ptr<Control> MakeHandle(res::Kind kind) {
    switch (kind) {
        case res::Kind::Edit:
            return std::make_unique<Edit>();
        case res::Kind::PushButton:
        case res::Kind::CheckBox:
        case res::Kind::RadioButton:
            return std::make_unique<Button>();
        case res::Kind::ComboBox:
            return std::make_unique<ComboBox>();
        case res::Kind::Slider:
            return std::make_unique<SliderCtrl>();
        case res::Kind::TabControl:
            return std::make_unique<TabCtrl>();
        case res::Kind::Static:
        case res::Kind::Icon:
        case res::Kind::GroupBox:
            break;
    }
    return std::make_unique<Static>();
}

}  // namespace

void SetEditLimit(QLineEdit* edit, int limit) {
    // The validator is a child of the edit, so without this each new limit would leave the old one
    // alive until the edit dies. Deleting null is harmless.
    delete edit->validator();
    // A limit of 0 or less removes the validator, leaving just the edit's own maximum length.
    if (limit > 0) {
        edit->setValidator(new LimitValidator(edit, limit));
    } else {
        edit->setValidator(nullptr);
    }
}

// ---- WindowWidget ----

WindowWidget::WindowWidget(Window* owner, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_owner(owner) {
    // Only EndDialog ends the program's loops; a window going away must not quit them all.
    setAttribute(Qt::WA_QuitOnClose, false);
}

WindowWidget::~WindowWidget() {
    // Children die after this body: silence them and tell the windows of child dialogs first.
    for (QWidget* w : findChildren<QWidget*>()) {
        // The children are still whole objects here, so the casts can find out what each one is.
        // The search is recursive and reaches controls inside child dialogs too.
        if (ControlSite* site = ControlSite::Of(w)) {
            site->Detach();
        }
        if (auto* child = dynamic_cast<WindowWidget*>(w)) {
            // The child's window is looked up and told before the child is detached from it.
            if (Window* owner = child->Owner()) {
                owner->OnWidgetDestroyed();
            }
            child->Detach();
        }
    }
    if (m_owner != nullptr) {
        m_owner->OnWidgetDestroyed();
    }
}

bool WindowWidget::event(QEvent* e) {
    if (e->type() == MessageEvent::Type()) {
        // The registered type belongs to MessageEvent alone, which makes the static_cast valid.
        const auto* m = static_cast<const MessageEvent*>(e);
        if (m_owner != nullptr) {
            m_owner->Dispatch(m->m_message, m->m_wParam, m->m_lParam);
        }
        // Handled even without an owner: a message that arrives after the window has gone is
        // dropped.
        return true;
    }
    return QWidget::event(e);
}

void WindowWidget::timerEvent(QTimerEvent* e) {
    if (m_owner != nullptr) {
        m_owner->OnTimerEvent(e->timerId());
        return;
    }
    QWidget::timerEvent(e);
}

void WindowWidget::keyPressEvent(QKeyEvent* e) {
    // The Enter and arrow keys of the number pad carry this modifier; with it removed they count
    // as plain keys.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (m_owner == nullptr) {
        QWidget::keyPressEvent(e);
        return;
    }
    if (e->key() == Qt::Key_Space && mods == Qt::AltModifier && m_bSystemMenu) {
        ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
        return;
    }
    // Other combinations, such as Ctrl+Enter or Shift+Esc, neither confirm nor cancel.
    if (mods != Qt::NoModifier) {
        QWidget::keyPressEvent(e);
        return;
    }
    Window* owner = m_owner;
    switch (e->key()) {
        case Qt::Key_Escape:
            e->accept();
            // Esc acts like a click on Cancel whether or not the dialog has such a button, hence
            // the lParam of 0 for the control.
            owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            e->accept();
            QWidget* focus = QApplication::focusWidget();
            ControlSite* site = focus != nullptr ? ControlSite::Of(focus) : nullptr;
            // Enter presses the focused push button if it belongs to this window. A disabled one
            // swallows the key, so OK is not pressed in its place; with the focus on another kind
            // of control the key goes on to OK.
            if (site != nullptr && site->Owner() == owner &&
                site->Kind() == res::Kind::PushButton) {
                if (focus->isEnabled()) {
                    site->Command(BN_CLICKED);
                }
                return;
            }
            if (m_bHasDefaultButton) {
                Control* ok = owner->GetDlgItem(IDOK);
                // A disabled OK button blocks Enter. Where the dialog has no control IDOK, the
                // command is still sent, with a null control.
                if (ok == nullptr || ok->IsWindowEnabled()) {
                    owner->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), PointerParam(ok));
                }
            }
            return;
        }
        default:
            QWidget::keyPressEvent(e);
    }
}

void WindowWidget::closeEvent(QCloseEvent* e) {
    // The window object decides: by default WM_CLOSE becomes IDCANCEL, which ends the dialog.
    e->ignore();
    if (m_owner != nullptr) {
        m_owner->SendMessage(WM_CLOSE, 0, 0);
    }
}

void WindowWidget::mousePressEvent(QMouseEvent* e) {
    // Other buttons go to QWidget, which ignores the press and so lets it travel on to the parent.
    if (e->button() == Qt::LeftButton && m_owner != nullptr) {
        const QPoint p = e->position().toPoint();
        // x goes into the low word and y into the high word: a click at (10, 20) gives 20 * 65536
        // + 10 = 1310730. LOWORD and HIWORD take them apart again.
        const auto packed = static_cast<LPARAM>(MAKEWPARAM(static_cast<unsigned>(p.x()) & 0xFFFF,
                                                           static_cast<unsigned>(p.y()) & 0xFFFF));
        m_owner->SendMessage(WM_LBUTTONDOWN, 1, packed);
        return;
    }
    QWidget::mousePressEvent(e);
}

void WindowWidget::contextMenuEvent(QContextMenuEvent* e) {
    // Only a top-level window has a system menu to show; a page inside its parent passes the
    // request on.
    if (m_bSystemMenu && isWindow()) {
        ShowSystemMenu(e->globalPos());
        return;
    }
    QWidget::contextMenuEvent(e);
}

void WindowWidget::ShowSystemMenu(const QPoint& globalPos) {
    if (m_owner == nullptr) {
        return;
    }
    QMenu menu(this);
    menu.addAction(QCoreApplication::translate("ui::WindowWidget", "&Close"))
        ->setData(static_cast<uint>(SC_CLOSE));
    // Entries follow Close in the order of m_systemMenu; an empty text stands for a separator. The
    // command id travels in the action's data.
    for (const auto& [id, text] : m_owner->m_systemMenu) {
        if (text.empty()) {
            menu.addSeparator();
        } else {
            menu.addAction(ToQ(text))->setData(static_cast<uint>(id));
        }
    }
    QAction* chosen = nullptr;
    {
        // Counts the menu's loop for WaitingHandlers. The inner scope ends it before the chosen
        // command is sent, so that the command's handler is not seen as running inside the menu.
        const NestedLoop nested;
        chosen = menu.exec(globalPos);
    }
    // chosen is null when the menu was closed without a choice. The owner is tested again because
    // other handlers could run while the menu was open.
    if (chosen != nullptr && m_owner != nullptr) {
        m_owner->SendMessage(WM_SYSCOMMAND, chosen->data().toUInt(), 0);
    }
}

// ---- ControlSite ----

ControlSite::ControlSite(Window* owner, const res::ControlTemplate& t, QWidget* self)
    : m_owner(owner), m_template(t), m_self(self), m_handle(MakeHandle(t.kind)) {
    m_handle->Attach(self, false);
}

ControlSite::~ControlSite() {
    // A control object bound to this site can outlive the widget, so it is marked as no longer
    // bound.
    if (m_bound != nullptr) {
        m_bound->m_bBound = false;
    }
}

// A cast across from the widget to its ControlSite side; null for a null widget and for one that
// is not a control, so callers test the result.
ControlSite* ControlSite::Of(const QWidget* widget) {
    return dynamic_cast<ControlSite*>(const_cast<QWidget*>(widget));
}

bool ControlSite::Silent() const {
    // The null test comes first, which lets the senders use m_owner once Silent has returned
    // false.
    return m_owner == nullptr || m_owner->m_bQuiet;
}

const std::vector<ControlSite*>& ControlSite::Siblings() const {
    // Gives the returned reference something to refer to when there is no owner.
    static const std::vector<ControlSite*> none;
    return m_owner != nullptr ? m_owner->Sites() : none;
}

void ControlSite::Command(UINT code) {
    if (!Silent()) {
        // The id goes into the low word and the code into the high word: id 1040 (0x0410) with
        // EN_CHANGE (0x0300) gives 0x03000410. The handler has finished when this returns.
        m_owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(Id()), code),
                             PointerParam(Handle()));
    }
}

void ControlSite::Scroll(UINT message, UINT code, int pos) {
    if (!Silent()) {
        // Here the code is in the low word and the position in the high word: TB_THUMBTRACK (5) at
        // position 37 gives 0x00250005. Only the low 16 bits of pos are carried.
        m_owner->SendMessage(message, MAKEWPARAM(code, static_cast<unsigned>(pos)),
                             PointerParam(Handle()));
    }
}

LRESULT ControlSite::Notify(int code) {
    if (Silent()) {
        return 0;
    }
    // The header may live on the stack because SendMessage returns only after the handler is done;
    // a handler must not keep the pointer.
    NMHDR header{Handle(), static_cast<UINT_PTR>(Id()), code};
    return m_owner->SendMessage(WM_NOTIFY, static_cast<WPARAM>(Id()), PointerParam(&header));
}

// ---- text ----

std::string GetWidgetText(const QWidget* widget) {
    if (widget == nullptr) {
        return {};
    }
    if (const auto* s = dynamic_cast<const StaticWidget*>(widget)) {
        // The raw text still has its '&' marks, so a text that was set reads back unchanged; the
        // label's own text has lost them.
        return s->RawText();
    }
    if (const auto* e = dynamic_cast<const QLineEdit*>(widget)) {
        return FromQ(e->text());
    }
    if (const auto* c = dynamic_cast<const QComboBox*>(widget)) {
        return FromQ(c->isEditable() ? c->lineEdit()->text() : c->currentText());
    }
    if (const auto* b = dynamic_cast<const QAbstractButton*>(widget)) {
        return FromQ(b->text());
    }
    if (const auto* g = dynamic_cast<const QGroupBox*>(widget)) {
        return FromQ(g->title());
    }
    // Tested last, for plain windows only: a page inside a parent is not a window to Qt and gives
    // an empty text.
    if (widget->isWindow()) {
        return FromQ(widget->windowTitle());
    }
    return {};
}

void SetWidgetText(QWidget* widget, const std::string& text) {
    if (widget == nullptr) {
        return;
    }
    if (auto* s = dynamic_cast<StaticWidget*>(widget)) {
        s->SetRawText(text);
    } else if (auto* e = dynamic_cast<QLineEdit*>(widget)) {
        e->setText(ToQ(text));
    } else if (auto* c = dynamic_cast<QComboBox*>(widget)) {
        // The text of a list without an edit field is its selected entry, so setting it has no
        // effect here.
        if (c->isEditable()) {
            c->setEditText(ToQ(text));
        }
    } else if (auto* b = dynamic_cast<QAbstractButton*>(widget)) {
        b->setText(ToQ(text));
    } else if (auto* g = dynamic_cast<QGroupBox*>(widget)) {
        g->setTitle(ToQ(text));
    } else if (widget->isWindow()) {
        widget->setWindowTitle(ToQ(text));
    }
}

// ---- controls ----

QWidget* CreateControlWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent) {
    // The parent owns the new widget in Qt's way and deletes it with itself.
    QWidget* w = nullptr;
    switch (t.kind) {
        case res::Kind::Static:
        case res::Kind::Icon:
            w = new StaticWidget(owner, t, parent);
            break;
        case res::Kind::Edit:
            w = new EditWidget(owner, t, parent);
            break;
        case res::Kind::PushButton:
            w = new PushButtonWidget(owner, t, parent);
            break;
        case res::Kind::CheckBox:
            w = new CheckBoxWidget(owner, t, parent);
            break;
        case res::Kind::RadioButton:
            w = new RadioWidget(owner, t, parent);
            break;
        case res::Kind::GroupBox:
            w = new GroupBoxWidget(owner, t, parent);
            break;
        case res::Kind::ComboBox:
            w = new ComboWidget(owner, t, parent);
            break;
        case res::Kind::Slider:
            w = new SliderWidget(owner, t, parent);
            break;
        case res::Kind::TabControl:
            w = new TabWidget(owner, t, parent);
            break;
    }
    // Applied after construction, because the Qt base classes set a focus policy of their own that
    // this has to replace.
    ApplyCommonStyle(w, t);
    return w;
}

StaticWidget::StaticWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent)
    : QLabel(parent), ControlSite(owner, t, this) {
    // Otherwise QLabel would guess the format and could take a text with tags in it for rich text.
    setTextFormat(Qt::PlainText);
    // A static text never takes the mouse: a click on it is a click on the dialog.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (t.kind == res::Kind::Icon) {
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setPixmap(res::LoadIcon(t.iconId).pixmap(32, 32));
        // An icon never gets a raw text, so GetWidgetText gives an empty string for it.
        return;
    }
    setWordWrap(true);
    Qt::Alignment horizontal = Qt::AlignLeft;
    // AlignRight wins when both alignment styles are set.
    if ((t.style & res::AlignRight) != 0) {
        horizontal = Qt::AlignRight;
    } else if ((t.style & res::AlignCenter) != 0) {
        horizontal = Qt::AlignHCenter;
    }
    setAlignment(horizontal | Qt::AlignTop);
    SetRawText(t.text != nullptr ? t.text : "");
}

void StaticWidget::SetRawText(const std::string& text) {
    m_raw = text;
    // With NoPrefix the '&' characters are ordinary text and stay visible.
    setText(Has(res::NoPrefix) ? ToQ(text) : WithoutMnemonics(ToQ(text)));
}

// Breaks the text into lines placed exactly one font height apart: with a height of 13 they lie at
// 0, 13 and 26. TextHeight and paintEvent both use it, so the measured height fits what is drawn.
void StaticWidget::Layout(QTextLayout& layout, int width) const {
    QTextOption option(alignment());
    option.setWrapMode(QTextOption::WordWrap);
    layout.setFont(font());
    layout.setTextOption(option);
    const int lineHeight = fontMetrics().height();
    int y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text the line takes, so it must be set before the next
        // createLine.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += lineHeight;
    }
    layout.endLayout();
}

QString StaticWidget::Shown() const {
    // A line feed inside the text (a two-line message) breaks the line there.
    QString shown = text();
    // QTextLayout treats its text as one paragraph and breaks at a line separator, not at a line
    // feed.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return shown;
}

int StaticWidget::TextHeight(int width) const {
    QTextLayout layout(Shown());
    Layout(layout, width);
    // Three lines at a font height of 13 give 39.
    return layout.lineCount() * fontMetrics().height();
}

void StaticWidget::paintEvent(QPaintEvent* e) {
    if (Kind() == res::Kind::Icon) {
        QLabel::paintEvent(e);
        return;
    }
    // Painted from the same layout as TextHeight measures, not by QLabel, whose line spacing may
    // differ.
    QTextLayout layout(Shown());
    Layout(layout, width());
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    layout.draw(&painter, QPointF(0, 0));
}

EditWidget::EditWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent)
    : QLineEdit(parent), ControlSite(owner, t, this) {
    setFrame((t.style & res::Border) != 0);
    if ((t.style & res::Password) != 0) {
        setEchoMode(QLineEdit::Password);
    }
    setReadOnly((t.style & res::ReadOnly) != 0);
    setMaxLength(32767);
    // Set before the signal is connected, so the template's text does not count as a change.
    setText(ToQ(t.text != nullptr ? t.text : ""));
    // textChanged also fires when the program sets the text, so EN_CHANGE comes then too, unless
    // the site is silent.
    connect(this, &QLineEdit::textChanged, this, [this] { Command(EN_CHANGE); });
}

void EditWidget::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // A popup such as the edit's context menu borrows the focus for a moment; neither its opening
    // nor its closing is told to the window.
    if (e->reason() != Qt::PopupFocusReason) {
        Command(EN_SETFOCUS);
    }
}

void EditWidget::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (e->reason() != Qt::PopupFocusReason) {
        Command(EN_KILLFOCUS);
    }
}

PushButtonWidget::PushButtonWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent)
    : QPushButton(ToQ(t.text != nullptr ? t.text : ""), parent), ControlSite(owner, t, this) {
    // A button does not take Enter merely because it has the focus; WindowWidget::keyPressEvent
    // decides what the key presses.
    setAutoDefault(false);
    setDefault((t.style & res::DefaultButton) != 0);
    connect(this, &QAbstractButton::clicked, this, [this] { Command(BN_CLICKED); });
}

void PushButtonWidget::paintEvent(QPaintEvent* e) {
    // Nothing draws an owner-drawn button here: it stays an invisible, clickable spot, but one
    // that has the keyboard focus shows it, or the focus would vanish from sight.
    if (!Has(res::OwnerDraw)) {
        QPushButton::paintEvent(e);
        return;
    }
    if (hasFocus()) {
        QPainter painter(this);
        QStyleOptionFocusRect ring;
        ring.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &painter, this);
    }
}

CheckBoxWidget::CheckBoxWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent)
    : QCheckBox(ToQ(t.text != nullptr ? t.text : ""), parent), ControlSite(owner, t, this) {
    if ((t.style & res::TextLeft) != 0) {
        // The mirrored layout puts the text to the left of the box.
        setLayoutDirection(Qt::RightToLeft);
    }
    // clicked, unlike toggled, stays silent when the program calls setChecked.
    connect(this, &QAbstractButton::clicked, this, [this] { Command(BN_CLICKED); });
}

RadioWidget::RadioWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent)
    : QRadioButton(ToQ(t.text != nullptr ? t.text : ""), parent), ControlSite(owner, t, this) {
    // Groups follow the template (Group style), not the Qt parent.
    setAutoExclusive(false);
    connect(this, &QAbstractButton::clicked, this, [this] { Command(BN_CLICKED); });
}

void RadioWidget::nextCheckState() {
    // Qt calls this during a click, before it emits clicked, so the whole group is settled by the
    // time the window gets BN_CLICKED.
    setChecked(true);
    if (Owner() == nullptr) {
        return;
    }
    const std::vector<ControlSite*>& sites = Siblings();
    const auto self = std::find(sites.begin(), sites.end(), static_cast<ControlSite*>(this));
    if (self == sites.end()) {
        return;
    }
    // The group runs from the nearest control with the Group style, at or before this one, up to
    // the next one that has it. For R1 (Group), R2, R3, Edit (Group), a click on R2 gives the
    // range R1 to R3 and clears R1 and R3.
    auto first = self;
    while (first != sites.begin() && !(*first)->Has(res::Group)) {
        --first;
    }
    // Starts behind this button, since it may carry the Group style itself and would end its own
    // group.
    auto last = self + 1;
    while (last != sites.end() && !(*last)->Has(res::Group)) {
        ++last;
    }
    for (auto it = first; it != last; ++it) {
        // Other kinds of control may stand between the radio buttons and are passed over. The kind
        // also makes the static_cast below valid.
        if (*it != this && (*it)->Kind() == res::Kind::RadioButton) {
            static_cast<RadioWidget*>(*it)->setChecked(false);
        }
    }
}

GroupBoxWidget::GroupBoxWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent)
    : QGroupBox(ToQ(t.text != nullptr ? t.text : ""), parent), ControlSite(owner, t, this) {
    // A frame only: the controls drawn over it get the clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ComboWidget::ComboWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent)
    : QComboBox(parent), ControlSite(owner, t, this) {
    setEditable((t.style & res::Editable) != 0);
    // Otherwise Enter in the edit field would add the typed text to the list.
    setInsertPolicy(QComboBox::NoInsert);
    // The template's height is the height of the opened list, in lines of about 8 units.
    setMaxVisibleItems(std::max(1, (t.cy - 12) / 8));
    if (isEditable()) {
        setCompleter(nullptr);
        // textEdited comes only from typing, not from a text that the program sets.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this] { Command(CBN_EDITCHANGE); });
    }
    // activated reports the operator's choice, even of the entry already selected, and not a
    // selection made by the program.
    connect(this, &QComboBox::activated, this, [this] { Command(CBN_SELCHANGE); });
}

void ComboWidget::showPopup() {
    if (!m_bDropped) {
        // Told before the list opens, also when it is empty: the parent may fill it now.
        Command(CBN_DROPDOWN);
    }
    // The CBN_DROPDOWN handler has run by now and may have hidden the control.
    if (!isVisible()) {
        return;
    }
    QComboBox::showPopup();
    QWidget* list = view() != nullptr ? view()->window() : nullptr;
    // The list can disappear without a call of hidePopup, so its window is watched for Hide; the
    // filter is installed once per list window.
    if (list != nullptr && list != m_pWatched) {
        list->installEventFilter(this);
        m_pWatched = list;
    }
    // Set only when the list really came up in a window of its own. Qt opens nothing for an empty
    // list, and then no CBN_CLOSEUP follows.
    m_bDropped = list != nullptr && list != window() && list->isVisible();
}

void ComboWidget::hidePopup() {
    QComboBox::hidePopup();
    ClosedUp();
}

bool ComboWidget::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_pWatched && e->type() == QEvent::Hide) {
        ClosedUp();
    }
    return QComboBox::eventFilter(watched, e);
}

void ComboWidget::hideEvent(QHideEvent* e) {
    if (m_bDropped) {
        // Keeps the open list from outliving the control on the screen, for instance when its page
        // is hidden.
        hidePopup();
    }
    QComboBox::hideEvent(e);
}

void ComboWidget::ClosedUp() {
    // hidePopup and the event filter can both report the same closing. The flag lets the first one
    // through and is cleared before the message goes out, so each opening gives one CBN_CLOSEUP.
    if (m_bDropped) {
        m_bDropped = false;
        Command(CBN_CLOSEUP);
    }
}

// ---- slider ----

SliderWidget::SliderWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent)
    : QSlider((t.style & res::Vertical) != 0 ? Qt::Vertical : Qt::Horizontal, parent),
      ControlSite(owner, t, this) {
    // A vertical trackbar has its minimum at the top.
    setInvertedAppearance(orientation() == Qt::Vertical);
    setTickPosition((t.style & res::TicksBoth) != 0 ? QSlider::TicksBothSides
                                                    : QSlider::TicksBelow);
    setRange(0, 100);
    setSingleStep(kLineSize);
    setPageStep(PageSize());
    // Without AutoTicks the interval spans the whole starting range of 0 to 100, which leaves
    // ticks just at its ends.
    setTickInterval((t.style & res::AutoTicks) != 0 ? 1 : 100);
    setTracking(true);
    m_nLastValue = value();
    // Qt emits actionTriggered before the value changes: OnAction notes the cause and
    // OnValueChanged uses it to pick the scroll code.
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int a) { OnAction(a); });
    connect(this, &QAbstractSlider::valueChanged, this, [this](int v) { OnValueChanged(v); });
}

int SliderWidget::PageSize() const {
    // A fifth of the range, but at least 1: 0 to 63 gives 12, while 0 to 3 would give 0 and no
    // movement.
    return std::max(1, (maximum() - minimum()) / 5);
}

UINT SliderWidget::ScrollMessage() const {
    return orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL;
}

void SliderWidget::SetPosQuietly(int pos) {
    // Drops an action that led to no change of value; otherwise OnValueChanged would take this
    // move for the operator's and send a scroll message.
    m_nPendingAction = -1;
    setValue(pos);
    // Read back rather than copied from pos, because setValue clamps to the range.
    m_nLastValue = value();
}

void SliderWidget::MoveBy(UINT code, int newPos) {
    // With a range of 0 to 63 and a page of 12, Page Down at 60 asks for 72 and lands on 63;
    // pressed again there, it sends nothing.
    newPos = std::clamp(newPos, minimum(), maximum());
    if (newPos == value()) {
        return;  // at the end of the range: nothing moves, nothing is told
    }
    SetPosQuietly(newPos);
    Scroll(ScrollMessage(), code, 0);
}

void SliderWidget::keyPressEvent(QKeyEvent* e) {
    const int pos = value();
    switch (e->key()) {
        // Up and Left lower the value, which on a vertical slider moves the thumb up, as its
        // minimum is at the top. QSlider itself would raise the value on Up.
        case Qt::Key_Up:
        case Qt::Key_Left:
            MoveBy(TB_LINEUP, pos - kLineSize);
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            MoveBy(TB_LINEDOWN, pos + kLineSize);
            break;
        case Qt::Key_PageUp:
            MoveBy(TB_PAGEUP, pos - PageSize());
            break;
        case Qt::Key_PageDown:
            MoveBy(TB_PAGEDOWN, pos + PageSize());
            break;
        case Qt::Key_Home:
            MoveBy(TB_TOP, minimum());
            break;
        case Qt::Key_End:
            MoveBy(TB_BOTTOM, maximum());
            break;
        default:
            QSlider::keyPressEvent(e);
            return;
    }
    e->accept();
}

void SliderWidget::mousePressEvent(QMouseEvent* e) {
    m_bMouseDown = true;
    m_bDragged = false;
    QSlider::mousePressEvent(e);
}

void SliderWidget::mouseReleaseEvent(QMouseEvent* e) {
    // The base class goes first, so that value() is final when the window is told.
    QSlider::mouseReleaseEvent(e);
    if (m_bMouseDown) {
        m_bMouseDown = false;
        // TB_THUMBPOSITION follows only a real drag; TB_ENDTRACK closes every press, a page click
        // included.
        if (m_bDragged) {
            Scroll(ScrollMessage(), TB_THUMBPOSITION, value());
        }
        Scroll(ScrollMessage(), TB_ENDTRACK, 0);
    }
}

void SliderWidget::OnAction(int action) {
    m_nPendingAction = action;
}

void SliderWidget::OnValueChanged(int v) {
    const int action = m_nPendingAction;
    const int last = m_nLastValue;
    // Both fields are settled before Scroll, because its handler may move the slider again and
    // that move must count as the program's own.
    m_nPendingAction = -1;
    m_nLastValue = v;
    UINT code = 0;
    int pos = 0;
    switch (action) {
        case QAbstractSlider::SliderSingleStepAdd:
            code = TB_LINEDOWN;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            code = TB_LINEUP;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            code = TB_PAGEDOWN;
            break;
        case QAbstractSlider::SliderPageStepSub:
            code = TB_PAGEUP;
            break;
        case QAbstractSlider::SliderToMinimum:
            code = TB_TOP;
            break;
        case QAbstractSlider::SliderToMaximum:
            code = TB_BOTTOM;
            break;
        case QAbstractSlider::SliderMove:
            if (isSliderDown()) {
                code = TB_THUMBTRACK;
                // Only a drag carries its position; for the other codes the handler has to read it
                // from the slider.
                pos = v;
                m_bDragged = true;
            } else {
                code = v > last ? TB_LINEDOWN : TB_LINEUP;  // the wheel
            }
            break;
        default:
            return;  // the program's own change
    }
    Scroll(ScrollMessage(), code, pos);
}

// ---- tab control ----

TabHeader::TabHeader(TabWidget* owner) : QTabBar(owner), m_tab(owner) {
    // TabWidget::paintEvent draws the frame below the tabs, so the bar's own base line would
    // double it.
    setDrawBase(false);
    setExpanding(false);
}

bool TabHeader::MayChangeTo(int index) {
    // index is -1 when a click hits no tab.
    if (index < 0 || index == currentIndex() || !isTabEnabled(index)) {
        return true;  // no change would follow
    }
    // Asks the control object directly instead of sending WM_NOTIFY; any result other than 0
    // refuses the change.
    auto* target = dynamic_cast<TabCtrl*>(m_tab->Target());
    if (target == nullptr || m_tab->Silent()) {
        return true;
    }
    NMHDR header{m_tab->Handle(), static_cast<UINT_PTR>(m_tab->Id()), TCN_SELCHANGING};
    LRESULT refused = 0;
    target->OnSelChanging(&header, &refused);
    return refused == 0;
}

void TabHeader::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && !MayChangeTo(tabAt(e->position().toPoint()))) {
        // A refused click never reaches QTabBar, so the current tab stays and nothing has to be
        // undone.
        e->accept();
        return;
    }
    // Set just around the base call, which emits currentChanged before it returns. That is how
    // TabWidget tells the operator's change from one made by the program.
    m_tab->m_bOperatorChange = true;
    QTabBar::mousePressEvent(e);
    m_tab->m_bOperatorChange = false;
}

void TabHeader::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right) {
        const int step = e->key() == Qt::Key_Left ? -1 : 1;
        int target = currentIndex() + step;
        // Finds the tab QTabBar will go to, so that the right one is asked about: from tab 0 with
        // tab 1 disabled, Right asks about tab 2. Past either end there is no target and no
        // question.
        while (target >= 0 && target < count() && !isTabEnabled(target)) {
            target += step;
        }
        if (target >= 0 && target < count() && !MayChangeTo(target)) {
            e->accept();
            return;
        }
    }
    m_tab->m_bOperatorChange = true;
    QTabBar::keyPressEvent(e);
    m_tab->m_bOperatorChange = false;
}

void TabHeader::wheelEvent(QWheelEvent* e) {
    // The wheel never changes the page.
    e->ignore();
}

TabWidget::TabWidget(Window* owner, const res::ControlTemplate& t, QWidget* parent)
    : QWidget(parent), ControlSite(owner, t, this), m_header(new TabHeader(this)) {
    // The header takes the focus for the control, so the arrow keys change tabs.
    setFocusProxy(m_header);
    connect(m_header, &QTabBar::currentChanged, this, [this](int) {
        // A tab selected by the program sends no TCN_SELCHANGE.
        if (!m_bOperatorChange) {
            return;
        }
        auto* target = dynamic_cast<TabCtrl*>(Target());
        if (target == nullptr || Silent()) {
            return;
        }
        NMHDR header{Handle(), static_cast<UINT_PTR>(Id()), TCN_SELCHANGE};
        LRESULT result = 0;
        target->OnSelChange(&header, &result);
    });
}

int TabWidget::HeaderHeight() const {
    // Measured on first use from a throwaway bar with one tab, so the height does not depend on
    // the tabs present; -1 means not measured.
    if (m_nHeaderHeight < 0) {
        QTabBar probe;
        probe.setFont(font());
        probe.addTab(QStringLiteral("Xg"));
        m_nHeaderHeight = probe.sizeHint().height();
    }
    return m_nHeaderHeight;
}

void TabWidget::changeEvent(QEvent* e) {
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) {
        // Forgotten first, since HeaderHeight in the next line must measure with the new font or
        // style.
        m_nHeaderHeight = -1;
        m_header->setGeometry(0, 0, width(), HeaderHeight());
        update();
    }
    QWidget::changeEvent(e);
}

void TabWidget::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    m_header->setGeometry(0, 0, width(), HeaderHeight());
}

void TabWidget::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    const int header = HeaderHeight();
    const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
    // The frame reaches up under the tabs by the style's overlap, so the selected tab joins it
    // without a line between: header 24, overlap 2 and height 200 give a top of 22 and a height of
    // 178.
    frame.rect = QRect(0, header - overlap, width(), height() - header + overlap);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = m_header->sizeHint();
    frame.tabBarRect = QRect(QPoint(0, 0), m_header->sizeHint());
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    painter.drawPrimitive(QStyle::PE_FrameTabWidget, frame);
}

}  // namespace ui::detail

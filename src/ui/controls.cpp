/*
 * Offers a Windows-style control interface (CB_ERR, WM_NOTIFY) on top of Qt widgets. The methods
 * fetch the attached widget on every call and cast it to the kind they need; when it is missing or
 * of another kind, they change nothing and answer a fallback such as CB_ERR, 0 or -1 where they
 * return a value. A control attached as bound is also registered with the widget's ControlSite.
 * The site leads to the owning window, which is where tab changes are sent as notifications.
 */
#include "ui/controls.h"

#include <QCollator>

#include <algorithm>

#include "ui/widgets.h"

namespace ui {
namespace {

// Null both when there is no widget and when it is of another kind, so callers need one test. The
// two helpers below work the same way.
detail::ComboWidget* ComboOf(const Control& c) {
    return dynamic_cast<detail::ComboWidget*>(c.GetSafeHwnd());
}
detail::SliderWidget* SliderOf(const Control& c) {
    return dynamic_cast<detail::SliderWidget*>(c.GetSafeHwnd());
}
detail::TabWidget* TabOf(const Control& c) {
    return dynamic_cast<detail::TabWidget*>(c.GetSafeHwnd());
}

// The list keeps its selection and edit field while items go in.
class KeepSelection {
public:
    // Must be created before the insertion: it records the state that the destructor compares with
    // and restores.
    explicit KeepSelection(QComboBox* combo)
        : m_combo(combo),
          m_index(combo->currentIndex()),
          m_text(combo->isEditable() ? combo->lineEdit()->text() : QString()) {}
    ~KeepSelection() {
        // QComboBox selects the first item put into an empty list; this undoes that if nothing was
        // selected before. A selection that existed is left to Qt, which moves the index along
        // when an item goes in above it.
        if (m_index < 0 && m_combo->currentIndex() >= 0) {
            m_combo->setCurrentIndex(-1);
        }
        // Comes after the index is reset, because changing the index also rewrites the edit field.
        if (m_combo->isEditable() && m_combo->lineEdit()->text() != m_text) {
            m_combo->lineEdit()->setText(m_text);
        }
    }
    KeepSelection(const KeepSelection&) = delete;
    KeepSelection& operator=(const KeepSelection&) = delete;

private:
    QComboBox* m_combo;
    int m_index;
    QString m_text;
};

}  // namespace

// ---- Control ----

Control::~Control() {
    // Without this the site would keep a pointer to a destroyed control.
    if (m_bBound) {
        if (detail::ControlSite* site = detail::ControlSite::Of(GetSafeHwnd())) {
            site->Unbind(this);
        }
    }
}

void Control::Attach(QWidget* widget, bool bound) {
    // The old site is found through the current widget, so unbinding has to happen before m_hWnd
    // is replaced.
    if (m_bBound) {
        if (detail::ControlSite* old = detail::ControlSite::Of(GetSafeHwnd())) {
            old->Unbind(this);
        }
    }
    m_hWnd = widget;
    m_bBound = bound;
    if (bound) {
        if (detail::ControlSite* site = detail::ControlSite::Of(widget)) {
            site->Bind(this);
        }
    }
}

Window* Control::GetParent() const {
    // The parent is the site's owner, not Qt's parentWidget(); a widget without a site has none.
    const detail::ControlSite* site = detail::ControlSite::Of(GetSafeHwnd());
    return site != nullptr ? site->Owner() : nullptr;
}

// ---- Edit ----

void Edit::LimitText(int count) {
    if (auto* e = dynamic_cast<QLineEdit*>(GetSafeHwnd())) {
        detail::SetEditLimit(e, count);
    }
}

// ---- Button ----

int Button::GetCheck() const {
    const auto* b = dynamic_cast<const QAbstractButton*>(GetSafeHwnd());
    return b != nullptr && b->isCheckable() && b->isChecked() ? 1 : 0;
}

void Button::SetCheck(int check) {
    if (auto* b = dynamic_cast<QAbstractButton*>(GetSafeHwnd()); b && b->isCheckable()) {
        // Only 1 checks the button; any other value, 2 for instance, unchecks it.
        b->setChecked(check == 1);
    }
}

void Button::Click() {
    if (auto* b = dynamic_cast<QAbstractButton*>(GetSafeHwnd())) {
        b->click();
    }
}

// ---- ComboBox ----

int ComboBox::AddString(const std::string& text) {
    detail::ComboWidget* c = ComboOf(*this);
    if (c == nullptr) {
        return CB_ERR;
    }
    const QString item = detail::ToQ(text);
    int position = c->count();
    if (c->Has(res::Sorted)) {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        position = 0;
        // Stops at the first item that sorts after the new one, so equal texts keep their order of
        // arrival. With "Apple" and "pear" in the list, "Orange" passes "Apple", stops at "pear"
        // and goes in at 1. This relies on the items already being in order.
        while (position < c->count() && collator.compare(c->itemText(position), item) <= 0) {
            ++position;
        }
    }
    // Lives until the return, so the selection and edit text are put back after the insertion.
    KeepSelection keep(c);
    c->insertItem(position, item);
    return position;
}

void ComboBox::ResetContent() {
    if (detail::ComboWidget* c = ComboOf(*this)) {
        c->clear();
        if (c->isEditable()) {
            c->clearEditText();
        }
    }
}

int ComboBox::GetCount() const {
    const detail::ComboWidget* c = ComboOf(*this);
    return c != nullptr ? c->count() : CB_ERR;
}

int ComboBox::GetCurSel() const {
    const detail::ComboWidget* c = ComboOf(*this);
    // No selection and no combo box give the same answer.
    return c != nullptr && c->currentIndex() >= 0 ? c->currentIndex() : CB_ERR;
}

int ComboBox::SetCurSel(int index) {
    detail::ComboWidget* c = ComboOf(*this);
    if (c == nullptr) {
        return CB_ERR;
    }
    // An index out of range clears the selection and still returns CB_ERR, so a caller that passes
    // -1 on purpose gets CB_ERR too.
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        if (c->isEditable()) {
            c->clearEditText();
        }
        return CB_ERR;
    }
    c->setCurrentIndex(index);
    // Puts the item's text in the edit field even if the user had typed over it while the same
    // item stayed selected.
    if (c->isEditable()) {
        c->setEditText(c->itemText(index));
    }
    return index;
}

int ComboBox::GetLBText(int index, std::string& text) const {
    const detail::ComboWidget* c = ComboOf(*this);
    if (c == nullptr || index < 0 || index >= c->count()) {
        text.clear();
        return CB_ERR;
    }
    text = detail::FromQ(c->itemText(index));
    // The length counts the bytes of the converted text; an empty item gives 0, which differs from
    // CB_ERR.
    return static_cast<int>(text.size());
}

std::string ComboBox::GetLBText(int index) const {
    std::string text;
    // The result code is dropped: a bad index and an empty item both come back as an empty string.
    GetLBText(index, text);
    return text;
}

int ComboBox::FindStringExact(int start, const std::string& text) const {
    const detail::ComboWidget* c = ComboOf(*this);
    if (c == nullptr || c->count() == 0) {
        return CB_ERR;
    }
    const QString wanted = detail::ToQ(text);
    const int n = c->count();
    // The search starts after start and wraps round, reaching start itself last. With four items
    // and start 1 the order is 2, 3, 0, 1; with start 3, from is 4 and the modulo brings it to 0.
    // A start out of range, such as -1, begins at 0.
    const int from = start < 0 || start >= n ? 0 : start + 1;
    for (int k = 0; k < n; ++k) {
        const int i = (from + k) % n;
        if (c->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return CB_ERR;
}

int ComboBox::SetItemData(int index, std::int32_t data) {
    detail::ComboWidget* c = ComboOf(*this);
    if (c == nullptr || index < 0 || index >= c->count()) {
        return CB_ERR;
    }
    c->setItemData(index, QVariant::fromValue<qint32>(data));
    return 0;
}

std::int32_t ComboBox::GetItemData(int index) const {
    const detail::ComboWidget* c = ComboOf(*this);
    if (c == nullptr || index < 0 || index >= c->count()) {
        return CB_ERR;
    }
    // An item whose data was never set reads as 0.
    return c->itemData(index).value<qint32>();
}

void ComboBox::LimitText(int count) {
    if (detail::ComboWidget* c = ComboOf(*this); c && c->isEditable()) {
        detail::SetEditLimit(c->lineEdit(), count);
    }
}

void ComboBox::ShowDropDown(bool show) {
    if (detail::ComboWidget* c = ComboOf(*this)) {
        if (show) {
            c->showPopup();
        } else {
            c->hidePopup();
        }
    }
}

bool ComboBox::GetDroppedState() const {
    const detail::ComboWidget* c = ComboOf(*this);
    return c != nullptr && c->IsDropped();
}

// ---- SliderCtrl ----

void SliderCtrl::SetRange(int min, int max, bool /*redraw*/) {
    if (detail::SliderWidget* s = SliderOf(*this)) {
        // Read before setRange, which already forces the value into the new range.
        const int pos = s->value();
        s->setRange(min, max);
        s->setPageStep(s->PageSize());
        // std::clamp needs its lower bound not above the upper one, hence the inner max.
        // SetRange(10, 5) ends at 10, matching Qt, which raises the maximum to the minimum.
        s->SetPosQuietly(std::clamp(pos, min, std::max(min, max)));
    }
}

int SliderCtrl::GetRangeMin() const {
    const detail::SliderWidget* s = SliderOf(*this);
    return s != nullptr ? s->minimum() : 0;
}

int SliderCtrl::GetRangeMax() const {
    const detail::SliderWidget* s = SliderOf(*this);
    return s != nullptr ? s->maximum() : 0;
}

void SliderCtrl::SetTicFreq(int freq) {
    if (detail::SliderWidget* s = SliderOf(*this)) {
        // At least 1, since Qt takes an interval of 0 as leave to choose the spacing itself.
        s->setTickInterval(std::max(1, freq));
    }
}

int SliderCtrl::GetTicFreq() const {
    const detail::SliderWidget* s = SliderOf(*this);
    return s != nullptr ? s->tickInterval() : 0;
}

void SliderCtrl::SetPos(int pos) {
    if (detail::SliderWidget* s = SliderOf(*this)) {
        s->SetPosQuietly(std::clamp(pos, s->minimum(), s->maximum()));
        s->update();
    }
}

int SliderCtrl::GetPos() const {
    const detail::SliderWidget* s = SliderOf(*this);
    return s != nullptr ? s->value() : 0;
}

// ---- TabCtrl ----

int TabCtrl::InsertItem(int index, const std::string& text) {
    detail::TabWidget* t = TabOf(*this);
    if (t == nullptr || index < 0) {
        return -1;
    }
    // An index beyond the last tab appends, so the returned position can be smaller than the one
    // asked for.
    return t->Header()->insertTab(index, detail::ToQ(text));
}

int TabCtrl::GetCurSel() const {
    const detail::TabWidget* t = TabOf(*this);
    return t != nullptr ? t->Header()->currentIndex() : -1;
}

int TabCtrl::SetCurSel(int index) {
    detail::TabWidget* t = TabOf(*this);
    if (t == nullptr || index < 0 || index >= t->Header()->count()) {
        return -1;
    }
    // Read before the change, because the caller gets the tab that was selected until now, not the
    // new one.
    const int previous = t->Header()->currentIndex();
    t->Header()->setCurrentIndex(index);
    return previous;
}

void TabCtrl::AdjustRect(bool larger, Rect* rect) const {
    const detail::TabWidget* t = TabOf(*this);
    if (t == nullptr || rect == nullptr) {
        return;
    }
    const int m = detail::TabWidget::kFrame;
    const int top = t->HeaderHeight() + m;
    // Larger turns the page area into the whole control's rectangle, otherwise the reverse; only
    // the top edge includes the header. Given a frame of 2 and a header of 20, {10, 30, 100, 100}
    // grows to {8, 8, 102, 102}, and the other branch leads back.
    if (larger) {
        *rect = Rect{rect->left - m, rect->top - top, rect->right + m, rect->bottom + m};
    } else {
        *rect = Rect{rect->left + m, rect->top + top, rect->right - m, rect->bottom - m};
    }
}

// Unless a derived class handles them, the header's changes are the parent's business.
void TabCtrl::OnSelChanging(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = TellParent(pNMHDR);
}

void TabCtrl::OnSelChange(NMHDR* pNMHDR, LRESULT* pResult) {
    *pResult = TellParent(pNMHDR);
}

// Returns the parent's answer, which both handlers above store in *pResult; without a parent it is
// 0.
LRESULT TabCtrl::TellParent(NMHDR* pNMHDR) {
    Window* parent = GetParent();
    return parent != nullptr ? parent->SendMessage(WM_NOTIFY, pNMHDR->idFrom, PointerParam(pNMHDR))
                             : 0;
}

}  // namespace ui

#pragma once

#include <string>

#include "ui/window.h"

// Control objects: handles to the controls a dialog template built. Window::GetDlgItem returns
// one for any control; a member object bound with DataExchange::Control (dx.Control(id, m_x))
// reaches the same control and may be a derived class that handles the control's own
// notifications (the tab control's selection changes).
namespace ui {

class Control : public WindowBase {
public:
    Control() = default;
    ~Control() override;

    // The window whose template holds this control.
    Window* GetParent() const;

    // Controls are the same when they handle the same widget.
    bool IsSame(const Control* other) const {
        return other != nullptr && other->GetSafeHwnd() == GetSafeHwnd() && IsWindow();
    }

protected:
    // Runs once when a member object is bound to its control.
    virtual void PreSubclassWindow() {}

private:
    friend class DataExchange;
    friend class detail::ControlSite;
    void Attach(QWidget* widget, bool bound);
    bool m_bBound = false;
};

// Static texts, icons and group boxes.
class Static : public Control {};

// One-line edit field. Sends EN_SETFOCUS, EN_KILLFOCUS and EN_CHANGE.
class Edit : public Control {
public:
    void LimitText(int count);  // 0: no limit
};

// Push button, check box, radio button. Sends BN_CLICKED.
class Button : public Control {
public:
    int GetCheck() const;  // 1 checked, 0 clear
    void SetCheck(int check);
    // Clicks it as the operator would: the check state changes as an automatic button's does,
    // then BN_CLICKED is sent.
    void Click();
};

// Combo box: a list, kept sorted by text when its template says so, with an edit field (the
// drop-down kind) or without. Sends CBN_SELCHANGE when the operator picks an item (not when
// the program selects one), CBN_DROPDOWN just before the list opens (by the operator or by
// ShowDropDown), CBN_CLOSEUP when it closes and CBN_EDITCHANGE when the operator types.
class ComboBox : public Control {
public:
    // Adds an item: in a sorted list at the place its text sorts to (case-insensitive, after
    // equal texts), else at the end. Returns that position. The selection and the edit field
    // stay as they were.
    int AddString(const std::string& text);
    // Empties the list and the edit field.
    void ResetContent();
    int GetCount() const;

    // Position of the selected item, or CB_ERR (-1) when none.
    int GetCurSel() const;
    // Selects (and shows in the edit field) item index; -1 clears the selection and the edit
    // field. Sends nothing. Returns index, or CB_ERR when it is not a valid position.
    int SetCurSel(int index);

    // Text of item index; CB_ERR (and an empty text) for an invalid position.
    int GetLBText(int index, std::string& text) const;
    std::string GetLBText(int index) const;
    // First item whose text equals text ignoring case, from position start + 1 on; or CB_ERR.
    int FindStringExact(int start, const std::string& text) const;

    // 32 bits of data per item. SetItemData returns CB_ERR for an invalid position, else 0;
    // GetItemData returns the value, or CB_ERR (-1) for an invalid position.
    int SetItemData(int index, std::int32_t data);
    std::int32_t GetItemData(int index) const;

    // The edit field (the same as GetWindowText / SetWindowText on the combo box).
    std::string GetEditText() const { return GetWindowText(); }
    void SetEditText(const std::string& text) { SetWindowText(text); }
    void LimitText(int count);

    // Opens (CBN_DROPDOWN first, even with an empty list) or closes the list.
    void ShowDropDown(bool show = true);
    bool GetDroppedState() const;
};

// Trackbar. A vertical one has its minimum at the top. The operator's moves send WM_VSCROLL (a
// horizontal one WM_HSCROLL) to the parent: one per key press that moves the thumb (arrow keys
// TB_LINEUP/TB_LINEDOWN, Page Up/Down TB_PAGEUP/TB_PAGEDOWN, Home TB_TOP, End TB_BOTTOM; none
// when the thumb cannot move), one TB_THUMBTRACK per new position while dragging, and at the
// mouse button's release TB_THUMBPOSITION (after a drag) and TB_ENDTRACK. The program's own
// SetPos sends nothing.
class SliderCtrl : public Control {
public:
    void SetRange(int min, int max, bool redraw = false);
    int GetRangeMin() const;
    int GetRangeMax() const;
    // A tick every freq positions from the minimum, and at both ends.
    void SetTicFreq(int freq);
    int GetTicFreq() const;
    // Clamped to the range; redraws.
    void SetPos(int pos);
    int GetPos() const;
};

// Tab header over a display area; the pages are separate windows laid over the display area.
// When the operator picks another tab, OnSelChanging runs first: a result of 1 (TRUE) keeps the
// old tab and nothing more follows; otherwise the header changes and OnSelChange runs. By
// default both send WM_NOTIFY (TCN_SELCHANGING, TCN_SELCHANGE) to the parent and take its
// result; a derived class bound with dx.Control overrides them to handle its own changes.
// SetCurSel changes the header without any notification.
class TabCtrl : public Control {
public:
    // Returns the position of the new tab, or -1.
    int InsertItem(int index, const std::string& text);
    // Selected tab, or -1.
    int GetCurSel() const;
    // Returns the previously selected tab, or -1 (also for an invalid index).
    int SetCurSel(int index);
    // larger false: the window rectangle given becomes its display area; true: the display area
    // given becomes the window rectangle that holds it. Any coordinate system.
    void AdjustRect(bool larger, Rect* rect) const;

    virtual void OnSelChanging(NMHDR* pNMHDR, LRESULT* pResult);
    virtual void OnSelChange(NMHDR* pNMHDR, LRESULT* pResult);

protected:
    // Sends the notification to the parent as WM_NOTIFY; returns its result.
    LRESULT TellParent(NMHDR* pNMHDR);
};

}  // namespace ui

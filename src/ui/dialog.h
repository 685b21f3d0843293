#pragma once

#include <QEventLoop>

#include <functional>
#include <string>

#include "res/templates.h"
#include "ui/dialog_units.h"
#include "ui/window.h"

namespace ui {

// A window built from a dialog template (src/res): its controls are real Qt widgets, placed
// from the template's dialog units with the template's font, reachable by id.
//
// A page (a child template) is created modeless inside its parent with Create and shown or
// hidden with ShowWindow; a dialog box runs modally with DoModal. Either way the object outlives
// its widget: DoModal destroys the widget when it returns, the members stay.
//
// Keys: Enter sends WM_COMMAND IDOK (BN_CLICKED) when the dialog has a default button, or clicks
// the push button that has the focus; Esc and the close box send WM_COMMAND IDCANCEL. Unless the
// map takes IDOK or IDCANCEL they reach OnOK and OnCancel. Pages override both with empty
// bodies, so that Enter and Esc never close them.
class Dialog : public Window {
public:
    // The template is looked up when the widget is created.
    explicit Dialog(int templateId = 0, Window* parent = nullptr);
    ~Dialog() override;

    // Creates the dialog modeless, as a child of parent's widget for a child template (hidden
    // until ShowWindow(true)) or as a top-level window owned by parent. Runs OnInitDialog.
    // Returns false when the template does not exist or the window exists already.
    bool Create(int templateId, Window* parent);
    bool Create(Window* parent) { return Create(m_nTemplateId, parent); }

    // Creates the dialog, runs OnInitDialog, shows it and runs a nested event loop until
    // EndDialog; then destroys the widget and returns EndDialog's result. -1 when the dialog
    // could not be created. Other windows keep receiving posted messages and timers meanwhile.
    INT_PTR DoModal();

    // Ends a modal dialog with result (the loop returns after the handler that called this
    // returns); hides a modeless one.
    void EndDialog(int result);

    // Destroys the widget and its controls.
    void DestroyWindow() { DestroyWidget(); }

    int GetTemplateId() const { return m_nTemplateId; }

    // The window icon (an icon resource id, res::IDI_APP).
    void SetIcon(int iconId);

    // Dialog units to pixels with this dialog's font.
    Rect MapDialogRect(const Rect& dialogUnits) const;

protected:
    // After the controls exist, before the dialog is shown. The base moves the members into the
    // controls (UpdateData(false)) and returns true, which puts the focus on the first control
    // with a tab stop; return false after placing the focus yourself.
    virtual bool OnInitDialog();
    // IDOK: the base moves the controls into the members and, if that succeeded, ends the
    // dialog with IDOK.
    virtual void OnOK();
    // IDCANCEL: the base ends the dialog with IDCANCEL.
    virtual void OnCancel();

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool Build(const res::DialogTemplate& t, Window* parent, bool modal);
    void FocusFirstTabStop();

    void OnWidgetDestroyed() override;

    int m_nTemplateId;
    const res::DialogTemplate* m_pTemplate = nullptr;
    BaseUnits m_units;
    bool m_bModal = false;
    bool m_bEnded = false;
    int m_nResult = -1;
    QEventLoop* m_pLoop = nullptr;  // while DoModal runs
};

// The width a dialog needs for its caption to be shown whole in the window manager's title bar.
int TitleBarWidth(const QString& caption);

// Tests: called with each modal dialog once it is shown and before its loop runs. The hook may
// work the controls and end the dialog (then the loop does not run). Returns the previous hook.
using ModalHook = std::function<void(Dialog&)>;
ModalHook SetModalHook(ModalHook hook);

}  // namespace ui

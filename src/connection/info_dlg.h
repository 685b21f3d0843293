#pragma once

#include "ui/dialog.h"

// A help pop-up: a borderless box of fixed text (templates 144, 147-150) that opens centred on
// the mouse pointer and closes on a click anywhere in it, Enter or Esc.
class CInfo : public ui::Dialog {
public:
    explicit CInfo(int nIDTemplate, ui::Window* pParent = nullptr);

    // Shows pop-up nIDTemplate modally and returns when it has closed.
    static void Show(int nIDTemplate);

protected:
    bool OnInitDialog() override;

private:
    void OnLButtonDown(ui::UINT nFlags, ui::Point point);
};

#pragma once

// Small windows for the window-layer tests: a top-level host built from the main window's
// template, and pages built inside it.

#include <QApplication>
#include <QTest>

#include <string>
#include <vector>

#include "pump_until.h"
#include "ui/ui.h"

namespace uitest {

using namespace ui;

// The main window's template, shown: a parent for pages.
class Host : public Dialog {
public:
    Host() : Dialog(res::IDD_QUORVEL_DIALOG) {
        Create(nullptr);
        ShowWindow(true);
        GetSafeHwnd()->activateWindow();
        (void)QTest::qWaitForWindowActive(GetSafeHwnd());
    }
};

// A page that never closes on Enter or Esc.
class Page : public Dialog {
public:
    explicit Page(int templateId) : Dialog(templateId) {}

protected:
    void OnOK() override {}
    void OnCancel() override {}
};

using test_support::PumpUntil;

}  // namespace uitest

#pragma once

#include "texts/resource.h"
#include "ui/dialog.h"

// The About box: the utility's name, version and notice of rights.
class CAboutDlg : public ui::Dialog {
public:
    CAboutDlg() : ui::Dialog(res::IDD_ABOUTBOX) {}
};

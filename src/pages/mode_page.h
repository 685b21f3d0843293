#pragma once

#include <cstdint>
#include <string>

#include "res/resource.h"
#include "ui/dialog.h"

// The instrument's mode as last read or written: analogue output option 0-5, input option 0-2.
extern std::uint8_t g_nOutputOption;
extern std::uint8_t g_nInputOption;

// The Mode page: analogue output range and input kind. The sensitivity travels in the same mode
// setting; the Readings page's slider shows it.
class CMode : public ui::Dialog {
public:
    CMode();

    std::string m_strCmd;

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void OnPageLoad();
    void OnPageSave();
    void OnShowWindow(bool bShow, ui::UINT nStatus);
    void OnTimer(ui::UINT_PTR nIDEvent);
    ui::LRESULT OnPagePoll(ui::WPARAM wParam, ui::LPARAM lParam);
};

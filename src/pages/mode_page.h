#pragma once

#include <QStringList>

#include <cstdint>
#include <string>

#include "texts/resource.h"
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

    // The mode as chosen but not yet written ("Mode: 0 - 10V, ..."); empty when there is none.
    QStringList UnwrittenEdits();
    // Writes the chosen mode, as leaving the page does.
    void WriteEdits() { OnPageSave(); }
    // Checks the buttons of the instrument's mode (as last read or written) again.
    void DiscardEdits();
    // Clears every button; nothing is remembered of the instrument that was shown.
    void Clear();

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

    // The buttons the instrument's mode checks, as last read or written (0: none known).
    void RememberChecked();
    void UpdateMarks();

    int m_nKnownOutput = 0;
    int m_nKnownInput = 0;
};

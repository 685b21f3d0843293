#pragma once

#include <string>

#include "res/resource.h"
#include "ui/controls.h"
#include "ui/dialog.h"

// The Readings page: live readings of the current instrument, Reset, and the sensitivity slider.
class CReadings : public ui::Dialog {
public:
    CReadings();

    char m_szCmd[4] = {};
    int m_nSliderPos = 0;  // written and read by the Mode page
    ui::SliderCtrl m_sliderSensitivity;
    std::string m_strAnalogue;
    std::string m_strRate;
    std::string m_strMax;
    std::string m_strMin;
    std::string m_strTotal;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override {}
    void OnCancel() override {}
};

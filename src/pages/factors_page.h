#pragma once

#include <string>

#include "res/resource.h"
#include "ui/dialog.h"

// The Factors page: the instrument's ten scaling factors.
class CFactors : public ui::Dialog {
public:
    CFactors();

    char m_szCmd[4] = {};
    std::string m_strRateScaling;
    std::string m_strDpPosition;
    std::string m_strOffset;
    std::string m_strReference;
    std::string m_strFullscale;
    std::string m_strLowAlarm;
    std::string m_strHighAlarm;
    std::string m_strTotalScaling;
    std::string m_strDivisionFactor;
    std::string m_strMaxPeriod;

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void OnOK() override {}
    void OnCancel() override {}
};

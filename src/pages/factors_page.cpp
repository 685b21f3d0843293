#include "pages/factors_page.h"

CFactors::CFactors() : ui::Dialog(res::IDD_FACTORS) {}

void CFactors::DoDataExchange(ui::DataExchange& dx) {
    dx.Text(res::IDC_RATE_SCALING, m_strRateScaling);
    dx.Text(res::IDC_OFFSET, m_strOffset);
    dx.Text(res::IDC_REFERENCE, m_strReference);
    dx.Text(res::IDC_FULLSCALE, m_strFullscale);
    dx.Text(res::IDC_LOW_ALARM, m_strLowAlarm);
    dx.Text(res::IDC_HIGH_ALARM, m_strHighAlarm);
    dx.Text(res::IDC_TOTAL_SCALING, m_strTotalScaling);
    dx.Text(res::IDC_DIVISION_FACTOR, m_strDivisionFactor);
    dx.Text(res::IDC_MAX_PERIOD, m_strMaxPeriod);
    dx.Text(res::IDC_DP_POSITION, m_strDpPosition);
}

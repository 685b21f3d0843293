#include "pages/readings_page.h"

CReadings::CReadings() : ui::Dialog(res::IDD_READINGS) {}

void CReadings::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(res::IDC_SENSITIVITY, m_sliderSensitivity);
    dx.Text(res::IDC_ANALOGUE, m_strAnalogue);
    dx.Text(res::IDC_RATE, m_strRate);
    dx.Text(res::IDC_MAX, m_strMax);
    dx.Text(res::IDC_MIN, m_strMin);
    dx.Text(res::IDC_TOTAL, m_strTotal);
}

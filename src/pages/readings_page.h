#pragma once

#include <string>

#include "protocol/command_set.h"
#include "texts/resource.h"
#include "ui/controls.h"
#include "ui/dialog.h"

class CFactors;
class CInstrumentLink;
class CMode;

// The Readings page: live readings of the current instrument, Reset, and the sensitivity slider.
class CReadings : public ui::Dialog {
public:
    // m_nSliderPos before anything was read from or written to the instrument: no position can
    // equal it, so the first mode save always writes.
    static constexpr int kNoSliderPos = -1;

    CReadings();

    char m_szCmd[4] = {};
    int m_nSliderPos = kNoSliderPos;  // written and read by the Mode page
    ui::SliderCtrl m_sliderSensitivity;
    std::string m_strAnalogue;
    std::string m_strRate;
    std::string m_strMax;
    std::string m_strMin;
    std::string m_strTotal;

    // The Mode page read the sensitivity: the slider shows it, and a move away from it counts as
    // a change whatever position the operator last moved to.
    void ShowLoadedSliderPos(int nPos);

    // Empties the five readings (another instrument's, or none's).
    void ClearReadings();
    // An instrument became current while the page is shown: reads its mode (unit, slider) and
    // polls it at once, as showing the page does.
    void StartWithInstrument();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void OnReset();
    ui::LRESULT OnPagePoll(ui::WPARAM wParam, ui::LPARAM lParam);
    void OnShowWindow(bool bShow, ui::UINT nStatus);
    void OnTimer(ui::UINT_PTR nIDEvent);
    void OnVScroll(ui::UINT nSBCode, ui::UINT nPos, ui::Control* pScrollBar);
    void OnSetFocusReading();
    void ShowStale(bool stale);

    // The reading frames it accepted; -1 when a hold cut it short.
    int PollReplies(CInstrumentLink& link);
    void ResumePolling(ui::UINT nIntervalMs);
};

// What every page's poll does after its keep-alive step, whichever page polls: a failure mark
// closes the slots marked failed, a new connection is asked who it is; the list is rebuilt and
// the main window told (WM_INSTRUMENTS_CHANGED, removal first).
void ActOnNetworkEvents(CInstrumentLink& link);

// The slider position the scroll handler last acted on (1000 until the first scroll event).
extern int g_nLastSliderPos;

// The main window and the three instrument pages, as the pages reach one another (all null
// while there is no main window).
struct PageSet {
    ui::Window* pMainWnd = nullptr;
    CReadings* pReadings = nullptr;
    CFactors* pFactors = nullptr;
    CMode* pMode = nullptr;
};
PageSet Pages();

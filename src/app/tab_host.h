#pragma once

#include "connection/connection_page.h"
#include "pages/factors_page.h"
#include "pages/mode_page.h"
#include "pages/readings_page.h"
#include "ui/controls.h"
#include "ui/dialog.h"

// The main window's tab control (116): owns the four pages, lays them over its display area and
// switches between them. Showing and hiding a page is what starts and stops its polling.
class CMyTabControl : public ui::TabCtrl {
public:
    static constexpr int kReadings = 0;
    static constexpr int kFactors = 1;
    static constexpr int kMode = 2;
    static constexpr int kConnection = 3;
    static constexpr int kPageCount = 4;

    CMyTabControl();
    ~CMyTabControl() override;

    // Shows page nPage unless the Readings exchange is running; returns the page shown afterwards.
    int SelectPage(int nPage);
    // Creates one page window from its template; false when that failed.
    bool CreatePage(ui::Dialog& page, int nIDTemplate);

    void OnSelChanging(ui::NMHDR* pNMHDR, ui::LRESULT* pResult) override;
    void OnSelChange(ui::NMHDR* pNMHDR, ui::LRESULT* pResult) override;

    ui::Window* m_pParent = nullptr;
    int m_nCurPage = 0;
    CReadings m_readings;
    CFactors m_factors;
    CMode m_mode;
    CConnection m_connection;
    ui::Dialog* m_pPages[kPageCount];
    int m_nPageWidth = 0;
    int m_nPageHeight = 0;

protected:
    void PreSubclassWindow() override;

private:
    // Whether leaving the Readings page now would hide it under its running exchange.
    bool ReadingsBusy() const;

    bool m_bSwitching = false;
};

#include "app/tab_host.h"

#include <algorithm>

#include "link/instrument_link.h"
#include "texts/string_table.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/pump.h"

CMyTabControl::CMyTabControl() : m_pPages{&m_readings, &m_factors, &m_mode, &m_connection} {}

CMyTabControl::~CMyTabControl() = default;

bool CMyTabControl::ReadingsBusy() const {
    return m_nCurPage == kReadings && g_pInstrumentLink != nullptr && g_pInstrumentLink->m_bBusy;
}

namespace {
// Marks a page switch in progress; a page's show or hide handler may pump messages.
class Switching {
public:
    explicit Switching(bool& flag) : m_flag(flag) { m_flag = true; }
    ~Switching() { m_flag = false; }
    Switching(const Switching&) = delete;
    Switching& operator=(const Switching&) = delete;

private:
    bool& m_flag;
};
}  // namespace

void CMyTabControl::PreSubclassWindow() {
    m_pParent = GetParent();
    for (int i = 0; i < kPageCount; ++i) {
        if (InsertItem(i, res::LoadString(res::IDS_TAB_READINGS + i)) == -1) {
            ui::MessageBox(res::LoadString(res::IDS_INSERT_ITEM_FAILED + i));
        }
    }
    constexpr int kTemplates[kPageCount] = {res::IDD_READINGS, res::IDD_FACTORS, res::IDD_MODE,
                                            res::IDD_CONNECTION};
    for (int i = 0; i < kPageCount; ++i) {
        if (!CreatePage(*m_pPages[i], kTemplates[i])) {
            ui::MessageBox(res::LoadString(res::IDS_READINGS_NOT_CREATED + i));
        }
    }

    // Exactly large enough for the largest page, whose width and height may come from two pages.
    ui::Rect rect = GetWindowRect();
    m_pParent->ScreenToClient(rect);
    AdjustRect(false, &rect);
    rect.right = rect.left + m_nPageWidth;
    rect.bottom = rect.top + m_nPageHeight;
    AdjustRect(true, &rect);
    MoveWindow(rect, true);
    rect = GetWindowRect();
    m_pParent->ScreenToClient(rect);
    AdjustRect(false, &rect);
    for (ui::Dialog* page : m_pPages) {
        page->MoveWindow(rect, false);
    }

    m_nCurPage = kReadings;
    SelectPage(kConnection);
    m_connection.PostMessage(ui::WM_INSTRUMENTS_CHANGED, 0, 0);
}

bool CMyTabControl::CreatePage(ui::Dialog& page, int nIDTemplate) {
    if (!page.Create(nIDTemplate, m_pParent)) {
        return false;
    }
    const ui::Rect rect = page.GetWindowRect();
    m_nPageWidth = std::max(m_nPageWidth, rect.Width());
    m_nPageHeight = std::max(m_nPageHeight, rect.Height());
    return true;
}

int CMyTabControl::SelectPage(int nPage) {
    if (g_pInstrumentLink != nullptr) {
        g_pInstrumentLink->m_bHold = true;
    }
    // A switch asked for while another one hides or shows its pages would leave two pages shown.
    if (ReadingsBusy() || m_bSwitching) {
        return m_nCurPage;
    }
    // A page that was never created cannot be shown: the current one stays.
    if (nPage == m_nCurPage || nPage < 0 || nPage >= kPageCount || !m_pPages[nPage]->IsWindow()) {
        return m_nCurPage;
    }
    const Switching switching(m_bSwitching);
    ui::Dialog* current = m_pPages[m_nCurPage];
    current->EnableWindow(false);
    current->ShowWindow(false);
    SetCurSel(nPage);
    m_pPages[nPage]->EnableWindow(true);
    m_pPages[nPage]->ShowWindow(true);
    m_nCurPage = nPage;
    return nPage;
}

void CMyTabControl::OnSelChanging(ui::NMHDR* /*pNMHDR*/, ui::LRESULT* pResult) {
    // A handler that waits in a pump below may be using the page the operator wants to leave.
    *pResult = ReadingsBusy() || m_bSwitching || ui::WaitingHandlers() > 0 ? 1 : 0;
}

void CMyTabControl::OnSelChange(ui::NMHDR* /*pNMHDR*/, ui::LRESULT* pResult) {
    *pResult = 0;
    const int wanted = GetCurSel();
    if (SelectPage(wanted) != wanted) {
        SetCurSel(m_nCurPage);  // the header shows the page that is shown
    }
}

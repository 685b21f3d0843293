#include "pages/readings_page.h"

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "app/quorvel_dlg.h"
#include "link/acknowledged_write.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/reading_freshness.h"
#include "link/window_poll.h"
#include "pages/mode_page.h"
#include "protocol/command_set.h"
#include "readings/feed.h"
#include "texts/string_table.h"
#include "ui/messages.h"

int g_nLastSliderPos = 1000;

namespace {

using namespace ui;

constexpr UINT kPollMs = 250;
constexpr UINT kQuickPollMs = 200;  // after a reset or a slider move
constexpr int kShowWaitMs = 200;
constexpr int kSliderMax = 63;
constexpr int kSliderTicks = 8;

void CopyCommand(char (&buffer)[4], const std::string& command) {
    const std::size_t n = std::min(command.size(), sizeof buffer - 1);
    std::memcpy(buffer, command.data(), n);
    buffer[n] = '\0';
}

}  // namespace

PageSet Pages() {
    CQuorvelDlg* main = g_pMainDlg;
    if (main == nullptr) {
        return {};
    }
    CMyTabControl& tabs = main->m_tabHost;
    return {main, &tabs.m_readings, &tabs.m_factors, &tabs.m_mode};
}

CReadings::CReadings() : ui::Dialog(res::IDD_READINGS) {
    auto map = Map(this);
    map.Clicked(res::IDC_RESET, &CReadings::OnReset)
        .Message(WM_PAGE_POLL, &CReadings::OnPagePoll)
        .ShowWindow(&CReadings::OnShowWindow)
        .Timer(&CReadings::OnTimer)
        .VScroll(&CReadings::OnVScroll);
    for (const int id :
         {res::IDC_RATE, res::IDC_ANALOGUE, res::IDC_MAX, res::IDC_MIN, res::IDC_TOTAL}) {
        map.Command(id, EN_SETFOCUS, &CReadings::OnSetFocusReading);
    }
}

void CReadings::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(res::IDC_SENSITIVITY, m_sliderSensitivity);
    dx.Text(res::IDC_ANALOGUE, m_strAnalogue);
    dx.Text(res::IDC_RATE, m_strRate);
    dx.Text(res::IDC_MAX, m_strMax);
    dx.Text(res::IDC_MIN, m_strMin);
    dx.Text(res::IDC_TOTAL, m_strTotal);
}

bool CReadings::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    m_sliderSensitivity.SetRange(0, kSliderMax, false);
    m_sliderSensitivity.SetTicFreq(kSliderTicks);
    for (const int id :
         {res::IDC_RATE, res::IDC_ANALOGUE, res::IDC_MAX, res::IDC_MIN, res::IDC_TOTAL}) {
        if (ui::Control* edit = GetDlgItem(id)) {
            // Clicks still reach them (and hand the focus to the slider); Tab passes them by, or
            // it could never leave the slider.
            edit->GetSafeHwnd()->setFocusPolicy(Qt::ClickFocus);
        }
    }
    QObject::connect(&pages::ReadingFreshness::Get(), &pages::ReadingFreshness::staleChanged,
                     GetSafeHwnd(), [this](bool stale) { ShowStale(stale); });
    return true;
}

void CReadings::ShowStale(bool stale) {
    // Greyed: values the instrument has not confirmed for a while are not shown as live.
    for (const int id :
         {res::IDC_RATE, res::IDC_ANALOGUE, res::IDC_MAX, res::IDC_MIN, res::IDC_TOTAL}) {
        if (ui::Control* edit = GetDlgItem(id)) {
            edit->EnableWindow(!stale);
        }
    }
}

void CReadings::ClearReadings() {
    for (std::string* text : {&m_strRate, &m_strAnalogue, &m_strMax, &m_strMin, &m_strTotal}) {
        text->clear();
    }
    if (IsWindow()) {
        UpdateData(false);
    }
}

void CReadings::StartWithInstrument() {
    if (!IsWindow() || GetSafeHwnd()->isHidden()) {
        return;
    }
    CInstrumentLink* link = pages::ConnectedLink();
    if (link == nullptr) {
        return;
    }
    link->WaitWhileBusy(kShowWaitMs);
    link->m_bHold = false;
    link->m_bBusy = false;
    if (CMode* mode = Pages().pMode) {
        mode->SendMessage(WM_COMMAND, ID_PAGE_LOAD, 0);
    }
    if (CInstrumentLink* still = g_pInstrumentLink) {
        still->m_bHold = false;
    }
    pages::ReadingFreshness::Get().Start();
    ResumePolling(kPollMs);
}

void CReadings::ShowLoadedSliderPos(int nPos) {
    m_nSliderPos = nPos;
    m_sliderSensitivity.SetPos(nPos);
    g_nLastSliderPos = m_sliderSensitivity.GetPos();
}

void CReadings::OnShowWindow(bool bShow, UINT /*nStatus*/) {
    // A page that is hidden never polls, also when its instrument went before: a timer left
    // running would poll the next instrument from behind another page.
    if (!bShow) {
        KillTimer(IDT_POLL);
        pages::ReadingFreshness::Get().PageHidden();
        if (CInstrumentLink* link = pages::ConnectedLink()) {
            link->WaitWhileBusy(kShowWaitMs);
        }
        return;
    }
    StartWithInstrument();
}

void CReadings::OnTimer(UINT_PTR /*nIDEvent*/) {
    if (pages::PollAllowed()) {
        PostMessage(WM_PAGE_POLL);
    }
}

LRESULT CReadings::OnPagePoll(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    CInstrumentLink* link = g_pInstrumentLink;
    // Never inside an exchange that waits for its reply: the next tick polls.
    if (link == nullptr || InLinkWait() || link->m_bEnding) {
        return 0;
    }
    if (!g_bLinkError.load()) {
        link->m_bHold = false;
        link->m_bBusy = true;
        const std::string poll = cmd::ReadingsPoll();
        CopyCommand(m_szCmd, poll);
        const int frames = link->SendCommand(poll, 0) == 1 ? PollReplies(*link) : 0;
        if (frames > 0) {
            live::Feed::Get().PollAnswered(
                live::ReadingFromTexts(m_strRate, m_strAnalogue, m_strMin, m_strMax, m_strTotal));
        } else if (frames == 0) {
            live::Feed::Get().PollUnanswered();
        }
    }
    link->m_bBusy = false;
    if (!link->m_bHold) {
        pages::ReadingFreshness::Get().PollEnded();
    }

    ActOnNetworkEvents(*link);
    return 0;
}

namespace {

void TellMainWindow(WPARAM nEvent) {
    if (ui::Window* main = Pages().pMainWnd) {
        main->SendMessage(WM_INSTRUMENTS_CHANGED, nEvent, 0);
    }
}

}  // namespace

void ActOnNetworkEvents(CInstrumentLink& link) {
    // The list is rebuilt here and the main window decides what follows.
    // Only the network changed: a silent USB instrument is not asked again at every change.
    if (g_bLinkError.exchange(false)) {
        link.CloseFailedSlots();
        EnumerateInstruments(g_instruments, Rebuild::kNetwork);
        TellMainWindow(DBT_DEVICEREMOVECOMPLETE);
    }
    if (g_bPeerConnected.exchange(false)) {
        EnumerateInstruments(g_instruments, Rebuild::kNetwork);
        TellMainWindow(DBT_DEVICEARRIVAL);
    }
}

int CReadings::PollReplies(CInstrumentLink& link) {
    // The edits are brought up to date once, after the instrument had its answers: window work
    // between a frame and its ACK would stretch every exchange.
    int accepted = 0;
    bool changed = false;
    const bool done = pages::ReadWindowPollReplies(link, [&](const cmd::ReadingFrame& frame) {
        ++accepted;
        std::string* member = pages::TextOfKind(
            frame.kind, {&m_strRate, &m_strAnalogue, &m_strMin, &m_strMax, &m_strTotal});
        pages::ReadingFreshness::Get().FrameReceived();
        std::string text = frame.text;
        if (frame.kind == cmd::ReadingKind::Analogue) {
            text += cmd::AnalogueUnit(g_nOutputOption);
        }
        // Edits are rewritten only when a value changed.
        if (member != nullptr && *member != text) {
            *member = std::move(text);
            changed = true;
        }
    });
    if (changed) {
        UpdateData(false);
    }
    return done ? accepted : -1;
}

void CReadings::OnReset() {
    CInstrumentLink* link = pages::ConnectedLink();
    if (link == nullptr) {
        return;  // no instrument: nothing to reset
    }
    const std::string question = res::LoadString(res::IDS_RESET_QUESTION);
    const std::string caption = res::LoadString(res::IDS_RESET_CAPTION);
    link->m_bHold = true;
    KillTimer(IDT_POLL);
    link->WaitWhileBusy(pages::kPollEndWaitMs);
    link->m_bHold = false;

    const int answer = MessageBox(question, caption, MB_ICONQUESTION | MB_YESNO);
    // The box let messages through: the instrument may have gone meanwhile.
    link = pages::ConnectedLink();
    if (link == nullptr) {
        return;
    }
    if (answer == IDNO) {
        // Declined: the readings go on as before.
        ResumePolling(kPollMs);
        return;
    }
    const std::string reset = cmd::StatisticsReset();
    CopyCommand(m_szCmd, reset);
    const bool accepted = pages::WriteAcknowledged(*link, reset);
    link->m_bBusy = false;
    if (accepted) {
        live::Feed::Get().StatisticsReset();
    } else if (pages::EndAsked()) {
        return;  // nothing more starts: shut-down follows
    } else {
        MessageBox(res::Latin1(QCoreApplication::translate(
                       "CReadings",
                       "The instrument did not accept the reset:\nMax., Min. and Total Count "
                       "were not cleared.")),
                   {}, MB_OK | MB_ICONWARNING);
    }
    ResumePolling(kQuickPollMs);
}

void CReadings::ResumePolling(UINT nIntervalMs) {
    // A page that was hidden meanwhile (the instrument went, another tab was chosen) stays quiet,
    // and so does every page once End was asked for.
    const CInstrumentLink* link = g_pInstrumentLink;
    if (!IsWindow() || GetSafeHwnd()->isHidden() || (link != nullptr && link->m_bEnding)) {
        return;
    }
    SetTimer(IDT_POLL, nIntervalMs);
    PostMessage(WM_PAGE_POLL);
    m_sliderSensitivity.SetFocus();
}

void CReadings::OnSetFocusReading() {
    m_sliderSensitivity.SetFocus();
}

void CReadings::OnVScroll(UINT /*nSBCode*/, UINT /*nPos*/, ui::Control* pScrollBar) {
    if (!m_sliderSensitivity.IsSame(pScrollBar)) {
        return;
    }
    const int pos = m_sliderSensitivity.GetPos();
    if (pos == g_nLastSliderPos) {
        return;
    }
    g_nLastSliderPos = pos;
    if (CMode* mode = Pages().pMode) {
        mode->SendMessage(WM_COMMAND, ID_PAGE_SAVE, 0);
    }
    SetTimer(IDT_POLL, kQuickPollMs);
}

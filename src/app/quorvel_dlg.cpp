#include "app/quorvel_dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

#include <cstdlib>
#include <string>

#include "app/about_dlg.h"
#include "config/config_actions.h"
#include "config/journal.h"
#include "connection/connection_page.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/listener.h"
#include "live/feed.h"
#include "live/live_controls.h"
#include "pages/command_set.h"
#include "res/string_table.h"
#include "res/templates.h"
#include "ui/message_box.h"
#include "ui/pump.h"

CQuorvelDlg* g_pMainDlg = nullptr;

namespace {

// Position of the current instrument in g_instruments, or -1 (also when none is current).
int FindCurrentInstrument() {
    return g_nCurrentDevice >= 0 ? FindInstrumentBySerial(RecordSerial(g_nCurrentDevice)) : -1;
}

constexpr ui::WPARAM kEndClicked = ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED);

}  // namespace

CQuorvelDlg::CQuorvelDlg() : ui::Dialog(res::IDD_QUORVEL_DIALOG) {
    g_pDeviceTable = &m_deviceTable;
    Map(this)
        .SysCommand(&CQuorvelDlg::OnSysCommand)
        .Clicked(res::IDC_END, &CQuorvelDlg::OnEnd)
        .Message(ui::WM_DEVICECHANGE, &CQuorvelDlg::OnDeviceChange)
        .Message(ui::WM_INSTRUMENTS_CHANGED, &CQuorvelDlg::OnInstrumentsChanged);
}

CQuorvelDlg::~CQuorvelDlg() {
    // While this object is whole: the widgets' last notifications reach a complete window.
    DestroyWindow();
    m_hDevNotify.Unregister();
    if (!m_bEnded) {
        // Destroyed without End: the listener must not outlive the link it reads.
        DestroyLink();
    }
    if (g_pDeviceTable == &m_deviceTable) {
        g_pDeviceTable = nullptr;
    }
    if (g_pMainDlg == this) {
        g_pMainDlg = nullptr;
    }
}

live::LiveControls* CQuorvelDlg::Live() const {
    return m_live;
}

void CQuorvelDlg::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(res::IDC_TAB, m_tabHost);
    dx.Text(res::IDC_STATUS, m_strStatus);
}

bool CQuorvelDlg::OnInitDialog() {
    g_pMainDlg = this;
    // Binding the tab control creates the pages and shows the Connection page, which creates
    // the link.
    ui::Dialog::OnInitDialog();

    const std::string about = res::LoadString(res::IDS_ABOUTBOX);
    if (!about.empty()) {
        AppendSystemMenu(0, "");
        AppendSystemMenu(ui::IDM_ABOUTBOX, about);
    }
    AddToolRow(!about.empty());
    SetIcon(res::IDI_APP);
    if (!RegisterDeviceNotification()) {
        std::_Exit(1);
    }
    m_strStatus = res::LoadString(res::IDS_DISCONNECTED);
    UpdateData(false);
    return true;
}

void CQuorvelDlg::AddToolRow(bool withAbout) {
    // Left of End, a row of small buttons: the configurations, and the About box, whose window
    // menu belongs to the desktop on Linux. They take no focus, so Enter never lands on them.
    QWidget* window = GetSafeHwnd();
    const ui::Control* end = GetDlgItem(res::IDC_END);
    if (window == nullptr || end == nullptr) {
        return;
    }
    const QRect endRect = end->GetSafeHwnd()->geometry();
    const int side = endRect.height();
    auto* row = new QWidget(window);
    row->setObjectName(QStringLiteral("toolRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(side / 4);

    m_live = new live::LiveControls(window, live::Feed::Get());
    layout->addWidget(m_live->CreateIndicator(row, side));
    layout->addWidget(m_live->CreateButton(row, side));

    auto* configuration = new config::ConfigurationActions(window);
    layout->addWidget(configuration->CreateButton(row, side));

    if (withAbout) {
        auto* button = new QToolButton(row);
        button->setObjectName(QStringLiteral("about"));
        button->setIcon(window->style()->standardIcon(QStyle::SP_MessageBoxInformation));
        // Named as the About box is titled.
        const res::DialogTemplate* about = res::FindTemplate(res::IDD_ABOUTBOX);
        const QString name = about != nullptr
                                 ? res::FromLatin1(res::TranslatedText(*about, about->caption))
                                 : QString();
        button->setToolTip(name);
        button->setAccessibleName(name);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(side, side);
        button->setIconSize(QSize(side * 2 / 3, side * 2 / 3));
        QObject::connect(button, &QToolButton::clicked, window,
                         [this] { SendMessage(ui::WM_SYSCOMMAND, ui::IDM_ABOUTBOX, 0); });
        layout->addWidget(button);
    }
    const int width = layout->sizeHint().width();
    row->setGeometry(endRect.left() - side / 3 - width, endRect.top(), width, side);
    row->show();
}

bool CQuorvelDlg::RegisterDeviceNotification() {
    return m_hDevNotify.Register(
        [this](unsigned code) { PostMessage(ui::WM_DEVICECHANGE, code, 0); });
}

void CQuorvelDlg::OnSysCommand(ui::UINT nID, ui::LPARAM lParam) {
    if ((nID & 0xFFF0) == ui::IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
        return;
    }
    ui::Dialog::DefWindowProc(ui::WM_SYSCOMMAND, nID, lParam);
}

bool CQuorvelDlg::DeferWhileHandlersWait(ui::UINT message, ui::WPARAM wParam) {
    if (ui::WaitingHandlers() == 0) {
        return false;
    }
    ui::PostWhenHandlersReturn(*this, message, wParam, 0);
    return true;
}

void CQuorvelDlg::ReloadShownValuePage() {
    switch (m_tabHost.GetCurSel()) {
        case CMyTabControl::kFactors:
            m_tabHost.m_factors.SendMessage(ui::WM_COMMAND, ui::ID_PAGE_LOAD, 0);
            break;
        case CMyTabControl::kMode:
            m_tabHost.m_mode.SendMessage(ui::WM_COMMAND, ui::ID_PAGE_LOAD, 0);
            break;
        default:
            break;
    }
}

void CQuorvelDlg::TakeArrivedInstruments() {
    if (g_instruments.empty()) {
        return;
    }
    if (g_instruments.size() == 1) {
        ConnectInstrument(0);
        if (m_tabHost.GetCurSel() == CMyTabControl::kConnection) {
            m_tabHost.SelectPage(CMyTabControl::kReadings);
        } else {
            ReloadShownValuePage();
        }
        return;
    }
    if (g_nCurrentDevice >= 0) {
        if (const int position = FindCurrentInstrument(); position >= 0) {
            ConnectInstrument(position);
        }
        return;
    }
    m_tabHost.SelectPage(CMyTabControl::kConnection);
}

ui::LRESULT CQuorvelDlg::OnDeviceChange(ui::WPARAM wParam, ui::LPARAM /*lParam*/) {
    if (wParam != ui::DBT_DEVICEARRIVAL && wParam != ui::DBT_DEVICEREMOVECOMPLETE) {
        return 0;
    }
    // Never under an exchange that waits in a pump: it would find its port closed or reopened.
    if (EndRequested() || DeferWhileHandlersWait(ui::WM_DEVICECHANGE, wParam)) {
        return 0;
    }
    if (EnumerateInstruments(g_instruments) == 0) {
        return 0;
    }
    if (wParam == ui::DBT_DEVICEARRIVAL) {
        TakeArrivedInstruments();
        return 0;
    }
    CInstrumentLink* link = g_pInstrumentLink;
    if (g_instruments.empty()) {
        if (link != nullptr) {
            link->ClosePort();
        }
        ShowDisconnected();
        m_tabHost.SelectPage(CMyTabControl::kConnection);
        return 0;
    }
    if (g_nCurrentDevice >= 0) {
        if (const int position = FindCurrentInstrument(); position >= 0) {
            ConnectInstrument(position);
            return 0;
        }
        if (link != nullptr) {
            link->ClosePort();
        }
        g_nCurrentDevice = -1;
    }
    ShowDisconnected();
    if (g_instruments.size() == 1) {
        if (m_tabHost.GetCurSel() == CMyTabControl::kConnection) {
            m_tabHost.m_connection.RebuildList();
        } else {
            ConnectInstrument(0);
            ReloadShownValuePage();
        }
        return 0;
    }
    m_tabHost.SelectPage(CMyTabControl::kConnection);
    m_tabHost.m_connection.RebuildList();
    return 0;
}

ui::LRESULT CQuorvelDlg::OnInstrumentsChanged(ui::WPARAM wParam, ui::LPARAM /*lParam*/) {
    if (wParam != ui::DBT_DEVICEARRIVAL && wParam != ui::DBT_DEVICEREMOVECOMPLETE) {
        return 0;
    }
    if (EndRequested() || DeferWhileHandlersWait(ui::WM_INSTRUMENTS_CHANGED, wParam)) {
        return 0;
    }
    if (wParam == ui::DBT_DEVICEARRIVAL) {
        TakeArrivedInstruments();
        return 0;
    }
    if (g_instruments.empty()) {
        ShowDisconnected();
        m_tabHost.SelectPage(CMyTabControl::kConnection);
        return 0;
    }
    if (const int position = FindCurrentInstrument(); position >= 0) {
        ConnectInstrument(position);
        return 0;
    }
    if (g_instruments.size() == 1) {
        ConnectInstrument(0);
        if (m_tabHost.GetCurSel() == CMyTabControl::kConnection) {
            m_tabHost.m_connection.RebuildList();
        } else {
            ReloadShownValuePage();
        }
        return 0;
    }
    ShowDisconnected();
    m_tabHost.SelectPage(CMyTabControl::kConnection);
    return 0;
}

void CQuorvelDlg::ShowDisconnected() {
    CReadings& readings = m_tabHost.m_readings;
    for (std::string* text : {&readings.m_strRate, &readings.m_strAnalogue, &readings.m_strMax,
                              &readings.m_strMin, &readings.m_strTotal}) {
        text->clear();
    }
    readings.UpdateData(false);

    CFactors& factors = m_tabHost.m_factors;
    for (std::string* text :
         {&factors.m_strRateScaling, &factors.m_strDpPosition, &factors.m_strOffset,
          &factors.m_strReference, &factors.m_strFullscale, &factors.m_strLowAlarm,
          &factors.m_strHighAlarm, &factors.m_strTotalScaling, &factors.m_strDivisionFactor,
          &factors.m_strMaxPeriod}) {
        text->clear();
    }
    factors.UpdateData(false);

    CMode& mode = m_tabHost.m_mode;
    mode.CheckRadioButton(res::IDC_OUTPUT_FIRST, res::IDC_OUTPUT_LAST, 0);
    mode.CheckRadioButton(res::IDC_INPUT_FIRST, res::IDC_INPUT_LAST, 0);

    if (readings.m_sliderSensitivity.IsWindow()) {
        readings.m_sliderSensitivity.SetPos(0);
    }

    g_nCurrentDevice = -1;
    live::Feed::Get().InstrumentDisconnected();
    config::Journal::Get().Forget();
    CConnection& connection = m_tabHost.m_connection;
    connection.m_nSelection = -1;
    if (connection.m_comboInstruments.IsWindow()) {
        connection.m_comboInstruments.SetEditText({});
    }
    m_strStatus = res::LoadString(res::IDS_DISCONNECTED);
    UpdateData(false);
}

bool CQuorvelDlg::CloseModalBox() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == GetSafeHwnd()) {
        return false;
    }
    for (const QPointer<QWidget>& closed : m_closedBoxes) {
        if (closed == modal) {
            return false;  // it did not go: its owner decides
        }
    }
    m_closedBoxes.emplace_back(modal);
    modal->close();
    return true;
}

void CQuorvelDlg::DestroyLink() {
    CInstrumentLink* link = g_pInstrumentLink;
    if (link == nullptr) {
        return;
    }
    StopListener(*link);  // nothing to stop when no listener was started
    delete link;
    g_pInstrumentLink = nullptr;
}

void CQuorvelDlg::OnEnd() {
    if (m_bEnding || m_bEnded) {
        return;
    }
    // From now on nothing new starts on the link but the sign-off, also while End waits below.
    if (CInstrumentLink* link = g_pInstrumentLink) {
        link->m_bEnding = true;
        for (ui::Dialog* page : m_tabHost.m_pPages) {
            page->KillTimer(ui::IDT_POLL);
        }
    }
    // What the listener told is not waited for: those boxes never hold End.
    ui::CloseNotices();
    if (ui::WaitingHandlers() > 0) {
        // The link must not go while an exchange still waits in a pump below: close the boxes
        // in front, then end once the handlers that opened them have returned.
        m_bEndRequested = true;
        if (CloseModalBox()) {
            PostMessage(ui::WM_COMMAND, kEndClicked, 0);
        } else if (!m_bEndDeferred) {
            m_bEndDeferred = true;
            ui::PostWhenHandlersReturn(*this, ui::WM_COMMAND, kEndClicked, 0);
        }
        return;
    }
    m_bEnding = true;
    if (m_live != nullptr) {
        m_live->Shutdown();  // the recording ends with its last row in place
    }
    if (CInstrumentLink* link = g_pInstrumentLink) {
        // Nothing new may start on the link while the listener stops.
        for (ui::Dialog* page : m_tabHost.m_pPages) {
            page->KillTimer(ui::IDT_POLL);
        }
        link->m_bHold = true;
        if (link->m_bNetwork == 0 && g_bPortOpen) {
            link->m_bEnding = false;  // for the sign-off alone
            link->SendCommand(cmd::SignOff(), 1);
            link->m_bEnding = true;
            link->ClosePort();
        }
        DestroyLink();
    }
    m_bEnded = true;
    UpdateData(true);
    EndDialog(ui::IDOK);
}

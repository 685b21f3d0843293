#include "app/quorvel_dlg.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "config/journal.h"
#include "config_ui/config_actions.h"
#include "connection/connection_page.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/listener.h"
#include "link/reading_freshness.h"
#include "live/live_controls.h"
#include "protocol/command_set.h"
#include "readings/feed.h"
#include "res/templates.h"
#include "texts/string_table.h"
#include "ui/end_request.h"
#include "ui/message_box.h"
#include "ui/pump.h"

CQuorvelDlg* g_pMainDlg = nullptr;

namespace {

// Position of the current instrument in g_instruments, or -1 (also when none is current).
int FindCurrentInstrument() {
    return g_nCurrentDevice >= 0 ? FindInstrumentBySerial(RecordSerial(g_nCurrentDevice)) : -1;
}

constexpr ui::WPARAM kEndClicked = ui::MAKEWPARAM(res::IDC_END, ui::BN_CLICKED);

// Calls back whenever the watched widget changed its size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QWidget* watched, std::function<void()> onResize)
        : QObject(watched), m_onResize(std::move(onResize)) {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize) {
            m_onResize();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> m_onResize;
};

QString Q(const std::string& latin1) {
    return res::FromLatin1(latin1);
}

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
        ui::SetEndRequested(false);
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
    PublishEndRequested();
    // Binding the tab control creates the pages and shows the Connection page, which creates
    // the link.
    ui::Dialog::OnInitDialog();

    const std::string about = res::LoadString(res::IDS_ABOUTBOX);
    if (!about.empty()) {
        AppendSystemMenu(0, "");
        AppendSystemMenu(ui::IDM_ABOUTBOX, about);
    }
    AddToolRow(!about.empty());
    AddNotice();
    AddTabKeys();
    MakeResizable();
    QObject::connect(&pages::ReadingFreshness::Get(), &pages::ReadingFreshness::staleChanged,
                     GetSafeHwnd(),
                     [this](bool stale, const QDateTime& since) { ShowStale(stale, since); });
    // A list rebuild that asks silent peers one by one holds the polls back: the readings are
    // judged between the questions too, so they do not look live meanwhile.
    SetBetweenQuestions([] { pages::ReadingFreshness::Get().PollEnded(); });
    SetIcon(res::IDI_APP);
    if (!RegisterDeviceNotification()) {
        std::_Exit(1);
    }
    m_strStatus = res::LoadString(res::IDS_DISCONNECTED);
    UpdateData(false);
    return true;
}

void CQuorvelDlg::AddToolRow(bool withAbout) {
    // Left of End, a row of small buttons: the Live view, the configurations, and the About box,
    // whose window menu belongs to the desktop on Linux. Tab reaches them (Space presses them);
    // a click gives them no focus, so Enter after a click never lands on them.
    QWidget* window = GetSafeHwnd();
    ui::Control* end = GetDlgItem(res::IDC_END);
    if (window == nullptr || end == nullptr) {
        return;
    }
    const QRect endRect = end->GetSafeHwnd()->geometry();
    // A little smaller than End and close together: the longest status line (a full name, a
    // Wi-Fi address and "no answer since") must stay whole in two lines left of them.
    const int side = endRect.height() * 5 / 6;
    const int gap = std::max(2, side / 5);
    auto* row = new QWidget(window);
    row->setObjectName(QStringLiteral("toolRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(std::max(1, side / 8));

    m_live = new live::LiveControls(window, live::Feed::Get());
    QToolButton* liveView = m_live->CreateButton(row, side);
    m_live->CreateIndicator(liveView, side);
    layout->addWidget(liveView);

    auto* configuration = new config::ConfigurationActions(window);
    QToolButton* configButton = configuration->CreateButton(row, side);
    layout->addWidget(configButton);
    // The menu's key, as the Live view has Ctrl+L.
    const QKeySequence menuKey(Qt::ALT | Qt::Key_C);
    auto* menuShortcut = new QShortcut(menuKey, window);
    menuShortcut->setObjectName(QStringLiteral("configurationKey"));
    menuShortcut->setContext(Qt::WindowShortcut);
    QObject::connect(menuShortcut, &QShortcut::activated, configButton,
                     [configButton] { configButton->showMenu(); });
    configButton->setToolTip(
        QCoreApplication::translate("CQuorvelDlg", "%1 (%2)")
            .arg(configButton->toolTip(), menuKey.toString(QKeySequence::NativeText)));

    std::vector<QWidget*> chain{liveView, configButton};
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
        button->setFixedSize(side, side);
        button->setIconSize(QSize(side * 2 / 3, side * 2 / 3));
        QObject::connect(button, &QToolButton::clicked, window,
                         [this] { SendMessage(ui::WM_SYSCOMMAND, ui::IDM_ABOUTBOX, 0); });
        layout->addWidget(button);
        chain.push_back(button);
    }
    // Left to right as they stand, then End.
    chain.push_back(end->GetSafeHwnd());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i + 1 < chain.size()) {
            chain[i]->setFocusPolicy(Qt::TabFocus);
            QWidget::setTabOrder(chain[i], chain[i + 1]);
        }
    }
    const int width = layout->sizeHint().width();
    row->setGeometry(endRect.left() - gap - width, endRect.top() + (endRect.height() - side) / 2,
                     width, side);
    row->show();
    m_toolRow = row;
    // The status line names the instrument and its link: it takes the room up to the buttons,
    // and a second line above the tabs when it needs one.
    if (ui::Control* status = GetDlgItem(res::IDC_STATUS);
        status != nullptr && m_tabHost.IsWindow()) {
        QWidget* label = status->GetSafeHwnd();
        const int right = row->x() - gap;
        const int bottom = m_tabHost.GetSafeHwnd()->y() - 2;
        label->resize(std::max(label->width(), right - label->x()),
                      std::max(label->height(), bottom - label->y()));
    }
}

void CQuorvelDlg::AddNotice() {
    QWidget* window = GetSafeHwnd();
    const ui::Control* status = GetDlgItem(res::IDC_STATUS);
    const ui::Control* end = GetDlgItem(res::IDC_END);
    if (window == nullptr || status == nullptr || end == nullptr) {
        return;
    }
    // Over the status line, which it repeats in other words: nothing to answer, gone by itself.
    auto* notice = new QLabel(window);
    notice->setObjectName(QStringLiteral("notice"));
    notice->setAutoFillBackground(true);
    notice->setBackgroundRole(QPalette::ToolTipBase);
    notice->setForegroundRole(QPalette::ToolTipText);
    notice->setFrameShape(QFrame::Box);
    notice->setIndent(4);
    notice->setTextFormat(Qt::PlainText);
    notice->setWordWrap(true);
    const QRect line = status->GetSafeHwnd()->geometry();
    const QRect endRect = end->GetSafeHwnd()->geometry();
    const int top = std::min(line.top(), endRect.top());
    const int height = std::max(line.bottom(), endRect.bottom()) - top + 1;
    notice->setGeometry(line.left(), top, line.width(), height);
    notice->setMinimumHeight(height);
    notice->hide();
    m_notice = notice;
}

void CQuorvelDlg::ShowNotice(const QString& text) {
    auto* notice = qobject_cast<QLabel*>(m_notice.data());
    if (notice == nullptr) {
        return;
    }
    notice->setText(text);
    // A long notice reaches over the tabs for its few seconds rather than lose a line.
    notice->resize(notice->width(),
                   std::max(notice->minimumHeight(), notice->heightForWidth(notice->width())));
    notice->setToolTip(text);
    notice->setAccessibleName(text);
    notice->raise();
    notice->show();
    // Each notice gets its full time; an older one's timer must not hide it early.
    QTimer::singleShot(kNoticeMs, notice, [notice, text] {
        if (notice->text() == text) {
            notice->hide();
        }
    });
}

void CQuorvelDlg::ShowStale(bool stale, const QDateTime& since) {
    if (stale) {
        // Not "Connected to" any more: which instrument, its link, and since when it is silent.
        const Current current = CurrentInstrument();
        m_strLiveStatus = m_strStatus;
        m_strStaleStatus =
            (current.IsNone() ? m_strStatus : current.Shown()) +
            res::Latin1(QCoreApplication::translate("CQuorvelDlg", ": no answer since %1")
                            .arg(since.toString(QStringLiteral("HH:mm:ss"))));
        m_strStatus = m_strStaleStatus;
    } else if (!m_strStaleStatus.empty() && m_strStatus == m_strStaleStatus) {
        m_strStatus = m_strLiveStatus;
    }
    if (!stale) {
        m_strStaleStatus.clear();
    }
    UpdateData(false);
}

void CQuorvelDlg::AddTabKeys() {
    QWidget* window = GetSafeHwnd();
    if (window == nullptr) {
        return;
    }
    const struct {
        QKeySequence keys;
        int step;
    } kKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1},
    };
    for (const auto& key : kKeys) {
        auto* shortcut = new QShortcut(key.keys, window);
        shortcut->setContext(Qt::WindowShortcut);
        const int step = key.step;
        QObject::connect(shortcut, &QShortcut::activated, window, [this, step] { StepTab(step); });
    }
}

void CQuorvelDlg::StepTab(int step) {
    if (!m_tabHost.IsWindow()) {
        return;
    }
    const int target =
        (m_tabHost.GetCurSel() + step + CMyTabControl::kPageCount) % CMyTabControl::kPageCount;
    // As a click: asked first (a running Readings exchange refuses), then told.
    ui::LRESULT refused = 0;
    m_tabHost.OnSelChanging(nullptr, &refused);
    if (refused != 0) {
        return;
    }
    m_tabHost.SetCurSel(target);
    ui::LRESULT result = 0;
    m_tabHost.OnSelChange(nullptr, &result);
}

void CQuorvelDlg::MakeResizable() {
    QWidget* window = GetSafeHwnd();
    const ui::Control* status = GetDlgItem(res::IDC_STATUS);
    const ui::Control* end = GetDlgItem(res::IDC_END);
    if (window == nullptr || status == nullptr || end == nullptr || !m_tabHost.IsWindow()) {
        return;
    }
    m_baseSize = window->size();
    m_baseStatus = status->GetSafeHwnd()->geometry();
    m_baseEnd = end->GetSafeHwnd()->geometry();
    m_baseToolRow = m_toolRow != nullptr ? m_toolRow->geometry() : QRect();
    m_baseTab = m_tabHost.GetSafeHwnd()->geometry();
    m_basePage =
        m_tabHost.m_readings.IsWindow() ? m_tabHost.m_readings.GetSafeHwnd()->geometry() : QRect();
    // Never smaller than the template made it: every control keeps its place and size.
    window->setMinimumSize(m_baseSize);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    new ResizeWatcher(window, [this] { LayOut(); });
}

void CQuorvelDlg::LayOut() {
    QWidget* window = GetSafeHwnd();
    if (window == nullptr || m_baseSize.isEmpty()) {
        return;
    }
    const int dx = std::max(0, window->width() - m_baseSize.width());
    const int dy = std::max(0, window->height() - m_baseSize.height());
    if (ui::Control* end = GetDlgItem(res::IDC_END)) {
        end->GetSafeHwnd()->move(m_baseEnd.topLeft() + QPoint(dx, 0));
    }
    if (m_toolRow != nullptr) {
        m_toolRow->move(m_baseToolRow.topLeft() + QPoint(dx, 0));
    }
    if (ui::Control* status = GetDlgItem(res::IDC_STATUS)) {
        status->GetSafeHwnd()->resize(m_baseStatus.width() + dx, m_baseStatus.height());
    }
    if (m_notice != nullptr) {
        m_notice->resize(m_baseStatus.width() + dx, m_notice->height());
    }
    m_tabHost.GetSafeHwnd()->resize(m_baseTab.width() + dx, m_baseTab.height() + dy);
    if (!m_basePage.isEmpty()) {
        for (ui::Dialog* page : m_tabHost.m_pPages) {
            if (page->IsWindow()) {
                page->GetSafeHwnd()->resize(m_basePage.width() + dx, m_basePage.height() + dy);
            }
        }
    }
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
    m_bReloaded = true;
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

CQuorvelDlg::Current CQuorvelDlg::CurrentInstrument() {
    // Not by the open port: a rebuild of the list closes it under the current instrument.
    if (g_nCurrentDevice < 0 || CurrentTransport().empty()) {
        return {};
    }
    return {RecordSerial(g_nCurrentDevice), RecordName(g_nCurrentDevice), CurrentTransport()};
}

void CQuorvelDlg::TellChange(const Current& before, const Current& after) {
    if (before.IsNone() || after == before) {
        return;
    }
    if (after.IsNone()) {
        ShowNotice(QCoreApplication::translate("CQuorvelDlg", "%1 is no longer connected.")
                       .arg(Q(before.Shown())));
    } else if (after.serial == before.serial) {
        if (after.transport == before.transport) {
            return;  // only named anew
        }
        // The same instrument on another link: nothing was lost.
        ShowNotice(QCoreApplication::translate("CQuorvelDlg", "%1 now over %2.")
                       .arg(Q(after.name), Q(after.transport)));
    } else {
        ShowNotice(
            QCoreApplication::translate("CQuorvelDlg", "%1 is no longer connected; now using %2.")
                .arg(Q(before.Shown()), Q(after.Shown())));
    }
}

void CQuorvelDlg::AfterInstrumentsChanged(const Current& before, int pageBefore) {
    const Current after = CurrentInstrument();
    // Connected anew to the instrument that keeps silent: the status line still says so.
    if (const pages::ReadingFreshness& freshness = pages::ReadingFreshness::Get();
        !after.IsNone() && freshness.IsStale() && m_strStatus != m_strStaleStatus) {
        ShowStale(true, freshness.LastAnswer());
    }
    if (after == before) {
        return;
    }
    TellChange(before, after);
    // A page shown meanwhile has read the instrument as it was shown.
    if (after.IsNone() || m_tabHost.GetCurSel() != pageBefore) {
        return;
    }
    // The page on screen reads the instrument that is now current, at once.
    switch (m_tabHost.GetCurSel()) {
        case CMyTabControl::kReadings:
            m_tabHost.m_readings.StartWithInstrument();
            break;
        case CMyTabControl::kFactors:
        case CMyTabControl::kMode:
            if (!m_bReloaded) {
                ReloadShownValuePage();
            }
            break;
        default:
            break;
    }
}

ui::LRESULT CQuorvelDlg::OnDeviceChange(ui::WPARAM wParam, ui::LPARAM /*lParam*/) {
    if (wParam != ui::DBT_DEVICEARRIVAL && wParam != ui::DBT_DEVICEREMOVECOMPLETE) {
        return 0;
    }
    // Never under an exchange that waits in a pump: it would find its port closed or reopened.
    if (EndRequested() || DeferWhileHandlersWait(ui::WM_DEVICECHANGE, wParam)) {
        return 0;
    }
    const Current before = CurrentInstrument();
    const int page = m_tabHost.GetCurSel();
    m_bReloaded = false;
    ui::LRESULT result = 0;
    {
        // Lost and replaced within this handler is one switch for the Live view and recorder.
        const live::Feed::Change change(live::Feed::Get());
        result = HandleDeviceChange(wParam);
    }
    if (!EndRequested()) {
        AfterInstrumentsChanged(before, page);
    }
    return result;
}

ui::LRESULT CQuorvelDlg::HandleDeviceChange(ui::WPARAM wParam) {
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
    const Current before = CurrentInstrument();
    const int page = m_tabHost.GetCurSel();
    m_bReloaded = false;
    ui::LRESULT result = 0;
    {
        // Lost and replaced within this handler is one switch for the Live view and recorder.
        const live::Feed::Change change(live::Feed::Get());
        result = HandleInstrumentsChanged(wParam);
    }
    if (!EndRequested()) {
        AfterInstrumentsChanged(before, page);
    }
    return result;
}

ui::LRESULT CQuorvelDlg::HandleInstrumentsChanged(ui::WPARAM wParam) {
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
    ClearInstrumentDisplays();
    ForgetCurrentTransport();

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
    connection.UpdateHint();
}

void CQuorvelDlg::ClearInstrumentDisplays() {
    // The silence of the instrument that goes is not the next one's.
    pages::ReadingFreshness::Get().Stop();
    CReadings& readings = m_tabHost.m_readings;
    readings.ClearReadings();

    // What was typed for the instrument that goes cannot reach it any more: said, not dropped
    // unseen.
    const QStringList unwritten = UnwrittenEdits();
    if (!unwritten.isEmpty() && !EndRequested()) {
        ui::Notify(res::Latin1(
            QCoreApplication::translate("CQuorvelDlg",
                                        "These values were typed but not written, as the "
                                        "instrument is no longer the one in use:\n%1")
                .arg(unwritten.join(QLatin1Char('\n')))));
    }
    m_tabHost.m_factors.Clear();
    m_tabHost.m_mode.Clear();

    if (readings.m_sliderSensitivity.IsWindow()) {
        readings.m_sliderSensitivity.SetPos(0);
    }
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

void CQuorvelDlg::EndWithoutAsking() {
    m_bEndWithoutAsking = true;
    PostMessage(ui::WM_COMMAND, kEndClicked, 0);
}

QStringList CQuorvelDlg::UnwrittenEdits() {
    if (!m_tabHost.IsWindow()) {
        return {};
    }
    return m_tabHost.m_factors.UnwrittenEdits() + m_tabHost.m_mode.UnwrittenEdits();
}

bool CQuorvelDlg::SettleUnwrittenEdits() {
    if (m_bAsking) {
        // A signal while the question is open: the question goes and the End asked for follows.
        if (m_bEndWithoutAsking && CloseModalBox()) {
            PostMessage(ui::WM_COMMAND, kEndClicked, 0);
        }
        return false;
    }
    const QStringList unwritten = UnwrittenEdits();
    if (unwritten.isEmpty()) {
        return true;
    }
    if (m_bEndWithoutAsking) {
        const QByteArray lines = unwritten.join(QStringLiteral("; ")).toLocal8Bit();
        std::fprintf(stderr, "quorvel: ended by a signal; not written: %s\n", lines.constData());
        return true;
    }
    if (ui::WaitingHandlers() > 0) {
        // The question and the writes come once the handler that waits below has returned.
        if (!m_bAskDeferred) {
            m_bAskDeferred = true;
            ui::PostWhenHandlersReturn(*this, ui::WM_COMMAND, kEndClicked, 0);
        }
        return false;
    }
    m_bAskDeferred = false;
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(),
                    QCoreApplication::translate("CQuorvelDlg",
                                                "These values are typed but not yet written to "
                                                "the instrument:\n%1\n\nWrite them before ending?")
                        .arg(unwritten.join(QLatin1Char('\n'))),
                    QMessageBox::NoButton, GetSafeHwnd());
    box.setTextFormat(Qt::PlainText);
    QPushButton* write = box.addButton(QCoreApplication::translate("CQuorvelDlg", "&Write and end"),
                                       QMessageBox::AcceptRole);
    write->setObjectName(QStringLiteral("write"));
    QPushButton* discard =
        box.addButton(QCoreApplication::translate("CQuorvelDlg", "&Discard and end"),
                      QMessageBox::DestructiveRole);
    discard->setObjectName(QStringLiteral("discard"));
    QPushButton* stay =
        box.addButton(QCoreApplication::translate("CQuorvelDlg", "&Stay"), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("stay"));
    box.setDefaultButton(write);
    box.setEscapeButton(stay);
    m_bAsking = true;
    {
        const ui::detail::NestedLoop nested;
        box.exec();
    }
    m_bAsking = false;
    // Ended meanwhile (a signal): that End goes on by itself.
    if (EndRequested() || box.clickedButton() == stay || box.clickedButton() == nullptr) {
        return false;
    }
    if (box.clickedButton() == discard) {
        m_tabHost.m_factors.DiscardEdits();
        m_tabHost.m_mode.DiscardEdits();
        return true;
    }
    if (!m_tabHost.m_factors.UnwrittenEdits().isEmpty()) {
        m_tabHost.m_factors.WriteEdits();
    }
    if (!m_tabHost.m_mode.UnwrittenEdits().isEmpty()) {
        m_tabHost.m_mode.WriteEdits();
    }
    // A write the instrument refused has been told; the operator decides again.
    return UnwrittenEdits().isEmpty() && !EndRequested();
}

void CQuorvelDlg::PublishEndRequested() {
    if (g_pMainDlg == this) {
        ui::SetEndRequested(EndRequested());
    }
}

void CQuorvelDlg::OnEnd() {
    if (m_bEnding || m_bEnded) {
        return;
    }
    if (!m_bEndRequested && !SettleUnwrittenEdits()) {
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
        PublishEndRequested();
        if (CloseModalBox()) {
            PostMessage(ui::WM_COMMAND, kEndClicked, 0);
        } else if (!m_bEndDeferred) {
            m_bEndDeferred = true;
            ui::PostWhenHandlersReturn(*this, ui::WM_COMMAND, kEndClicked, 0);
        }
        return;
    }
    // A box that some window raised with its own loop (the Live view's, a file dialog) holds
    // this handler's return below it: close it, and end once its owner has returned.
    if (CloseModalBox()) {
        m_bEndRequested = true;
        PublishEndRequested();
        PostMessage(ui::WM_COMMAND, kEndClicked, 0);
        return;
    }
    m_bEnding = true;
    PublishEndRequested();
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

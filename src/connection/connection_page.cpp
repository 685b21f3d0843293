#include "connection/connection_page.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTimer>

#include <cstring>
#include <memory>
#include <optional>

#include "app/quorvel_dlg.h"
#include "connection/info_dlg.h"
#include "connection/serial_number_dlg.h"
#include "link/acknowledged_write.h"
#include "link/device_db.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/peer_address.h"
#include "link/settings_file.h"
#include "platform/value_rules.h"
#include "protocol/command_set.h"
#include "readings/feed.h"
#include "readings/link_name.h"
#include "texts/string_table.h"
#include "ui/message_box.h"
#include "ui/pump.h"
#include "wifi/wifi_setup_dlg.h"

namespace {

constexpr ui::UINT kPollMs = 200;
constexpr int kBusyWaitMs = 200;
// The serial-number function waits this long for a running poll before it gives up.
constexpr int kSerialBusyWaitMs = 5000;
// What the operator's name may hold: the edit field is read into a 20-byte buffer.
using quorvel::kNameChars;

const DeviceRecord* Record(int index) {
    if (g_pDeviceTable == nullptr || !g_pDeviceTable->m_devices.IsValid(index)) {
        return nullptr;
    }
    return &g_pDeviceTable->m_devices[index];
}

std::string Field(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

void SetStatus(const std::string& text) {
    if (g_pMainDlg != nullptr) {
        g_pMainDlg->m_strStatus = text;
        g_pMainDlg->UpdateData(false);
    }
}

CConnection* Page() {
    return g_pMainDlg != nullptr ? &g_pMainDlg->m_tabHost.m_connection : nullptr;
}

// Shows the Readings page unless it is shown already: a switch to the page on screen would only
// leave polling held off, with no page shown anew to release it.
void ShowReadingsPage() {
    if (g_pMainDlg != nullptr && g_pMainDlg->m_tabHost.m_nCurPage != CMyTabControl::kReadings) {
        g_pMainDlg->m_tabHost.SelectPage(CMyTabControl::kReadings);
    }
}

bool ValidEntry(int nEntry) {
    return nEntry >= 0 && static_cast<std::size_t>(nEntry) < g_instruments.size();
}

// How the current instrument is reached, as the status line shows it; empty when none is.
std::string g_strCurrentTransport;

// The list shows each instrument's name and, beside it, how it is reached: the same instrument
// over USB and over Wi-Fi is listed twice under one name. The item's text stays the name alone,
// so choosing an item puts only the name into the edit field, and naming works as before.
class TransportDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString transport = index.data(kListTransportRole).toString();
        if (!transport.isEmpty()) {
            option->text += QStringLiteral("  (") + transport + QLatin1Char(')');
        }
    }
};

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return res::FromLatin1(a).compare(res::FromLatin1(b), Qt::CaseInsensitive) == 0;
}

// "Connected to " and the name, and how the instrument is reached.
std::string ConnectedStatus(const std::string& name) {
    std::string status = res::LoadString(res::IDS_CONNECTED_TO) + name;
    if (!g_strCurrentTransport.empty()) {
        status += " (" + g_strCurrentTransport + ")";
    }
    return status;
}

void Notify(const QString& text) {
    if (g_pMainDlg != nullptr) {
        g_pMainDlg->ShowNotice(text);
    }
}

// An instrument made current or named is worth keeping: its record, if it lived in memory only
// (a network instrument's), goes into the file, and the list follows it there.
int KeepRecord(int record) {
    if (g_pDeviceTable == nullptr) {
        return record;
    }
    const int kept = g_pDeviceTable->Keep(record);
    if (kept != record) {
        for (InstrumentEntry& e : g_instruments) {
            if (e.nNameIndex == record) {
                e.nNameIndex = kept;
            }
        }
        if (g_nCurrentDevice == record) {
            g_nCurrentDevice = kept;
        }
    }
    return kept;
}

}  // namespace

std::string TransportText(const InstrumentEntry& entry) {
    if (entry.bNetwork != 0) {
        const std::string address = SlotPeerAddress(entry.nPortOrSlot);
        return res::Latin1(
            QCoreApplication::translate("CConnection", "Wi-Fi, %1")
                .arg(address.empty() ? QStringLiteral("?") : res::FromLatin1(address)));
    }
    return res::Latin1(
        QCoreApplication::translate("CConnection", "USB, COM%1").arg(entry.nPortOrSlot));
}

std::string CurrentTransport() {
    return g_strCurrentTransport;
}

void ForgetCurrentTransport() {
    g_strCurrentTransport.clear();
}

void ConnectInstrument(int nEntry) {
    CInstrumentLink* link = g_pInstrumentLink;
    if (link == nullptr || !ValidEntry(nEntry)) {
        return;
    }
    if (g_bPortOpen) {
        link->ClosePort();
    }
    const InstrumentEntry entry = g_instruments[static_cast<std::size_t>(nEntry)];
    if (entry.bNetwork != 0) {
        link->m_bNetwork = 1;
        link->m_nSlot = entry.nPortOrSlot;
    } else {
        link->m_bNetwork = 0;
        // A port numbered 1000 would read as opened when it failed: the flag says which.
        if (link->OpenPort(entry.nPortOrSlot) != entry.nPortOrSlot || !g_bPortOpen) {
            return;
        }
    }
    // Nothing of another instrument stays on screen under this one's name.
    if (g_nCurrentDevice != entry.nNameIndex && g_pMainDlg != nullptr) {
        g_pMainDlg->ClearInstrumentDisplays();
    }
    const int record = KeepRecord(entry.nNameIndex);
    const std::string name = RecordName(record);
    g_strCurrentTransport = TransportText(entry);
    SetStatus(ConnectedStatus(name));
    if (CConnection* page = Page(); page != nullptr && page->m_comboInstruments.IsWindow()) {
        page->m_comboInstruments.SetEditText(name);
    }
    g_nCurrentDevice = record;
    live::Feed::Get().InstrumentConnected({QString::fromLatin1(RecordSerial(record)),
                                           QString::fromLatin1(name), live::LinkName(entry)});
}

std::string RecordName(int index) {
    const DeviceRecord* r = Record(index);
    return r != nullptr ? Field(r->szName, sizeof r->szName) : std::string();
}

std::string RecordSerial(int index) {
    const DeviceRecord* r = Record(index);
    return r != nullptr ? Field(r->szSerial, sizeof r->szSerial) : std::string();
}

int FindInstrumentBySerial(const std::string& serial) {
    for (std::size_t i = 0; i < g_instruments.size(); ++i) {
        const DeviceRecord* r = Record(g_instruments[i].nNameIndex);
        if (r != nullptr && Field(r->szSerial, sizeof r->szSerial) == serial) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

CConnection::CConnection() : ui::Dialog(res::IDD_CONNECTION) {
    Map(this)
        .ShowWindow(&CConnection::OnShowWindow)
        .Timer(&CConnection::OnTimer)
        .Message(ui::WM_PAGE_POLL, &CConnection::OnPagePoll)
        .Message(ui::WM_INSTRUMENTS_CHANGED, &CConnection::OnInstrumentsChanged)
        .Command(res::IDC_INSTRUMENTS, ui::CBN_DROPDOWN, &CConnection::OnDropDown)
        .Command(res::IDC_INSTRUMENTS, ui::CBN_SELCHANGE, &CConnection::OnSelChange)
        .Command(res::IDC_INSTRUMENTS, ui::CBN_CLOSEUP, &CConnection::OnCloseUp)
        .Clicked(res::IDC_CONNECT, &CConnection::OnConnect)
        .Clicked(res::IDC_HELP_NAME, &CConnection::OnHelp)
        .Clicked(res::IDC_SERIAL_NO, &CConnection::OnSerialNumber)
        .Clicked(res::IDC_WIFI_SETUP, &CConnection::OnWifiSetup);
}

void CConnection::DoDataExchange(ui::DataExchange& dx) {
    dx.Control(res::IDC_INSTRUMENTS, m_comboInstruments);
}

bool CConnection::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    // The serial-number spot is invisible: a click finds it, the keyboard must not stumble on it
    // (neither Tab nor the letter in its text).
    if (ui::Control* spot = GetDlgItem(res::IDC_SERIAL_NO)) {
        spot->GetSafeHwnd()->setFocusPolicy(Qt::NoFocus);
        if (auto* button = qobject_cast<QAbstractButton*>(spot->GetSafeHwnd())) {
            button->setShortcut(QKeySequence());
        }
    }
    AddHint();
    return true;
}

void CConnection::AddHint() {
    const ui::Control* list = GetDlgItem(res::IDC_INSTRUMENTS);
    const ui::Control* help = GetDlgItem(res::IDC_HELP_NAME);
    const ui::Control* wifi = GetDlgItem(res::IDC_WIFI_SETUP);
    QWidget* page = GetSafeHwnd();
    if (list == nullptr || help == nullptr || wifi == nullptr || page == nullptr) {
        return;
    }
    // Between the list and the buttons, where the first start has nothing to show, as wide as
    // the page allows.
    auto* hint = new QLabel(page);
    hint->setObjectName(QStringLiteral("firstStartHint"));
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QRect field = list->GetSafeHwnd()->geometry();
    const int left = help->GetSafeHwnd()->x();
    const int top = field.top() + list->GetSafeHwnd()->sizeHint().height() + 4;
    hint->setGeometry(left, top, page->width() - 2 * left,
                      std::max(0, wifi->GetSafeHwnd()->y() - 2 - top));
    hint->hide();
    m_hint = hint;
}

void CConnection::UpdateHint() {
    if (m_hint == nullptr) {
        return;
    }
    if (!g_instruments.empty()) {
        m_hint->hide();
        return;
    }
    const CInstrumentLink* link = g_pInstrumentLink;
    const QString network =
        link != nullptr && link->m_bWifiEnabled != 0
            ? QCoreApplication::translate("CConnection",
                                          "Network instruments are listed once they connect "
                                          "(settings: Wi-Fi Setup...).")
            : QCoreApplication::translate("CConnection", "For network instruments: Wi-Fi Setup...");
    m_hint->setText(QCoreApplication::translate(
                        "CConnection",
                        "No instrument found. Plug one in over USB. If its port cannot be "
                        "opened, your user must be in the group dialout (then log in again).") +
                    QLatin1Char(' ') + network);
    // A longer translation takes a smaller font rather than lose its end.
    QFont font = m_hint->parentWidget()->font();
    m_hint->setFont(font);
    while (m_hint->heightForWidth(m_hint->width()) > m_hint->height() && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        m_hint->setFont(font);
    }
    m_hint->setToolTip(m_hint->text());
    m_hint->show();
}

void CConnection::StartPoll() {
    // The page polls only while it is shown: a rebuild may just have moved on to the Readings
    // page, whose own poll then keeps the connections alive.
    if (!IsWindow() || GetSafeHwnd()->isHidden()) {
        return;
    }
    SetTimer(ui::IDT_POLL, kPollMs);
    PostMessage(ui::WM_PAGE_POLL);
}

void CConnection::CreateLink() {
    const std::optional<LinkSettings> settings = LoadLinkSettingsTelling();
    if (!settings) {
        // A damaged WifiSettings.txt, told to the operator: no link until the file is mended
        // (the next showing tries again).
        return;
    }
    g_pInstrumentLink = std::make_unique<CInstrumentLink>(*settings).release();
    if (g_pInstrumentLink->m_bWifiEnabled != 0) {
        g_pInstrumentLink->StartListener();
    }
}

void CConnection::OnShowWindow(bool bShow, ui::UINT /*nStatus*/) {
    if (!bShow) {
        // Also when Wi-Fi was switched off meanwhile: the timer started with it must stop.
        KillTimer(ui::IDT_POLL);
        NameAndConnect();
        return;
    }
    if (g_pInstrumentLink == nullptr) {
        CreateLink();
    }
    CInstrumentLink* link = g_pInstrumentLink;
    if (link == nullptr) {
        return;
    }
    link->m_bHold = false;
    link->m_bBusy = false;
    if (link->m_bWifiEnabled != 0) {
        StartPoll();
    }
    UpdateHint();
    // No more than a name record keeps: what is typed beyond it would be dropped unseen.
    m_comboInstruments.LimitText(static_cast<int>(kNameChars));
    if (g_bPortOpen && g_nCurrentDevice >= 0) {
        m_comboInstruments.SetEditText(RecordName(g_nCurrentDevice).substr(0, kNameChars));
    }
}

void CConnection::NameAndConnect() {
    if (m_nSelection < 0 || !m_comboInstruments.IsWindow()) {
        return;
    }
    const std::string name = m_comboInstruments.GetEditText();
    if (name.empty()) {
        return;
    }
    const int entry = m_comboInstruments.GetItemData(m_nSelection);
    if (!ValidEntry(entry)) {
        return;
    }
    const int record = KeepRecord(g_instruments[static_cast<std::size_t>(entry)].nNameIndex);
    if (g_pDeviceTable != nullptr && g_pDeviceTable->m_devices.IsValid(record)) {
        const std::string old = RecordName(record);
        // The rules quorvelctl name keeps as well: a new name that breaks one is refused, not
        // cut.
        const QString problem =
            name == old ? QString() : quorvel::NameProblem(res::FromLatin1(name));
        if (!problem.isEmpty()) {
            Notify(QCoreApplication::translate("CConnection",
                                               "%1 This instrument keeps its name \"%2\".")
                       .arg(problem, res::FromLatin1(old)));
            ConnectInstrument(entry);
            return;
        }
        // Its own name in other letters is no other instrument's.
        const bool taken = g_pDeviceTable->NameInUse(name) && !EqualsIgnoringCase(name, old);
        if (name != old && !taken) {
            SetRecordName(g_pDeviceTable->m_devices[record], name);
            g_pDeviceTable->SaveDevicesDB();
        } else if (taken) {
            Notify(QCoreApplication::translate("CConnection",
                                               "Another instrument is already named \"%1\"; "
                                               "this one keeps its name \"%2\".")
                       .arg(res::FromLatin1(name), res::FromLatin1(old)));
        }
    }
    ConnectInstrument(entry);
}

void CConnection::OnTimer(ui::UINT_PTR /*nIDEvent*/) {
    const CInstrumentLink* link = g_pInstrumentLink;
    if (link != nullptr && !link->m_bBusy && !link->m_bHold) {
        PostMessage(ui::WM_PAGE_POLL);
    }
}

ui::LRESULT CConnection::OnPagePoll(ui::WPARAM /*wParam*/, ui::LPARAM /*lParam*/) {
    CInstrumentLink* link = g_pInstrumentLink;
    // A handler that waits below this one may be using the link: the next tick polls.
    if (link == nullptr || link->m_bHold || ui::WaitingHandlers() > 0 || InLinkWait()) {
        return 0;
    }
    // A poll posted before the page was left: the page on screen now acts on the network events.
    if (!IsWindowVisible()) {
        return 0;
    }
    PingNextSlot();
    const bool peer = g_bPeerConnected.load();
    if (peer) {
        g_bPeerConnected.store(false);
    }
    if (!peer && !g_bLinkError.load()) {
        return 0;
    }
    if (g_bLinkError.exchange(false)) {
        link->CloseFailedSlots();
    }
    const CQuorvelDlg::Current before = CQuorvelDlg::CurrentInstrument();
    {
        // Lost and replaced here is one switch for the Live view and recorder.
        const live::Feed::Change change(live::Feed::Get());
        // Only the network changed: a silent USB instrument is not asked again at every change.
        EnumerateInstruments(g_instruments, Rebuild::kNetwork);
        // The current instrument went: nothing stays connected to it, and the list (or the one
        // instrument left) takes its place.
        if (!before.IsNone() && FindInstrumentBySerial(before.serial) < 0 &&
            g_pMainDlg != nullptr) {
            g_pMainDlg->ShowDisconnected();
        }
        if (g_instruments.size() >= 2) {
            m_dropDownRebuild = Rebuild::kNetwork;
            m_comboInstruments.ShowDropDown(true);  // its drop-down handler rebuilds the list
            m_dropDownRebuild = Rebuild::kEverything;
        } else {
            RebuildList(Rebuild::kNetwork);
        }
    }
    if (g_pMainDlg != nullptr && !g_pMainDlg->EndRequested()) {
        g_pMainDlg->TellChange(before, CQuorvelDlg::CurrentInstrument());
    }
    return 0;
}

int CConnection::RebuildList(Rebuild what) {
    // A rebuild that waits (for a poll, or behind a message box) must not start a second one.
    if (m_bRebuilding || !m_comboInstruments.IsWindow()) {
        return 0;
    }
    m_bRebuilding = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_bRebuilding};

    bool pollStopped = false;
    if (CInstrumentLink* link = g_pInstrumentLink; link != nullptr && link->m_bNetwork != 0) {
        KillTimer(ui::IDT_POLL);
        pollStopped = true;
        link->m_bHold = true;
        link->WaitWhileBusy(kBusyWaitMs);
        link->m_bHold = false;
    }
    // The poll is what hears network instruments come and go: while this page is shown it goes
    // on after every rebuild, whoever started it.
    struct ResumePoll {
        CConnection* page;
        bool stopped;
        ~ResumePoll() {
            const CInstrumentLink* l = g_pInstrumentLink;
            if (stopped && l != nullptr && l->m_bWifiEnabled != 0 && !l->m_bEnding &&
                page->IsWindow() && page->GetSafeHwnd()->isVisible()) {
                page->SetTimer(ui::IDT_POLL, kPollMs);
            }
        }
    } resumePoll{this, pollStopped};
    if (g_bPortOpen && g_pInstrumentLink != nullptr) {
        g_pInstrumentLink->ClosePort();
    } else {
        m_nSelection = -1;
    }
    if (g_pDeviceTable != nullptr) {
        g_pDeviceTable->LoadDevicesDB();
    }

    int added = 0;
    if (EnumerateInstruments(g_instruments, what) != 0) {
        m_comboInstruments.ResetContent();
        auto* combo = qobject_cast<QComboBox*>(m_comboInstruments.GetSafeHwnd());
        if (combo != nullptr &&
            dynamic_cast<TransportDelegate*>(combo->itemDelegate()) == nullptr) {
            combo->setItemDelegate(new TransportDelegate(combo));
        }
        std::string remembered;
        if (g_nCurrentDevice >= 0 && FindInstrumentBySerial(RecordSerial(g_nCurrentDevice)) >= 0) {
            remembered = RecordName(g_nCurrentDevice);
            m_comboInstruments.SetEditText(remembered);
        }
        int selectedEntry = -1;
        for (std::size_t i = 0; i < g_instruments.size(); ++i) {
            const std::string name = RecordName(g_instruments[i].nNameIndex);
            const int position = m_comboInstruments.AddString(name);
            m_comboInstruments.SetItemData(position, static_cast<std::int32_t>(i));
            if (combo != nullptr) {
                combo->setItemData(position, res::FromLatin1(TransportText(g_instruments[i])),
                                   kListTransportRole);
            }
            if (!remembered.empty() && name == remembered) {
                selectedEntry = static_cast<int>(i);
                g_nCurrentDevice = g_instruments[i].nNameIndex;
            }
            ++added;
        }
        // Later insertions into the sorted list may have moved the selected item.
        for (int position = 0; selectedEntry >= 0 && position < added; ++position) {
            if (m_comboInstruments.GetItemData(position) == selectedEntry) {
                m_nSelection = position;
                break;
            }
        }
    }

    if (m_nSelection <= 0) {
        if (g_nCurrentDevice < 0 && added > 0) {
            m_comboInstruments.SetEditText(m_comboInstruments.GetLBText(0));
            m_nSelection = 0;
            ConnectInstrument(m_comboInstruments.GetItemData(0));
            ShowReadingsPage();
        } else if (added == 0) {
            g_nCurrentDevice = -1;
            m_nSelection = -1;
        }
    }
    UpdateHint();
    return added;
}

ui::LRESULT CConnection::OnInstrumentsChanged(ui::WPARAM wParam, ui::LPARAM lParam) {
    // Posted at start-up: a box shown while the main window initialises must not see the list
    // built under it.
    if (ui::WaitingHandlers() > 0) {
        ui::PostWhenHandlersReturn(*this, ui::WM_INSTRUMENTS_CHANGED, wParam, lParam);
        return 0;
    }
    const int count = RebuildList();
    if (count == 1) {
        ShowReadingsPage();
    } else if (count > 1) {
        // Several and none chosen before: the operator picks one, on this page.
        if (g_pMainDlg != nullptr) {
            g_pMainDlg->m_tabHost.SelectPage(CMyTabControl::kConnection);
        }
        m_comboInstruments.ShowDropDown(true);
    }
    ui::SetWaitCursor(false);
    return 0;
}

void CConnection::OnDropDown() {
    m_bChosen = false;
    SetStatus(res::LoadString(res::IDS_DISCONNECTED));
    RebuildList(m_dropDownRebuild);
    if (CInstrumentLink* link = g_pInstrumentLink) {
        link->m_bHold = false;
        if (link->m_bNetwork != 0) {
            StartPoll();
        }
    }
}

void CConnection::OnSelChange() {
    m_bChosen = true;
    m_nSelection = m_comboInstruments.GetCurSel();
}

void CConnection::OnCloseUp() {
    // A choice is told after the list closed: look once it had its say.
    QTimer::singleShot(0, m_comboInstruments.GetSafeHwnd(), [this] { ReconnectUnlessChosen(); });
}

void CConnection::ReconnectUnlessChosen() {
    // Opening the list disconnected; closing it without a new choice takes back what was current.
    if (m_bChosen || g_pInstrumentLink == nullptr || g_bPortOpen || g_nCurrentDevice < 0 ||
        !IsWindowVisible()) {
        return;
    }
    // The entry picked before; or, for an instrument that became current by itself (the only
    // one at start-up), the entry with its name, on the link it had.
    int found = -1;
    if (m_nSelection >= 0) {
        const int entry = m_comboInstruments.GetItemData(m_nSelection);
        if (ValidEntry(entry) &&
            g_instruments[static_cast<std::size_t>(entry)].nNameIndex == g_nCurrentDevice) {
            found = entry;
        }
    }
    for (std::size_t e = 0; found < 0 && e < g_instruments.size(); ++e) {
        if (g_instruments[e].nNameIndex == g_nCurrentDevice &&
            TransportText(g_instruments[e]) == g_strCurrentTransport) {
            found = static_cast<int>(e);
        }
    }
    if (found >= 0) {
        ConnectInstrument(found);
    }
}

void CConnection::OnConnect() {
    // Hiding this page is what names and connects the instrument.
    if (m_nSelection >= 0 && g_pMainDlg != nullptr) {
        g_pMainDlg->m_tabHost.SelectPage(CMyTabControl::kReadings);
    }
}

void CConnection::OnHelp() {
    CInfo::Show(res::IDD_INFO_NAME);
}

void CConnection::OnWifiSetup() {
    CWifiSetup dlg;
    dlg.DoModal();
}

bool CConnection::WriteSerialNumber(const std::string& serial) {
    m_strCommand = cmd::SerialNumberWrite(serial);
    for (int attempt = 0; attempt < kSerialWriteAttempts; ++attempt) {
        if (g_pInstrumentLink == nullptr) {
            return false;
        }
        if (g_pInstrumentLink->SendCommand(m_strCommand, 1) == 1) {
            return true;
        }
    }
    return false;
}

void CConnection::OnSerialNumber() {
    CInstrumentLink* link = g_pInstrumentLink;
    if (link == nullptr) {
        return;
    }
    const bool network = link->m_bNetwork != 0;
    if (network) {
        KillTimer(ui::IDT_POLL);
        link->m_bHold = true;
    }
    struct Resume {
        CConnection* page;
        ~Resume() {
            if (CInstrumentLink* l = g_pInstrumentLink) {
                l->m_bHold = false;
                if (l->m_bNetwork != 0) {
                    page->StartPoll();
                }
            }
        }
    } resume{this};
    // A poll that never ends would hold the window for ever; after a while the function gives up.
    if (network && link->WaitWhileBusy(kSerialBusyWaitMs) == 0) {
        return;
    }
    link->m_bHold = false;

    const int entry = m_nSelection >= 0 ? m_comboInstruments.GetItemData(m_nSelection) : -1;
    if (!g_bPortOpen && link->m_bNetwork == 0 && ValidEntry(entry)) {
        ConnectInstrument(entry);
    }
    // Without a current instrument there is nothing to write to.
    if ((!g_bPortOpen && link->m_bNetwork == 0) || Record(g_nCurrentDevice) == nullptr) {
        return;
    }

    CSerialNumber dialog;
    dialog.m_strSerial = RecordSerial(g_nCurrentDevice);
    // Only OK writes: Esc and the close box leave the instrument and its name as they were.
    if (dialog.DoModal() != ui::IDOK) {
        return;
    }
    if (g_pMainDlg == nullptr || g_pMainDlg->EndRequested() || g_pInstrumentLink == nullptr ||
        Record(g_nCurrentDevice) == nullptr) {
        return;
    }
    const std::string serial(cmd::SingleLine(dialog.m_strSerial));
    if (serial.empty()) {
        // An instrument without a serial number is never listed again.
        MessageBox(res::Latin1(QCoreApplication::translate(
                       "CConnection",
                       "A serial number cannot be empty; the instrument keeps its serial number.")),
                   {}, ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    if (!WriteSerialNumber(serial)) {
        if (pages::EndAsked()) {
            return;
        }
        MessageBox(res::Latin1(QCoreApplication::translate(
                                   "CConnection",
                                   "The instrument did not acknowledge the serial number %1.")
                                   .arg(res::FromLatin1(serial))),
                   {}, ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    DeviceRecord& record = g_pDeviceTable->m_devices[g_nCurrentDevice];
    SetRecordSerial(record, serial);
    const std::string name = Field(record.szName, sizeof record.szName);
    m_comboInstruments.SetEditText(name);
    SetStatus(ConnectedStatus(name));
}

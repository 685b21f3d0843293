/*
 * Lets the operator edit the saved Wi-Fi settings and, on request, sends them to the current
 * instrument. Values travel from the settings file through LoadSettings into member strings, and
 * DoDataExchange moves those to and from the fields; the list boxes and the tick box are read
 * directly. Both save buttons go through SaveSettings, which writes the file first and then
 * updates the members and the link. OnSaveApply puts its checks before that save and sends from
 * the updated members afterwards. m_remoteAddr and m_nRemoteIsName belong together: the flag says
 * whether the string is a host name or four raw address bytes.
 */
#include "wifi/wifi_setup_dlg.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "connection/connection_page.h"
#include "connection/info_dlg.h"
#include "link/device_db.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/provisioning.h"
#include "link/settings_file.h"
#include "protocol/command_set.h"
#include "texts/resource.h"
#include "texts/string_table.h"
#include "wifi/join_follow_up.h"

namespace {

using wifi::Dotted;
using wifi::IsBasePort;
using wifi::kMaxRemoteName;
using wifi::Wipe;

// The items stand in the order of the settings file's flags.
constexpr const char* kSecurityItems[] = {QT_TRANSLATE_NOOP("CWifiSetup", "No security"),
                                          QT_TRANSLATE_NOOP("CWifiSetup", "WPA"),
                                          QT_TRANSLATE_NOOP("CWifiSetup", "WEP")};
// OnInitDialog adds these in array order, so a position here is also the list position, the stored
// flag and the value of the Network enum. Reordering one without the others would change what
// saved files mean.
constexpr const char* kNetworkItems[] = {QT_TRANSLATE_NOOP("CWifiSetup", "LAN"),
                                         QT_TRANSLATE_NOOP("CWifiSetup", "Internet")};

// The tables hold the untranslated texts, so the lookup happens at each call, under the same
// context name that the tables are marked with.
std::string Tr(const char* text) {
    return res::Translate("CWifiSetup", text);
}

// The current instrument as the status line names it, e.g. "KV-10231 (USB, COM3)".
QString CurrentInstrumentText() {
    const std::string name = RecordName(g_nCurrentDevice);
    const std::string transport = CurrentTransport();
    // An instrument without a stored name gets general words, and an empty transport leaves out
    // the brackets, so the result is never an empty string or an empty pair of brackets.
    QString text = name.empty() ? QCoreApplication::translate("CWifiSetup", "the instrument")
                                : res::FromLatin1(name);
    if (!transport.empty()) {
        text += QStringLiteral(" (") + res::FromLatin1(transport) + QLatin1Char(')');
    }
    return text;
}

// What the operator does when no USB instrument is connected; the settings are saved already.
QString NeedsUsbAdvice() {
    QString usb;
    // The first entry that is not a network one is taken, so with several such instruments listed
    // the advice names just one of them.
    for (const InstrumentEntry& entry : g_instruments) {
        if (entry.bNetwork == 0) {
            usb = res::FromLatin1(RecordName(entry.nNameIndex)) + QStringLiteral(" (") +
                  res::FromLatin1(TransportText(entry)) + QLatin1Char(')');
            break;
        }
    }
    if (usb.isEmpty()) {
        return QCoreApplication::translate(
            "CWifiSetup",
            "The settings were saved.\nTo send them to an instrument, plug in its USB cable, "
            "choose it in the list and press Connect; then open Wi-Fi Setup... again and press "
            "Save & Apply.");
    }
    return QCoreApplication::translate(
               "CWifiSetup",
               "The settings were saved.\nTo send them to %1, close this dialog, choose it in "
               "the list and press Connect; then open Wi-Fi Setup... again and press Save & "
               "Apply.")
        .arg(usb);
}

// Typed text that names an item (in any letter case) selects it; other text cannot be stored
// as a flag, so the selection stays and the field shows it again.
int SettleSelection(ui::ComboBox& combo, int fallback) {
    // Example: "wep" typed while WPA is selected finds position 2 and returns 2; "abc" finds
    // nothing, so the current position 1 is returned. The fallback counts when the box has no
    // selection at all.
    int selection = combo.FindStringExact(-1, combo.GetEditText());
    if (selection == ui::CB_ERR) {
        selection = combo.GetCurSel();
    }
    if (selection == ui::CB_ERR) {
        selection = fallback;
    }
    // Set even when the position is unchanged, because this is what replaces unknown typed text
    // with the item's own text.
    combo.SetCurSel(selection);
    return selection;
}

// Typing an item's name selects that item at once, so the enable rules follow it; returns
// whether the selection changed.
bool SelectTypedItem(ui::ComboBox& combo) {
    const int match = combo.FindStringExact(-1, combo.GetEditText());
    // An item that is already selected counts as no change, so the handlers do not apply their
    // enable rules again for it.
    if (match == ui::CB_ERR || match == combo.GetCurSel()) {
        return false;
    }
    combo.SetCurSel(match);
    return true;
}

// A flag read from the file that names no item gets the missing file's default.
int ItemOrDefault(int flag, int count, int fallback) {
    // With three items, flag 2 is kept while 3 and -1 give the fallback. The result can therefore
    // index the item tables, provided the fallback itself is in range.
    return flag >= 0 && flag < count ? flag : fallback;
}

}  // namespace

// A pick from a list arrives as CBN_SELCHANGE and typing as CBN_EDITCHANGE; the typing handlers
// pass on to the pick handlers once the text names another item, so the rules are written once.
CWifiSetup::CWifiSetup(ui::Window* pParent) : ui::Dialog(res::IDD_WIFI_SETUP, pParent) {
    Map(this)
        .Clicked(ui::IDOK, &CWifiSetup::OnSaveApply)
        .Clicked(res::IDC_ENABLE_WIFI, &CWifiSetup::OnEnableWifi)
        .Command(res::IDC_NETWORK, ui::CBN_SELCHANGE, &CWifiSetup::OnNetworkChange)
        .Command(res::IDC_SECURITY, ui::CBN_SELCHANGE, &CWifiSetup::OnSecurityChange)
        .Command(res::IDC_NETWORK, ui::CBN_EDITCHANGE, &CWifiSetup::OnNetworkEdited)
        .Command(res::IDC_SECURITY, ui::CBN_EDITCHANGE, &CWifiSetup::OnSecurityEdited)
        .Command(res::IDC_IP_ADDRESS, ui::EN_KILLFOCUS, &CWifiSetup::OnAddressKillFocus)
        .Clicked(res::IDC_SAVE_EXIT, &CWifiSetup::OnSaveExit)
        .Clicked(res::IDC_HELP_ROUTER, [] { CInfo::Show(res::IDD_INFO_ROUTER); })
        .Clicked(res::IDC_HELP_PORT, [] { CInfo::Show(res::IDD_INFO_PORT); })
        .Clicked(res::IDC_HELP_NETWORK, [] { CInfo::Show(res::IDD_INFO_NETWORK); })
        .Clicked(res::IDC_HELP_REMOTE, [] { CInfo::Show(res::IDD_INFO_REMOTE); });
}

// These two strings hold the passwords as long as the dialog lives. The settings structures that
// receive copies of them are wiped in the methods that fill them.
CWifiSetup::~CWifiSetup() {
    Wipe(m_strWifiPassword);
    Wipe(m_strDnsPassword);
}

// UpdateData(true) reads the fields into the strings bound here and UpdateData(false) writes them
// back. The selections and the tick are not bound to their flags, so code that needs the shown
// state must ask the controls.
void CWifiSetup::DoDataExchange(ui::DataExchange& dx) {
    ui::Dialog::DoDataExchange(dx);
    dx.Control(res::IDC_SECURITY, m_comboSecurity);
    dx.Control(res::IDC_ENABLE_WIFI, m_checkEnableWifi);
    dx.Control(res::IDC_NETWORK, m_comboNetwork);
    dx.Control(res::IDC_SSID, m_editSsid);
    dx.Control(res::IDC_WIFI_PASSWORD, m_editWifiPassword);
    dx.Control(res::IDC_PORT, m_editPort);
    dx.Control(res::IDC_IP_ADDRESS, m_editIpAddress);
    dx.Control(res::IDC_DNS_ADDRESS, m_editDnsService);
    dx.Control(res::IDC_DNS_PASSWORD, m_editDnsPassword);
    dx.Control(res::IDC_DNS_ADDRESS_LABEL, m_labelDnsAddress);
    dx.Control(res::IDC_DNS_PASSWORD_LABEL, m_labelDnsPassword);
    dx.Control(res::IDC_IP_ADDRESS_LABEL, m_labelIpAddress);
    dx.Control(res::IDC_REMOTE_GROUP, m_groupRemote);
    dx.Control(res::IDC_HELP_REMOTE, m_btnHelpRemote);

    dx.Text(res::IDC_SSID, m_strSsid);
    dx.MaxChars(res::IDC_SSID, 32);
    dx.Text(res::IDC_WIFI_PASSWORD, m_strWifiPassword);
    dx.MaxChars(res::IDC_WIFI_PASSWORD, 63);
    dx.Text(res::IDC_IP_ADDRESS, m_strIpAddress);
    // 15 characters are just enough for the longest dotted address, four parts of three digits and
    // three dots; the 5 below fits the highest port number, 65535.
    dx.MaxChars(res::IDC_IP_ADDRESS, 15);
    dx.Text(res::IDC_PORT, m_strPort);
    dx.MaxChars(res::IDC_PORT, 5);
    dx.Text(res::IDC_DNS_ADDRESS, m_strDnsService);
    dx.MaxChars(res::IDC_DNS_ADDRESS, 64);
    dx.Text(res::IDC_DNS_PASSWORD, m_strDnsPassword);
    dx.MaxChars(res::IDC_DNS_PASSWORD, 32);
}

bool CWifiSetup::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    for (const char* item : kSecurityItems) {
        m_comboSecurity.AddString(Tr(item));
    }
    for (const char* item : kNetworkItems) {
        m_comboNetwork.AddString(Tr(item));
    }
    // The lists are filled before this, since the selections set below need their items. A message
    // about a damaged file appears from in here, before the fields show anything.
    LoadSettings();

    m_checkEnableWifi.SetCheck(m_nWifiEnabled == 1 ? 1 : 0);
    m_comboSecurity.SetCurSel(m_nSecurity);
    m_comboNetwork.SetCurSel(m_nNetwork);
    UpdateData(false);

    // The handlers are called directly so that the enabled fields fit the loaded values before the
    // operator touches anything.
    OnEnableWifi();
    m_editWifiPassword.EnableWindow(m_comboSecurity.GetCurSel() != kNoSecurity);
    EnableRemoteAccess(m_comboNetwork.GetCurSel() == kInternet);
    // Acts as if the operator had just left the address field, which decides whether the
    // dynamic-DNS fields are open.
    OnAddressKillFocus();
    return true;
}

void CWifiSetup::LoadSettings() {
    WifiSettings settings;
    std::string problem;
    // Only std::invalid_argument is turned into a message here; the dialog then opens with the
    // default settings. Other exceptions go on to the caller.
    try {
        settings = LoadWifiSettings();
    } catch (const std::invalid_argument& e) {
        settings = WifiSettings{};
        problem = std::string(e.what()) +
                  res::Latin1(QCoreApplication::translate(
                      "CWifiSetup",
                      "\nThe dialog shows no saved settings; saving writes the file anew."));
    }
    if (problem.empty() && settings.passwordUnreadable) {
        problem = res::Latin1(QCoreApplication::translate(
            "CWifiSetup",
            "A saved password could not be read: the settings were saved by another user or "
            "under another key.\nEnter the password again before saving."));
    }

    const WifiSettings defaults;
    m_nWifiEnabled = settings.wifiEnabled;
    // Both flags are brought into range here because they become list selections, and a value past
    // the end would select nothing.
    m_nSecurity = ItemOrDefault(settings.security, std::size(kSecurityItems), defaults.security);
    m_nNetwork = ItemOrDefault(settings.network, std::size(kNetworkItems), defaults.network);
    m_nRemoteIsName = settings.remoteIsName;
    m_strSsid = settings.ssid;
    m_strWifiPassword = settings.wifiPassword;
    m_strPort = settings.port;
    m_strIpAddress = settings.remoteAddress;
    m_strDnsService = settings.dnsService;
    m_strDnsPassword = settings.dnsPassword;
    Wipe(settings.wifiPassword);
    Wipe(settings.dnsPassword);
    // What the file's remote address says, so that a save that does not settle it again keeps it.
    m_remoteAddr =
        m_nRemoteIsName == 1 ? m_strIpAddress.substr(0, kMaxRemoteName) : Ipv4Bytes(m_strIpAddress);

    // Shown after the members are filled, so they already hold usable values while the box is
    // open.
    if (!problem.empty()) {
        MessageBox(problem, {}, ui::MB_OK | ui::MB_ICONWARNING);
    }
}

// The password field also needs a security kind and the address field also needs Internet. With
// Wi-Fi ticked, WPA and LAN selected, the password can be typed and the address cannot.
void CWifiSetup::OnEnableWifi() {
    const bool enabled = m_checkEnableWifi.GetCheck() == 1;
    m_editSsid.EnableWindow(enabled);
    m_editPort.EnableWindow(enabled);
    m_comboSecurity.EnableWindow(enabled);
    m_comboNetwork.EnableWindow(enabled);
    m_editWifiPassword.EnableWindow(enabled && m_comboSecurity.GetCurSel() != kNoSecurity);
    m_editIpAddress.EnableWindow(enabled && m_comboNetwork.GetCurSel() == kInternet);
}

void CWifiSetup::OnSecurityChange() {
    // m_nSecurity follows the list at once, whereas m_nNetwork changes only on loading and saving.
    // For the network shown now, ask the combo box.
    m_nSecurity = m_comboSecurity.GetCurSel();
    m_editWifiPassword.EnableWindow(m_nSecurity != kNoSecurity);
}

void CWifiSetup::OnNetworkChange() {
    EnableRemoteAccess(m_comboNetwork.GetCurSel() == kInternet);
}

void CWifiSetup::OnSecurityEdited() {
    if (SelectTypedItem(m_comboSecurity)) {
        OnSecurityChange();
    }
}

void CWifiSetup::OnNetworkEdited() {
    if (SelectTypedItem(m_comboNetwork)) {
        OnNetworkChange();
    }
}

// A host name needs the dynamic-DNS service, a dotted address does not. Wi-Fi counts as in use
// as last saved (the link's setting), not as the box is ticked now.
void CWifiSetup::OnAddressKillFocus() {
    const bool wifiEnabled = g_pInstrumentLink != nullptr && g_pInstrumentLink->m_bWifiEnabled != 0;
    const bool internet = m_comboNetwork.GetCurSel() == kInternet;
    // Stands before the early return so that the member strings match the fields on a LAN too.
    UpdateData(true);
    if (!wifiEnabled || !internet) {
        return;
    }
    // An empty result means the text is not a dotted address. m_remoteAddr then keeps its earlier
    // value, and the host name is settled later by SaveSettings.
    const std::string bytes = Ipv4Bytes(m_strIpAddress);
    if (!bytes.empty()) {
        m_remoteAddr = bytes;
    }
    EnableDnsFields(bytes.empty());
}

void CWifiSetup::EnableRemoteAccess(bool enable) {
    m_editIpAddress.EnableWindow(enable);
    m_labelIpAddress.EnableWindow(enable);
    m_groupRemote.EnableWindow(enable);
    m_btnHelpRemote.EnableWindow(enable);
}

// Kept apart from EnableRemoteAccess because these fields depend on the kind of address, not just
// on the network. OnAddressKillFocus is the one caller, so a new choice of network alone does not
// change them.
void CWifiSetup::EnableDnsFields(bool enable) {
    m_labelDnsAddress.EnableWindow(enable);
    m_editDnsService.EnableWindow(enable);
    m_labelDnsPassword.EnableWindow(enable);
    m_editDnsPassword.EnableWindow(enable);
}

// New values are collected in locals and reach the members and the link only after the file is
// written. That order is what lets a failed save leave the previous state in place.
bool CWifiSetup::SaveSettings() {
    UpdateData(true);
    const WifiSettings defaults;
    const int wifiEnabled = m_checkEnableWifi.GetCheck() == 1 ? 1 : 0;
    // The pair rule makes 65534 the highest usable number: 65535 would need port 65536, which does
    // not exist. With Wi-Fi unticked the port text is not checked.
    if (wifiEnabled == 1 && !IsBasePort(m_strPort)) {
        MessageBox(res::Latin1(QCoreApplication::translate(
                                   "CWifiSetup",
                                   "The port number \"%1\" cannot be used: Quorvel also uses the "
                                   "next port, so the number must be from 1 to 65534.\nUse a port "
                                   "number in the range 49152 to 65534, for example 50111 "
                                   "(Quorvel then also uses 50112). Nothing was saved.")
                                   .arg(res::FromLatin1(m_strPort))),
                   {}, ui::MB_OK | ui::MB_ICONWARNING);
        m_editPort.SetFocus();
        return false;
    }
    const int security = SettleSelection(m_comboSecurity, defaults.security);
    const int network = SettleSelection(m_comboNetwork, defaults.network);
    // Starts from the address as last settled. It is worked out again only with Wi-Fi ticked and
    // Internet selected; in other cases the kept pair of flag and address goes on unchanged.
    int remoteIsName = m_nRemoteIsName;
    std::string remoteAddr = m_remoteAddr;
    if (wifiEnabled == 1 && network == kInternet) {
        const std::string bytes = Ipv4Bytes(m_strIpAddress);
        remoteIsName = bytes.empty() ? 1 : 0;
        remoteAddr = bytes.empty() ? m_strIpAddress.substr(0, kMaxRemoteName) : bytes;
    }

    WifiSettings settings;
    settings.wifiEnabled = wifiEnabled;
    settings.security = security;
    settings.network = network;
    settings.remoteIsName = remoteIsName;
    settings.ssid = m_strSsid;
    settings.wifiPassword = m_strWifiPassword;
    settings.port = m_strPort;
    // The file gets the address as typed text, while the link and the commands use the settled
    // form in m_remoteAddr.
    settings.remoteAddress = m_strIpAddress;
    settings.dnsService = m_strDnsService;
    settings.dnsPassword = m_strDnsPassword;
    const SaveResult saved = SaveWifiSettings(settings);
    Wipe(settings.wifiPassword);
    Wipe(settings.dnsPassword);
    if (!saved.ok) {
        MessageBox(saved.error, {}, ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }

    m_nWifiEnabled = wifiEnabled;
    m_nSecurity = security;
    m_nNetwork = network;
    m_nRemoteIsName = remoteIsName;
    m_remoteAddr = remoteAddr;
    // There may be no link object, in which case the saved file is the whole result.
    if (CInstrumentLink* link = g_pInstrumentLink) {
        // The running listener keeps the settings it started with; these apply at its next start.
        link->m_bWifiEnabled = m_nWifiEnabled;
        link->m_bInternet = m_nNetwork;
        link->m_bRemoteIsName = m_nRemoteIsName;
        link->m_nNetPort = cmd::ParseInteger(m_strPort);
        if (m_nRemoteIsName == 1) {
            link->m_strRemoteName = m_remoteAddr;
        } else {
            // The link gets exactly four bytes or an empty string, never a part of an address.
            link->m_strRemoteAddr = m_remoteAddr.size() == 4 ? m_remoteAddr : std::string();
        }
    }
    return true;
}

// Runs before SaveSettings, so it has to judge the address that the save will settle on: the typed
// one with Wi-Fi ticked, the kept one without. On a LAN it lets everything pass.
bool CWifiSetup::RemoteAddressCanTravel() {
    UpdateData(true);
    if (m_comboNetwork.GetCurSel() != kInternet) {
        return true;
    }
    std::string shown = m_strIpAddress;
    std::string bytes;
    if (m_checkEnableWifi.GetCheck() == 1) {
        bytes = Ipv4Bytes(m_strIpAddress);
        // Text that is no dotted address, an empty field included, counts as a host name and is
        // left to TextsCanTravel.
        if (bytes.empty()) {
            return true;  // a host name
        }
    } else {
        if (m_nRemoteIsName == 1) {
            return true;
        }
        bytes = m_remoteAddr;
        // The kept address may differ from what the field shows, so the message must name the kept
        // one.
        shown = Dotted(bytes);
    }
    // Reached with Wi-Fi unticked, when neither the file nor the field has yet given an address.
    if (bytes.size() != 4) {
        MessageBox(res::Latin1(QCoreApplication::translate(
                       "CWifiSetup",
                       "No IP address is set for Internet access.\nEnter the router's IP address "
                       "or host name. Nothing was saved or sent.")),
                   {}, ui::MB_OK | ui::MB_ICONWARNING);
        return false;
    }
    // The instrument ends a command at a carriage return (13), and the frame is zero-terminated
    // text: an address part of 0 or 13 would cut it, and the rest would be read as a command.
    const std::string parts = wifi::UncarriableParts(bytes);
    if (parts.empty()) {
        return true;
    }
    MessageBox(res::Latin1(QCoreApplication::translate(
                               "CWifiSetup",
                               "The IP address %1 cannot be sent to the instrument: an address "
                               "part of 0 or 13 cannot be carried to it (here: %2).\nUse another "
                               "address, or enter the router's host name with a dynamic-DNS "
                               "service. Nothing was saved or sent.")
                               .arg(res::FromLatin1(shown), res::FromLatin1(parts))),
               {}, ui::MB_OK | ui::MB_ICONWARNING);
    // The field is disabled while Wi-Fi is unticked, and a disabled field cannot take the focus.
    if (m_editIpAddress.IsWindowEnabled()) {
        m_editIpAddress.SetFocus();
    }
    return false;
}

// Fills the same structure that OnSaveApply sends, but from the controls, because the members are
// not updated until SaveSettings has succeeded. Changes to how the save settles a value must be
// repeated here.
bool CWifiSetup::TextsCanTravel() {
    UpdateData(true);
    const WifiSettings defaults;
    wifi::Provisioning wanted;
    wanted.wifiEnabled = m_checkEnableWifi.GetCheck() == 1 ? 1 : 0;
    if (wanted.wifiEnabled == 1 && !IsBasePort(m_strPort)) {
        return true;  // SaveSettings refuses the port with its own message
    }
    // This also changes the boxes: unknown typed text is replaced by the selected item even if the
    // check then fails.
    wanted.security = SettleSelection(m_comboSecurity, defaults.security);
    wanted.network = SettleSelection(m_comboNetwork, defaults.network);
    wanted.remoteIsName = m_nRemoteIsName;
    wanted.remoteAddr = m_remoteAddr;
    if (wanted.wifiEnabled == 1 && wanted.network == kInternet) {
        const std::string bytes = Ipv4Bytes(m_strIpAddress);
        wanted.remoteIsName = bytes.empty() ? 1 : 0;
        // The host name goes in at full length, not cut to kMaxRemoteName as in SaveSettings, so
        // the check sees what the operator typed.
        wanted.remoteAddr = bytes.empty() ? m_strIpAddress : bytes;
    }
    wanted.ssid = m_strSsid;
    wanted.wifiPassword = m_strWifiPassword;
    wanted.port = m_strPort;
    wanted.dnsService = m_strDnsService;
    wanted.dnsPassword = m_strDnsPassword;
    const QString problem = wifi::ProvisioningProblem(wanted);
    // Wiped before the result is looked at, so that both ways out are covered.
    Wipe(wanted.wifiPassword);
    Wipe(wanted.dnsPassword);
    if (problem.isEmpty()) {
        return true;
    }
    MessageBox(res::Latin1(problem), {}, ui::MB_OK | ui::MB_ICONWARNING);
    return false;
}

// Checks, saves, sends and then follows the instrument. The conditions run from left to right and
// stop at the first failure, so SaveSettings must stay last: it is the one that writes.
void CWifiSetup::OnSaveApply() {
    // Nothing is saved or sent that the instrument would get cut or empty.
    if (!RemoteAddressCanTravel() || !TextsCanTravel() || !SaveSettings()) {
        return;
    }
    // The save has already happened here. The dialog stays open, and the advice tells the operator
    // how to send the settings later.
    if (m_nWifiEnabled == 1 && !g_bPortOpen) {
        MessageBox(
            res::LoadString(res::IDS_WIFI_NEEDS_USB) + "\n\n" + res::Latin1(NeedsUsbAdvice()), {},
            ui::MB_OK | ui::MB_ICONWARNING);
        return;
    }
    // Taken before sending, so the messages afterwards name the instrument as it stood when the
    // settings went out.
    const QString instrument = CurrentInstrumentText();

    wifi::Provisioning settings;
    settings.wifiEnabled = m_nWifiEnabled;
    settings.security = m_nSecurity;
    settings.network = m_nNetwork;
    settings.remoteIsName = m_nRemoteIsName;
    settings.ssid = m_strSsid;
    settings.wifiPassword = m_strWifiPassword;
    settings.port = m_strPort;
    settings.remoteAddr = m_remoteAddr;
    settings.dnsService = m_strDnsService;
    settings.dnsPassword = m_strDnsPassword;
    std::vector<std::string> commands = wifi::ProvisioningCommands(settings);
    Wipe(settings.wifiPassword);
    Wipe(settings.dnsPassword);
    // Before the first frame: the instrument may connect before the last acknowledge is read.
    const std::array<unsigned, kSlotCount> acceptedBefore = wifi::AcceptCounts();
    const bool accepted = wifi::SendProvisioning(commands);
    if (!accepted) {
        MessageBox(res::LoadString(res::IDS_WIFI_NOT_ACCEPTED), {}, ui::MB_OK | ui::MB_ICONERROR);
    } else if (m_nWifiEnabled == 1) {
        UpdateData(true);
        // The dialog ends before the follow-up opens; FollowJoin places that window over this
        // dialog's parent, not over the dialog.
        EndDialog(ui::IDOK);
        FollowJoin(instrument, acceptedBefore);
        return;
    } else {
        MessageBox(res::Latin1(QCoreApplication::translate(
                                   "CWifiSetup",
                                   "The Wi-Fi settings were sent to %1; its Wi-Fi is now off.")
                                   .arg(instrument)),
                   {}, ui::MB_OK | ui::MB_ICONINFORMATION);
    }
    // Reached after a refusal as well as after switching Wi-Fi off: in both cases the dialog
    // closes with IDOK and the file keeps the new settings.
    UpdateData(true);
    EndDialog(ui::IDOK);
}

// The operator learns whether the instrument then joined, in a window of its own: the main
// window goes on meanwhile.
void CWifiSetup::FollowJoin(const QString& instrument,
                            const std::array<unsigned, kSlotCount>& acceptedBefore) {
    wifi::JoinTarget target;
    target.acceptedBefore = acceptedBefore;
    target.instrument = instrument;
    target.record = g_nCurrentDevice;
    target.name = res::FromLatin1(RecordName(g_nCurrentDevice));
    target.serial = res::FromLatin1(RecordSerial(g_nCurrentDevice));
    if (target.name.isEmpty()) {
        target.name = QCoreApplication::translate("CWifiSetup", "the instrument");
    }
    target.ssid = res::FromLatin1(m_strSsid);
    target.secured = m_nSecurity != kNoSecurity;
    // The flag is checked against the table again because it is used as an index here.
    target.securityName = res::FromLatin1(Tr(kSecurityItems[ItemOrDefault(
        m_nSecurity, static_cast<int>(std::size(kSecurityItems)), kWpa)]));
    target.internet = m_nNetwork == kInternet;
    target.networkName = res::FromLatin1(Tr(kNetworkItems[m_nNetwork != 0 ? 1 : 0]));
    // Raw address bytes are not readable text, so they are turned into dotted form; a host name is
    // shown as it is.
    target.remote = m_nRemoteIsName == 1 ? res::FromLatin1(m_remoteAddr)
                                         : res::FromLatin1(Dotted(m_remoteAddr));
    target.basePort = cmd::ParseInteger(m_strPort);
    QWidget* owner = GetSafeHwnd() != nullptr ? GetSafeHwnd()->parentWidget() : nullptr;
    wifi::JoinFollowUp::Start(target, owner);
}

// Skips the checks on what can travel, since nothing is sent. It ends with IDCANCEL, leaving IDOK
// to OnSaveApply; after a failed save the dialog stays open with its fields.
void CWifiSetup::OnSaveExit() {
    if (SaveSettings()) {
        EndDialog(ui::IDCANCEL);
    }
}

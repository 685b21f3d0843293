// SPDX-License-Identifier: GPL-3.0-or-later
// provision: the Wi-Fi setup dialog's Save & Apply.
#include <stdexcept>

#include "ctl/ctl.h"
#include "ctl/session.h"
#include "link/instrument_link.h"
#include "link/provisioning.h"
#include "link/settings_file.h"
#include "texts/string_table.h"

namespace ctl {
namespace {

// What the dialog's fields hold at most.
constexpr qsizetype kMaxSsid = 32;
// Limits count bytes of the converted text and are inclusive: a password of 63 bytes passes Fits,
// one of 64 is refused.
constexpr qsizetype kMaxWifiPassword = 63;
constexpr qsizetype kMaxDnsService = 64;
constexpr qsizetype kMaxDnsPassword = 32;

// Secrets are wiped whatever way the command ends.
struct Secrets {
    std::string wifi;
    std::string dns;
    // Covers the early returns of Provision, where the object is a local. Copies placed in
    // `wanted`, `saved` and `p` are outside its reach, so Provision wipes those by hand; a new
    // copy needs its own wipe.
    ~Secrets() {
        wifi::Wipe(wifi);
        wifi::Wipe(dns);
    }
};

// Writes *problem on failure and leaves it alone on success. Callers rely on that: after a chain
// of checks joined by ||, an empty problem means that another check than the length failed.
bool Fits(const QString& option, const std::string& value, qsizetype most, QString* problem) {
    if (static_cast<qsizetype>(value.size()) <= most) {
        return true;
    }
    *problem = Text::tr("%1 holds at most %2 characters").arg(option).arg(most);
    return false;
}

}  // namespace

// Works in three stages: check the options against each other, merge them with the saved settings
// and check the result, then open the instrument, save and send. Everything that can be refused
// without the instrument is refused before the session starts, so a usage error leaves both the
// settings file and the instrument untouched.
int Provision(const QStringList& argv) {
    const QString kSsid = QStringLiteral("ssid");
    const QString kSecurity = QStringLiteral("security");
    const QString kPasswordFile = QStringLiteral("password-file");
    const QString kPort = QStringLiteral("port");
    const QString kInternet = QStringLiteral("internet");
    const QString kInternetHost = QStringLiteral("internet-host");
    const QString kDnsService = QStringLiteral("dns-service");
    const QString kDnsPasswordFile = QStringLiteral("dns-password-file");
    const QString kLan = QStringLiteral("lan");
    // --password is refused by the parser: a password on the command line is seen by every
    // user (ps, /proc) and kept in shell histories.
    const Args args = Parse("provision", argv);
    if (!args.error.isEmpty()) {
        return UsageError("provision", args.error);
    }
    if (args.positional.size() != 1) {
        return UsageError("provision", Text::tr("one instrument is needed"));
    }
    for (const QString& needed : {kSsid, kSecurity, kPort}) {
        if (!args.Has(needed)) {
            return UsageError("provision", Text::tr("--%1 is needed").arg(needed));
        }
    }
    // Counts the network choices so that one test refuses both none and several: --lan with
    // --internet gives 2, no choice gives 0.
    const int networks = (args.Has(kLan) ? 1 : 0) + (args.Has(kInternet) ? 1 : 0) +
                         (args.Has(kInternetHost) ? 1 : 0);
    if (networks != 1) {
        return UsageError("provision",
                          Text::tr("one of --lan, --internet and --internet-host is needed"));
    }
    const QString securityName = args.Value(kSecurity).toLower();
    // The position in this list is the security number that is saved and sent: none is 0, wpa 1,
    // wep 2. Reordering the names would change the setting without any error here. A name not in
    // the list gives -1.
    const QStringList securityNames = {QStringLiteral("none"), QStringLiteral("wpa"),
                                       QStringLiteral("wep")};
    const int security = static_cast<int>(securityNames.indexOf(securityName));
    if (security < 0) {
        return UsageError("provision", Text::tr("--security is none, wpa or wep"));
    }
    if (security != wifi::kNoSecurity && !args.Has(kPasswordFile)) {
        return UsageError("provision",
                          Text::tr("--password-file is needed with %1 security").arg(securityName));
    }
    // A saved dynamic-DNS password does not satisfy this check: with --internet-host it has to be
    // given anew, while the other network choices carry the saved one along.
    if (args.Has(kInternetHost) && !args.Has(kDnsPasswordFile)) {
        return UsageError("provision",
                          Text::tr("--dns-password-file is needed with --internet-host"));
    }
    // The port stays text from here on: the same string is checked, put into the trial set and
    // saved.
    const std::string port = args.Value(kPort).toLatin1().toStdString();
    if (!wifi::IsBasePort(port)) {
        Error(QCoreApplication::translate(
                  "CWifiSetup",
                  "The port number \"%1\" cannot be used: Quorvel also uses the next port, so "
                  "the number must be from 1 to 65534.\nUse a port number in the range 49152 to "
                  "65534, for example 50111 (Quorvel then also uses 50112). Nothing was saved.")
                  .arg(args.Value(kPort)));
        return kUsage;
    }
    // The instrument and the settings file take single-byte text.
    const auto latin1 = [](const QString& text, std::string* out) {
        *out = text.toLatin1().toStdString();
        // The round trip finds characters outside Latin-1, which toLatin1 cannot keep: "Zoë" comes
        // back equal, "Łódź" does not. *out is written either way, so it must not be used after a
        // false result.
        return QString::fromLatin1(text.toLatin1()) == text;
    };

    // The saved settings are the starting point: what is not given stays as it was saved.
    WifiSettings settings;
    try {
        settings = LoadWifiSettings();
    } catch (const std::invalid_argument& e) {
        Warning(FromCore(e.what()));
        // A settings file that cannot be understood does not stop the command; after the warning
        // it goes on from default values, and the later save stores those for whatever was not
        // given.
        settings = WifiSettings{};
    }
    // Declared before the first return that follows the loading of the passwords, so that its
    // destructor covers them all.
    Secrets secrets;
    // Only the dynamic-DNS password is carried over. The Wi-Fi password starts empty and is filled
    // from --password-file alone, so "--security none" without that file saves an empty one. Both
    // loaded copies are then wiped, since `settings` lives on to the end of the function.
    secrets.dns = settings.dnsPassword;
    wifi::Wipe(settings.wifiPassword);
    wifi::Wipe(settings.dnsPassword);

    QString problem;
    std::string ssid;
    if (!latin1(args.Value(kSsid), &ssid) ||
        !Fits(QStringLiteral("--ssid"), ssid, kMaxSsid, &problem)) {
        return UsageError("provision",
                          problem.isEmpty()
                              ? Text::tr("--ssid has characters the instrument cannot take")
                              : problem);
    }
    // With --lan these starting values stay: the remote address or name from the saved settings is
    // written back unchanged, so a change to LAN does not lose it. remoteAddr, the form handed to
    // ProvisioningOf, stays empty then.
    int network = wifi::kLan;
    int remoteIsName = settings.remoteIsName;
    std::string remoteText = settings.remoteAddress;
    std::string remoteAddr;
    if (args.Has(kInternet)) {
        network = wifi::kInternet;
        remoteIsName = 0;
        remoteText = args.Value(kInternet).toLatin1().toStdString();
        // remoteText keeps the address as typed for the settings file, while remoteAddr holds the
        // converted bytes for the instrument. An empty result means the text was no IPv4 address.
        remoteAddr = Ipv4Bytes(remoteText);
        if (remoteAddr.empty()) {
            return UsageError("provision", Text::tr("%1 is no IPv4 address (a host name goes "
                                                    "with --internet-host)")
                                               .arg(args.Value(kInternet)));
        }
        if (const std::string parts = wifi::UncarriableParts(remoteAddr); !parts.empty()) {
            Error(QCoreApplication::translate(
                      "CWifiSetup",
                      "The IP address %1 cannot be sent to the instrument: an address part of 0 "
                      "or 13 cannot be carried to it (here: %2).\nUse another address, or enter "
                      "the router's host name with a dynamic-DNS service. Nothing was saved or "
                      "sent.")
                      .arg(args.Value(kInternet), FromCore(parts)));
            return kUsage;
        }
    } else if (args.Has(kInternetHost)) {
        network = wifi::kInternet;
        // Conversion comes first because the later tests read remoteText. Text that parses as an
        // IPv4 address is refused here, so an address cannot slip past the check of its parts by
        // being given as a name.
        if (!latin1(args.Value(kInternetHost), &remoteText) || remoteText.empty() ||
            !Ipv4Bytes(remoteText).empty() ||
            !Fits(QStringLiteral("--internet-host"), remoteText, wifi::kMaxRemoteName, &problem)) {
            return UsageError("provision", problem.isEmpty()
                                               ? Text::tr("--internet-host wants a host name")
                                               : problem);
        }
        remoteIsName = 1;
        remoteAddr = remoteText;
    }
    // The saved service name stands unless the option is given; the tests below run for a given
    // one only.
    std::string dnsService = settings.dnsService;
    if (args.Has(kDnsService) &&
        (!latin1(args.Value(kDnsService), &dnsService) ||
         !Fits(QStringLiteral("--dns-service"), dnsService, kMaxDnsService, &problem))) {
        return UsageError("provision",
                          problem.isEmpty()
                              ? Text::tr("--dns-service has characters the instrument cannot take")
                              : problem);
    }
    // Read after the other options have passed, so a mistake there is reported before any secret
    // is loaded. Without the option the file step is skipped and the value set above remains.
    if (args.Has(kPasswordFile) && !ReadSecret(args.Value(kPasswordFile), &secrets.wifi)) {
        return kFileError;
    }
    if (args.Has(kDnsPasswordFile) && !ReadSecret(args.Value(kDnsPasswordFile), &secrets.dns)) {
        return kFileError;
    }
    // Applies to the saved dynamic-DNS password as well, when no new one was given.
    if (!Fits(QStringLiteral("--password-file"), secrets.wifi, kMaxWifiPassword, &problem) ||
        !Fits(QStringLiteral("--dns-password-file"), secrets.dns, kMaxDnsPassword, &problem)) {
        return UsageError("provision", problem);
    }
    {
        // The dialog's rule: nothing that the instrument would get cut or empty is saved or sent.
        wifi::Provisioning wanted;
        wanted.security = security;
        wanted.network = network;
        // For the trial set a LAN setup has no remote name, even though the saved flag is kept for
        // the settings file below.
        wanted.remoteIsName = network == wifi::kInternet ? remoteIsName : 0;
        wanted.ssid = ssid;
        wanted.wifiPassword = secrets.wifi;
        wanted.port = port;
        wanted.remoteAddr = remoteIsName == 1 ? remoteText : remoteAddr;
        wanted.dnsService = dnsService;
        wanted.dnsPassword = secrets.dns;
        const QString refusal = wifi::ProvisioningProblem(wanted);
        // The trial copies are wiped before the result is looked at, so the refusal and the normal
        // path both leave without them.
        wifi::Wipe(wanted.wifiPassword);
        wifi::Wipe(wanted.dnsPassword);
        if (!refusal.isEmpty()) {
            Error(refusal);
            return kUsage;
        }
    }

    // Stays in scope until the function returns, so it outlives the sending of the commands at the
    // end.
    Session session;
    if (const int status = session.StartAndOpen(args.positional[0]); status != kDone) {
        return status;
    }

    WifiSettings saved;
    saved.wifiEnabled = 1;
    saved.security = security;
    saved.network = network;
    saved.remoteIsName = remoteIsName;
    saved.ssid = ssid;
    saved.wifiPassword = secrets.wifi;
    saved.port = port;
    saved.remoteAddress = remoteText;
    saved.dnsService = dnsService;
    saved.dnsPassword = secrets.dns;
    // Built before the save and the wipe because it takes its passwords from `saved`; after the
    // wipe there would be nothing left to send.
    wifi::Provisioning p = wifi::ProvisioningOf(saved, remoteAddr);
    const SaveResult result = SaveWifiSettings(saved);
    wifi::Wipe(saved.wifiPassword);
    wifi::Wipe(saved.dnsPassword);
    // A failed save ends the command before anything is sent, so the instrument does not get
    // settings that the file lacks.
    if (!result.ok) {
        wifi::Wipe(p.wifiPassword);
        wifi::Wipe(p.dnsPassword);
        Error(FromCore(result.error));
        return kFileError;
    }
    // The commands must be made while p still holds its passwords.
    std::vector<std::string> commands = wifi::ProvisioningCommands(p);
    wifi::Wipe(p.wifiPassword);
    wifi::Wipe(p.dnsPassword);
    // The settings were saved before this point and are not rolled back: after kNoAnswer the file
    // holds the new values although the instrument did not accept them.
    if (!wifi::SendProvisioning(commands)) {
        Error(FromCore(res::LoadString(res::IDS_WIFI_NOT_ACCEPTED)));
        return kNoAnswer;
    }
    return kDone;
}

}  // namespace ctl

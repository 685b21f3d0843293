// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/provisioning.h"

#include <utility>

#include <QCoreApplication>

#include "link/instrument_link.h"
#include "platform/value_rules.h"
#include "protocol/command_set.h"

namespace wifi {
namespace {

// Checks Wi-Fi settings, turns them into command frames and sends those to the current instrument.
// ProvisioningProblem refuses texts that a frame would cut short, ProvisioningCommands builds the
// frames, and SendProvisioning delivers them under a polling hold and wipes them. The checks and
// the frame builder choose the host-name fields by the same condition, so a change to one needs
// the same change in the other. SendProvisioning checks no content itself, so the checks have to
// come first.
constexpr int kRetryBudget = 5;
constexpr int kBusyWaitMs = 200;
constexpr long kHighestBasePort = 65534;

// Four address bytes as the 0xC3 frame carries them; an address never settled goes as 0.0.0.0.
std::string FourBytes(const std::string& address) {
    std::string bytes = address.substr(0, 4);
    bytes.resize(4, '\0');
    return bytes;
}

// The budget belongs to the caller and is shared by the whole sequence. Starting from 5, a command
// that never succeeds is tried six times and leaves the budget at -1; each later command then gets
// a single try. With no link, the passes use up the budget without sending.
bool SendWithRetries(const std::string& command, int& budget) {
    for (;;) {
        if (g_pInstrumentLink != nullptr && g_pInstrumentLink->SendCommand(command, 1) == 1) {
            return true;
        }
        if (budget-- <= 0) {
            return false;
        }
    }
}

// The first character of a text that its frame cannot carry whole, or npos.
std::size_t Uncarriable(const std::string& text) {
    // The explicit length 3 is needed because the text starts with a NUL; without it the set would
    // be empty and nothing would ever be found.
    return text.find_first_of(std::string("\0\r\n", 3));
}

QString Tr(const char* text) {
    return QCoreApplication::translate("WifiProvisioning", text);
}

}  // namespace

QString ProvisioningProblem(const Provisioning& p) {
    const QString nothing =
        QCoreApplication::translate("WifiProvisioning", "Nothing was saved or sent.");
    struct Sent {
        const char* what;
        const std::string* text;
    };
    // The entries point into p rather than copying, so no further copies of the passwords are made
    // here.
    std::vector<Sent> sent = {
        {QT_TRANSLATE_NOOP("WifiProvisioning", "The network name (SSID)"), &p.ssid},
        {QT_TRANSLATE_NOOP("WifiProvisioning", "The Wi-Fi password"), &p.wifiPassword},
        {QT_TRANSLATE_NOOP("WifiProvisioning", "The port"), &p.port},
    };
    const bool byName = p.network == kInternet && p.remoteIsName == 1;
    if (byName) {
        sent.push_back({QT_TRANSLATE_NOOP("WifiProvisioning", "The host name"), &p.remoteAddr});
        sent.push_back(
            {QT_TRANSLATE_NOOP("WifiProvisioning", "The dynamic-DNS service"), &p.dnsService});
        sent.push_back(
            {QT_TRANSLATE_NOOP("WifiProvisioning", "The dynamic-DNS password"), &p.dnsPassword});
    }
    // Runs before the Wi-Fi switch is looked at, because these texts are sent even when Wi-Fi is
    // off.
    for (const Sent& s : sent) {
        const std::size_t at = Uncarriable(*s.text);
        if (at != std::string::npos) {
            return QCoreApplication::translate(
                       "WifiProvisioning",
                       "%1 has %2, which cannot be carried to the instrument: the instrument "
                       "would keep only what comes before it. %3")
                .arg(Tr(s.what),
                     quorvel::CharacterAt(
                         QChar(static_cast<char16_t>(static_cast<unsigned char>((*s.text)[at]))),
                         static_cast<qsizetype>(at)),
                     nothing);
        }
    }
    // With Wi-Fi off, empty fields are acceptable, so the remaining checks are skipped.
    if (p.wifiEnabled != 1) {
        return {};
    }
    if (p.ssid.empty()) {
        return QCoreApplication::translate(
                   "WifiProvisioning",
                   "The network name (SSID) is empty: the instrument could not join any network. "
                   "%1")
            .arg(nothing);
    }
    if (p.security != kNoSecurity && p.wifiPassword.empty()) {
        return QCoreApplication::translate(
                   "WifiProvisioning",
                   "The Wi-Fi password is empty: a network with WPA or WEP security needs one. %1")
            .arg(nothing);
    }
    if (byName && p.remoteAddr.empty()) {
        return QCoreApplication::translate(
                   "WifiProvisioning",
                   "No host name is set for Internet access: enter the router's IP address or "
                   "host name. %1")
            .arg(nothing);
    }
    return {};
}

bool IsBasePort(const std::string& text) {
    // Digits only and at most five of them, so std::stol can neither throw nor overflow. "00080"
    // passes as 80, while "65535" gets through here and fails the range test below.
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long port = std::stol(text);
    return port >= 1 && port <= kHighestBasePort;
}

std::string Dotted(const std::string& fourBytes) {
    std::string text;
    for (const char byte : fourBytes) {
        // The cast keeps bytes above 127 positive where char is signed: 0xC0 prints as 192, not
        // -64.
        text += (text.empty() ? "" : ".") + std::to_string(static_cast<unsigned char>(byte));
    }
    return text;
}

std::string UncarriableParts(const std::string& fourBytes) {
    std::string parts;
    for (const char byte : fourBytes) {
        const auto part = static_cast<unsigned char>(byte);
        if (part == 0 || part == cmd::kCR) {
            parts += (parts.empty() ? "" : ", ") + std::to_string(part);
        }
    }
    return parts;
}

void Wipe(std::string& secret) {
    // Writing through a volatile pointer keeps the compiler from dropping the zeroing as dead
    // stores.
    volatile char* p = secret.data();
    for (std::size_t i = 0; i < secret.size(); ++i) {
        p[i] = '\0';
    }
    secret.clear();
}

std::vector<std::string> ProvisioningCommands(const Provisioning& p) {
    std::vector<std::string> commands = {cmd::WifiSsid(p.ssid), cmd::WifiPassword(p.wifiPassword),
                                         cmd::WifiPort(p.port)};
    if (p.network == kInternet) {
        if (p.remoteIsName == 1) {
            commands.push_back(cmd::WifiRemoteName(p.remoteAddr));
            commands.push_back(cmd::WifiDnsService(p.dnsService));
            commands.push_back(cmd::WifiDnsPassword(p.dnsPassword));
        } else {
            commands.push_back(cmd::WifiRemoteAddress(FourBytes(p.remoteAddr)));
        }
    }
    commands.push_back(cmd::WifiFlags(p.wifiEnabled, p.security, p.network, p.remoteIsName));
    return commands;
}

bool SendProvisioning(std::vector<std::string>& commands) {
    int budget = kRetryBudget;
    // No page poll may start an exchange between a command and its acknowledgement.
    CInstrumentLink* link = g_pInstrumentLink;
    // The earlier hold state is remembered so that a caller who already held polling still holds
    // it afterwards. The hold is set before the wait; the other way round, a poll could start
    // between the two.
    const bool wasHeld = link != nullptr && link->m_bHold;
    if (link != nullptr) {
        link->m_bHold = true;
        link->WaitWhileBusy(kBusyWaitMs);
    }
    bool abandoned = false;
    for (const std::string& command : commands) {
        // The send stands left of the || so that it runs for every command, even after one was
        // abandoned.
        abandoned = !SendWithRetries(command, budget) || abandoned;
    }
    for (std::string& command : commands) {
        Wipe(command);
    }
    // The global is compared again because the link may have been replaced or removed during the
    // sends; the saved pointer is used only while it is still the current one.
    if (g_pInstrumentLink != nullptr && g_pInstrumentLink == link) {
        link->m_bHold = wasHeld;
    }
    return !abandoned;
}

Provisioning ProvisioningOf(const WifiSettings& s, std::string remoteAddr) {
    // Filled by position, so this order must match the fields of Provisioning. Swapping two
    // neighbours of the same type would compile and silently exchange their values.
    return {s.wifiEnabled, s.security,     s.network, s.remoteIsName,
            s.ssid,        s.wifiPassword, s.port,    std::move(remoteAddr),
            s.dnsService,  s.dnsPassword};
}

}  // namespace wifi

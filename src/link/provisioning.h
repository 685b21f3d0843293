// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Sending the Wi-Fi settings to a USB instrument (0xC0 to 0xC6) and the rules they must meet,
// without the dialog: the Wi-Fi setup dialog and the command-line program both provision through
// here, so the bytes on the wire are the same.

#include <QString>

#include <string>
#include <vector>

#include "link/settings_file.h"

namespace wifi {

// Items of the dialog's two lists, in list order: the settings file's flags d2 and d3.
enum Security { kNoSecurity = 0, kWpa = 1, kWep = 2 };
enum Network { kLan = 0, kInternet = 1 };

// A remote host name is cut to what 0xC3 carries.
inline constexpr std::size_t kMaxRemoteName = 64;

// The base port and the next one must both be ports: 65535 would make the listener take port 0.
bool IsBasePort(const std::string& text);

// "a.b.c.d" of four address bytes.
std::string Dotted(const std::string& fourBytes);

// The parts of an address that 0xC3 cannot carry (0 and 13 end the frame early), as "0, 13";
// empty when it can travel.
std::string UncarriableParts(const std::string& fourBytes);

// Overwrites a secret before its memory is freed.
void Wipe(std::string& secret);

struct Provisioning {
    int wifiEnabled = 1;
    int security = kWpa;
    int network = kLan;
    int remoteIsName = 0;
    std::string ssid;
    std::string wifiPassword;
    std::string port;
    std::string remoteAddr;  // four bytes in network order, or the host name
    std::string dnsService;
    std::string dnsPassword;
};

// What keeps these settings from reaching the instrument whole, the same for the Wi-Fi setup
// dialog and quorvelctl provision: a text that is sent with a character its frame cannot carry
// (a NUL or a carriage return ends the frame there; a line feed would break the settings file),
// and, with Wi-Fi on, an empty network name, an empty password under WPA or WEP, or no host name
// for Internet access by name. The message says which text, which character and where, and that
// nothing was saved or sent; empty when the settings can go. An address of four bytes is checked
// by UncarriableParts.
QString ProvisioningProblem(const Provisioning& p);

// The settings as the settings file keeps them, with the remote address as 0xC3 carries it.
Provisioning ProvisioningOf(const WifiSettings& s, std::string remoteAddr);

// The frames in the order they are sent: 0xC0 to 0xC2, for "Internet" 0xC3 (and 0xC4, 0xC5 with
// a host name), 0xC6 last.
std::vector<std::string> ProvisioningCommands(const Provisioning& p);

// Sends the frames to the current instrument (g_pInstrumentLink), each repeated until it is
// acknowledged while one budget of five repeats for the whole sequence lasts; polling is held
// off meanwhile. The frames are wiped afterwards. Returns false when any was abandoned.
bool SendProvisioning(std::vector<std::string>& commands);

}  // namespace wifi

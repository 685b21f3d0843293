#pragma once

// WifiSettings.txt: seven text lines, CR LF on disk (a bare LF reads the same).
//   1 flags d1-d4, one digit each: Wi-Fi in use, security (0 none, 1 WPA, 2 WEP),
//     network (0 LAN, 1 Internet), line 5 is an IPv4 address (0) or a host name (1)
//   2 SSID   3 Wi-Fi password (protected)   4 base port   5 remote address or host name
//   6 dynamic-DNS service address   7 dynamic-DNS password (protected)
// Passwords are written in the protected form of platform/data_protection.h; a line without it
// reads as plain text. The file holds credentials and is written with mode 0600.
//
// Both loaders throw std::invalid_argument, with a message naming the file, when line 1 is
// shorter than three characters (an empty file included) or the name is no regular file (a FIFO
// is never waited on): a damaged file the caller reports.

#include <optional>
#include <string>

#include "link/instrument_link.h"

inline constexpr const char* kWifiSettingsFile = "WifiSettings.txt";  // in the working directory

// What the link object takes from the file (lines 2, 3 and 7 are not read).
struct LinkSettings {
    int wifiEnabled = 0;            // d1
    int internet = 0;               // d3
    int remoteIsName = 0;           // d4
    int netPort = kDefaultNetPort;  // line 4's leading decimal, 0 if none; 50111 without a file
    std::string remoteAddr{};  // d4 == 0: line 5's four bytes in network order, empty if invalid
    std::string remoteName{};  // d4 == 1: line 5 as it stands
    std::string dnsAddress{};  // line 6
};

// Loader for the link. A missing file gives the defaults above.
LinkSettings LoadLinkSettings(const std::string& path = kWifiSettingsFile);
// The same for the utility's and quorvelctl's link: a damaged file is told to the operator in a
// box naming it, and gives nullopt (no link until the file is mended).
std::optional<LinkSettings> LoadLinkSettingsTelling(const std::string& path = kWifiSettingsFile);

// Everything the Wi-Fi setup dialog shows and saves. The defaults are those of a missing file.
struct WifiSettings {
    int wifiEnabled = 1;   // d1
    int security = 1;      // d2
    int network = 0;       // d3
    int remoteIsName = 0;  // d4
    std::string ssid{};
    std::string wifiPassword{};
    std::string port{};
    std::string remoteAddress{};
    std::string dnsService{};
    std::string dnsPassword{};
    // Set by the loader when a protected password line could not be opened (written by another
    // user, or damaged): that password reads as empty. Tell the operator once.
    bool passwordUnreadable = false;
};

// Loader for the dialog. A missing file gives the defaults; missing lines give empty texts.
WifiSettings LoadWifiSettings(const std::string& path = kWifiSettingsFile);

struct SaveResult {
    bool ok = false;
    std::string error{};  // for the operator when !ok; holds no secret
};

// Writes the whole file: a temporary file beside it, renamed over it, so a save that fails
// (read-only directory, no key for the passwords) leaves the previous file as it was. Flags
// outside 0-9 are written as 0, and texts end at their first CR, LF or NUL, so each value stays
// on its own line.
[[nodiscard]] SaveResult SaveWifiSettings(const WifiSettings& settings,
                                          const std::string& path = kWifiSettingsFile);

// The four bytes (network order) of a dotted IPv4 address, or empty when the text is not one.
std::string Ipv4Bytes(const std::string& dotted);

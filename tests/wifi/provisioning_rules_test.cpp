// Item 5: what the Wi-Fi setup dialog and quorvelctl provision refuse to send, as one rule.
#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "link/provisioning.h"

namespace {

// A provisioning that is accepted as it stands. Each case starts from it and changes only what it
// needs, so a refusal can be traced to that change.
wifi::Provisioning Good() {
    wifi::Provisioning p;
    p.wifiEnabled = 1;
    p.security = wifi::kWpa;
    p.network = wifi::kInternet;
    p.remoteIsName = 1;
    p.ssid = "Plant";
    p.wifiPassword = "abcdefgh";
    p.port = "50111";
    p.remoteAddr = "router.example";
    p.dnsService = "dyndns.example";
    p.dnsPassword = "dns-secret";
    return p;
}

// Positions in the messages count from 1: in "Pl\rant" the carriage return has index 2 and is
// reported at character 3. The NUL case gives its length, 6, because a plain literal would end
// after "Pl".
TEST(ProvisioningRules, WhatCannotTravelWholeIsRefused) {
    const struct {
        const char* what;
        std::function<void(wifi::Provisioning&)> change;
        const char* says;  // empty: sent
    } cases[] = {
        {"all well", [](wifi::Provisioning&) {}, ""},
        {"SSID with a carriage return", [](wifi::Provisioning& p) { p.ssid = "Pl\rant"; },
         "The network name (SSID) has U+000D (a carriage return) at character 3"},
        {"password with a carriage return",
         [](wifi::Provisioning& p) { p.wifiPassword = "abc\rdefgh"; },
         "The Wi-Fi password has U+000D (a carriage return) at character 4"},
        {"host name with a carriage return",
         [](wifi::Provisioning& p) { p.remoteAddr = "ro\ruter.example"; },
         "The host name has U+000D (a carriage return) at character 3"},
        {"SSID with a NUL", [](wifi::Provisioning& p) { p.ssid = std::string("Pl\0ant", 6); },
         "NUL"},
        {"SSID with a line feed", [](wifi::Provisioning& p) { p.ssid = "Pl\nant"; }, "line feed"},
        {"DNS password with a carriage return",
         [](wifi::Provisioning& p) { p.dnsPassword = "x\r"; }, "dynamic-DNS password"},
        {"empty SSID", [](wifi::Provisioning& p) { p.ssid.clear(); }, "SSID) is empty"},
        {"WPA without a password", [](wifi::Provisioning& p) { p.wifiPassword.clear(); },
         "password is empty"},
        {"WEP without a password",
         [](wifi::Provisioning& p) {
             // WEP needs a password just as WPA does; the next case shows that only a network
             // without security may leave it empty.
             p.security = wifi::kWep;
             p.wifiPassword.clear();
         },
         "password is empty"},
        {"no security, no password",
         [](wifi::Provisioning& p) {
             p.security = wifi::kNoSecurity;
             p.wifiPassword.clear();
         },
         ""},
        {"no host name", [](wifi::Provisioning& p) { p.remoteAddr.clear(); }, "No host name"},
        {"Wi-Fi off, empty SSID",
         [](wifi::Provisioning& p) {
             // An empty SSID is refused while Wi-Fi is on, but with Wi-Fi off the network name is
             // not needed.
             p.wifiEnabled = 0;
             p.ssid.clear();
         },
         ""},
        {"Wi-Fi off, a carriage return still cannot travel",
         [](wifi::Provisioning& p) {
             // The counterpart of the case above: switching Wi-Fi off lifts the demand for a name,
             // not the ban on characters that would break the transfer.
             p.wifiEnabled = 0;
             p.ssid = "a\rb";
         },
         "carriage return"},
        {"LAN: the host name is not sent",
         [](wifi::Provisioning& p) {
             // The same kind of host name is refused in an earlier case, where the network is
             // kInternet; here only the network differs in kind, so the check must depend on it.
             p.network = wifi::kLan;
             p.remoteAddr = "ro\ruter";
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy on each pass keeps the changes of one case out of the next.
        wifi::Provisioning p = Good();
        c.change(p);
        const QString problem = wifi::ProvisioningProblem(p);
        // Every string contains the empty one, so the contains() check below would accept any
        // refusal here. The cases that are sent therefore need their own branch.
        if (*c.says == '\0') {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        } else {
            EXPECT_TRUE(problem.contains(QLatin1String(c.says))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(QLatin1String("Nothing was saved or sent.")));
        }
    }
}

}  // namespace

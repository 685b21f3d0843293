// SPDX-License-Identifier: GPL-3.0-or-later
// Run only inside a private network namespace (netns-run.sh): list --wait-wifi starts the listener
// and the beacon, and an instrument given Wi-Fi settings starts waiting for beacons.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ctl_support.h"
#include "scratch_dir.h"
#include "sim_client.h"

namespace {

TEST(CtlNetwork, ListWaitsForTheWifiInstrumentsThatHearTheBeacon) {
    kestiv_sim::SimProcess sim(
        {"--usb", "COM5:KV-10231", "--multicast", "--wifi", "KV-20488@50111"});
    test_support::ScratchDir work("ctl-net");
    // Wi-Fi on, LAN: the beacon goes to the group on the base port.
    work.Write("WifiSettings.txt", "1100\r\nPlant\r\n\r\n50111\r\n\r\n\r\n\r\n");

    const ctltest::Result r =
        ctltest::Ctl({"list", "--wait-wifi", "10", "--json"}, work.path().string(), sim.PortDir());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray listed = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(listed.size(), 2) << r.out.toStdString();
    EXPECT_EQ(listed[0].toObject(), (QJsonObject{{"connection", "usb"},
                                                 {"port", "COM5"},
                                                 {"serial", "KV-10231"},
                                                 {"name", "KV-10231"}}));
    EXPECT_EQ(listed[1].toObject(),
              (QJsonObject{{"connection", "wifi"}, {"serial", "KV-20488"}, {"name", "KV-20488"}}));

    // Without the wait nothing listens: only the USB instrument.
    const ctltest::Result usbOnly = ctltest::Ctl({"list"}, work.path().string(), sim.PortDir());
    EXPECT_EQ(usbOnly.out, QStringLiteral("COM5\tKV-10231\tKV-10231\n"));
}

// Wi-Fi over USB as the dialog's Save & Apply sends it: 0xC0 to 0xC2, 0xC3 for an Internet
// address, 0xC6 last; the password comes from standard input and is kept protected in
// WifiSettings.txt, never in the clear.
TEST(CtlNetwork, ProvisionSendsTheDialogsFramesAndSavesTheSettings) {
    // The instrument joins the network it was given: the simulator then waits for beacons.
    kestiv_sim::SimProcess sim({"--usb", "COM5:KV-10231"});
    test_support::ScratchDir work("ctl-provision");
    const auto Run = [&](const QStringList& args, const QByteArray& input = {}) {
        return ctltest::Ctl(args, work.path().string(), sim.PortDir(), input);
    };
    const auto Received = [&] {
        sim.WaitContains("COM5", "\x26\r", 5000);
        return sim.Received("COM5");
    };
    const auto Hex = [](std::string_view bytes) { return kestiv_sim::Hex(bytes); };
    const char* kPort = "COM5";
    sim.ClearReceived(kPort);
    const ctltest::Result r =
        Run({"provision", kPort, "--ssid", "Plant", "--security", "wpa", "--password-file", "-",
             "--port", "50111", "--internet", "192.168.1.20"},
            "s3cret-pass\n");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const std::vector<std::string> expected = {
        "240d",
        Hex("\xc0Plant\r"),
        Hex("\xc1s3cret-pass\r"),
        Hex("\xc2"
            "50111\r"),
        Hex("\xc3\xc0\xa8\x01\x14\r"),
        Hex("\xc6"
            "1110\r"),
        "260d",
    };
    EXPECT_EQ(ctltest::Join(ctltest::Sequence(Received())), ctltest::Join(expected));
    const std::string saved = work.Read("WifiSettings.txt");
    EXPECT_EQ(saved.substr(0, saved.find('\r')), "1110");
    EXPECT_NE(saved.find("Plant"), std::string::npos);
    EXPECT_EQ(saved.find("s3cret-pass"), std::string::npos) << "the password is protected";
    EXPECT_EQ(sim.State(kPort)["wifi.ssid"], "Plant");
    EXPECT_EQ(sim.State(kPort)["wifi.password.length"], "11");

    // An address the 0xC3 frame cannot carry is refused before anything is saved or sent.
    sim.ClearReceived(kPort);
    const ctltest::Result refused = Run({"provision", kPort, "--ssid", "Plant", "--security",
                                         "none", "--port", "50111", "--internet", "10.13.0.1"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QLatin1String("here: 13, 0"))) << refused.err.toStdString();
    EXPECT_EQ(sim.Received(kPort), "") << "not even the serial-number query";
    EXPECT_EQ(work.Read("WifiSettings.txt"), saved);
}

}  // namespace

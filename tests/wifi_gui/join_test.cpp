// SPDX-License-Identifier: GPL-3.0-or-later
// After Save & Apply the window follows the instrument until it is heard over the network, or
// says it was not and what to check. The main window against kestiv-sim in a private network
// namespace: the listener beacons to the router address 127.1.2.3 (loopback, and an address the
// instrument's frame can carry), and the simulated instrument joins with what it was sent.
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_fixture.h"
#include "connection/connection_page.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "texts/resource.h"
#include "wifi/join_follow_up.h"

namespace {

using apptest::PumpUntil;
using wifi::JoinFollowUp;
using Outcome = wifi::JoinFollowUp::Outcome;

// Wi-Fi in use, no security, "Internet" with a numeric router address; network name Lab.
constexpr const char* kInternetOnLoopback = "1010\r\nLab\r\n\r\n50111\r\n127.1.2.3\r\n\r\n\r\n";
// The same with Wi-Fi not in use: the window starts no listener.
constexpr const char* kWifiOffAtStart = "0010\r\nLab\r\n\r\n50111\r\n127.1.2.3\r\n\r\n\r\n";
constexpr int kJoinMs = 20000;  // tolerant: a join takes about a second here

class JoinFollowUpTest : public apptest::AppTest {
protected:
    void TearDown() override {
        JoinFollowUp::SetWaitMsForTests(0);
        if (JoinFollowUp* open = JoinFollowUp::Current()) {
            delete open;
        }
        apptest::AppTest::TearDown();
    }

    // The window on the Connection page, connected to the USB instrument SN1001 on COM5.
    void OpenOnConnectionPage(const char* settings) {
        Work().Write("WifiSettings.txt", settings);
        StartSim({"--usb", "COM5:SN1001"});
        OpenWindow();
        ASSERT_TRUE(PumpUntil([&] { return g_bPortOpen && ShownPage() == 0; }));
        ClickTab(3);
        ASSERT_EQ(ShownPage(), 3);
    }

    // Opens Wi-Fi Setup..., lets `edit` work the dialog, and presses Save & Apply.
    void SaveAndApply(const std::function<void(ui::Dialog&)>& edit = {}) {
        ui::SetModalHook([&](ui::Dialog& d) {
            if (d.GetTemplateId() != res::IDD_WIFI_SETUP) {
                return;
            }
            if (edit) {
                edit(d);
            }
            d.GetDlgItem<ui::Button>(ui::IDOK)->Click();
        });
        ClickButton(Connection(), res::IDC_WIFI_SETUP);
        ui::SetModalHook({});
    }

    // Once listed twice, the list was rebuilt and the port let go: the operator chooses the
    // USB entry again, as for a second Save & Apply.
    void ChooseUsbEntry() {
        int usb = -1;
        for (int i = 0; i < Combo().count(); ++i) {
            if (Combo().itemData(i, kListTransportRole).toString().startsWith("USB")) {
                usb = i;
            }
        }
        ASSERT_GE(usb, 0);
        ChooseInList(usb);
        ClickButton(Connection(), res::IDC_CONNECT);
        ASSERT_TRUE(PumpUntil([] { return g_bPortOpen; }));
        if (ShownPage() != 3) {
            ClickTab(3);
        }
        ASSERT_EQ(ShownPage(), 3);
    }

    static bool Reached(Outcome outcome) {
        return PumpUntil(
            [&] {
                const JoinFollowUp* f = JoinFollowUp::Current();
                return f != nullptr && f->outcome() == outcome;
            },
            kJoinMs);
    }

    static std::string Text() {
        const JoinFollowUp* f = JoinFollowUp::Current();
        return f != nullptr ? f->text().toStdString() : std::string();
    }

    // How the list shows SN1001 over the network, e.g. "Wi-Fi, 127.0.0.1"; "" when not listed.
    static std::string NetworkTransport() {
        for (const InstrumentEntry& entry : g_instruments) {
            if (entry.bNetwork == 1 && RecordSerial(entry.nNameIndex) == "SN1001") {
                return TransportText(entry);
            }
        }
        return {};
    }
};

TEST_F(JoinFollowUpTest, SaysWhenTheInstrumentJoinedAndFromWhere) {
    OpenOnConnectionPage(kInternetOnLoopback);
    SaveAndApply();

    JoinFollowUp* followUp = JoinFollowUp::Current();
    ASSERT_NE(followUp, nullptr) << "follows the instrument after accepted settings";
    EXPECT_TRUE(followUp->isVisible());
    EXPECT_FALSE(followUp->isModal()) << "the window goes on meanwhile";
    // Either still waiting, or the join was heard already while the dialog closed.
    if (followUp->outcome() == Outcome::Waiting) {
        EXPECT_NE(Text().find("sent to SN1001 (USB, COM5): network \"Lab\", Internet, port 50111"),
                  std::string::npos)
            << Text();
        EXPECT_NE(Text().find("at most 30 s"), std::string::npos) << Text();
        EXPECT_EQ(followUp->findChild<QProgressBar*>("joinProgress")->maximum(), 30);
    }

    ASSERT_TRUE(Reached(Outcome::Joined)) << Text();
    const std::string transport = NetworkTransport();
    ASSERT_EQ(transport.rfind("Wi-Fi, 127.", 0), 0u) << "listed over the network: " << transport;
    const std::string address = transport.substr(std::string("Wi-Fi, ").size());
    EXPECT_NE(Text().find("SN1001 joined the network \"Lab\" and is connected to Quorvel over "
                          "Wi-Fi from " +
                          address + "."),
              std::string::npos)
        << Text();
    EXPECT_FALSE(followUp->findChild<QProgressBar*>("joinProgress")->isVisible());
    // Following asked the instrument nothing: the settings went once, over USB.
    const std::string received = Sim().Received("COM5");
    EXPECT_EQ(std::count(received.begin(), received.end(), '\xC6'), 1);
    EXPECT_EQ(std::count(received.begin(), received.end(), '\xC0'), 1);
}

// The instrument acknowledges the settings but cannot join (as with a wrong password): after the
// time allowed the window says so and what to check, and keeps watching; once the instrument
// can join, the same window says it did.
TEST_F(JoinFollowUpTest, SaysWhatToCheckWhenItDidNotJoinInTimeAndWhenItJoinsLater) {
    OpenOnConnectionPage(kInternetOnLoopback);
    Sim().Ok("fault COM5 nojoin on");
    JoinFollowUp::SetWaitMsForTests(300);
    SaveAndApply();
    ASSERT_NE(JoinFollowUp::Current(), nullptr);

    ASSERT_TRUE(Reached(Outcome::NotJoined)) << Text();
    const std::string text = Text();
    for (const char* part :
         {"SN1001 has not connected over the network within 1 s", "network name \"Lab\"",
          "security type, No security", "127.1.2.3", "UDP port 50111", "TCP port 50112",
          "Network ports and the firewall", "keeps watching"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << " in:\n" << text;
    }
    EXPECT_EQ(NetworkTransport(), "") << "not listed over the network";

    Sim().Ok("fault COM5 nojoin off");
    ASSERT_TRUE(Reached(Outcome::Joined)) << Text();
    EXPECT_NE(Text().find("SN1001 joined the network \"Lab\""), std::string::npos) << Text();
}

// Settings sent again while the instrument keeps its connection: that connection does not
// confirm them; a new one does.
TEST_F(JoinFollowUpTest, AConnectionFromBeforeTheSettingsDoesNotCount) {
    OpenOnConnectionPage(kInternetOnLoopback);
    SaveAndApply();
    ASSERT_TRUE(Reached(Outcome::Joined)) << Text();
    ChooseUsbEntry();

    JoinFollowUp::SetWaitMsForTests(1500);
    SaveAndApply();  // the same settings: the simulated module keeps its connection
    ASSERT_TRUE(Reached(Outcome::KeptEarlierConnection)) << Text();
    EXPECT_NE(Text().find("SN1001 is still connected over Wi-Fi from 127."), std::string::npos)
        << Text();

    Sim().Ok("drop COM5");  // the module reconnects with what it holds
    ASSERT_TRUE(Reached(Outcome::Joined)) << Text();
}

// Wi-Fi switched on in the dialog only now: nobody listens until the utility starts again, and
// the window says so at once instead of letting the operator wait.
TEST_F(JoinFollowUpTest, SaysAtOnceWhenNothingListensForTheInstrument) {
    OpenOnConnectionPage(kWifiOffAtStart);
    SaveAndApply([](ui::Dialog& d) { d.GetDlgItem<ui::Button>(res::IDC_ENABLE_WIFI)->Click(); });
    ASSERT_NE(JoinFollowUp::Current(), nullptr);
    EXPECT_EQ(JoinFollowUp::Current()->outcome(), Outcome::NotListening);
    EXPECT_NE(Text().find("not listening"), std::string::npos) << Text();
    EXPECT_NE(Text().find("start it again"), std::string::npos) << Text();
}

}  // namespace

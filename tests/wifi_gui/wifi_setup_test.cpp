// The Wi-Fi setup dialog against kestiv-sim: a USB instrument reached through the link's serial
// port, the dialog worked as an operator would (typing, picking items, ticking, clicking), and
// the bytes the instrument received, the settings file and the link checked afterwards.
#include "wifi/wifi_setup_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/sent_in_order.h"
#include "../wifi/private_files_fixture.h"
#include "fake_serial_line.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "sim_client.h"
#include "texts/resource.h"
#include "ui/ui.h"
#include "wifi/join_follow_up.h"

namespace {

using namespace std::string_literals;
using quorvel::testing_support::PrivateFilesTest;
using quorvel::testing_support::ReadRaw;
using quorvel::testing_support::ScopedEnv;
using quorvel::testing_support::WithoutFileOverride;
using quorvel::testing_support::WriteRaw;

constexpr const char* kUsbPort = "COM5";
constexpr int kUsbNumber = 5;
const std::string kAck = "\xA6";
// Not the default base port: the simulated instrument applies what it is sent and waits for
// beacons on this port (on loopback), where nobody else's demo will be beaconing.
constexpr const char* kTestPort = "61703";

QLineEdit* EditOf(ui::Dialog& d, int id) {
    return qobject_cast<QLineEdit*>(d.GetDlgItem(id)->GetSafeHwnd());
}
QComboBox* ComboOf(ui::Dialog& d, int id) {
    return qobject_cast<QComboBox*>(d.GetDlgItem(id)->GetSafeHwnd());
}
bool Enabled(ui::Dialog& d, int id) {
    return d.GetDlgItem(id)->IsWindowEnabled();
}

// Replaces the field's text by typing; the field must be enabled, as for the operator.
void Type(ui::Dialog& d, int id, const QString& text) {
    QLineEdit* edit = EditOf(d, id);
    ASSERT_TRUE(edit->isEnabled()) << "field " << id << " is disabled";
    edit->setFocus(Qt::TabFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Moves the focus on with Tab, as leaving a field does.
void Leave(ui::Dialog& d, int id) {
    QTest::keyClick(EditOf(d, id), Qt::Key_Tab);
}

// Picks an item with the arrow keys, which is a selection change by the operator.
void Pick(ui::Dialog& d, int id, int index) {
    QComboBox* combo = ComboOf(d, id);
    ASSERT_TRUE(combo->isEnabled()) << "combo box " << id << " is disabled";
    for (int step = 0; step < 4 && combo->currentIndex() != index; ++step) {
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    }
    ASSERT_EQ(combo->currentIndex(), index);
}

void Click(ui::Dialog& d, int id) {
    d.GetDlgItem<ui::Button>(id)->Click();
}

// The router access and the port; the rest as the dialog opens without a file (LAN).
void FillIn(ui::Dialog& d, const QString& ssid, const QString& password) {
    Type(d, res::IDC_SSID, ssid);
    Type(d, res::IDC_WIFI_PASSWORD, password);
    Type(d, res::IDC_PORT, kTestPort);
}

std::vector<std::string> FileLines(const std::string& path) {
    const std::string content = ReadRaw(path);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < content.size();) {
        const std::size_t end = content.find("\r\n", start);
        lines.push_back(content.substr(start, end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 2;
    }
    return lines;
}

struct Outcome {
    int result = 0;
    bool leftOpen = false;  // the operator's actions did not close the dialog
};

class WifiSetupTest : public PrivateFilesTest {
protected:
    void SetUp() override {
        PrivateFilesTest::SetUp();
        work_ = dir_ + "/work";
        std::filesystem::create_directory(work_);
        previousDir_ = std::filesystem::current_path();
        std::filesystem::current_path(work_);
        StartInstrument();
        ui::InstallUiSeam();
    }

    // The USB instrument COM5: kestiv-sim's.
    virtual void StartInstrument() {
        sim_ = std::make_unique<kestiv_sim::SimProcess>(
            std::vector<std::string>{"--usb", kUsbPort + ":SN1001"s});
        portDir_.emplace("QUORVEL_PORT_DIR", sim_->PortDir());
    }

    void TearDown() override {
        delete wifi::JoinFollowUp::Current();
        if (link_) {
            link_->ClosePort();
        }
        g_pInstrumentLink = nullptr;
        link_.reset();
        sim_.reset();
        portDir_.reset();
        std::filesystem::current_path(previousDir_);
        std::filesystem::permissions(work_, std::filesystem::perms::owner_all);
        PrivateFilesTest::TearDown();
    }

    // The link as the Connection page makes it (from the settings file), optionally with the USB
    // instrument's port open.
    void MakeLink(bool openUsb) {
        const std::optional<LinkSettings> settings = LoadLinkSettingsTelling();
        ASSERT_TRUE(settings.has_value());
        link_ = std::make_unique<CInstrumentLink>(*settings);
        g_pInstrumentLink = link_.get();
        if (openUsb) {
            ASSERT_EQ(link_->OpenPort(kUsbNumber), kUsbNumber);
            ASSERT_TRUE(g_bPortOpen);
        }
        if (sim_) {
            sim_->ClearReceived(kUsbPort);
        }
    }

    std::string SettingsPath() const { return work_ + "/" + kWifiSettingsFile; }

    // Opens the dialog modally and runs work once it is shown; a dialog that work leaves open is
    // closed with Cancel once its loop runs.
    Outcome Run(const std::function<void(CWifiSetup&)>& work) {
        Outcome outcome;
        CWifiSetup dlg;
        const ui::ModalHook previous = ui::SetModalHook([&](ui::Dialog& shown) {
            if (&shown != &dlg) {
                return;
            }
            EXPECT_TRUE(QTest::qWaitForWindowActive(dlg.GetSafeHwnd()));
            work(dlg);
            QTimer::singleShot(0, dlg.GetSafeHwnd(), [&] {
                outcome.leftOpen = true;
                dlg.EndDialog(ui::IDCANCEL);
            });
        });
        outcome.result = static_cast<int>(dlg.DoModal());
        ui::SetModalHook(previous);
        return outcome;
    }

    std::string Received() { return sim_->Received(kUsbPort); }

    // Save & Apply confirms in the follow-up window, not in a box: what was sent, and (the link
    // here starts no listener) that nothing listens for the instrument yet.
    void ExpectConfirmed(const std::string& ssid) {
        EXPECT_EQ(boxes_.Count(), 0u);
        const wifi::JoinFollowUp* followUp = wifi::JoinFollowUp::Current();
        ASSERT_NE(followUp, nullptr);
        const std::string text = followUp->text().toStdString();
        EXPECT_NE(text.find("were sent to the instrument: network \"" + ssid + "\""),
                  std::string::npos)
            << text;
        EXPECT_EQ(followUp->outcome(), wifi::JoinFollowUp::Outcome::NotListening) << text;
    }

    ::testing::AssertionResult SentInOrder(const std::vector<std::string>& commands) {
        return testsupport::SentInOrder(Received(), commands);
    }

    std::string work_;
    std::filesystem::path previousDir_;
    std::unique_ptr<kestiv_sim::SimProcess> sim_;
    std::optional<ScopedEnv> portDir_;
    std::unique_ptr<CInstrumentLink> link_;
    ui::MessageBoxRecorder boxes_;
};

TEST_F(WifiSetupTest, LanSendsTheRouterAccessPortAndFlagsOnly) {
    MakeLink(true);
    const Outcome out = Run([](CWifiSetup& d) {
        // No file yet: Wi-Fi ticked, WPA, LAN.
        EXPECT_EQ(d.IsDlgButtonChecked(res::IDC_ENABLE_WIFI), 1);
        EXPECT_EQ(ComboOf(d, res::IDC_SECURITY)->currentText(), "WPA");
        EXPECT_EQ(ComboOf(d, res::IDC_NETWORK)->currentText(), "LAN");
        EXPECT_FALSE(Enabled(d, res::IDC_IP_ADDRESS));
        FillIn(d, "Plant-7", "s3cret pass");
        Click(d, ui::IDOK);
    });
    EXPECT_EQ(out.result, ui::IDOK);
    EXPECT_FALSE(out.leftOpen);
    ExpectConfirmed("Plant-7");
    EXPECT_TRUE(SentInOrder({"\xC0Plant-7\r", "\xC1s3cret pass\r", "\xC2"s + kTestPort + "\r",
                             "\xC6"
                             "1100\r"}));
    const std::vector<std::string> lines = FileLines(SettingsPath());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "1100");
    EXPECT_EQ(lines[1], "Plant-7");
    EXPECT_EQ(lines[2].find("s3cret"), std::string::npos) << "the password is stored protected";
    EXPECT_EQ(LoadWifiSettings(SettingsPath()).wifiPassword, "s3cret pass");
    EXPECT_EQ(sim_->State(kUsbPort)["wifi.flags"], "1100");
    EXPECT_EQ(link_->m_bWifiEnabled, 1);
    EXPECT_EQ(link_->m_bInternet, 0);
    EXPECT_EQ(link_->m_nNetPort.load(), 61703);
}

struct InternetCase {
    const char* name;
    const char* address;              // typed into IP Address
    std::vector<std::string> c3toC5;  // the commands between 0xC2 and 0xC6
    int remoteIsName;                 // d4
    bool dnsFieldsEnabled;            // after leaving the address field
};

class InternetAddress : public WifiSetupTest, public ::testing::WithParamInterface<InternetCase> {};

TEST_P(InternetAddress, ReachesTheInstrumentFileAndLinkIntact) {
    const InternetCase& c = GetParam();
    MakeLink(true);
    link_->m_bWifiEnabled = 1;  // saved in use, so leaving the address field settles the DNS rule
    bool dnsEnabled = false;
    const Outcome out = Run([&](CWifiSetup& d) {
        FillIn(d, "Site", "pw");
        Pick(d, res::IDC_NETWORK, CWifiSetup::kInternet);
        ASSERT_TRUE(Enabled(d, res::IDC_IP_ADDRESS));
        ASSERT_FALSE(Enabled(d, res::IDC_DNS_ADDRESS));
        Type(d, res::IDC_IP_ADDRESS, c.address);
        Leave(d, res::IDC_IP_ADDRESS);
        dnsEnabled = Enabled(d, res::IDC_DNS_ADDRESS) && Enabled(d, res::IDC_DNS_PASSWORD) &&
                     Enabled(d, res::IDC_DNS_ADDRESS_LABEL) &&
                     Enabled(d, res::IDC_DNS_PASSWORD_LABEL);
        if (dnsEnabled) {
            Type(d, res::IDC_DNS_ADDRESS, "dyn.example.net");
            Type(d, res::IDC_DNS_PASSWORD, "dnspw");
        }
        Click(d, ui::IDOK);
    });
    EXPECT_EQ(out.result, ui::IDOK);
    ExpectConfirmed("Site");
    EXPECT_EQ(dnsEnabled, c.dnsFieldsEnabled);

    const std::string flags = "11"s + "1" + std::to_string(c.remoteIsName);
    std::vector<std::string> commands = {"\xC0Site\r", "\xC1pw\r", "\xC2"s + kTestPort + "\r"};
    commands.insert(commands.end(), c.c3toC5.begin(), c.c3toC5.end());
    commands.push_back("\xC6" + flags + "\r");
    EXPECT_TRUE(SentInOrder(commands));
    const std::vector<std::string> lines = FileLines(SettingsPath());
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], flags);
    EXPECT_EQ(lines[4], c.address);
    EXPECT_EQ(link_->m_bInternet, 1);
    EXPECT_EQ(link_->m_bRemoteIsName, c.remoteIsName);
    if (c.remoteIsName == 1) {
        EXPECT_EQ(link_->m_strRemoteName, c.address);
    } else {
        EXPECT_EQ(kestiv_sim::Hex(link_->m_strRemoteAddr),
                  kestiv_sim::Hex(c.c3toC5[0].substr(1, 4)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InternetAddress,
    ::testing::Values(InternetCase{"Dotted", "198.51.100.7", {"\xC3\xC6\x33\x64\x07\r"s}, 0, false},
                      InternetCase{"HostName",
                                   "plant.example",
                                   {"\xC3plant.example\r",
                                    "\xC4"
                                    "dyn.example.net\r",
                                    "\xC5"
                                    "dnspw\r"},
                                   1,
                                   true}),
    [](const ::testing::TestParamInfo<InternetCase>& param) { return param.param.name; });

// The retry budget in virtual time: the USB instrument is a scripted line whose acknowledges
// (and how late they come) the test decides, and each unacknowledged command costs the dialog
// its 200 ms wait.
class WifiRetryBudget : public WifiSetupTest {
protected:
    void StartInstrument() override { instrument_ = &ports_.emplace().Add(kUsbPort); }

    // Fills in the router access and applies it; the commands the instrument received.
    std::vector<std::string> Apply() {
        Run([](CWifiSetup& d) {
            FillIn(d, "A", "B");
            Click(d, ui::IDOK);
        });
        std::vector<std::string> sent;
        for (const fakeline::Written& w : instrument_->Writes()) {
            sent.push_back(kestiv_sim::Hex(w.bytes));
        }
        return sent;
    }
    std::int64_t ElapsedMs() { return ports_->Clock().ElapsedMs(); }

    const std::string c0_ = kestiv_sim::Hex(
        "\xC0"
        "A\r");
    const std::string c1_ = kestiv_sim::Hex(
        "\xC1"
        "B\r");
    const std::string c2_ = kestiv_sim::Hex("\xC2"s + kTestPort + "\r");
    const std::string c6_ = kestiv_sim::Hex(
        "\xC6"
        "1100\r");
    std::optional<fakeline::FakePorts> ports_;
    fakeline::FakeDevice* instrument_ = nullptr;
};

// The five retries are one budget for all the commands the dialog sends, not five each.
struct SharedBudgetCase {
    const char* name;
    int ackEvery;  // the instrument acknowledges every n-th command; 0: none
    int c0Sent, c1Sent, c2Sent;
    std::int64_t tookMs;
};

class WifiSharedRetryBudget : public WifiRetryBudget,
                              public ::testing::WithParamInterface<SharedBudgetCase> {};

TEST_P(WifiSharedRetryBudget, AbandonsTheCommandThatFindsItUsedUpAndSavesAllTheSame) {
    const SharedBudgetCase& c = GetParam();
    instrument_->SetScript([every = c.ackEvery](const std::string&, int nth) {
        return every > 0 && nth % every == 0 ? fakeline::Reply(kAck) : fakeline::Answer{};
    });
    MakeLink(true);
    const std::vector<std::string> sent = Apply();
    std::vector<std::string> expected(static_cast<std::size_t>(c.c0Sent), c0_);
    expected.insert(expected.end(), static_cast<std::size_t>(c.c1Sent), c1_);
    expected.insert(expected.end(), static_cast<std::size_t>(c.c2Sent), c2_);
    expected.push_back(c6_);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(ElapsedMs(), c.tookMs);
    ASSERT_EQ(boxes_.Count(), 1u);
    EXPECT_EQ(boxes_.Records()[0].text, "Wifi settings have not been accepted");
    EXPECT_EQ(boxes_.Records()[0].style & 0xF0u, ui::MB_ICONERROR);
    EXPECT_EQ(wifi::JoinFollowUp::Current(), nullptr) << "nothing to follow";
    EXPECT_EQ(FileLines(SettingsPath()).at(1), "A") << "the settings are saved all the same";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WifiSharedRetryBudget,
    ::testing::Values(
        // C0 uses up all five retries; C1, C2 and C6 are sent once each and abandoned.
        SharedBudgetCase{"NothingAcknowledged", 0, 6, 1, 1, 9 * 200},
        // Every third command acknowledged: C0 fails twice (3 left), C1 twice (1 left), C2 twice
        // (the second is abandoned), although a budget per command would have carried it through.
        SharedBudgetCase{"EveryThirdAcknowledged", 3, 3, 3, 2, 6 * 200}),
    [](const ::testing::TestParamInfo<SharedBudgetCase>& p) { return std::string(p.param.name); });

// An acknowledge later than the 200 ms wait makes the dialog send the command again.
TEST_F(WifiRetryBudget, AnAcknowledgeLaterThanTheWaitCostsOneRetry) {
    struct Case {
        std::int64_t firstAckAfterMs;  // the others come at once
        int c0Sent;
        std::int64_t tookMs;
    } cases[] = {{0, 1, 0}, {199, 1, 199}, {200, 2, 200}, {450, 2, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstAckAfterMs);
        instrument_->SetScript([&c, asked = 0](const std::string&, int) mutable {
            return fakeline::Reply(kAck, ++asked == 1 ? c.firstAckAfterMs : 0);
        });
        MakeLink(true);
        const std::int64_t start = ElapsedMs();
        const std::size_t before = instrument_->Writes().size();
        const std::vector<std::string> sent = Apply();
        std::vector<std::string> expected(static_cast<std::size_t>(c.c0Sent), c0_);
        expected.insert(expected.end(), {c1_, c2_, c6_});
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before),
                                           sent.end()),
                  expected);
        EXPECT_EQ(ElapsedMs() - start, c.tookMs);
        ExpectConfirmed("A");
        boxes_.Clear();
        link_->ClosePort();
        ports_->Clock().SleepMs(1000);  // the late acknowledge is gone before the next case
    }
}

// Save && Exit stores the settings and sends nothing, with the instrument's port open or
// without any (then it needs no USB connection and shows no warning).
class SaveAndExit : public WifiSetupTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SaveAndExit, SavesToFileAndLinkAndSendsNothing) {
    const bool usbOpen = GetParam();
    MakeLink(usbOpen);
    const Outcome out = Run([](CWifiSetup& d) {
        Type(d, res::IDC_SSID, "Offline");
        Type(d, res::IDC_PORT, kTestPort);
        Click(d, res::IDC_SAVE_EXIT);
    });
    EXPECT_EQ(out.result, ui::IDCANCEL);
    EXPECT_FALSE(out.leftOpen);
    EXPECT_EQ(boxes_.Count(), 0u);
    EXPECT_EQ(FileLines(SettingsPath()).at(1), "Offline");
    EXPECT_EQ(link_->m_bWifiEnabled, 1);
    EXPECT_EQ(link_->m_nNetPort.load(), 61703);
    // Anything sent would have been logged by now: the instrument answers within milliseconds.
    EXPECT_FALSE(sim_->WaitReceived(kUsbPort, 1, 100));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveAndExit, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "UsbOpen" : "NoUsb";
                         });

TEST_F(WifiSetupTest, WithoutUsbSaveAndApplyWarnsSavesAndStaysOpen) {
    MakeLink(false);
    const Outcome out = Run([](CWifiSetup& d) {
        Type(d, res::IDC_SSID, "Offline");
        Type(d, res::IDC_WIFI_PASSWORD, "pw");
        Type(d, res::IDC_PORT, kTestPort);
        Click(d, ui::IDOK);
    });
    EXPECT_TRUE(out.leftOpen);
    ASSERT_EQ(boxes_.Count(), 1u);
    // The fixed text, then that the settings were saved and what to do.
    EXPECT_EQ(boxes_.Records()[0].text.rfind(
                  "You must have a USB connection\nto change Wifi settings.\n\nThe settings were "
                  "saved.\nTo send them to an instrument, plug in its USB cable,",
                  0),
              0u)
        << boxes_.Records()[0].text;
    EXPECT_EQ(boxes_.Records()[0].style & 0xF0u, ui::MB_ICONWARNING);
    EXPECT_EQ(FileLines(SettingsPath()).at(1), "Offline");
    EXPECT_EQ(link_->m_bWifiEnabled, 1) << "the link holds the new settings too";
}

// With Wi-Fi not ticked the settings go out over whatever the link has; with nothing at all,
// every command fails.
TEST_F(WifiSetupTest, WifiOffWithoutAnyConnectionFailsEveryCommand) {
    MakeLink(false);
    const Outcome out = Run([](CWifiSetup& d) {
        Click(d, res::IDC_ENABLE_WIFI);
        Click(d, ui::IDOK);
    });
    EXPECT_EQ(out.result, ui::IDOK);
    ASSERT_EQ(boxes_.Count(), 1u);
    EXPECT_EQ(boxes_.Records()[0].text, "Wifi settings have not been accepted");
    EXPECT_EQ(FileLines(SettingsPath()).at(0), "0100");
    EXPECT_EQ(link_->m_bWifiEnabled, 0);
}

struct EnableCase {
    const char* name;
    int security;  // in the file, Wi-Fi not ticked
    bool passwordAfterTicking;
};

class EnableRules : public WifiSetupTest, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(EnableRules, TickingWifiEnablesThePasswordForSecuredNetworksOnly) {
    const EnableCase& c = GetParam();
    WriteRaw(SettingsPath(), "0" + std::to_string(c.security) + "00\r\nSSID\r\n\r\n50111\r\n");
    MakeLink(true);
    Run([&](CWifiSetup& d) {
        EXPECT_FALSE(Enabled(d, res::IDC_SSID));
        EXPECT_FALSE(Enabled(d, res::IDC_SECURITY));
        Click(d, res::IDC_ENABLE_WIFI);
        EXPECT_TRUE(Enabled(d, res::IDC_SSID));
        EXPECT_TRUE(Enabled(d, res::IDC_PORT));
        EXPECT_TRUE(Enabled(d, res::IDC_SECURITY));
        EXPECT_TRUE(Enabled(d, res::IDC_NETWORK));
        EXPECT_EQ(Enabled(d, res::IDC_WIFI_PASSWORD), c.passwordAfterTicking);
        EXPECT_FALSE(Enabled(d, res::IDC_IP_ADDRESS)) << "LAN";
        Click(d, res::IDC_ENABLE_WIFI);
        EXPECT_FALSE(Enabled(d, res::IDC_SSID));
        EXPECT_FALSE(Enabled(d, res::IDC_WIFI_PASSWORD));
        d.EndDialog(ui::IDCANCEL);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnableRules,
    ::testing::Values(EnableCase{"Wep", CWifiSetup::kWep, true},
                      EnableCase{"Wpa", CWifiSetup::kWpa, true},
                      EnableCase{"NoSecurity", CWifiSetup::kNoSecurity, false}),
    [](const ::testing::TestParamInfo<EnableCase>& param) { return param.param.name; });

TEST_F(WifiSetupTest, OpensWithTheSavedSettingsAndMaskedPasswords) {
    WifiSettings saved;
    saved.wifiEnabled = 1;
    saved.security = CWifiSetup::kWep;
    saved.network = CWifiSetup::kInternet;
    saved.remoteIsName = 1;
    saved.ssid = "Lab";
    saved.wifiPassword = "wep-key-1";
    saved.port = "50111";
    saved.remoteAddress = "lab.example";
    saved.dnsService = "dyn.example.net";
    saved.dnsPassword = "dns-key";
    ASSERT_TRUE(SaveWifiSettings(saved, SettingsPath()).ok);
    MakeLink(true);
    Run([](CWifiSetup& d) {
        EXPECT_EQ(d.IsDlgButtonChecked(res::IDC_ENABLE_WIFI), 1);
        EXPECT_EQ(ComboOf(d, res::IDC_SECURITY)->currentText(), "WEP");
        EXPECT_EQ(ComboOf(d, res::IDC_NETWORK)->currentText(), "Internet");
        EXPECT_EQ(d.GetDlgItemText(res::IDC_SSID), "Lab");
        EXPECT_EQ(d.GetDlgItemText(res::IDC_WIFI_PASSWORD), "wep-key-1");
        EXPECT_EQ(d.GetDlgItemText(res::IDC_IP_ADDRESS), "lab.example");
        EXPECT_EQ(d.GetDlgItemText(res::IDC_DNS_PASSWORD), "dns-key");
        EXPECT_EQ(EditOf(d, res::IDC_WIFI_PASSWORD)->echoMode(), QLineEdit::Password);
        EXPECT_EQ(EditOf(d, res::IDC_DNS_PASSWORD)->echoMode(), QLineEdit::Password);
        // A host name with Wi-Fi and Internet: the dynamic-DNS fields are open at once.
        EXPECT_TRUE(Enabled(d, res::IDC_DNS_ADDRESS));
        EXPECT_TRUE(Enabled(d, res::IDC_REMOTE_GROUP));
        EXPECT_EQ(ComboOf(d, res::IDC_SECURITY)->count(), 3);
        EXPECT_EQ(ComboOf(d, res::IDC_NETWORK)->itemText(1), "Internet");
        Pick(d, res::IDC_NETWORK, CWifiSetup::kLan);
        EXPECT_FALSE(Enabled(d, res::IDC_IP_ADDRESS));
        EXPECT_FALSE(Enabled(d, res::IDC_IP_ADDRESS_LABEL));
        EXPECT_FALSE(Enabled(d, res::IDC_HELP_REMOTE));
        d.EndDialog(ui::IDCANCEL);
    });
    EXPECT_EQ(boxes_.Count(), 0u);
    EXPECT_EQ(LoadWifiSettings(SettingsPath()).network, CWifiSetup::kInternet)
        << "Cancel saves nothing";
}

// The flags are one digit each: typed text picks the item it names in any letter case, and
// text that names none leaves the selection as it was.
TEST_F(WifiSetupTest, TypedComboTextIsStoredOnlyAsAnItem) {
    MakeLink(false);
    Run([](CWifiSetup& d) {
        Pick(d, res::IDC_SECURITY, CWifiSetup::kNoSecurity);
        ASSERT_FALSE(Enabled(d, res::IDC_WIFI_PASSWORD));
        QComboBox* security = ComboOf(d, res::IDC_SECURITY);
        security->lineEdit()->selectAll();
        QTest::keyClicks(security->lineEdit(), "wep");
        EXPECT_EQ(security->currentIndex(), CWifiSetup::kWep);
        EXPECT_TRUE(Enabled(d, res::IDC_WIFI_PASSWORD));
        Pick(d, res::IDC_NETWORK, CWifiSetup::kInternet);
        QComboBox* network = ComboOf(d, res::IDC_NETWORK);
        network->lineEdit()->selectAll();
        QTest::keyClicks(network->lineEdit(), "Ethernet 5");
        Type(d, res::IDC_PORT, kTestPort);
        Click(d, res::IDC_SAVE_EXIT);
    });
    // Internet kept; its empty address field counts as a host name.
    EXPECT_EQ(FileLines(SettingsPath()).at(0), "1211");
}

TEST_F(WifiSetupTest, ReadOnlyDirectoryIsReportedAndKeepsTheOldFile) {
    WithoutFileOverride noOverride;
    if (!noOverride.effective()) {
        GTEST_SKIP() << "running as root and cannot give up the file-permission override";
    }
    const std::string old = "1100\r\nOld\r\n\r\n50111\r\n\r\n\r\n\r\n";
    WriteRaw(SettingsPath(), old);
    MakeLink(true);
    std::filesystem::permissions(
        work_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const Outcome out = Run([](CWifiSetup& d) {
        Type(d, res::IDC_SSID, "New");
        Type(d, res::IDC_WIFI_PASSWORD, "pw");
        Pick(d, res::IDC_NETWORK, CWifiSetup::kInternet);
        Type(d, res::IDC_IP_ADDRESS, "198.51.100.1");
        Click(d, res::IDC_SAVE_EXIT);
        Click(d, ui::IDOK);
    });
    EXPECT_TRUE(out.leftOpen) << "the operator can fix the directory and save again";
    ASSERT_EQ(boxes_.Count(), 2u);
    for (const ui::MessageBoxRecorder::Record& box : boxes_.Records()) {
        EXPECT_NE(box.text.find("not saved"), std::string::npos) << box.text;
        EXPECT_EQ(box.style & 0xF0u, ui::MB_ICONERROR);
    }
    EXPECT_EQ(ReadRaw(SettingsPath()), old);
    EXPECT_EQ(link_->m_bInternet, 0) << "the link keeps what the file says";
    EXPECT_FALSE(sim_->WaitReceived(kUsbPort, 1, 100));
}

TEST_F(WifiSetupTest, DamagedFileOpensWithoutItsValuesAndTellsTheOperator) {
    WriteRaw(SettingsPath(), "1\r\nKeep me?\r\n");
    Run([](CWifiSetup& d) {
        EXPECT_EQ(d.GetDlgItemText(res::IDC_SSID), "");
        EXPECT_EQ(d.IsDlgButtonChecked(res::IDC_ENABLE_WIFI), 1);
        EXPECT_EQ(ComboOf(d, res::IDC_SECURITY)->currentText(), "WPA");
        EXPECT_EQ(ComboOf(d, res::IDC_NETWORK)->currentText(), "LAN");
        Type(d, res::IDC_SSID, "Repaired");
        Type(d, res::IDC_PORT, kTestPort);
        Click(d, res::IDC_SAVE_EXIT);
    });
    ASSERT_EQ(boxes_.Count(), 1u);
    EXPECT_NE(boxes_.Records()[0].text.find("WifiSettings.txt"), std::string::npos);
    EXPECT_EQ(LoadWifiSettings(SettingsPath()).ssid, "Repaired")
        << "without a link the file can still be repaired";
}

TEST_F(WifiSetupTest, UnreadablePasswordsAreToldOnceAndLeftEmpty) {
    BecomeSecondUser();
    WifiSettings other;
    other.ssid = "Shared";
    other.wifiPassword = "theirs";
    other.dnsPassword = "theirs too";
    ASSERT_TRUE(SaveWifiSettings(other, SettingsPath()).ok);
    BecomeFirstUser();
    MakeLink(true);
    Run([](CWifiSetup& d) {
        EXPECT_EQ(d.GetDlgItemText(res::IDC_SSID), "Shared");
        EXPECT_EQ(d.GetDlgItemText(res::IDC_WIFI_PASSWORD), "");
        EXPECT_EQ(d.GetDlgItemText(res::IDC_DNS_PASSWORD), "");
        d.EndDialog(ui::IDCANCEL);
    });
    ASSERT_EQ(boxes_.Count(), 1u);
    EXPECT_NE(boxes_.Records()[0].text.find("password"), std::string::npos);
    EXPECT_EQ(boxes_.Records()[0].text.find("theirs"), std::string::npos);
}

}  // namespace

namespace {

// An address part of 0 or 13 cannot travel in the 0xC3 frame (it is zero-terminated text that
// the instrument ends at a carriage return): the rest would reach the instrument as another
// command. Such an address is refused before anything is saved or sent.
struct UncarriedAddress {
    const char* name;
    const char* address;
    const char* parts;  // as the message names them
};

class AddressThatCannotTravel : public WifiSetupTest,
                                public ::testing::WithParamInterface<UncarriedAddress> {};

TEST_P(AddressThatCannotTravel, IsRefusedWithNothingSavedOrSent) {
    const UncarriedAddress& c = GetParam();
    MakeLink(true);
    const Outcome out = Run([&](CWifiSetup& d) {
        FillIn(d, "Site", "pw");
        Pick(d, res::IDC_NETWORK, CWifiSetup::kInternet);
        Type(d, res::IDC_IP_ADDRESS, c.address);
        Leave(d, res::IDC_IP_ADDRESS);
        Click(d, ui::IDOK);
    });
    EXPECT_TRUE(out.leftOpen) << "the operator can correct the address";
    ASSERT_EQ(boxes_.Count(), 1u);
    const std::string text = boxes_.Records()[0].text;
    EXPECT_NE(text.find(c.address), std::string::npos) << text;
    EXPECT_NE(text.find("(here: "s + c.parts + ")"), std::string::npos) << text;
    EXPECT_NE(text.find("host name"), std::string::npos) << "says what to do instead: " << text;
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    EXPECT_FALSE(sim_->WaitReceived(kUsbPort, 1, 100));
    EXPECT_EQ(sim_->State(kUsbPort)["wifi.flags"], "") << "the instrument was not touched";
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressThatCannotTravel,
                         ::testing::Values(UncarriedAddress{"ZeroAndCr", "10.0.0.13", "0, 0, 13"},
                                           UncarriedAddress{"Zero", "192.168.0.20", "0"},
                                           UncarriedAddress{"CrFirst", "13.1.2.3", "13"}),
                         [](const ::testing::TestParamInfo<UncarriedAddress>& param) {
                             return param.param.name;
                         });

// Item 5: a text its frame cannot carry whole (the instrument keeps what comes before a carriage
// return) or one that leaves the instrument unable to join is refused by Save & Apply, with the
// character and its place, before anything is saved or sent: the same rule as quorvelctl's.
struct UncarriedText {
    const char* name;
    QString ssid;
    QString password;
    QString host;  // Internet by host name when not empty
    const char* says;
};

class TextThatCannotTravel : public WifiSetupTest,
                             public ::testing::WithParamInterface<UncarriedText> {};

TEST_P(TextThatCannotTravel, IsRefusedWithNothingSavedOrSent) {
    const UncarriedText& c = GetParam();
    MakeLink(true);
    // A carriage return cannot be typed (Return presses Save & Apply): the text is put in as a
    // paste would put it.
    const auto put = [](CWifiSetup& d, int id, const QString& text) {
        EditOf(d, id)->setFocus(Qt::TabFocusReason);
        EditOf(d, id)->setText(text);
    };
    const Outcome out = Run([&](CWifiSetup& d) {
        FillIn(d, "Plant", "pw");
        put(d, res::IDC_SSID, c.ssid);
        put(d, res::IDC_WIFI_PASSWORD, c.password);
        if (!c.host.isEmpty()) {
            Pick(d, res::IDC_NETWORK, CWifiSetup::kInternet);
            Type(d, res::IDC_IP_ADDRESS, "router.example");
            Leave(d, res::IDC_IP_ADDRESS);
            put(d, res::IDC_IP_ADDRESS, c.host);
        }
        Click(d, ui::IDOK);
    });
    EXPECT_TRUE(out.leftOpen) << "the operator can correct the text";
    ASSERT_EQ(boxes_.Count(), 1u);
    const std::string text = boxes_.Records()[0].text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
    EXPECT_NE(text.find("Nothing was saved or sent."), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(SettingsPath()));
    EXPECT_FALSE(sim_->WaitReceived(kUsbPort, 1, 100));
    EXPECT_EQ(sim_->State(kUsbPort)["wifi.flags"], "") << "the instrument was not touched";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextThatCannotTravel,
    ::testing::Values(
        UncarriedText{"SsidWithCr",
                      QStringLiteral("Pl\rant"),
                      QStringLiteral("pw"),
                      {},
                      "The network name (SSID) has U+000D (a carriage return) at character 3"},
        UncarriedText{"PasswordWithCr",
                      QStringLiteral("Plant"),
                      QStringLiteral("abc\rdefgh"),
                      {},
                      "The Wi-Fi password has U+000D (a carriage return) at character 4"},
        UncarriedText{"HostWithCr", QStringLiteral("Plant"), QStringLiteral("pw"),
                      QStringLiteral("ro\ruter.example"),
                      "The host name has U+000D (a carriage return) at character 3"},
        UncarriedText{"EmptySsid", QString(), QStringLiteral("pw"), {}, "SSID) is empty"},
        UncarriedText{
            "WpaWithoutPassword", QStringLiteral("Plant"), QString(), {}, "password is empty"}),
    [](const ::testing::TestParamInfo<UncarriedText>& param) { return param.param.name; });

// With Wi-Fi ticked the listener needs the base port and the next one; 65535 would make it bind
// port 0. Both save buttons refuse such a port; with Wi-Fi off the port is not used.
TEST_F(WifiSetupTest, APortThatBreaksThePairIsRefusedByBothSaves) {
    MakeLink(true);
    for (const char* port : {"0", "65535", "99999", "", "5O111"}) {
        for (const int button :
             {static_cast<int>(ui::IDOK), static_cast<int>(res::IDC_SAVE_EXIT)}) {
            boxes_.Clear();
            const Outcome out = Run([&](CWifiSetup& d) {
                Type(d, res::IDC_SSID, "Site");
                Type(d, res::IDC_PORT, port);
                Click(d, button);
            });
            EXPECT_TRUE(out.leftOpen) << port;
            ASSERT_EQ(boxes_.Count(), 1u) << port;
            EXPECT_NE(boxes_.Records()[0].text.find("49152 to 65534"), std::string::npos)
                << boxes_.Records()[0].text;
            EXPECT_FALSE(std::filesystem::exists(SettingsPath())) << port;
        }
    }
    EXPECT_FALSE(sim_->WaitReceived(kUsbPort, 1, 100));

    boxes_.Clear();
    const Outcome off = Run([](CWifiSetup& d) {
        Type(d, res::IDC_SSID, "Site");
        Type(d, res::IDC_PORT, "");
        Click(d, res::IDC_ENABLE_WIFI);
        Click(d, res::IDC_SAVE_EXIT);
    });
    EXPECT_FALSE(off.leftOpen);
    EXPECT_EQ(boxes_.Count(), 0u);
    EXPECT_EQ(FileLines(SettingsPath()).at(0), "0100");
}

// Leaving the address field decides on the dynamic-DNS fields from the Wi-Fi setting last saved
// (the link's), not from the box as it is ticked now.
TEST_F(WifiSetupTest, TheDnsRuleFollowsTheSavedWifiSettingNotTheBox) {
    for (const bool savedInUse : {false, true}) {
        // Saved: Wi-Fi off, Internet; the address field is open for editing either way.
        WriteRaw(SettingsPath(), "0110\r\nSite\r\n\r\n50111\r\n198.51.100.7\r\n\r\n\r\n");
        MakeLink(true);
        link_->m_bWifiEnabled = savedInUse ? 1 : 0;
        bool dnsEnabled = true;
        Run([&](CWifiSetup& d) {
            if (!savedInUse) {
                Click(d, res::IDC_ENABLE_WIFI);  // ticked now, not saved
            }
            Type(d, res::IDC_IP_ADDRESS, "plant.example");
            Leave(d, res::IDC_IP_ADDRESS);
            dnsEnabled = Enabled(d, res::IDC_DNS_ADDRESS) && Enabled(d, res::IDC_DNS_PASSWORD);
            d.EndDialog(ui::IDCANCEL);
        });
        EXPECT_EQ(dnsEnabled, savedInUse)
            << (savedInUse ? "saved in use, box clear" : "box ticked, saved off");
        link_->ClosePort();
    }
}

}  // namespace

#pragma once

// The utility's main window against kestiv-sim: each test gets its own working directory (the
// utility keeps WifiSettings.txt and DevicesDB.str there) and its own simulator, whose port
// directory is the utility's set of USB ports.

#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/quorvel_dlg.h"
#include "pump_until.h"
#include "scratch_dir.h"
#include "sim_client.h"
#include "ui/ui.h"

namespace apptest {

// A private temporary directory, made the working directory while it lives.
using WorkDir = test_support::ScratchWorkingDir;
using test_support::PumpFor;
using test_support::PumpUntil;

using NameRecords = std::vector<std::pair<std::string, std::string>>;  // serial, name

// DevicesDB.str as the utility writes it, and back.
std::string DevicesDbBytes(const NameRecords& records);
NameRecords ParseDevicesDb(const std::string& bytes);

// Wi-Fi enabled, LAN, base port 50111: the beacon goes to the multicast group, which the
// network namespace routes to loopback.
inline constexpr const char* kLanWifiSettings = "1000\r\n\r\n\r\n50111\r\n\r\n\r\n\r\n";

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts kestiv-sim with these arguments (e.g. {"--usb", "COM5:SN1001"}); its port
    // directory becomes QUORVEL_PORT_DIR.
    void StartSim(const std::vector<std::string>& args);
    // Creates and shows the main window as the application does (without its modal loop) and
    // lets the start-up run to its end.
    void OpenWindow();
    void OpenWindow(std::unique_ptr<CQuorvelDlg> window);
    // The window with Wi-Fi on (kLanWifiSettings) and the simulated Wi-Fi instrument SN7001.
    void OpenWithWifiInstrument();

    // Dispatches everything posted until now, and what that posts in turn before it.
    void Settle();

    CQuorvelDlg& Main() { return *m_window; }
    CMyTabControl& Tabs() { return m_window->m_tabHost; }
    CConnection& Connection() { return m_window->m_tabHost.m_connection; }
    QComboBox& Combo();
    std::string Status() const { return m_window->GetDlgItemText(res::IDC_STATUS); }
    // The notice shown in passing (its whole text), or "" when none is on screen.
    std::string Notice() const;
    // The one page that is visible, or -1 when none or more than one is.
    int ShownPage();

    // What the operator does.
    void ClickTab(int index);
    void ClickButton(ui::Window& window, int id);
    void OpenList();  // opens and closes the drop-down list
    void ChooseInList(int position);
    void TypeName(const std::string& text);
    void ClickEnd() { ClickButton(Main(), res::IDC_END); }

    // The item texts of the drop-down list, in list order.
    std::vector<std::string> ListItems();

    kestiv_sim::SimProcess& Sim() { return *m_sim; }
    // Forgets what instrument id received, once the bytes already sent to it have arrived: the
    // Readings page may have polled just before, and its last answers be on their way still.
    void ClearReceived(const std::string& id);
    const WorkDir& Work() const { return *m_work; }

    // Answers every box no test answers itself, so none can wait for a person.
    std::unique_ptr<ui::MessageBoxRecorder> m_boxes;
    std::unique_ptr<WorkDir> m_work;
    std::unique_ptr<kestiv_sim::SimProcess> m_sim;
    std::unique_ptr<CQuorvelDlg> m_window;
};

}  // namespace apptest

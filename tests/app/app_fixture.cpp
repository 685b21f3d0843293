/*
 * Gives the application tests a working directory, a simulated instrument and the real main
 * window, and drives that window with clicks and keys. SetUp installs the window hooks, the
 * message box recorder and the directory; a test then writes its files, starts the simulator and
 * opens the window, in that order. TearDown takes these down in reverse and resets the link's
 * global variables, which would otherwise carry over into the next test of the same process. Two
 * helpers build and read the bytes of the device name file.
 */
#include "app_fixture.h"

#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "link/device_db.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "ui/widgets.h"

namespace apptest {

// A count of four bytes, lowest first, is followed by records of 60 bytes: 20 for the serial
// number, 40 for the name. Record 1 thus has its serial at 64 and its name at 84. Texts must fit
// their fields, since lengths are not checked.
std::string DevicesDbBytes(const NameRecords& records) {
    std::string bytes(4 + 60 * records.size(), '\0');
    const auto count = static_cast<std::uint32_t>(records.size());
    for (int i = 0; i < 4; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>((count >> (8 * i)) & 0xFF);
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        bytes.replace(4 + 60 * i, records[i].first.size(), records[i].first);
        bytes.replace(24 + 60 * i, records[i].second.size(), records[i].second);
    }
    return bytes;
}

NameRecords ParseDevicesDb(const std::string& bytes) {
    NameRecords records;
    if (bytes.size() < 4) {
        return records;
    }
    std::uint32_t count = 0;
    for (int i = 0; i < 4; ++i) {
        count |= static_cast<std::uint32_t>(
                     static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]))
                 << (8 * i);
    }
    // The count is not relied on alone: with a count of 3 but 130 bytes, records end at 64, 124
    // and 184, so two are returned.
    for (std::size_t i = 0; i < count && 4 + 60 * (i + 1) <= bytes.size(); ++i) {
        const char* serial = bytes.data() + 4 + 60 * i;
        const char* name = bytes.data() + 24 + 60 * i;
        // A text that fills its field has no terminating zero, so the length is limited to the
        // field width.
        records.emplace_back(std::string(serial, strnlen(serial, 20)),
                             std::string(name, strnlen(name, 40)));
    }
    return records;
}

void AppTest::SetUp() {
    // As the application does: the core's boxes and pumping go through the windows.
    ui::InstallUiSeam();
    m_boxes = std::make_unique<ui::MessageBoxRecorder>();
    m_work = std::make_unique<WorkDir>();
}

void AppTest::TearDown() {
    ui::SetModalHook({});
    if (m_window != nullptr && !m_window->HasEnded() && m_window->IsWindow()) {
        // Nobody would answer the question about values typed but not written.
        Tabs().m_factors.DiscardEdits();
        Tabs().m_mode.DiscardEdits();
        ClickEnd();
    }
    // The window goes before the simulator, so it does not outlive the instrument it talks to.
    m_window.reset();
    m_sim.reset();
    unsetenv("QUORVEL_PORT_DIR");
    g_nCurrentDevice = -1;
    g_instruments.clear();
    g_bPeerConnected.store(false);
    g_bLinkError.store(false);
    g_nFailedSlot.store(-1);
    g_nPingSlot = 0;
    g_nPingRetries = 0;
    m_work.reset();
    // Printed before the recorder is released, so the test log shows which boxes came up.
    for (const ui::MessageBoxRecorder::Record& box : m_boxes->Records()) {
        std::printf("box: %s\n", box.text.c_str());
    }
    m_boxes.reset();
}

void AppTest::StartSim(const std::vector<std::string>& args) {
    m_sim = std::make_unique<kestiv_sim::SimProcess>(args);
    setenv("QUORVEL_PORT_DIR", m_sim->PortDir().c_str(), 1);
}

void AppTest::OpenWithWifiInstrument() {
    Work().Write("WifiSettings.txt", kLanWifiSettings);
    StartSim({"--multicast", "--wifi", "SN7001"});
    OpenWindow();
}

void AppTest::OpenWindow() {
    OpenWindow(std::make_unique<CQuorvelDlg>());
}

void AppTest::OpenWindow(std::unique_ptr<CQuorvelDlg> window) {
    m_window = std::move(window);
    ASSERT_TRUE(m_window->Create(nullptr));
    m_window->ShowWindow(true);
    Settle();
}

void AppTest::Settle() {
    bool reached = false;
    // The queued call waits behind events already posted at the same priority, so once it has run,
    // those have been handled.
    QMetaObject::invokeMethod(
        qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&reached] { return reached; }, 20000));
}

// Waits until two counts 20 ms apart agree, for at most 50 rounds or about a second, so that
// commands still arriving are not left over after the clearing.
void AppTest::ClearReceived(const std::string& id) {
    std::size_t seen = m_sim->Received(id).size();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::size_t now = m_sim->Received(id).size();
        if (now == seen) {
            break;
        }
        seen = now;
    }
    m_sim->ClearReceived(id);
}

std::string AppTest::Notice() const {
    const auto* notice = m_window->GetSafeHwnd()->findChild<QLabel*>(QStringLiteral("notice"));
    return notice != nullptr && notice->isVisible() ? notice->toolTip().toStdString() : "";
}

QComboBox& AppTest::Combo() {
    auto* combo = qobject_cast<QComboBox*>(Connection().m_comboInstruments.GetSafeHwnd());
    if (combo == nullptr) {
        // Throws because a fatal ASSERT needs a function returning void, and this one returns a
        // reference.
        throw std::logic_error("the Connection page has no instrument list");
    }
    return *combo;
}

// Returns -1 both when no page is visible and when more than one is, so a test for a page number
// also proves that it is the only one.
int AppTest::ShownPage() {
    int shown = -1;
    for (int i = 0; i < CMyTabControl::kPageCount; ++i) {
        if (Tabs().m_pPages[i]->IsWindowVisible()) {
            if (shown != -1) {
                return -1;
            }
            shown = i;
        }
    }
    return shown;
}

void AppTest::ClickTab(int index) {
    auto* header = Tabs().GetSafeHwnd()->findChild<QTabBar*>();
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header, Qt::LeftButton, Qt::NoModifier, header->tabRect(index).center());
}

void AppTest::ClickButton(ui::Window& window, int id) {
    ui::Control* control = window.GetDlgItem(id);
    ASSERT_NE(control, nullptr) << "no control " << id;
    auto* button = qobject_cast<QPushButton*>(control->GetSafeHwnd());
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

void AppTest::OpenList() {
    Combo().showPopup();
    Combo().hidePopup();
}

void AppTest::ChooseInList(int position) {
    QComboBox& combo = Combo();
    combo.setCurrentIndex(position);
    // Qt emits activated for a choice by the user but not for setCurrentIndex, so the signal is
    // sent by hand.
    Q_EMIT combo.activated(position);
}

// The old text is deleted first, then the new one is typed key by key. The argument is read as
// Latin-1, whereas ListItems returns UTF-8, so names beyond ASCII differ in bytes.
void AppTest::TypeName(const std::string& text) {
    QLineEdit* edit = Combo().lineEdit();
    edit->selectAll();
    edit->del();
    QTest::keyClicks(edit, QString::fromLatin1(text.c_str()));
}

std::vector<std::string> AppTest::ListItems() {
    std::vector<std::string> items;
    for (int i = 0; i < Combo().count(); ++i) {
        items.push_back(Combo().itemText(i).toStdString());
    }
    return items;
}

}  // namespace apptest

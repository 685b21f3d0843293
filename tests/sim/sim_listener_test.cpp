// The utility's own listener and kestiv-sim together: the beacon brings the instrument in, and
// the exchanges, the keep-alive and the "two answering at once" fault play out on real sockets.
// Inside a private network namespace only: the listener sends its beacon to the multicast group.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/instrument_link.h"
#include "link/listener.h"
#include "link/settings_file.h"
#include "platform/ui_seam.h"
#include "protocol/command_set.h"
#include "sim_client.h"
#include "wire_peer.h"

namespace {

using kestiv_sim::SimProcess;
using kestiv_sim::WaitUntil;
using simtest::Peer;

constexpr int kBase = 50141;

// Answers every box with OK and remembers its text; boxes come from the listener's thread. A
// box whose text is held is answered only on Release(), which keeps the listener inside its pass.
class RecordingSeam : public quorvel::UiSeam {
public:
    int MessageBox(const std::string& text, const std::string&, unsigned) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_boxes.push_back(text);
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(10),
                           [&] { return text != m_held || m_released; });
        return quorvel::IDOK;
    }
    bool PumpMessages(int maxWaitMs) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(maxWaitMs, 10)));
        return false;
    }
    void SetWaitCursor(bool) override {}

    bool Saw(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::find(m_boxes.begin(), m_boxes.end(), text) != m_boxes.end();
    }
    bool WaitFor(const std::string& text, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return std::find(m_boxes.begin(), m_boxes.end(), text) != m_boxes.end();
        });
    }
    void Hold(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = text;
        m_released = false;
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_boxes;
    std::string m_held;
    bool m_released = false;
};

int SlotInUse(CInstrumentLink& link, int skip = -1) {
    for (int i = 0; i < kSlotCount; ++i) {
        if (i != skip && link.m_slots[i].bInUse.load() != 0) {
            return i;
        }
    }
    return -1;
}

class SimWithListener : public ::testing::Test {
protected:
    void SetUp() override {
        if (!simtest::OnlyLoopback()) {
            GTEST_SKIP() << "the listener's beacon needs a private network namespace";
        }
        m_previous = quorvel::InstallUiSeam(&seam);
        g_bLinkError = false;
        g_bPeerConnected = false;
        g_pInstrumentLink = &link;
        link.m_bWifiEnabled = 1;
        link.m_nNetPort = kBase;
        link.StartListener();
    }
    void TearDown() override {
        seam.Release();
        if (link.m_pListenerThread) {
            EXPECT_EQ(StopListener(link), 0u);
        }
        g_pInstrumentLink = nullptr;
        quorvel::InstallUiSeam(m_previous);
    }

    RecordingSeam seam;
    CInstrumentLink link{LinkSettings{}};
    quorvel::UiSeam* m_previous = nullptr;
};

TEST_F(SimWithListener, BeaconBringsTheInstrumentAndTheLinkTalksToIt) {
    SimProcess sim({"--multicast", "--wifi", "SN2002@" + std::to_string(kBase)});
    ASSERT_TRUE(WaitUntil([&] { return link.m_nConnections.load() == 1; }, 5000));
    EXPECT_TRUE(g_bPeerConnected.load());
    const int slot = SlotInUse(link);
    ASSERT_GE(slot, 0);
    link.m_bNetwork = 1;
    link.m_nSlot = slot;

    const char* reply = link.Query(cmd::SerialNumberQuery(true), cmd::kSerialFrameLength);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(cmd::DecodeSerialNumber(reply), "SN2002");
    EXPECT_EQ(link.PingSlot(slot), 1);
    EXPECT_EQ(link.SendCommand(cmd::ModeWrite(2, 0, 9), 1), 1);
    EXPECT_EQ(sim.State("SN2002")["mode"], "2,0,9");

    // Dropped by the instrument: the probes notice and mark the slot.
    sim.Ok("drop SN2002");
    ASSERT_TRUE(sim.WaitConnected("SN2002", false, 2000));
    EXPECT_TRUE(WaitUntil([&] { return link.PingSlot(slot) == 0 && g_bLinkError.load(); }, 3000));
    EXPECT_EQ(g_nFailedSlot.load(), slot);
    link.CloseSlot(slot);
    g_bLinkError = false;
    EXPECT_TRUE(WaitUntil([&] { return link.m_nConnections.load() == 1; }, 5000))
        << "the next beacon brings it back";
}

TEST_F(SimWithListener, TwoInstrumentsAnsweringAtOnceAreTooManyReceivers) {
    const std::string at = "@" + std::to_string(kBase);
    SimProcess sim({"--multicast", "--wifi", "SN1" + at, "--wifi", "SN2" + at});
    ASSERT_TRUE(WaitUntil([&] { return link.m_nConnections.load() == 2; }, 5000));
    pollfd instruments[2] = {
        {link.m_slots[SlotInUse(link)].sock.load(), POLLIN, 0},
        {link.m_slots[SlotInUse(link, SlotInUse(link))].sock.load(), POLLIN, 0}};

    // The listener would take the first answer before the second arrives, as it wakes at once:
    // a connection of the test's own sends urgent data, and the listener is held inside its
    // exception box until both instruments' answers are there to be seen together.
    seam.Hold("Exception received");
    Peer own = Peer::Connect(kBase + 1);
    ASSERT_TRUE(own.Valid());
    ASSERT_TRUE(WaitUntil([&] { return link.m_nConnections.load() == 3; }, 5000));
    ASSERT_TRUE(own.SendUrgent('!'));
    ASSERT_TRUE(seam.WaitFor("Exception received", 5000));
    sim.Ok("together SN1 SN2 10aa");
    EXPECT_TRUE(simtest::WaitBothReadable(instruments, 5000));
    seam.Release();
    EXPECT_TRUE(seam.WaitFor("Too many receivers", 5000));
}

}  // namespace

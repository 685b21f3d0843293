// Discovery of network instruments with the real listener and kestiv-sim's Wi-Fi instruments.
// The listener sends beacons: this runs only inside a private network namespace.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "../link/link_fixtures.h"
#include "../listener/private_network.h"
#include "connection/device_db.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/listener.h"
#include "registry_support.h"
#include "sim_client.h"

namespace {

using registry_test::TempDir;

TEST(NetworkDiscovery, ASilentInstrumentIsClosedMarkedAndNotListed) {
    if (!listener_test::OnlyLoopback()) {
        std::abort();  // a beacon must never leave this machine
    }
    TempDir dir("netdisc");
    setenv("QUORVEL_PORT_DIR", dir.path().c_str(), 1);  // no USB instruments
    linktest::ResetLinkGlobals();
    linktest::RecordingUi ui;
    DeviceTable table(dir / "DevicesDB.str");
    table.LoadDevicesDB();
    g_pDeviceTable = &table;
    CInstrumentLink link;
    g_pInstrumentLink = &link;
    link.StartListener();
    const std::string target = "@127.0.0.1:" + std::to_string(link.m_nNetPort.load() + 1);

    {
        kestiv_sim::SimProcess sim({"--wifi", "GOOD" + target, "--wifi", "MUTE" + target});
        ASSERT_TRUE(kestiv_sim::WaitUntil([&] { return link.m_nConnections.load() == 2; }, 5000));
        std::set<int> used;
        for (int s = 0; s < kSlotCount; ++s) {
            if (link.m_slots[s].bInUse.load() != 0) {
                used.insert(s);
            }
        }
        ASSERT_EQ(used.size(), 2u);
        sim.Ok("fault MUTE silence on");
        g_bPeerConnected = false;

        std::vector<InstrumentEntry> list;
        ASSERT_EQ(EnumerateInstruments(list), 1);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].bNetwork, 1);
        EXPECT_STREQ(table.m_devices[list[0].nNameIndex].szSerial, "GOOD");
        used.erase(list[0].nPortOrSlot);
        ASSERT_EQ(used.size(), 1u);
        const int silent = *used.begin();
        EXPECT_EQ(g_nFailedSlot.load(), silent);
        EXPECT_TRUE(g_bLinkError.load());
        EXPECT_EQ(link.m_slots[silent].bInUse.load(), 0);
        EXPECT_EQ(link.m_nConnections.load(), 1);
        EXPECT_EQ(table.m_nDeviceCount, 1);  // the silent one got no record
        EXPECT_TRUE(ui.boxes.empty());
    }
    StopListener(link);
    g_pInstrumentLink = nullptr;
    g_pDeviceTable = nullptr;
    unsetenv("QUORVEL_PORT_DIR");
}

}  // namespace

// Discovery of network instruments with the real listener and kestiv-sim's Wi-Fi instruments.
// The listener sends beacons: this runs only inside a private network namespace.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../link/link_fixtures.h"
#include "../listener/private_network.h"
#include "link/device_db.h"
#include "link/discovery.h"
#include "link/instrument_link.h"
#include "link/listener.h"
#include "link/settings_file.h"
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
    CInstrumentLink link{LinkSettings{}};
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

        // Whoever shows readings hears between the questions (here two: one for each peer).
        static int betweenQuestions = 0;
        betweenQuestions = 0;
        SetBetweenQuestions([] { ++betweenQuestions; });
        std::vector<InstrumentEntry> list;
        ASSERT_EQ(EnumerateInstruments(list), 1);
        SetBetweenQuestions(nullptr);
        EXPECT_EQ(betweenQuestions, 2);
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
        // The one that answered has a record in memory only, until it is made current.
        EXPECT_EQ(table.m_nDeviceCount, 0);
        EXPECT_GE(list[0].nNameIndex, kDeviceTableSize);
        EXPECT_EQ(registry_test::ReadFileBytes(dir / "DevicesDB.str"), std::string(4, '\0'));
        EXPECT_TRUE(ui.Boxes().empty());
    }
    StopListener(link);
    g_pInstrumentLink = nullptr;
    g_pDeviceTable = nullptr;
    unsetenv("QUORVEL_PORT_DIR");
}

// A peer on a thread of its own: connects to the listener and answers the serial-number
// question with `reply`, then stays until told to go.
class HostilePeer {
public:
    HostilePeer(std::uint16_t port, std::string reply)
        : m_thread([this, port, reply = std::move(reply)](std::stop_token stop) {
              Run(port, reply, stop);
          }) {}

private:
    static void Run(std::uint16_t port, const std::string& reply, const std::stop_token& stop) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The listener may not listen yet: try again for up to 3 s.
        int fd = -1;
        for (int i = 0; i < 300 && fd < 0 && !stop.stop_requested(); ++i) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
                ::close(fd);
                fd = -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (fd < 0) {
            return;
        }
        char buffer[64];
        while (!stop.stop_requested()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) {
                continue;
            }
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            if (buffer[0] == '$') {
                (void)::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
        }
        ::close(fd);
    }

    std::jthread m_thread;
};

// Any peer may claim any serial number: none of them reaches the file before the instrument is
// made current, and one with control bytes in it is refused like a silent one.
TEST(NetworkDiscovery, ClaimedSerialNumbersStayInMemoryAndMalformedOnesAreRefused) {
    if (!listener_test::OnlyLoopback()) {
        std::abort();  // a beacon must never leave this machine
    }
    TempDir dir("netspoof");
    setenv("QUORVEL_PORT_DIR", dir.path().c_str(), 1);
    linktest::ResetLinkGlobals();
    linktest::RecordingUi ui;
    // One real instrument is known already; its name must survive whatever the peers claim.
    const std::string known = registry_test::DevicesDbBytesFor({{"REAL1", "Pump house"}});
    registry_test::WriteFileBytes(dir / "DevicesDB.str", known);
    DeviceTable table(dir / "DevicesDB.str");
    table.LoadDevicesDB();
    g_pDeviceTable = &table;
    CInstrumentLink link{LinkSettings{}};
    g_pInstrumentLink = &link;
    link.StartListener();
    // Stopped however the test ends: a listener left running would outlive its link.
    struct Stop {
        CInstrumentLink& l;
        ~Stop() { StopListener(l); }
    } stopListener{link};
    const auto port = static_cast<std::uint16_t>(link.m_nNetPort.load() + 1);
    {
        std::vector<std::unique_ptr<HostilePeer>> peers;
        for (int i = 0; i < 6; ++i) {
            peers.push_back(std::make_unique<HostilePeer>(
                port, std::string("\x0cSPOOF") + std::to_string(i) + std::string(1, '\0')));
        }
        peers.push_back(std::make_unique<HostilePeer>(port, std::string("\x0c"
                                                                        "BA\x01"
                                                                        "D\0",
                                                                        6)));
        ASSERT_TRUE(kestiv_sim::WaitUntil([&] { return link.m_nConnections.load() == 7; }, 5000));

        std::vector<InstrumentEntry> list;
        ASSERT_EQ(EnumerateInstruments(list), 1);
        std::set<std::string> listed;
        for (const InstrumentEntry& e : list) {
            listed.insert(table.m_devices[e.nNameIndex].szSerial);
        }
        EXPECT_EQ(listed, (std::set<std::string>{"SPOOF0", "SPOOF1", "SPOOF2", "SPOOF3", "SPOOF4",
                                                 "SPOOF5"}));
        EXPECT_EQ(link.m_nConnections.load(), 6) << "the malformed one is closed";
        EXPECT_TRUE(g_bLinkError.load());
        EXPECT_EQ(table.m_nDeviceCount, 1);
        EXPECT_EQ(registry_test::ReadFileBytes(dir / "DevicesDB.str"), known);

        // A rebuild reloads the file: the records in memory keep their indices.
        const std::vector<InstrumentEntry> first = list;
        table.LoadDevicesDB();
        ASSERT_EQ(EnumerateInstruments(list), 1);
        EXPECT_EQ(list, first);

        // The instrument made current is worth keeping: its record goes into the file.
        const int kept = table.Keep(list[0].nNameIndex);
        EXPECT_EQ(kept, 1);
        EXPECT_EQ(table.m_nDeviceCount, 2);
        EXPECT_EQ(registry_test::ReadFileBytes(dir / "DevicesDB.str"),
                  registry_test::DevicesDbBytesFor(
                      {{"REAL1", "Pump house"},
                       {table.m_devices[kept].szSerial, table.m_devices[kept].szSerial}}));
        EXPECT_EQ(table.Keep(kept), kept);
        EXPECT_TRUE(ui.Boxes().empty());
    }
    StopListener(link);
    g_pInstrumentLink = nullptr;
    g_pDeviceTable = nullptr;
    unsetenv("QUORVEL_PORT_DIR");
}

}  // namespace

// The listener thread: beacon, listening port, accepting into the connection table, stopping.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "link/listener.h"
#include "listener_support.h"

namespace listener_test {
namespace {

using Datagram = BeaconReceiver::Datagram;

class ListenerTest : public ListenerFixture {};

TEST_F(ListenerTest, FirstBeaconGoesOutAtOnceThenAboutOnceASecond) {
    BeaconReceiver group(kBasePort);
    const std::int64_t start = WallClockMs();
    Start();

    std::vector<Datagram> beacons;
    Datagram d;
    while (beacons.size() < 3 && group.Next(3000, &d)) {
        beacons.push_back(d);
    }
    ASSERT_EQ(beacons.size(), 3u);
    EXPECT_LT(beacons[0].atMs - start, 500);
    for (std::size_t i = 0; i < beacons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(beacons[i].bytes, "KVhello");  // seven bytes, no terminator
        EXPECT_EQ(beacons[i].to, "224.1.2.51");
        EXPECT_EQ(beacons[i].from, "127.0.0.1");
        if (i > 0) {
            const std::int64_t gap = beacons[i].atMs - beacons[i - 1].atMs;
            EXPECT_GE(gap, 1000);
            EXPECT_LT(gap, 2000);
        }
    }
}

TEST_F(ListenerTest, BeaconDestinationFollowsTheNetworkSetting) {
    struct Case {
        const char* name;
        int internet;
        int remoteIsName;
        std::string remoteAddr;
        const char* expectedTo;
        int notYetSupportedBoxes;
    };
    const Case cases[] = {
        {"LAN", 0, 0, std::string("\x7f\x00\x00\x01", 4), "224.1.2.51", 0},
        {"Internet, numeric", 1, 0, std::string("\x7f\x00\x00\x01", 4), "127.0.0.1", 0},
        {"Internet, host name", 1, 1, "", "224.1.2.51", 1},
        {"Internet, no address held", 1, 0, "", "224.1.2.51", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGlobals();
        RecordingSeam seam;
        quorvel::InstallUiSeam(&seam);
        BeaconReceiver receiver(kBasePort);
        CInstrumentLink link;
        link.m_nNetPort = kBasePort;
        link.m_bInternet = c.internet;
        link.m_bRemoteIsName = c.remoteIsName;
        link.m_strRemoteAddr = c.remoteAddr;
        link.m_strRemoteName = c.remoteIsName ? "example.invalid" : "";
        StartListenerInPrivateNetwork(link);

        Datagram d;
        ASSERT_TRUE(receiver.Next(2000, &d));
        EXPECT_EQ(d.bytes, "KVhello");
        EXPECT_EQ(d.to, c.expectedTo);
        EXPECT_EQ(StopListener(link), 0u);
        EXPECT_EQ(seam.Count("Not yet supported!"), c.notYetSupportedBoxes);
        EXPECT_EQ(seam.Boxes().size(), static_cast<std::size_t>(c.notYetSupportedBoxes));
        quorvel::InstallUiSeam(&m_seam);
    }
}

TEST_F(ListenerTest, ListensOnTheBasePortPlusOneTakenAsSixteenBits) {
    struct Case {
        int netPort;
        int listenPort;  // 0: any port the system picks
    };
    for (const Case c : {Case{50111, 50112}, Case{65534, 65535}, Case{65535, 0}}) {
        SCOPED_TRACE(c.netPort);
        ResetGlobals();
        CInstrumentLink link;
        link.m_nNetPort = c.netPort;
        ASSERT_TRUE(ListeningPorts().empty());
        StartListenerInPrivateNetwork(link);
        std::vector<std::uint16_t> ports;
        ASSERT_TRUE(WaitUntil([&] { return !(ports = ListeningPorts()).empty(); }, 2000));
        ASSERT_EQ(ports.size(), 1u);
        if (c.listenPort != 0) {
            EXPECT_EQ(ports[0], c.listenPort);
        } else {
            EXPECT_NE(ports[0], 0);
            EXPECT_NE(ports[0], 65535);
        }
        // Something listening is not enough: it must be the listener that accepts.
        auto peer = Peer::Connect(ports[0]);
        ASSERT_NE(peer, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return SlotOf(link, *peer) == 0; }, 2000));
        EXPECT_EQ(StopListener(link), 0u);
    }
}

TEST_F(ListenerTest, PortTakenByAnotherProgramEndsWithCodeTwoAndTellsWhichPortOnce) {
    struct Case {
        const char* name;
        bool reuseAddr;
        bool listens;
    };
    const Case cases[] = {
        {"listening", false, true},
        {"listening with address reuse", true, true},
        {"bound only", false, false},
    };
    // Ports no other test has used, so no connection of theirs lingers there.
    int netPort = 50300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGlobals();
        netPort += 2;
        const int other = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        if (c.reuseAddr) {
            ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        }
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(netPort + 1));
        at.sin_addr.s_addr = htonl(INADDR_ANY);
        ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
        if (c.listens) {
            ASSERT_EQ(::listen(other, 1), 0);
        }
        BeaconReceiver group(static_cast<std::uint16_t>(netPort));
        CInstrumentLink link;
        link.m_nNetPort = netPort;
        StartListenerInPrivateNetwork(link);
        ASSERT_NE(link.m_pListenerThread, nullptr);
        EXPECT_TRUE(WaitUntil(
            [&] { return link.m_pListenerThread->GetExitCode() != ListenerThread::kStillActive; },
            2000));
        EXPECT_EQ(link.m_pListenerThread->GetExitCode(), 2u);
        // Help 148 says to change the port when a conflict is indicated: which port, and what to
        // do.
        const std::vector<std::string> boxes = m_seam.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("port " + std::to_string(netPort + 1) + " is already in use"),
                  std::string::npos)
            << boxes[0];
        EXPECT_NE(boxes[0].find("now " + std::to_string(netPort)), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("Wi-Fi setup"), std::string::npos) << boxes[0];
        Datagram d;
        EXPECT_FALSE(group.Next(0, &d)) << "a beacon went out";
        EXPECT_EQ(StopListener(link), 2u);
        EXPECT_EQ(m_seam.Boxes().size(), 1u);
        m_seam.Clear();
        ::close(other);
    }
}

TEST_F(ListenerTest, AcceptsIntoTheFirstFreeSlot) {
    Start();
    std::vector<std::unique_ptr<Peer>> peers;
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(ConnectPeer(&peers), k);
    }
    EXPECT_EQ(m_link->m_nConnections.load(), 3);
    EXPECT_TRUE(g_bPeerConnected.load());
    EXPECT_TRUE(WaitUntil([&] { return m_link->m_slots[2].bWritable.load() != 0; }, 1000));

    g_bPeerConnected = false;
    m_link->CloseSlot(1);
    EXPECT_EQ(m_link->m_slots[1].bInUse.load(), 0);
    EXPECT_EQ(m_link->m_nConnections.load(), 2);
    EXPECT_TRUE(peers[1]->SeesClose(1000));
    m_link->CloseSlot(1);  // a slot not in use is left alone
    EXPECT_EQ(m_link->m_nConnections.load(), 2);

    EXPECT_EQ(ConnectPeer(&peers), 1);
    EXPECT_EQ(m_link->m_nConnections.load(), 3);
    EXPECT_TRUE(g_bPeerConnected.load());
    EXPECT_EQ(SlotOf(*m_link, *peers[0]), 0);
    EXPECT_EQ(SlotOf(*m_link, *peers[2]), 2);
}

TEST_F(ListenerTest, ThirtyThirdConnectionWaitsForAFreeSlot) {
    Start();
    std::vector<std::unique_ptr<Peer>> peers;
    for (int k = 0; k < kSlotCount; ++k) {
        ASSERT_EQ(ConnectPeer(&peers), k);
    }
    auto late = Peer::Connect(ListenPort());  // completes into the listen queue
    ASSERT_NE(late, nullptr);
    late->Send("late");
    // Several passes go by without it being taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(SlotOf(*m_link, *late), -1);
    EXPECT_EQ(m_link->m_nConnections.load(), kSlotCount);

    m_link->CloseSlot(7);
    ASSERT_TRUE(WaitUntil([&] { return SlotOf(*m_link, *late) == 7; }, 2000));
    EXPECT_EQ(m_link->m_nConnections.load(), kSlotCount);
    // What it sent while it waited is received, nothing lost.
    ASSERT_TRUE(WaitUntil([&] { return m_link->m_slots[7].bDataReceived.load() != 0; }, 1000));
    EXPECT_EQ(RxText(), "late");
}

TEST_F(ListenerTest, FailedAcceptIsReportedOnceAndTriedAgain) {
    Start();
    std::vector<std::unique_ptr<Peer>> peers;
    ASSERT_EQ(ConnectPeer(&peers), 0);

    // Leave the process no descriptor for the listener's next accept.
    auto waiting = std::make_unique<Peer>(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    std::vector<int> fillers;
    for (int f; (f = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
        if (f > waiting->fd()) {
            ::close(f);
            break;
        }
        fillers.push_back(f);
    }
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    rlimit low = previous;
    low.rlim_cur = static_cast<rlim_t>(waiting->fd() + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(ListenPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(waiting->fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
    EXPECT_TRUE(m_seam.WaitForBox("Invalid ACCEPT returned", 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several failed passes
    const int boxes = m_seam.Count("Invalid ACCEPT returned");
    const int connections = m_link->m_nConnections.load();

    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &previous), 0);
    for (int f : fillers) {
        ::close(f);
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(connections, 1);
    // The slot is taken before the connection is counted.
    EXPECT_TRUE(WaitUntil([&] { return SlotOf(*m_link, *waiting) == 1; }, 2000));
    EXPECT_TRUE(WaitUntil([&] { return m_link->m_nConnections.load() == 2; }, 2000));
    EXPECT_EQ(m_seam.Count("Invalid ACCEPT returned"), 1);
}

TEST_F(ListenerTest, StoppingClosesTheConnectionsAndKeepsTheCount) {
    Start();
    std::vector<std::unique_ptr<Peer>> peers;
    ConnectPeer(&peers);
    ConnectPeer(&peers);
    ASSERT_EQ(m_link->m_nConnections.load(), 2);

    EXPECT_EQ(StopListener(*m_link), 0u);
    for (const ConnectionSlot& slot : m_link->m_slots) {
        EXPECT_EQ(slot.bInUse.load(), 0);
    }
    EXPECT_EQ(m_link->m_nConnections.load(), 2);
    for (const auto& peer : peers) {
        EXPECT_TRUE(peer->SeesClose(1000));
    }
    EXPECT_TRUE(ListeningPorts().empty());
}

TEST_F(ListenerTest, StopKeepsPumpingWhileTheListenerWaitsForABox) {
    // The box is answered only when the window thread pumps, as the window layer does it; a stop
    // that just waited for the thread would hang here for ever.
    m_seam.AnswerOnPump();
    m_link->m_bInternet = 1;
    m_link->m_bRemoteIsName = 1;
    Start();
    ASSERT_TRUE(m_seam.WaitForBox("Not yet supported!", 2000));
    EXPECT_EQ(StopListener(*m_link), 0u);
    EXPECT_GT(m_seam.Pumps(), 0);
    EXPECT_EQ(m_seam.Count("Not yet supported!"), 1);
}

TEST_F(ListenerTest, SettingsChangedAfterStartApplyOnlyToTheNextStart) {
    Start();
    std::vector<std::unique_ptr<Peer>> peers;
    ASSERT_EQ(ConnectPeer(&peers), 0);
    // The Wi-Fi dialog rewrites the settings while the listener runs.
    m_link->m_nNetPort = 40000;
    m_link->m_bInternet = 1;
    m_link->m_strRemoteAddr = std::string("\x7f\x00\x00\x01", 4);
    BeaconReceiver group(kBasePort);
    Datagram d;
    ASSERT_TRUE(group.Next(2000, &d));
    EXPECT_EQ(d.to, "224.1.2.51");
    EXPECT_EQ(ListeningPorts(), std::vector<std::uint16_t>{50112});
}

}  // namespace
}  // namespace listener_test

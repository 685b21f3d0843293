// The listener thread: beacon, listening port, accepting into the connection table, stopping.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "link/listener.h"
#include "link/settings_file.h"
#include "listen_queue.h"
#include "listener_support.h"
#include "platform/clock.h"

namespace listener_test {
namespace {

using Datagram = BeaconReceiver::Datagram;

class ListenerTest : public ListenerFixture {};

// Time as the listener sees it, moved on by the test alone.
class StoppedClock final : public quorvel::Clock {
public:
    StoppedClock() : m_previous(quorvel::InstallClock(this)) {}
    ~StoppedClock() override { quorvel::InstallClock(m_previous); }
    StoppedClock(const StoppedClock&) = delete;
    StoppedClock& operator=(const StoppedClock&) = delete;

    std::int64_t NowMs() override { return m_now.load(); }
    void SleepMs(std::int64_t ms) override { m_now += ms > 0 ? ms : 0; }
    void Advance(std::int64_t ms) { m_now += ms; }

private:
    std::atomic<std::int64_t> m_now{1'000'000};
    quorvel::Clock* m_previous;
};

// In virtual time: the first beacon goes while no time passes at all, the next ones once more
// than a second has passed since the last, and not before.
TEST_F(ListenerTest, FirstBeaconGoesOutAtOnceThenOnceASecond) {
    BeaconReceiver group(kBasePort);
    StoppedClock clock;
    Start();

    Datagram d;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            clock.Advance(1000);
            EXPECT_FALSE(group.Next(300, &d)) << "a beacon came after exactly a second";
            clock.Advance(1);
        }
        ASSERT_TRUE(group.Next(10000, &d));
        EXPECT_EQ(d.bytes, "KVhello");  // seven bytes, no terminator
        EXPECT_EQ(d.to, "224.1.2.51");
        EXPECT_EQ(d.from, "127.0.0.1");
        EXPECT_FALSE(group.Next(300, &d)) << "more than one beacon at a time";
    }
    EXPECT_EQ(StopListener(*m_link), 0u);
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
        CInstrumentLink link{LinkSettings{}};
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
        CInstrumentLink link{LinkSettings{}};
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
        CInstrumentLink link{LinkSettings{}};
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

bool ClosedByTheOtherSide(const Peer& peer) {
    pollfd p{peer.fd(), POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, 0) == 1 && ::recv(peer.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

// A 33rd connection is closed at once, not left waiting unspoken to; the instrument comes back
// when a slot is free.
TEST_F(ListenerTest, ThirtyThirdConnectionIsClosedAtOnceAndAFreedSlotIsTakenAgain) {
    Start();
    std::vector<std::unique_ptr<Peer>> peers;
    for (int k = 0; k < kSlotCount; ++k) {
        ASSERT_EQ(ConnectPeer(&peers), k);
    }
    auto late = Peer::Connect(ListenPort());
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->SeesClose(5000));
    EXPECT_EQ(SlotOf(*m_link, *late), -1);
    EXPECT_EQ(m_link->m_nConnections.load(), kSlotCount);
    for (int k = 0; k < kSlotCount; ++k) {
        EXPECT_EQ(SlotOf(*m_link, *peers[static_cast<std::size_t>(k)]), k);
    }

    m_link->CloseSlot(7);
    auto again = Peer::Connect(ListenPort());
    ASSERT_NE(again, nullptr);
    again->Send("again");
    // This has failed, rarely, under load: say what the listener did with the connection.
    ASSERT_TRUE(WaitUntil([&] { return SlotOf(*m_link, *again) == 7; }, 5000))
        << "slot 7 in use " << m_link->m_slots[7].bInUse.load() << ", connections "
        << m_link->m_nConnections.load() << ", the peer closed " << again->SeesClose(0)
        << ", in slot " << SlotOf(*m_link, *again);
    EXPECT_EQ(m_link->m_nConnections.load(), kSlotCount);
    ASSERT_TRUE(WaitUntil([&] { return m_link->m_slots[7].bDataReceived.load() != 0; }, 5000));
    EXPECT_EQ(RxText(), "again");
}

// Instruments that connect at the same moment (a site after a power cut) all get a slot; those
// beyond the slots are closed at once. A short listen queue used to leave most of them connected
// on their side only, for good.
TEST_F(ListenerTest, ConnectionsMadeAtTheSameMomentAreAllTaken) {
    for (const int extra : {0, 8}) {
        SCOPED_TRACE(extra);
        ResetGlobals();
        m_link = std::make_unique<CInstrumentLink>(LinkSettings{});
        m_link->m_nNetPort = kBasePort;
        Start();
        ASSERT_TRUE(WaitUntil([] { return !ListeningPorts().empty(); }, 5000));
        // The queue holds every slot: with a shorter one, a crowd overflows it and some of them
        // believe themselves connected while they never were taken.
        EXPECT_GE(ListenQueueLimit(ListenPort()), kSlotCount);
        std::vector<std::unique_ptr<Peer>> peers =
            Peer::ConnectTogether(ListenPort(), kSlotCount + extra);
        ASSERT_EQ(peers.size(), static_cast<std::size_t>(kSlotCount + extra));
        std::vector<int> held;
        std::vector<int> closed;
        const bool settled = WaitUntil(
            [&] {
                held.clear();
                closed.clear();
                for (std::size_t i = 0; i < peers.size(); ++i) {
                    if (SlotOf(*m_link, *peers[i]) >= 0) {
                        held.push_back(static_cast<int>(i));
                    } else if (ClosedByTheOtherSide(*peers[i])) {
                        closed.push_back(static_cast<int>(i));
                    }
                }
                return held.size() + closed.size() == peers.size();
            },
            10000);
        EXPECT_TRUE(settled) << held.size() << " held, " << closed.size() << " closed";
        EXPECT_EQ(held.size(), static_cast<std::size_t>(kSlotCount));
        EXPECT_EQ(closed.size(), static_cast<std::size_t>(extra));
        EXPECT_EQ(m_link->m_nConnections.load(), kSlotCount);
        // Every one held is heard.
        for (const int i : held) {
            const int slot = SlotOf(*m_link, *peers[static_cast<std::size_t>(i)]);
            m_link->m_slots[slot].bDataReceived = 0;
            RxClear();
            peers[static_cast<std::size_t>(i)]->Send("hi");
            EXPECT_TRUE(
                WaitUntil([&] { return m_link->m_slots[slot].bDataReceived.load() != 0; }, 2000))
                << "slot " << slot;
        }
        EXPECT_EQ(StopListener(*m_link), 0u);
    }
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

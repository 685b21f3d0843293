// kestiv-sim hearing the utility's beacon. Runs inside a private network namespace (multicast is
// routed to loopback there); anywhere else it refuses to run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "protocol/command_set.h"
#include "sim_client.h"
#include "wire_peer.h"

namespace {

using kestiv_sim::SimProcess;
using simtest::Bytes;
using simtest::Listener;
using simtest::Peer;

constexpr const char* kGroup = "224.1.2.51";
constexpr int kBase = 50111;

class Beacon : public ::testing::Test {
protected:
    void SetUp() override {
        if (!simtest::OnlyLoopback()) {
            GTEST_SKIP() << "needs a private network namespace (tests/support/netns-run.sh)";
        }
    }

    // Beacons as the utility sends them, until someone connects or timeoutMs passes.
    static Peer BeaconUntilAccepted(Listener& listener, const std::string& to, int port,
                                    int timeoutMs = 3000, std::string_view text = "KVhello") {
        for (int waited = 0; waited < timeoutMs; waited += 250) {
            EXPECT_TRUE(simtest::SendDatagram(to, port, text));
            Peer peer = listener.Accept(250);
            if (peer.Valid()) {
                return peer;
            }
        }
        return Peer();
    }
};

TEST_F(Beacon, MulticastBeaconOnLoopbackBringsTheInstrument) {
    Listener listener(kBase + 1);
    ASSERT_TRUE(listener.Valid());
    SimProcess sim({"--multicast", "--wifi", "SN2002@" + std::to_string(kBase)});
    Peer peer = BeaconUntilAccepted(listener, kGroup, kBase);
    ASSERT_TRUE(peer.Valid());
    peer.Send(cmd::SerialNumberQuery(true));
    EXPECT_EQ(peer.ReadOnce(1000), cmd::EncodeSerialNumber("SN2002", 7));
}

TEST_F(Beacon, WithoutMulticastTheGroupIsNotJoined) {
    Listener listener(kBase + 1);
    ASSERT_TRUE(listener.Valid());
    SimProcess sim({"--wifi", "SN2002"});
    EXPECT_FALSE(BeaconUntilAccepted(listener, kGroup, kBase, 1000).Valid());
    EXPECT_TRUE(BeaconUntilAccepted(listener, "127.0.0.1", kBase).Valid())
        << "unicast to 127.0.0.1 is heard";
}

// An address the instrument can be given must have no zero byte: the utility may beacon to any
// loopback address, and the instrument still hears it there (and nothing from other devices).
TEST_F(Beacon, UnicastToAnyLoopbackAddressIsHeard) {
    Listener listener(kBase + 1);
    ASSERT_TRUE(listener.Valid());
    SimProcess sim({"--wifi", "SN2002"});
    EXPECT_TRUE(BeaconUntilAccepted(listener, "127.1.2.3", kBase).Valid());
}

TEST_F(Beacon, OnlyTheBeaconTextCountsAndEachDropWaitsForTheNextBeacon) {
    Listener listener(kBase + 1);
    ASSERT_TRUE(listener.Valid());
    SimProcess sim({"--wifi", "SN2002@" + std::to_string(kBase)});
    for (const char* text : {"KVhellx", "KVhello!", "KVhell"}) {
        EXPECT_FALSE(BeaconUntilAccepted(listener, "127.0.0.1", kBase, 500, text).Valid()) << text;
    }
    Peer peer = BeaconUntilAccepted(listener, "127.0.0.1", kBase);
    ASSERT_TRUE(peer.Valid());
    // Accepted here before the instrument's own connect has returned there.
    ASSERT_TRUE(sim.WaitConnected("SN2002", true, 5000));

    sim.Ok("drop SN2002");
    EXPECT_TRUE(peer.ClosedWithin(1000));
    EXPECT_FALSE(listener.Accept(800).Valid()) << "no beacon, no reconnect";
    peer = BeaconUntilAccepted(listener, "127.0.0.1", kBase);
    EXPECT_TRUE(peer.Valid()) << "the next beacon brings it back";
}

TEST_F(Beacon, OneBeaconReachesEveryWaitingInstrument) {
    Listener listener(kBase + 1);
    ASSERT_TRUE(listener.Valid());
    SimProcess sim({"--multicast", "--wifi", "SN1", "--wifi", "SN2"});
    ASSERT_TRUE(simtest::SendDatagram(kGroup, kBase, "KVhello"));
    Peer first = listener.Accept(2000);
    Peer second = listener.Accept(2000);
    EXPECT_TRUE(first.Valid());
    EXPECT_TRUE(second.Valid());
}

// A USB instrument given LAN settings starts listening for beacons on the port it was given.
TEST_F(Beacon, ProvisionedForLanWaitsForTheBeaconOnItsPort) {
    const int base = 50121;
    Listener listener(base + 1);
    ASSERT_TRUE(listener.Valid());
    SimProcess sim({"--multicast", "--usb", "COM5:SN1001"});
    Peer usb = Peer::OpenPort(sim.PortPath("COM5"));
    ASSERT_TRUE(usb.Valid());
    for (const std::string& c : {cmd::WifiSsid("lab"), cmd::WifiPassword("pw"),
                                 cmd::WifiPort(std::to_string(base)), cmd::WifiFlags(1, 1, 0, 0)}) {
        usb.Send(c);
        EXPECT_EQ(usb.Read(1, 1000), Bytes({0xA6}));
    }
    EXPECT_EQ(sim.State("COM5")["wifi"], "beacon:" + std::to_string(base));
    Peer tcp = BeaconUntilAccepted(listener, kGroup, base);
    ASSERT_TRUE(tcp.Valid());
    tcp.Send(cmd::ModeQuery());
    EXPECT_EQ(tcp.ReadOnce(1000), cmd::EncodeMode({5, 1, 32}));
}

// "Internet" with a loopback address: the instrument goes straight to that address, on the port
// after the base port. With the join fault it acknowledges the same settings but stays off the
// network until the fault is cleared, as after a wrong password that the router then accepts.
TEST_F(Beacon, ProvisionedForInternetOnLoopbackConnectsThereUnlessItCannotJoin) {
    const int base = 50131;
    SimProcess sim({"--usb", "COM5:SN1001"});
    Peer usb = Peer::OpenPort(sim.PortPath("COM5"));
    ASSERT_TRUE(usb.Valid());
    const auto provision = [&](const std::string& address) {
        for (const std::string& c :
             {cmd::WifiSsid("lab"), cmd::WifiPassword("pw"), cmd::WifiPort(std::to_string(base)),
              cmd::WifiRemoteAddress(address), cmd::WifiFlags(1, 1, 1, 0)}) {
            usb.Send(c);
            EXPECT_EQ(usb.Read(1, 1000), Bytes({0xA6}));
        }
    };
    provision(Bytes({127, 1, 2, 3}));
    EXPECT_EQ(sim.State("COM5")["wifi"], "connect:127.1.2.3:" + std::to_string(base + 1));

    sim.Ok("fault COM5 nojoin on");
    provision(Bytes({127, 4, 5, 6}));
    EXPECT_EQ(sim.State("COM5")["wifi"], "off") << "acknowledged, not joined";
    sim.Ok("fault COM5 nojoin off");
    EXPECT_EQ(sim.State("COM5")["wifi"], "connect:127.4.5.6:" + std::to_string(base + 1));
    provision(Bytes({198, 51, 100, 7}));
    EXPECT_EQ(sim.State("COM5")["wifi"], "beacon:" + std::to_string(base))
        << "a router elsewhere: the instrument waits for a beacon";
}

}  // namespace

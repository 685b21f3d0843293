// kestiv-sim's Wi-Fi instrument over loopback TCP, the test playing the utility's listener.
#include <poll.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "protocol/command_set.h"
#include "sim_client.h"
#include "wire_peer.h"

namespace {

using kestiv_sim::SimProcess;
using simtest::Bytes;
using simtest::Listener;
using simtest::Peer;

// Both limits are in milliseconds. A check that expects silence has to wait its limit out, so the
// silent probe in FaultsOverTcp costs the whole second.
constexpr int kReply = 1000;
constexpr int kConnect = 3000;

// The roles are reversed from USB: the test listens and the instrument connects out to it. SetUp
// leaves one established connection in peer, and the tests either talk over it or replace it after
// a reconnect.
class WifiInstrument : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(listener.Valid());
        // The simulator can only be started once the listener is known to be good, because its
        // command line carries the listener's port.
        sim = std::make_unique<SimProcess>(std::vector<std::string>{
            "--wifi", "SN2002@127.0.0.1:" + std::to_string(listener.Port())});
        peer = listener.Accept(kConnect);
        ASSERT_TRUE(peer.Valid());
        // An accepted connection only proves the test's end. Commands such as "drop" and
        // "together" need the simulator itself to count the instrument as connected, so wait for
        // that too.
        ASSERT_TRUE(sim->WaitConnected("SN2002", true, kConnect));
    }

    // One command, one receive: the listener takes each receive as one frame.
    std::string Ask(std::string_view command) {
        // ReadOnce takes a single receive, so an answer sent in pieces would come back short and
        // fail the comparison with the whole frame.
        peer.Send(command);
        return peer.ReadOnce(kReply);
    }

    // Members are destroyed in reverse order: the peer closes first, then the simulator goes, and
    // the listener it connects to goes last.
    Listener listener;
    std::unique_ptr<SimProcess> sim;
    Peer peer;
};

TEST_F(WifiInstrument, AnswersInSingleReceives) {
    EXPECT_EQ(Ask(cmd::SerialNumberQuery(true)), Bytes({0x0C, 'S', 'N', '2', '0', '0', '2'}))
        << "no padding over TCP";
    EXPECT_EQ(Ask(cmd::KeepAlive()), Bytes({0xBD}));
    EXPECT_EQ(Ask("e"), Bytes({0xA6}));
    // The digits are 5, 1 and the two-digit 32. Unlike the serial number, this frame keeps its
    // zero padding over TCP.
    EXPECT_EQ(Ask(cmd::ModeQuery()), Bytes({0x0B, '5', '1', '3', '2', 0, 0, 0, 0}));
    EXPECT_EQ(Ask(cmd::FactorQuery(5)), cmd::EncodeFactor(5, "100.00"));
    // A stray ACK travels without CR, so the CR after it is Total Scaling's code.
    peer.Send(cmd::Ack());
    // If the instrument waited for a CR to finish the ACK, it would swallow the leading 0x0D and
    // be left with "3" and CR, which is no Total Scaling write.
    EXPECT_EQ(Ask(Bytes({0x0D, '3', 0x0D})), Bytes({0xA6}));
    // Total Scaling is the seventh value in the list, now 3.
    EXPECT_EQ(sim->State("SN2002")["factors"], "1,0,10,90,0,100,3,0.25,5,2");

    // Of the 35 characters 29 are sent, since the code byte takes the first of the 30 places.
    sim->Ok("set SN2002 serial " + std::string(35, 'Q'));
    EXPECT_EQ(Ask(cmd::SerialNumberQuery(true)), "\x0C" + std::string(29, 'Q'))
        << "a receive of the utility holds 30 bytes";
    // The log still begins with this test's first query, whose TCP form has a zero byte after the
    // CR.
    EXPECT_EQ(sim->Received("SN2002").substr(0, 3), Bytes({0x24, 0x0D, 0x00}));
    EXPECT_EQ(sim->ReceivedChunks("SN2002").front().side, 'w');
}

TEST_F(WifiInstrument, ReadingsPollSendsNextFrameOnlyAfterAck) {
    // Each entry is a hexadecimal frame code and its text, so 10:1.5 is sent as code 0x10 with
    // "1.5".
    sim->Ok("frames SN2002 10:1.5 11:4.21 12:1.0 13:2.0 17:77");
    peer.Send(cmd::ReadingsPoll());
    const char* texts[] = {"1.5", "4.21", "1.0", "2.0", "77"};
    const int codes[] = {0x10, 0x11, 0x12, 0x13, 0x17};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(peer.ReadOnce(kReply),
                  cmd::EncodeReading(static_cast<std::uint8_t>(codes[i]), texts[i]))
            << i;
        EXPECT_EQ(peer.Drain(80), "") << "frame " << i + 1 << " waits for the ACK";
        peer.Send(cmd::Ack());  // alone: no CR over TCP
    }
    // The fifth frame has been acknowledged as well, so anything arriving now would be a frame
    // beyond the script.
    EXPECT_EQ(peer.Drain(100), "");
    EXPECT_EQ(Ask(cmd::KeepAlive()), Bytes({0xBD})) << "and the line is in step afterwards";
}

TEST_F(WifiInstrument, DropAndUtilityLeavingBothLeadToAReconnect) {
    sim->Ok("drop SN2002");
    EXPECT_TRUE(peer.ClosedWithin(kReply));
    peer = listener.Accept(kConnect);
    ASSERT_TRUE(peer.Valid()) << "comes back after a drop";
    EXPECT_EQ(Ask(cmd::KeepAlive()), Bytes({0xBD}));

    // The old connection must be closed before Accept is called. Assigning the result of Accept
    // directly would keep it open during the wait, and the instrument would have no reason to
    // connect again.
    peer = Peer();  // the utility closes its end
    peer = listener.Accept(kConnect);
    ASSERT_TRUE(peer.Valid()) << "comes back after the utility went away";
    EXPECT_EQ(Ask("e"), Bytes({0xA6}));

    sim->Ok("wifi SN2002 off");
    EXPECT_TRUE(peer.ClosedWithin(kReply));
    EXPECT_FALSE(listener.Accept(800).Valid()) << "off stays off";
    EXPECT_EQ(sim->State("SN2002")["wifi"], "off");
}

TEST_F(WifiInstrument, TwoInstrumentsAnswerAtOnce) {
    // The first instrument's connection is already accepted, so the next one to arrive belongs to
    // SN3003.
    sim->Ok("add wifi SN3003 127.0.0.1:" + std::to_string(listener.Port()));
    Peer second = listener.Accept(kConnect);
    ASSERT_TRUE(second.Valid());
    ASSERT_TRUE(sim->WaitConnected("SN3003", true, kConnect));

    // Without a payload each instrument sends its serial number unasked. The length 7 is the code
    // byte plus six characters; with "10aa" below, both send those two bytes instead.
    sim->Ok("together SN2002 SN3003");
    // Both are waiting before the test looks at either.
    pollfd both[2] = {{peer.Fd(), POLLIN, 0}, {second.Fd(), POLLIN, 0}};
    ASSERT_TRUE(simtest::WaitBothReadable(both, kReply));
    EXPECT_EQ(peer.ReadOnce(kReply), cmd::EncodeSerialNumber("SN2002", 7));
    EXPECT_EQ(second.ReadOnce(kReply), cmd::EncodeSerialNumber("SN3003", 7));

    sim->Ok("together SN2002 SN3003 10aa");
    EXPECT_EQ(peer.ReadOnce(kReply), Bytes({0x10, 0xAA}));
    EXPECT_EQ(second.ReadOnce(kReply), Bytes({0x10, 0xAA}));
    sim->Ok("remove SN3003");
    EXPECT_TRUE(second.ClosedWithin(kReply));
    // The command is refused once one of the named instruments no longer exists.
    EXPECT_FALSE(sim->Command("together SN2002 SN3003").ok);
}

TEST_F(WifiInstrument, FaultsOverTcp) {
    sim->Ok("fault SN2002 silence on");
    EXPECT_EQ(Ask(cmd::KeepAlive()), "") << "a silent instrument does not echo the probe";
    sim->Ok("fault SN2002 clear");
    sim->Ok("fault SN2002 garbage 5a5a");
    EXPECT_EQ(Ask(cmd::ModeQuery()), Bytes({0x5A, 0x5A, 0x0B, '5', '1', '3', '2', 0, 0, 0, 0}))
        << "garbage in the same receive as the frame";
    // The garbage fault is still on here, yet the echoed probe arrives without the two 0x5A bytes.
    EXPECT_EQ(Ask(cmd::KeepAlive()), Bytes({0xBD})) << "the echo is no answer to spoil";
    sim->Ok("fault SN2002 clear");
    sim->Ok("fault SN2002 nak on");
    // The reset would normally be answered with 0xA6; the fault puts 0xAA in its place.
    EXPECT_EQ(Ask(cmd::StatisticsReset()), Bytes({0xAA}));
}

// A USB instrument given Wi-Fi settings with "Internet" and the remote address 127.0.0.1 joins
// the utility on the port pair it was given.
TEST(ProvisionedInstrument, ConnectsToTheAddressItWasGiven) {
    Listener listener;
    ASSERT_TRUE(listener.Valid());
    SimProcess sim({"--usb", "COM5:SN1001"});
    Peer usb = Peer::OpenPort(sim.PortPath("COM5"));
    ASSERT_TRUE(usb.Valid());
    // The instrument connects to the port after the one it is given: for a listener on 50142 the
    // setting is 50141.
    const std::string base = std::to_string(listener.Port() - 1);
    const std::string commands[] = {
        cmd::WifiSsid("lab"), cmd::WifiPassword("pw"), cmd::WifiPort(base),
        cmd::WifiRemoteAddress(Bytes({127, 0, 0, 1})), cmd::WifiFlags(1, 1, 1, 0)};
    // Each setting is acknowledged over USB before the next goes out. The flags come last, so the
    // address and port are already in place when Wi-Fi is switched on.
    for (const std::string& c : commands) {
        usb.Send(c);
        EXPECT_EQ(usb.Read(1, kReply), Bytes({0xA6}));
    }
    Peer tcp = listener.Accept(kConnect);
    ASSERT_TRUE(tcp.Valid());
    tcp.Send(cmd::SerialNumberQuery(true));
    EXPECT_EQ(tcp.ReadOnce(kReply), cmd::EncodeSerialNumber("SN1001", 7));
    const auto state = sim.State("COM5");
    EXPECT_EQ(state.at("wifi"), "connect:127.0.0.1:" + std::to_string(listener.Port()));
    // The remote address is reported as the hexadecimal of its raw bytes: 127, 0, 0, 1 gives
    // 7f000001.
    EXPECT_EQ(state.at("wifi.remote"), "7f000001");

    // Settings that switch Wi-Fi off end the connection.
    usb.Send(cmd::WifiFlags(0, 1, 1, 0));
    EXPECT_EQ(usb.Read(1, kReply), Bytes({0xA6}));
    EXPECT_TRUE(tcp.ClosedWithin(kReply));
}

// One instrument on USB and Wi-Fi at once: either link alone can fall silent.
TEST(InstrumentOnTwoLinks, EachSideFallsSilentOnItsOwn) {
    Listener listener;
    ASSERT_TRUE(listener.Valid());
    SimProcess sim({"--usb", "COM5:SN1001"});
    sim.Ok("wifi COM5 127.0.0.1:" + std::to_string(listener.Port()));
    Peer tcp = listener.Accept(kConnect);
    ASSERT_TRUE(tcp.Valid());
    Peer usb = Peer::OpenPort(sim.PortPath("COM5"));
    ASSERT_TRUE(usb.Valid());
    const std::string echo = Bytes({0xBD});
    const std::string ack = Bytes({0xA6});
    const struct {
        const char* fault;
        bool usbAnswers, wifiAnswers;
    } cases[] = {
        {"silence wifi", true, false},
        {"silence usb", false, true},
        {"silence on", false, false},
        {"silence off", true, true},
    };
    // The fault is not cleared between cases, so each setting must replace the one before:
    // "silence usb" also has to give Wi-Fi its voice back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        sim.Ok(std::string("fault COM5 ") + c.fault);
        usb.Send("e");
        // Where silence is expected the wait is cut to 200 ms, which keeps the table quick.
        EXPECT_EQ(usb.Read(1, c.usbAnswers ? kReply : 200), c.usbAnswers ? ack : "");
        tcp.Send(cmd::KeepAlive());
        EXPECT_EQ(tcp.ReadOnce(c.wifiAnswers ? kReply : 200), c.wifiAnswers ? echo : "");
    }
    EXPECT_FALSE(sim.Command("fault COM5 silence both").ok);
}

}  // namespace

// The crowd: instruments PREFIX01... that connect together to the address given, each speaking as
// an instrument of its own; what the command refuses, it refuses whole.
TEST(Crowd, ConnectsEveryInstrumentAndEachAnswersWithItsSerialNumber) {
    Listener listener;
    ASSERT_TRUE(listener.Valid());
    SimProcess sim;
    const std::string target = "127.0.0.1:" + std::to_string(listener.Port());
    const std::vector<std::string> refused = {"crowd 0 C " + target, "crowd 257 C " + target,
                                              "crowd 3 C 10.0.0.1:50112", "crowd 3 C/ " + target,
                                              "crowd x C"};
    for (const std::string& bad : refused) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(sim.Command(bad).ok);
    }
    // An empty list shows that no refused command left some of its instruments behind.
    EXPECT_EQ(sim.Ok("list"), "");

    EXPECT_EQ(
        sim.Ok("crowd 12 KV-C " + target),
        "KV-C01 KV-C02 KV-C03 KV-C04 KV-C05 KV-C06 KV-C07 KV-C08 KV-C09 KV-C10 KV-C11 KV-C12");
    EXPECT_FALSE(sim.Command("crowd 2 KV-C " + target).ok) << "KV-C01 is there already";
    std::set<std::string> answered;
    // Keeping every connection open matters: an instrument whose connection closed could connect
    // again and take the place of another in a later Accept.
    std::vector<Peer> peers;
    for (int i = 0; i < 12; ++i) {
        peers.push_back(listener.Accept(kConnect));
        ASSERT_TRUE(peers.back().Valid());
        peers.back().Send(cmd::SerialNumberQuery(true));
        const std::string reply = peers.back().ReadOnce(kReply);
        ASSERT_FALSE(reply.empty());
        // The code byte is dropped, leaving the serial number. Connections may arrive in any
        // order, so the numbers go into a set, and a size of 12 means no instrument answered
        // twice.
        answered.insert(reply.substr(1));
    }
    EXPECT_EQ(answered.size(), 12u);
    EXPECT_EQ(answered.count("KV-C01"), 1u);
    EXPECT_EQ(answered.count("KV-C12"), 1u);
    EXPECT_EQ(sim.State("KV-C07")["connected"], "1");
}

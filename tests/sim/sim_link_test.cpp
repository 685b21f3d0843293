// The utility's link core talking to kestiv-sim: over the pseudo-terminal through the port
// directory, and over loopback TCP with the test standing in for the listener's receiving part.
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "platform/flag_wait.h"
#include "protocol/command_set.h"
#include "sim_client.h"
#include "wire_peer.h"

namespace {

using kestiv_sim::SimProcess;
using simtest::Bytes;

constexpr int kConnect = 3000;

// The link waits only 20 ms for a serial reply's first byte, and a busy machine can hold the
// simulator back longer; a late reply then lands in the next exchange. An exchange that is right
// once in a few tries shows the instrument answers right (a wrong answer is wrong every time).
// The pause lets an unanswered readings poll run out and the late bytes arrive, so the next
// try's purge drops them.
bool Eventually(const std::function<bool()>& exchange) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (exchange()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    return false;
}

// A query through the link, its reply decoded; nullopt when no try brought a good one.
template <typename Decoded>
std::optional<Decoded> QueryDecoded(
    CInstrumentLink& link, const std::string& command, int length,
    const std::function<std::optional<Decoded>(std::string_view)>& decode) {
    std::optional<Decoded> result;
    Eventually([&] {
        const char* reply = link.Query(command, static_cast<signed char>(length));
        result = reply ? decode(std::string_view(reply, static_cast<std::size_t>(length)))
                       : std::nullopt;
        return result.has_value();
    });
    return result;
}

// Polls the readings as the Readings page does; returns the codes of the frames taken.
std::string PollReadings(CInstrumentLink& link, std::vector<std::string>* texts = nullptr) {
    std::string codes;
    if (!link.SendCommand(cmd::ReadingsPoll(), 0)) {
        return codes;
    }
    for (int n = 0; n < 5; ++n) {
        const char* reply = link.ReadReply(cmd::kReadingFrameLength);
        const cmd::ReadingFrame frame =
            cmd::DecodeReading(reply ? std::string_view(reply, cmd::kReadingFrameLength) : "");
        if (frame.action == cmd::ReadingAction::EndOfPoll) {
            if (n > 0) {
                link.SendAck(0);
            }
            break;
        }
        codes += static_cast<char>(frame.code);
        if (texts) {
            texts->push_back(frame.text);
        }
        link.SendAck(1);
        if (frame.kind == cmd::ReadingKind::Total) {
            break;
        }
    }
    return codes;
}

class LinkOverUsb : public ::testing::Test {
protected:
    LinkOverUsb() : sim({"--usb", "COM5:SN1001"}) {
        ::setenv("QUORVEL_PORT_DIR", sim.PortDir().c_str(), 1);
        g_pInstrumentLink = &link;
    }
    ~LinkOverUsb() override {
        link.ClosePort();
        g_pInstrumentLink = nullptr;
        ::unsetenv("QUORVEL_PORT_DIR");
    }

    SimProcess sim;
    CInstrumentLink link{LinkSettings{}};
};

TEST_F(LinkOverUsb, ScanFindsTheInstrumentAndEveryExchangeWorks) {
    EXPECT_TRUE(Eventually([&] {
        const int found = link.OpenPort(0);
        link.ClosePort();
        return found == 5;
    })) << "the scan's probe is answered";
    ASSERT_EQ(link.OpenPort(5), 5);

    EXPECT_EQ(
        QueryDecoded<std::string>(link, cmd::SerialNumberQuery(false), 9, cmd::DecodeSerialNumber),
        "SN1001");

    ASSERT_EQ(link.SendCommand(cmd::ModeWrite(4, 2, 17), 1), 1);
    const auto mode = QueryDecoded<cmd::ModeSetting>(link, cmd::ModeQuery(), cmd::kModeFrameLength,
                                                     cmd::DecodeMode);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->outputOption, 4);
    EXPECT_EQ(mode->inputOption, 2);
    EXPECT_EQ(mode->sensitivity, 17);

    // Every factor written in the page's order comes back from its query.
    const char* written[] = {"1.25",   "0.50", "5.00", "95.00", "10.00",
                             "110.00", "2",    "0.4",  "16.5",  "2"};
    for (const cmd::Factor f : cmd::kWriteOrder) {
        const int i = cmd::Info(f).queryIndex;
        ASSERT_EQ(link.SendCommand(cmd::FactorWrite(f, written[i]), 1), 1) << cmd::Info(f).name;
    }
    const char* expected[] = {"1.25", "0.5", "5", "95", "10", "110", "2", "0.4", "16.5", "2"};
    for (int i = 0; i < cmd::kFactorCount; ++i) {
        EXPECT_EQ(QueryDecoded<std::string>(
                      link, cmd::FactorQuery(i), cmd::kFactorFrameLength,
                      [i](std::string_view frame) { return cmd::DecodeFactor(frame, i); }),
                  expected[i])
            << "index " << i;
    }

    sim.Ok("set COM5 rate 60");
    std::vector<std::string> texts;
    EXPECT_TRUE(Eventually([&] {
        texts.clear();
        return PollReadings(link, &texts) == Bytes({0x10, 0x11, 0x12, 0x13, 0x17});
    }));
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[0], "60.00");
    EXPECT_EQ(texts[1], "10.00") << "half-way between 10 and 110 on 0-20 mA";
    EXPECT_TRUE(sim.WaitContains("COM5", Bytes({0xA6, 0x0D, 0xA6, 0x0D, 0xA6, 0x0D}), 1000))
        << "the link's ACKs reached the instrument with their CR";

    EXPECT_EQ(link.SendCommand(cmd::SignOff(), 1), 1);
    EXPECT_EQ(sim.State("COM5")["signoffs"], "1");
}

TEST_F(LinkOverUsb, FaultsAreSeenByTheLink) {
    ASSERT_EQ(link.OpenPort(5), 5);
    sim.Ok("fault COM5 noack on");
    EXPECT_EQ(link.SendCommand(cmd::StatisticsReset(), 1), 0);
    sim.Ok("fault COM5 clear");
    sim.Ok("fault COM5 garbage 1155");
    EXPECT_TRUE(Eventually([&] { return link.SendCommand(cmd::StatisticsReset(), 1) == 1; }))
        << "bytes before ACK are dropped";
    sim.Ok("fault COM5 clear");

    sim.Ok("fault COM5 wrongindex on");
    EXPECT_TRUE(QueryDecoded<std::string>(
        link, cmd::FactorQuery(3), cmd::kFactorFrameLength,
        [](std::string_view frame) { return cmd::DecodeFactor(frame, 4); }))
        << "the frame echoes the next index, so the page rejects it";
    sim.Ok("fault COM5 clear");

    // The Query makes up to five attempts: answered only on the third, it still succeeds.
    sim.Ok("fault COM5 nth 3");
    sim.ClearReceived("COM5");
    const auto mode = QueryDecoded<cmd::ModeSetting>(link, cmd::ModeQuery(), cmd::kModeFrameLength,
                                                     cmd::DecodeMode);
    EXPECT_TRUE(mode);
    const std::string thrice = cmd::ModeQuery() + cmd::ModeQuery() + cmd::ModeQuery();
    EXPECT_EQ(sim.Received("COM5").substr(0, thrice.size()), thrice);
    sim.Ok("fault COM5 clear");

    sim.Ok("frames COM5 10:1 ff:x");
    EXPECT_TRUE(Eventually([&] { return PollReadings(link) == Bytes({0x10}); }));
    EXPECT_TRUE(sim.WaitContains("COM5", Bytes({0xA6, 0x0D, 0xAA, 0x0D}), 1000))
        << "an unknown code after a frame is answered with NAK";
}

// Stands in for the listener: the accepted socket goes into a slot, and each receive lands in
// the shared buffer before the slot's flag is raised.
class ListenerStandIn {
public:
    ListenerStandIn(CInstrumentLink& link, int slot, simtest::Peer accepted)
        : m_link(link), m_slot(slot), m_peer(std::move(accepted)) {
        ConnectionSlot& s = link.m_slots[slot];
        s.sock = m_peer.Fd();
        s.bInUse = 1;
        s.bWritable = 1;
        link.m_bNetwork = 1;
        link.m_nSlot = slot;
        m_thread = std::thread([this, &s] {
            while (!m_stop) {
                pollfd p{m_peer.Fd(), POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) {
                    continue;
                }
                char buffer[kRxBufferSize];
                const ssize_t n = recv(m_peer.Fd(), buffer, sizeof buffer, 0);
                if (n <= 0) {
                    return;
                }
                RxStore(buffer, static_cast<int>(n));
                quorvel::RaiseFlag(s.bDataReceived);
            }
        });
    }
    ~ListenerStandIn() {
        m_stop = true;
        m_thread.join();
        m_link.m_slots[m_slot].bInUse = 0;
    }

private:
    CInstrumentLink& m_link;
    int m_slot;
    simtest::Peer m_peer;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(LinkOverTcp, ExchangesWithAWifiInstrument) {
    simtest::Listener listener;
    ASSERT_TRUE(listener.Valid());
    SimProcess sim({"--wifi", "SN2002@127.0.0.1:" + std::to_string(listener.Port())});
    CInstrumentLink link{LinkSettings{}};
    g_pInstrumentLink = &link;
    {
        ListenerStandIn standIn(link, 3, listener.Accept(kConnect));

        const char* reply = link.Query(cmd::SerialNumberQuery(true), 9);
        ASSERT_NE(reply, nullptr);
        EXPECT_EQ(cmd::DecodeSerialNumber(reply), "SN2002");

        EXPECT_EQ(link.SendCommand(cmd::FactorWrite(cmd::Factor::TotalScaling, "4"), 1), 1);
        EXPECT_EQ(sim.State("SN2002")["factors"], "1,0,10,90,0,100,4,0.25,5,2");

        EXPECT_EQ(PollReadings(link), Bytes({0x10, 0x11, 0x12, 0x13, 0x17}));
        EXPECT_TRUE(sim.WaitContains("SN2002", Bytes({0xA6, 0xA6, 0xA6, 0xA6, 0xA6}), 1000))
            << "ACKs travel alone over TCP";
        EXPECT_EQ(sim.Received("SN2002").find(Bytes({0xA6, 0x0D})), std::string::npos);
    }
    g_pInstrumentLink = nullptr;
}

}  // namespace

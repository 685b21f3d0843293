// The command exchange running over a connection that the listener accepted and receives for.
#include <gtest/gtest.h>

#include <string_view>

#include "link/listener.h"
#include "listener_support.h"
#include "pages/command_set.h"
#include "platform/clock.h"

namespace listener_test {
namespace {

// An instrument that answers a fixed script: for each step it waits for exactly the bytes it
// expects, then sends the reply in one piece. Everything it receives is kept.
class ScriptedInstrument {
public:
    struct Step {
        std::string expect;
        std::string reply;
    };

    ScriptedInstrument(const Peer& peer, std::vector<Step> steps)
        : m_thread([this, &peer, steps = std::move(steps)] {
              for (const Step& step : steps) {
                  const std::string got = peer.Receive(2000, step.expect.size());
                  m_received += got;
                  if (got != step.expect) {
                      return;
                  }
                  peer.Send(step.reply);
              }
          }) {}

    // What came, once the script has ended.
    std::string Received() {
        m_thread.join();
        return m_received;
    }

private:
    std::string m_received;
    std::thread m_thread;
};

class ExchangeTest : public ListenerFixture {};

TEST_F(ExchangeTest, QueryCommandAndReadingsPollOverTheListenersConnection) {
    Start();
    std::vector<std::unique_ptr<Peer>> peers;
    ConnectPeer(&peers);  // another instrument, silent, in slot 0
    const int slot = ConnectPeer(&peers);
    ASSERT_EQ(slot, 1);
    ASSERT_TRUE(WaitUntil([&] { return m_link->m_slots[slot].bWritable.load() != 0; }, 1000));

    const std::string ack = cmd::Ack();
    const std::vector<std::pair<std::uint8_t, std::string>> readings = {
        {cmd::kRate, "12.34"},   {cmd::kAnalogue, "4.21"}, {cmd::kMinimum, "0.50"},
        {cmd::kMaximum, "20.1"}, {cmd::kTotal, "123456"},
    };
    std::vector<ScriptedInstrument::Step> steps = {
        {cmd::SerialNumberQuery(true),
         "\x0C"
         "SN2002"},
        {cmd::StatisticsReset(), ack},
    };
    std::string expected = cmd::SerialNumberQuery(true) + cmd::StatisticsReset();
    std::string request = cmd::ReadingsPoll();
    for (const auto& [code, text] : readings) {
        steps.push_back({request, cmd::EncodeReading(code, text)});
        expected += request;
        request = ack;
    }
    steps.push_back({ack, ""});
    expected += ack;
    ScriptedInstrument instrument(*peers[1], steps);

    m_link->m_bNetwork = 1;
    m_link->m_nSlot = slot;
    const char* reply = m_link->Query(cmd::SerialNumberQuery(true), 30);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(cmd::DecodeSerialNumber(reply), "SN2002");

    EXPECT_EQ(m_link->SendCommand(cmd::StatisticsReset(), 1), 1);

    ASSERT_EQ(m_link->SendCommand(cmd::ReadingsPoll(), 0), 1);
    for (const auto& [code, text] : readings) {
        SCOPED_TRACE(text);
        const char* frame = m_link->ReadReply(12);
        ASSERT_NE(frame, nullptr);
        const cmd::ReadingFrame decoded = cmd::DecodeReading(std::string_view(frame, 12));
        EXPECT_EQ(decoded.code, code);
        EXPECT_EQ(decoded.text, text);
        EXPECT_EQ(m_link->SendAck(1), 1);
    }

    EXPECT_EQ(instrument.Received(), expected);
    EXPECT_FALSE(g_bLinkError.load());
    EXPECT_TRUE(m_seam.Boxes().empty());
}

}  // namespace
}  // namespace listener_test

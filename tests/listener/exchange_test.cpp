// The command exchange running over a connection that the listener accepted and receives for.
#include <gtest/gtest.h>

#include "link/listener.h"
#include "listener_support.h"
#include "platform/clock.h"
#include "protocol/command_set.h"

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
    std::vector<ScriptedInstrument::Step> steps = {
        {cmd::SerialNumberQuery(true), cmd::EncodeSerialNumber("SN2002", 7)},
        {cmd::StatisticsReset(), ack},
    };
    std::string request = cmd::ReadingsPoll();
    for (const Reading& r : SampleReadings()) {
        steps.push_back({request, cmd::EncodeReading(r.code, r.text)});
        request = ack;
    }
    steps.push_back({ack, ""});
    ScriptedInstrument instrument(*peers[1], steps);

    const std::string expected = RunFullExchange(*m_link, slot, "SN2002");
    EXPECT_EQ(instrument.Received(), expected);
    EXPECT_FALSE(g_bLinkError.load());
    EXPECT_TRUE(m_seam.Boxes().empty());
}

}  // namespace
}  // namespace listener_test

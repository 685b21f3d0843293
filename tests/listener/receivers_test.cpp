// Receiving when several connections hold data at once, and the exception report.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "link/listener.h"
#include "listener_support.h"

namespace listener_test {
namespace {

std::string Chunk(char who, int n) {
    std::string c(kRxBufferSize, who);
    c[1] = static_cast<char>('0' + n);
    return c;
}

class ReceiversTest : public ListenerFixture {};

TEST_F(ReceiversTest, TwoAnsweringAtOnceAreBothHeardAndTheBoxComesOncePerEpisode) {
    Start();
    std::vector<std::unique_ptr<Peer>> peers;
    ASSERT_EQ(ConnectPeer(&peers), 0);
    ASSERT_EQ(ConnectPeer(&peers), 1);
    const Peer& other = *peers[0];    // slot 0: its last data was already announced
    const Peer& current = *peers[1];  // slot 1: the window thread awaits its reply
    m_link->m_slots[0].bDataReceived = 1;
    m_link->m_slots[1].bDataReceived = 0;

    // What the window thread would find the moment the box goes up. Owned by the hook too, as
    // the box may come after this body has returned on a failed assertion.
    struct AtBox {
        std::mutex mutex;
        std::string buffer;
        int currentFlag = -1;
    };
    auto atBox = std::make_shared<AtBox>();
    m_seam.OnBox([atBox, link = m_link.get()](const std::string& text) {
        if (text == "Too many receivers") {
            std::lock_guard<std::mutex> lock(atBox->mutex);
            atBox->buffer = RxText();
            atBox->currentFlag = link->m_slots[1].bDataReceived.load();
        }
    });

    // Hold the listener inside a pass (behind an exception box) while both instruments answer,
    // so that the next check finds both sockets readable together.
    m_seam.Hold("Exception received");
    current.SendUrgent('!');
    ASSERT_TRUE(m_seam.WaitForBox("Exception received", 2000));
    for (int n = 1; n <= 3; ++n) {
        current.Send(Chunk('c', n));
        other.Send(Chunk('o', n));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_seam.Release();

    ASSERT_TRUE(m_seam.WaitForBox("Too many receivers", 2000));
    {
        std::lock_guard<std::mutex> lock(atBox->mutex);
        EXPECT_EQ(atBox->buffer, Chunk('c', 1)) << "the awaited reply comes first";
        EXPECT_EQ(atBox->currentFlag, 1);
    }
    // Then the two take turns until both are drained; the last chunk served is the other's.
    EXPECT_TRUE(WaitUntil([] { return RxText() == Chunk('o', 3); }, 2000)) << RxText();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(RxText(), Chunk('o', 3));
    EXPECT_EQ(m_seam.Count("Too many receivers"), 1);
    EXPECT_EQ(m_seam.Count("Exception received"), 1);

    // Nothing is left over in either connection: a new reply arrives alone and whole.
    for (int k : {1, 0}) {
        SCOPED_TRACE(k);
        RxClear();
        m_link->m_slots[k].bDataReceived = 0;
        peers[static_cast<std::size_t>(k)]->Send("fresh");
        ASSERT_TRUE(WaitUntil([&] { return m_link->m_slots[k].bDataReceived.load() != 0; }, 1000));
        EXPECT_EQ(RxText(), "fresh");
    }
    EXPECT_EQ(m_seam.Count("Too many receivers"), 1);
}

TEST_F(ReceiversTest, UrgentDataIsReportedOnceAndTheConnectionGoesOn) {
    Start();
    std::vector<std::unique_ptr<Peer>> peers;
    const int slot = ConnectPeer(&peers);
    ASSERT_GE(slot, 0);
    peers[0]->SendUrgent('!');
    ASSERT_TRUE(m_seam.WaitForBox("Exception received", 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(m_seam.Count("Exception received"), 1);

    m_link->m_slots[slot].bDataReceived = 0;
    peers[0]->Send("after");
    ASSERT_TRUE(WaitUntil([&] { return m_link->m_slots[slot].bDataReceived.load() != 0; }, 1000));
    EXPECT_EQ(RxText(), "after");
}

}  // namespace
}  // namespace listener_test

// SPDX-License-Identifier: GPL-3.0-or-later
// The service's Wi-Fi acceptor at its limit: connections made at the same moment are all taken
// up to the limit, and one beyond it is closed at once, never left waiting. It sends a beacon:
// run inside a private network namespace.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../listener/listen_queue.h"
#include "../listener/private_network.h"
#include "engine/wifi_acceptor.h"

namespace {

constexpr int kLimit = 32;  // as the service allows
constexpr int kBasePort = 50141;

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The far ends the acceptor handed over, as the service keeps them while their pollers run.
class Taken {
public:
    ~Taken() {
        for (int fd : m_fds) {
            ::close(fd);
        }
    }
    void Add(int fd, const std::string& peer) {
        std::lock_guard lock(m_mutex);
        m_fds.push_back(fd);
        m_peers.insert(peer.substr(peer.rfind(':') + 1));
    }
    bool HasRoom() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_fds.size()) < kLimit;
    }
    std::size_t Count() const {
        std::lock_guard lock(m_mutex);
        return m_fds.size();
    }
    bool Holds(std::uint16_t localPort) const {
        std::lock_guard lock(m_mutex);
        return m_peers.count(std::to_string(localPort)) != 0;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        for (int fd : m_fds) {
            ::close(fd);
        }
        m_fds.clear();
        m_peers.clear();
    }
    // Closes one far end, as a poller does when its instrument goes.
    void Release(std::size_t i) {
        std::lock_guard lock(m_mutex);
        ::close(m_fds[i]);
        m_fds.erase(m_fds.begin() + static_cast<std::ptrdiff_t>(i));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_fds;
    std::set<std::string> m_peers;  // their source ports
};

class Instruments {
public:
    ~Instruments() {
        for (int fd : fds) {
            ::close(fd);
        }
    }
    // Non-blocking connects one after the other, no wait between: a site after a power cut.
    void ConnectTogether(int port, int count) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ASSERT_GE(fd, 0);
            const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            ASSERT_TRUE(r == 0 || errno == EINPROGRESS) << std::strerror(errno);
            fds.push_back(fd);
        }
    }
    static std::uint16_t LocalPort(int fd) {
        sockaddr_in me{};
        socklen_t length = sizeof me;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&me), &length);
        return ntohs(me.sin_port);
    }
    // The other side closed the connection (end of stream or a reset).
    static bool Closed(int fd) {
        pollfd p{fd, POLLIN, 0};
        char byte = 0;
        return ::poll(&p, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
    }

    std::vector<int> fds;
};

class Acceptor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(listener_test::OnlyLoopback()) << "run this test through netns-run.sh";
        StartAcceptor();
    }
    void StartAcceptor() {
        LinkSettings settings;
        settings.netPort = kBasePort;
        m_acceptor = std::make_unique<engine::WifiAcceptor>(
            settings, [this](int fd, const std::string& peer) { m_taken.Add(fd, peer); },
            [this] { return m_taken.HasRoom(); });
        std::string error;
        ASSERT_TRUE(m_acceptor->Start(&error)) << error;
    }
    void TearDown() override { m_acceptor.reset(); }

    // Which of the instruments were taken and which were closed; true once every one is either.
    bool Settled(const Instruments& in, std::vector<int>* taken, std::vector<int>* closed) const {
        taken->clear();
        closed->clear();
        for (const int fd : in.fds) {
            if (m_taken.Holds(Instruments::LocalPort(fd))) {
                taken->push_back(fd);
            } else if (Instruments::Closed(fd)) {
                closed->push_back(fd);
            }
        }
        return taken->size() + closed->size() == in.fds.size();
    }

    Taken m_taken;
    std::unique_ptr<engine::WifiAcceptor> m_acceptor;
};

TEST_F(Acceptor, ConnectionsMadeTogetherAreTakenUpToTheLimitAndTheRestClosedAtOnce) {
    for (const int count : {kLimit, kLimit + 1, kLimit + 8}) {
        SCOPED_TRACE(count);
        // The queue holds every connection the service may take, and then some.
        EXPECT_GE(listener_test::ListenQueueLimit(static_cast<std::uint16_t>(kBasePort + 1)),
                  kLimit);
        Instruments in;
        in.ConnectTogether(m_acceptor->ListenPort(), count);
        std::vector<int> taken;
        std::vector<int> closed;
        EXPECT_TRUE(WaitUntil([&] { return Settled(in, &taken, &closed); }, 10000))
            << taken.size() << " taken, " << closed.size() << " closed of " << count;
        EXPECT_EQ(taken.size(), static_cast<std::size_t>(kLimit));
        EXPECT_EQ(closed.size(), static_cast<std::size_t>(count - kLimit));
        EXPECT_EQ(m_taken.Count(), static_cast<std::size_t>(kLimit));
        m_acceptor.reset();
        m_taken.Clear();
        StartAcceptor();
    }
}

TEST_F(Acceptor, ARoomFreedIsTakenByTheNextConnection) {
    Instruments full;
    full.ConnectTogether(m_acceptor->ListenPort(), kLimit);
    ASSERT_TRUE(WaitUntil([&] { return m_taken.Count() == kLimit; }, 10000));

    Instruments late;
    late.ConnectTogether(m_acceptor->ListenPort(), 1);
    EXPECT_TRUE(WaitUntil([&] { return Instruments::Closed(late.fds[0]); }, 5000));
    EXPECT_FALSE(m_taken.Holds(Instruments::LocalPort(late.fds[0])));

    m_taken.Release(3);
    Instruments again;
    again.ConnectTogether(m_acceptor->ListenPort(), 1);
    EXPECT_TRUE(
        WaitUntil([&] { return m_taken.Holds(Instruments::LocalPort(again.fds[0])); }, 5000));
    EXPECT_EQ(m_taken.Count(), static_cast<std::size_t>(kLimit));
}

}  // namespace

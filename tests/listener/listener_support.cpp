/*
 * Gives the listener tests the far end of each connection and the window around the link, so the
 * real listener runs against loopback sockets. Peer owns a client socket, Responder reads from it
 * on a second thread, and SlotOf pairs it with a slot by port number. RecordingSeam stands in for
 * the window layer: MessageBox runs on the asking thread and can block there until PumpMessages or
 * Release wakes it through one mutex and condition variable. ListenerFixture ties these together:
 * SetUp installs the seam before it makes the link, and TearDown releases held boxes before it
 * stops the listener.
 */
#include "listener_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "link/listener.h"
#include "link/settings_file.h"
#include "platform/clock.h"
#include "protocol/command_set.h"

namespace listener_test {

void StartListenerInPrivateNetwork(CInstrumentLink& link) {
    if (!OnlyLoopback()) {
        std::fprintf(stderr,
                     "refusing to start the listener: run this test inside a private network "
                     "namespace (tests/support/netns-run.sh)\n");
        std::abort();
    }
    link.StartListener();
}

bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    const std::int64_t deadline = quorvel::NowMs() + timeoutMs;
    while (!pred()) {
        // The predicate is tried once more after the deadline, so a change during the last sleep
        // still counts, and a timeout of 0 still tests it. It may run many times, so any side
        // effect in it must bear repeating.
        if (quorvel::NowMs() >= deadline) {
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// ---- RecordingSeam

int RecordingSeam::MessageBox(const std::string& text, const std::string& /*caption*/,
                              unsigned /*style*/) {
    std::function<void(const std::string&)> hook;
    {
        // The hook is copied under the lock but called without it, so a hook can call Hold,
        // Release or Boxes on this seam without deadlocking on m_mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        hook = m_hook;
    }
    if (hook) {
        hook(text);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    // The box is recorded before either wait below, so WaitForBox and Boxes see it while the
    // asking thread is still blocked.
    m_boxes.push_back(text);
    m_changed.notify_all();
    if (m_answerOnPump) {
        ++m_pending;
        m_changed.wait(lock, [&] { return m_pending == 0; });
    }
    // This wait comes after the pump wait, so a held text under AnswerOnPump needs a pump and then
    // Release. Texts stay in m_held for good, but once m_released is set they pass straight
    // through until the next Hold clears it.
    if (std::find(m_held.begin(), m_held.end(), text) != m_held.end()) {
        m_changed.wait(lock, [&] { return m_released; });
    }
    return quorvel::IDOK;
}

bool RecordingSeam::PumpMessages(int maxWaitMs) {
    ++m_pumps;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_pending == 0) {
        m_changed.wait_for(lock, std::chrono::milliseconds(maxWaitMs),
                           [&] { return m_pending != 0; });
    }
    const bool any = m_pending != 0;
    // Zero is what the waiting boxes test for, so one pump can answer several at once. With three
    // pending, the count goes from 3 to 0 and the call returns true.
    m_pending = 0;
    lock.unlock();
    m_changed.notify_all();
    return any;
}

void RecordingSeam::OnBox(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

void RecordingSeam::Hold(const std::string& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held.push_back(text);
    m_released = false;
}

void RecordingSeam::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag covers all held texts together; there is no way to release just one.
        m_released = true;
    }
    m_changed.notify_all();
}

void RecordingSeam::Clear() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    // Only the record is emptied. Held texts, the hook and the pump count stay as they are.
    m_boxes.clear();
}

std::vector<std::string> RecordingSeam::Boxes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_boxes;
}

int RecordingSeam::Count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count(m_boxes.begin(), m_boxes.end(), text));
}

bool RecordingSeam::WaitForBox(const std::string& text, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // A box recorded before this call matches at once, so a test that expects a second box with
    // the same text has to call Clear first or use Count.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::find(m_boxes.begin(), m_boxes.end(), text) != m_boxes.end();
    });
}

// ---- Peer

Peer::~Peer() {
    Close();
}

std::unique_ptr<Peer> Peer::Connect(std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::int64_t deadline = quorvel::NowMs() + 3000;
    while (true) {
        // Each attempt gets a new socket, because POSIX leaves the state of a socket unspecified
        // after a failed connect.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return nullptr;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            return std::make_unique<Peer>(fd);
        }
        ::close(fd);
        if (quorvel::NowMs() >= deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::unique_ptr<Peer>> Peer::ConnectTogether(std::uint16_t port, int count) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        EXPECT_GE(fd, 0);
        if (fd < 0) {
            break;
        }
        const int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // EINPROGRESS is the normal result of a non-blocking connect whose handshake is still
        // running, so it counts as started.
        EXPECT_TRUE(r == 0 || errno == EINPROGRESS) << std::strerror(errno);
        peers.push_back(std::make_unique<Peer>(fd));
    }
    // Going back to blocking mode does not wait for the handshake, so a returned peer may still be
    // connecting. The list is shorter than count if a socket could not be created.
    for (const auto& peer : peers) {
        ::fcntl(peer->fd(), F_SETFL, ::fcntl(peer->fd(), F_GETFL) & ~O_NONBLOCK);
    }
    return peers;
}

std::uint16_t Peer::LocalPort() const {
    sockaddr_in me{};
    socklen_t len = sizeof me;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&me), &len);
    return ntohs(me.sin_port);
}

void Peer::Send(const std::string& bytes) const {
    // MSG_NOSIGNAL turns a write to a closed connection into an error that fails the assertion,
    // where SIGPIPE would end the whole test process.
    ASSERT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

void Peer::SendUrgent(char byte) const {
    ASSERT_EQ(::send(m_fd, &byte, 1, MSG_NOSIGNAL | MSG_OOB), 1);
}

std::string Peer::Receive(int timeoutMs, std::size_t atLeast) const {
    std::string got;
    const std::int64_t deadline = quorvel::NowMs() + timeoutMs;
    while (got.size() < atLeast) {
        // The time left is worked out afresh on each pass, so bytes that trickle in cannot stretch
        // the wait beyond timeoutMs in total. After a timeout or a close the caller gets whatever
        // came so far, and it can also get more than atLeast, since one read takes up to 256
        // bytes.
        const auto left = static_cast<int>(deadline - quorvel::NowMs());
        pollfd p{m_fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) {
            break;
        }
        char buf[256];
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n <= 0) {
            break;
        }
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

bool Peer::SeesClose(int timeoutMs) const {
    const std::int64_t deadline = quorvel::NowMs() + timeoutMs;
    while (true) {
        const auto left = static_cast<int>(deadline - quorvel::NowMs());
        pollfd p{m_fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, left) <= 0) {
            return false;
        }
        char buf[64];
        // Data that arrives before the close is read and dropped, so call this only when those
        // bytes no longer matter.
        if (::recv(m_fd, buf, sizeof buf, 0) <= 0) {
            return true;
        }
    }
}

void Peer::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // The -1 makes a second Close harmless. Without it the destructor could close a descriptor
        // number that the process has since reused for another socket.
        m_fd = -1;
    }
}

// ---- Responder

Responder::Responder(const Peer& peer, std::string reply)
    : m_thread([this, fd = peer.fd(), reply = std::move(reply)](std::stop_token stop) {
          while (!stop.stop_requested()) {
              pollfd p{fd, POLLIN, 0};
              // The 10 ms limit bounds how long the destructor waits for this loop to notice the
              // stop request. The thread holds only the descriptor number, so the Responder should
              // be gone before its Peer closes, unless the test wants otherwise.
              if (::poll(&p, 1, 10) <= 0) {
                  continue;
              }
              char buf[64];
              const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
              if (n <= 0) {
                  return;
              }
              // TCP may deliver several probes in one read, so every byte is checked, counted and
              // answered by itself.
              for (ssize_t i = 0; i < n; ++i) {
                  if (static_cast<unsigned char>(buf[i]) != cmd::KEEPALIVE) {
                      continue;
                  }
                  ++m_probes;
                  if (!reply.empty()) {
                      ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
                  }
              }
          }
      }) {}

Responder::~Responder() {
    m_thread.request_stop();
    m_thread.join();
}

// ---- slots, ports, beacons

int SlotOf(const CInstrumentLink& link, const Peer& peer) {
    for (int k = 0; k < kSlotCount; ++k) {
        if (link.m_slots[k].bInUse.load() == 0) {
            continue;
        }
        sockaddr_in far{};
        socklen_t len = sizeof far;
        // The remote port of an accepted socket is the local port of the peer that connected, and
        // the port alone tells peers apart because they all connect over loopback. A slot whose
        // socket has no remote end any more is passed over.
        if (::getpeername(link.m_slots[k].sock.load(), reinterpret_cast<sockaddr*>(&far), &len) ==
                0 &&
            ntohs(far.sin_port) == peer.LocalPort()) {
            return k;
        }
    }
    return -1;
}

std::vector<std::uint16_t> ListeningPorts() {
    std::vector<std::uint16_t> ports;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    std::getline(tcp, line);  // heading
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string index, local, remote, state;
        fields >> index >> local >> remote >> state;
        if (state == "0A") {  // LISTEN
            // The local field is address and port in hexadecimal, so 0100007F:C3C0 gives C3C0,
            // which is 50112, the port after kBasePort.
            ports.push_back(static_cast<std::uint16_t>(
                std::stoul(local.substr(local.find(':') + 1), nullptr, 16)));
        }
    }
    return ports;
}

BeaconReceiver::BeaconReceiver(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    ::setsockopt(m_fd, SOL_SOCKET, SO_TIMESTAMP, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    // Joined on loopback only.
    ip_mreqn join{};
    ::inet_pton(AF_INET, "224.1.2.51", &join.imr_multiaddr);
    join.imr_address.s_addr = htonl(INADDR_LOOPBACK);
    // Linux picks the interface by this index when it is set, ahead of the address given above.
    join.imr_ifindex = static_cast<int>(::if_nametoindex("lo"));
    EXPECT_EQ(::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join), 0);
}

BeaconReceiver::~BeaconReceiver() {
    ::close(m_fd);
}

bool BeaconReceiver::Next(int timeoutMs, Datagram* out) const {
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) {
        return false;
    }
    char data[256];
    char control[256];
    sockaddr_in from{};
    iovec io{data, sizeof data};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(m_fd, &msg, 0);
    if (n < 0) {
        return false;
    }
    // The caller may reuse one Datagram for many calls, so atMs and to are reset here in case the
    // control data lacks them.
    out->atMs = 0;
    out->bytes.assign(data, static_cast<std::size_t>(n));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    out->from = text;
    out->to.clear();
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(c), sizeof info);
            ::inet_ntop(AF_INET, &info.ipi_addr, text, sizeof text);
            out->to = text;
        } else if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_TIMESTAMP) {
            timeval at{};
            std::memcpy(&at, CMSG_DATA(c), sizeof at);
            // Whole milliseconds, rounded down: 1700 s and 250999 us give 1700250.
            out->atMs = static_cast<std::int64_t>(at.tv_sec) * 1000 + at.tv_usec / 1000;
        }
    }
    return true;
}

std::int64_t WallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// ---- exchanges

const std::vector<Reading>& SampleReadings() {
    static const std::vector<Reading> readings = {
        {cmd::kRate, "12.34"},   {cmd::kAnalogue, "4.21"}, {cmd::kMinimum, "0.50"},
        {cmd::kMaximum, "20.1"}, {cmd::kTotal, "123456"},
    };
    return readings;
}

std::string RunFullExchange(CInstrumentLink& link, int slot, const std::string& serial) {
    // Query, SendCommand and ReadReply take no slot argument, so the link has to be pointed at the
    // instrument before the first of them.
    link.m_bNetwork = 1;
    link.m_nSlot = slot;
    const char* reply = link.Query(cmd::SerialNumberQuery(true), 30);
    EXPECT_NE(reply, nullptr);
    if (reply != nullptr) {
        EXPECT_EQ(cmd::DecodeSerialNumber(reply), serial);
    }
    EXPECT_EQ(link.SendCommand(cmd::StatisticsReset(), 1), 1);
    EXPECT_EQ(link.SendCommand(cmd::ReadingsPoll(), 0), 1);
    for (const Reading& r : SampleReadings()) {
        SCOPED_TRACE(r.text);
        const char* frame = link.ReadReply(12);
        EXPECT_NE(frame, nullptr);
        if (frame == nullptr) {
            break;
        }
        const cmd::ReadingFrame decoded = cmd::DecodeReading(std::string_view(frame, 12));
        EXPECT_EQ(decoded.code, r.code);
        EXPECT_EQ(decoded.text, r.text);
        EXPECT_EQ(link.SendAck(1), 1);
    }
    // Built from the commands and not from what was sent, so the caller can compare it with the
    // instrument's record. One acknowledgement byte follows per reading, five in all.
    return cmd::SerialNumberQuery(true) + cmd::StatisticsReset() + cmd::ReadingsPoll() +
           std::string(SampleReadings().size(), cmd::Ack()[0]);
}

// ---- fixture

std::string RxText() {
    std::string text;
    for (int i = 0; i < kRxBufferSize; ++i) {
        // The listener may be writing while this reads. Relaxed atomic loads keep each byte whole,
        // but the text as a whole can mix older and newer bytes.
        const char c = std::atomic_ref<char>(g_rxBuffer[i]).load(std::memory_order_relaxed);
        if (c == '\0') {
            break;
        }
        text.push_back(c);
    }
    return text;
}

void ResetGlobals() {
    g_bLinkError = false;
    g_nFailedSlot = -1;
    g_bPeerConnected = false;
    g_nPingRetries = 0;
    g_nPingSlot = 0;
    RxClear();
}

void ListenerFixture::SetUp() {
    ASSERT_TRUE(OnlyLoopback()) << "run inside a private network namespace";
    m_previousSeam = quorvel::InstallUiSeam(&m_seam);
    ResetGlobals();
    m_link = std::make_unique<CInstrumentLink>(LinkSettings{});
    m_link->m_nNetPort = kBasePort;
}

void ListenerFixture::TearDown() {
    // GoogleTest runs TearDown even when an assertion in SetUp failed, and then there is no link
    // yet.
    if (m_link != nullptr) {
        // The listener thread may be blocked in a held box, so it is let go before StopListener is
        // called.
        m_seam.Release();
        StopListener(*m_link);
        if (g_pInstrumentLink == m_link.get()) {
            g_pInstrumentLink = nullptr;
        }
        m_link.reset();
    }
    quorvel::InstallUiSeam(m_previousSeam);
}

int ListenerFixture::ConnectPeer(std::vector<std::unique_ptr<Peer>>* peers) {
    auto peer = Peer::Connect(ListenPort());
    EXPECT_NE(peer, nullptr);
    if (peer == nullptr) {
        return -1;
    }
    int slot = -1;
    // The predicate stores its result in slot, which stays -1 if the listener has not accepted in
    // time. The peer is added to the list even then.
    WaitUntil([&] { return (slot = SlotOf(*m_link, *peer)) >= 0; }, 2000);
    peers->push_back(std::move(peer));
    return slot;
}

unsigned ListenerFixture::WaitForExit(int timeoutMs) const {
    WaitUntil(
        [&] {
            return m_link->m_pListenerThread != nullptr &&
                   m_link->m_pListenerThread->GetExitCode() != ListenerThread::kStillActive;
        },
        timeoutMs);
    // kStillActive is returned both when the time ran out and when no listener thread exists.
    return m_link->m_pListenerThread == nullptr ? ListenerThread::kStillActive
                                                : m_link->m_pListenerThread->GetExitCode();
}

}  // namespace listener_test

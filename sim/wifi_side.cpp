/*
 * Connects simulated instruments to the utility over TCP, on loopback addresses only. One hub
 * thread per base port receives beacon datagrams and passes the sender's address to the subscribed
 * sides through OnBeacon; each side's own thread then picks it up in Run, connects back with
 * ConnectTo and runs a session in Serve. Configure, Release and Drop change the state that thread
 * reads and raise its waker to get it out of a wait. The hubs' mutex is held while a side's mutex
 * is taken, so a side must not call Subscribe or Unsubscribe with its own mutex locked.
 */
#include "wifi_side.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "protocol/protocol.h"
#include "session.h"
#include "sim_clock.h"

namespace kestiv {
namespace {

using cmd::kBeacon;
constexpr int kConnectTimeoutMs = 1000;

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The address is expected in network order already, the port in host order; a port above 65535
// would be cut to 16 bits, so callers check the range first.
sockaddr_in Endpoint(in_addr_t address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// Beacons to any loopback address are heard (a utility may beacon to 127.1.2.3, as an
// instrument's router address must have no zero byte), and only those: the socket takes what
// arrives on the loopback device alone. Where the device cannot be bound, 127.0.0.1 alone.
bool BindLoopback(int fd, int port) {
    const int on = 1;
    const int off = 0;
    const char device[] = "lo";
    // SO_REUSEADDR lets this wildcard socket share the port with the multicast socket, which sets
    // it too. With IP_MULTICAST_ALL off, a group beacon does not arrive here as well as on the
    // socket that joined the group.
    if (setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, sizeof device) == 0 &&
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 &&
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) == 0) {
        const sockaddr_in any = Endpoint(htonl(INADDR_ANY), port);
        return bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    }
    const sockaddr_in local = Endpoint(htonl(INADDR_LOOPBACK), port);
    return bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
}

}  // namespace

bool IsLoopback(in_addr_t address) {
    return (ntohl(address) >> 24) == 127;
}

// Exists from the first subscription to a port until the last side leaves. The destructor closes
// the sockets but does not stop the thread, so the thread must be joined before a started hub is
// destroyed.
struct BeaconHubs::Hub {
    int port = 0;
    int unicast = -1;
    int multicast = -1;
    Waker waker;
    std::atomic<bool> stop{false};
    std::set<WifiSide*> sides;  // under BeaconHubs::m_mutex
    std::thread thread;

    ~Hub() {
        if (unicast >= 0) {
            close(unicast);
        }
        if (multicast >= 0) {
            close(multicast);
        }
    }
};

BeaconHubs::BeaconHubs(bool multicast) : m_multicast(multicast) {}

BeaconHubs::~BeaconHubs() {
    // Done without m_mutex: a hub thread may be waiting for it to hand out a beacon, and joining
    // that thread with the mutex held would never end.
    for (auto& [port, hub] : m_hubs) {
        hub->stop = true;
        hub->waker.Raise();
        hub->thread.join();
    }
}

std::string BeaconHubs::Subscribe(int basePort, WifiSide* side) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_hubs.find(basePort);
    if (found != m_hubs.end()) {
        found->second->sides.insert(side);
        return {};
    }
    auto hub = std::make_unique<Hub>();
    hub->port = basePort;
    hub->unicast = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (hub->unicast < 0 || !BindLoopback(hub->unicast, basePort)) {
        // Returning early destroys the hub, which closes its sockets; no thread has been started
        // yet and nothing is in the map.
        return Errno("beacon port " + std::to_string(basePort) + " on loopback");
    }
    if (m_multicast) {
        hub->multicast = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        const int off = 0;
        // Bound to the group address rather than to any address, so this socket hears only
        // datagrams sent to the group.
        const sockaddr_in group = Endpoint(inet_addr(cmd::kBeaconGroup), basePort);
        // Joined on loopback alone: a membership on a real interface would send IGMP reports.
        ip_mreqn membership{};
        membership.imr_multiaddr.s_addr = inet_addr(cmd::kBeaconGroup);
        membership.imr_address.s_addr = htonl(INADDR_LOOPBACK);
        membership.imr_ifindex = static_cast<int>(if_nametoindex("lo"));
        // An index of 0 means no interface called lo was found; it is refused because the kernel
        // would then choose the interface itself.
        if (hub->multicast < 0 || membership.imr_ifindex == 0 ||
            setsockopt(hub->multicast, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
            bind(hub->multicast, reinterpret_cast<const sockaddr*>(&group), sizeof group) != 0 ||
            setsockopt(hub->multicast, IPPROTO_IP, IP_MULTICAST_ALL, &off, sizeof off) != 0 ||
            setsockopt(hub->multicast, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership,
                       sizeof membership) != 0) {
            return Errno(std::string("multicast group on loopback, port ") +
                         std::to_string(basePort));
        }
    }
    hub->sides.insert(side);
    // The Hub stays at the same address when its unique_ptr moves into the map, so the thread can
    // keep this pointer.
    Hub* raw = hub.get();
    hub->thread = std::thread([this, raw] { Run(raw); });
    m_hubs.emplace(basePort, std::move(hub));
    return {};
}

void BeaconHubs::Unsubscribe(int basePort, WifiSide* side) {
    std::unique_ptr<Hub> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_hubs.find(basePort);
        if (found == m_hubs.end()) {
            return;
        }
        // Run calls OnBeacon under the same mutex, so once this erase is done the hub no longer
        // touches the side, and the side may be destroyed.
        found->second->sides.erase(side);
        if (!found->second->sides.empty()) {
            return;
        }
        gone = std::move(found->second);
        m_hubs.erase(found);
    }
    // Joined outside the lock: the hub's thread takes it to hand out a beacon.
    gone->stop = true;
    gone->waker.Raise();
    gone->thread.join();
}

void BeaconHubs::Run(Hub* hub) {
    while (!hub->stop) {
        pollfd p[3] = {
            {hub->waker.Fd(), POLLIN, 0}, {hub->unicast, POLLIN, 0}, {hub->multicast, POLLIN, 0}};
        // Without multicast the third entry holds -1 and is left out of the poll; the loop below
        // skips it by its negative descriptor.
        if (poll(p, hub->multicast >= 0 ? 3 : 2, -1) <= 0) {
            continue;
        }
        if (p[0].revents != 0) {
            hub->waker.Drain();
        }
        for (int i = 1; i < 3; ++i) {
            if (p[i].fd < 0 || (p[i].revents & POLLIN) == 0) {
                continue;
            }
            char data[64];
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(p[i].fd, data, sizeof data, 0,
                                       reinterpret_cast<sockaddr*>(&from), &fromLength);
            // The length is compared first, so the text comparison reads only bytes that were
            // received. A beacon with extra bytes is dropped.
            if (n != static_cast<ssize_t>(kBeacon.size()) ||
                std::string_view(data, kBeacon.size()) != kBeacon ||
                !IsLoopback(from.sin_addr.s_addr)) {
                continue;
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            for (WifiSide* side : hub->sides) {
                side->OnBeacon(from.sin_addr.s_addr);
            }
        }
    }
}

WifiSide::WifiSide(Instrument& instrument) : m_instrument(instrument) {
    // Started in the constructor's body, when the members Run uses are already initialized.
    m_thread = std::thread([this] { Run(); });
}

WifiSide::~WifiSide() {
    // Unsubscribes first, so that no hub can call OnBeacon on a side that is being destroyed; only
    // then is the thread stopped and joined.
    Configure(std::nullopt);
    m_stop = true;
    m_endSession = true;
    m_waker.Raise();
    m_thread.join();
}

// No target switches the side off, an empty address waits for beacons on basePort, and a given
// address is connected to directly on tcpPort. The checks come before any change, so a refused
// target leaves the old settings running.
std::string WifiSide::Configure(const std::optional<WifiTarget>& target, bool held) {
    if (target && target->address.empty() && (target->basePort < 1 || target->basePort > 65535)) {
        return "base port out of range";
    }
    if (target && !target->address.empty()) {
        in_addr address{};
        if (inet_pton(AF_INET, target->address.c_str(), &address) != 1 ||
            !IsLoopback(address.s_addr)) {
            return "only loopback addresses may be connected to";
        }
        if (target->tcpPort < 1 || target->tcpPort > 65535) {
            return "port out of range";
        }
    }
    const std::optional<WifiTarget> old = Config();
    // Setting the same target again keeps a running connection.
    if (old == target) {
        return {};
    }
    // The new port is subscribed before the old one is given up: going from base port 5000 to
    // 5001, a failure on 5001 leaves the side listening on 5000.
    if (target && target->address.empty()) {
        if (std::string error = m_instrument.Context().hubs->Subscribe(target->basePort, this);
            !error.empty()) {
            return error;
        }
    }
    if (old && old->address.empty() &&
        !(target && target->basePort == old->basePort && target->address.empty())) {
        m_instrument.Context().hubs->Unsubscribe(old->basePort, this);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_target = target;
        m_held = held;
        m_beacon.reset();
        // Tells Serve that a connection begun under the earlier settings is out of date. A beacon
        // heard for the old target is dropped along with it.
        ++m_generation;
        m_endSession = true;
    }
    m_waker.Raise();
    return {};
}

void WifiSide::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
    }
    m_waker.Raise();
}

std::optional<WifiTarget> WifiSide::Config() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target;
}

bool WifiSide::Drop() {
    if (!m_connected) {
        return false;
    }
    // The target stays set, so the side comes back: a straight connection after kRetryMs, a beacon
    // one at the next beacon.
    m_endSession = true;
    m_waker.Raise();
    return true;
}

bool WifiSide::SendNow(const std::string& bytes) {
    // The mutex is held through the send because m_channel points to a local of Serve, which
    // clears the pointer under this mutex before leaving.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channel != nullptr && m_channel->Send(bytes);
}

void WifiSide::OnBeacon(in_addr_t from) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_connected || !m_target || !m_target->address.empty()) {
            return;
        }
        // Only the latest sender is kept; a second beacon before the thread wakes replaces the
        // first.
        m_beacon = from;
    }
    m_waker.Raise();
}

void WifiSide::Run() {
    while (!m_stop) {
        std::optional<WifiTarget> target;
        std::optional<in_addr_t> beacon;
        std::uint64_t generation;
        bool held = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            target = m_target;
            held = m_held;
            beacon = m_beacon;
            if (!held) {
                m_beacon.reset();  // a held side keeps the beacon it heard for its release
            }
            generation = m_generation;
            // Settings made before this point are in the copies just taken, so their request to
            // end the session is used up. Those made later set the flag again and change the
            // generation. Copying m_stop keeps a shutdown request from being cleared.
            m_endSession = m_stop.load();
        }
        int fd = -1;
        if (held) {
            if (!m_waker.Sleep(60000)) {
                m_waker.Drain();
            }
            continue;
        }
        if (target && !target->address.empty()) {
            fd = ConnectTo(inet_addr(target->address.c_str()), target->tcpPort);
        } else if (target && beacon) {
            fd = ConnectTo(*beacon, cmd::ListenPortFor(target->basePort));
        } else {
            if (!m_waker.Sleep(60000)) {
                m_waker.Drain();
            }
            continue;
        }
        if (fd >= 0) {
            Serve(fd, generation);
        }
        if (target->address.empty()) {
            continue;  // the next beacon brings the next connection
        }
        if (!m_waker.Sleep(kRetryMs)) {
            m_waker.Drain();
        }
    }
}

int WifiSide::ConnectTo(in_addr_t address, int port) {
    if (!IsLoopback(address) || port <= 0) {
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in to = Endpoint(address, port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // The waker is polled too, so new settings, a stop or another beacon ends the wait early.
        // In that case, as on a timeout, error is still EINPROGRESS and the attempt is given up.
        pollfd p[2] = {{fd, POLLOUT, 0}, {m_waker.Fd(), POLLIN, 0}};
        int error = errno;
        if (error == EINPROGRESS && poll(p, 2, kConnectTimeoutMs) > 0 && p[0].revents != 0) {
            socklen_t length = sizeof error;
            // A writable socket only means that the attempt has finished; SO_ERROR tells whether
            // it succeeded, with 0 for success.
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
        if (error != 0) {
            close(fd);
            return -1;
        }
    }
    // Non-blocking mode served only to limit the connection time; the session gets a blocking
    // socket.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // every frame goes out at once
    return fd;
}

void WifiSide::Serve(int fd, std::uint64_t generation) {
    Channel channel(Wire::kTcp, fd, m_waker, m_endSession);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked under the mutex that Configure takes: new settings either show here as another
        // generation or arrive once the session is registered and end it through m_endSession.
        // Serve owns fd and closes it on both paths.
        if (generation != m_generation || m_stop) {
            close(fd);
            return;  // new settings came while connecting
        }
        m_channel = &channel;
        m_connected = true;
        // A beacon heard while connecting was answered by this connection: after a drop only the
        // next one brings the instrument back.
        m_beacon.reset();
    }
    m_instrument.Context().events->Notify();
    Session session(m_instrument, channel, 'w');
    session.Run();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared before the close, so SendNow cannot write to a descriptor that is closed or
        // already reused.
        m_channel = nullptr;
        m_connected = false;
    }
    close(fd);
    m_instrument.Context().events->Notify();
}

}  // namespace kestiv

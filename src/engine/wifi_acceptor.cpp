// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/wifi_acceptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLoggingCategory>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/log.h"
#include "protocol/protocol.h"

namespace engine {

namespace {

constexpr int kPassMs = 100;
// Instruments that connect together must all find room in the queue: one that overflows it may
// believe itself connected and wait for a first command forever. Capped by the system.
constexpr int kBacklog = SOMAXCONN;
constexpr int kAcceptsPerPass = 64;

}  // namespace

WifiAcceptor::WifiAcceptor(LinkSettings settings, Handler handler, Capacity hasRoom)
    : m_settings(std::move(settings)),
      m_handler(std::move(handler)),
      m_hasRoom(std::move(hasRoom)) {}

WifiAcceptor::~WifiAcceptor() {
    Stop();
}

bool WifiAcceptor::Start(std::string* error) {
    m_udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    m_tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_udp < 0 || m_tcp < 0) {
        *error = std::strerror(errno);
        Stop();
        return false;
    }
    const unsigned char loop = 1;
    ::setsockopt(m_udp, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    const int reuse = 1;
    ::setsockopt(m_tcp, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    m_listenPort = cmd::ListenPortFor(m_settings.netPort);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(static_cast<std::uint16_t>(m_listenPort));
    if (::bind(m_tcp, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::listen(m_tcp, kBacklog) != 0) {
        *error = "port " + std::to_string(m_listenPort) + ": " + std::strerror(errno);
        Stop();
        return false;
    }
    m_run = true;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void WifiAcceptor::Stop() {
    m_run = false;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_udp >= 0) {
        ::close(m_udp);
        m_udp = -1;
    }
    if (m_tcp >= 0) {
        ::close(m_tcp);
        m_tcp = -1;
    }
}

void WifiAcceptor::Run() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(m_settings.netPort & 0xFFFF));
    ::inet_pton(AF_INET, cmd::kBeaconGroup, &to.sin_addr);
    if (m_settings.internet) {
        if (m_settings.remoteIsName) {
            qCWarning(lcEngine) << "a remote host name is not supported; the beacon goes to"
                                << cmd::kBeaconGroup;
        } else if (m_settings.remoteAddr.size() == 4) {
            std::memcpy(&to.sin_addr, m_settings.remoteAddr.data(), 4);
        }
    }
    std::int64_t lastBeacon = quorvel::NowMs() - 5 * cmd::kBeaconPeriodMs;
    while (m_run.load()) {
        if (quorvel::NowMs() - lastBeacon > cmd::kBeaconPeriodMs) {
            lastBeacon = quorvel::NowMs();
            (void)::sendto(m_udp, cmd::kBeacon.data(), cmd::kBeacon.size(),
                           MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to),
                           sizeof to);
        }
        pollfd p{m_tcp, POLLIN, 0};
        if (::poll(&p, 1, kPassMs) <= 0 || (p.revents & POLLIN) == 0) {
            continue;
        }
        if (!AcceptPending()) {
            // Out of descriptors, say: the connection stays queued and is tried a pass later,
            // without spinning on a socket that stays readable.
            std::this_thread::sleep_for(std::chrono::milliseconds(kPassMs));
        }
    }
}

bool WifiAcceptor::AcceptPending() {
    for (int n = 0; n < kAcceptsPerPass; ++n) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(m_tcp, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == ECONNABORTED || errno == EINTR || errno == EPROTO) {
                continue;  // that one went away before it was taken
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_acceptFailing = false;
                return true;
            }
            if (!m_acceptFailing) {
                qCWarning(lcEngine) << "cannot accept a connection:" << std::strerror(errno);
            }
            m_acceptFailing = true;
            return false;
        }
        if (!m_hasRoom()) {
            // Closed at once, so the instrument sees it and tries again later, rather than
            // wait on a connection nobody will ever speak on.
            ::close(fd);
            continue;
        }
        char address[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
        m_handler(fd, std::string(address) + ":" + std::to_string(ntohs(peer.sin_port)));
    }
    return true;
}

}  // namespace engine

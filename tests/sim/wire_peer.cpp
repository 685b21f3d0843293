/*
 * Plays the far end of a wire for tests, over a pseudo-terminal, loopback TCP or UDP. A Peer owns
 * one descriptor, and -1 marks it invalid; Connect, OpenPort and Listener::Accept hand out Peers,
 * whose destructor closes the descriptor. The timed calls turn their time-out into a deadline on
 * the steady clock and wait through poll, so a slow trickle of bytes can't stretch the wait.
 * Failures come back as an invalid Peer, a false or a shorter string, not as exceptions.
 */
#include "wire_peer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace simtest {
namespace {

std::int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// poll also returns above 0 for a hang-up or an error, so true means that read won't block, not
// that bytes came; ClosedWithin relies on this. Once the deadline is reached it returns false
// without polling, so a time-out of 0 finds nothing even when bytes are waiting.
bool Readable(int fd, std::int64_t deadline) {
    const std::int64_t left = deadline - Now();
    pollfd p{fd, POLLIN, 0};
    return left > 0 && poll(&p, 1, static_cast<int>(left)) > 0;
}

}  // namespace

Peer::~Peer() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

Peer& Peer::operator=(Peer&& other) noexcept {
    // Without this check a self-move would close the descriptor and then lose its number.
    if (this != &other) {
        if (m_fd >= 0) {
            close(m_fd);
        }
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Peer Peer::OpenPort(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test process.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        termios t{};
        tcgetattr(fd, &t);
        // Raw mode turns off echo, line buffering and CR/LF translation, so bytes pass unchanged
        // in both directions.
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return Peer(fd);
}

Peer Peer::Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // When socket itself failed, connect is skipped and the -1 goes on into an invalid Peer.
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return Peer();
    }
    return Peer(fd);
}

bool Peer::SendUrgent(char byte) {
    return send(m_fd, &byte, 1, MSG_NOSIGNAL | MSG_OOB) == 1;
}

void Peer::Send(std::string_view bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process.
    ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A pseudo-terminal is no socket, so send refuses it with ENOTSOCK and plain write takes over.
    if (n < 0 && errno == ENOTSOCK) {
        n = write(m_fd, bytes.data(), bytes.size());
    }
    (void)n;
}

std::string Peer::Read(std::size_t n, int timeoutMs) {
    const std::int64_t deadline = Now() + timeoutMs;
    std::string got;
    while (got.size() < n && Readable(m_fd, deadline)) {
        char buffer[256];
        // The cap leaves bytes beyond n in the kernel for the next call: for n = 300 the first
        // read takes at most 256 and, if it got them all, the next at most 44.
        const ssize_t r = read(m_fd, buffer, std::min(sizeof buffer, n - got.size()));
        if (r <= 0) {
            break;
        }
        got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
}

std::string Peer::ReadOnce(int timeoutMs) {
    if (!Readable(m_fd, Now() + timeoutMs)) {
        return {};
    }
    char buffer[256];
    const ssize_t r = read(m_fd, buffer, sizeof buffer);
    return r > 0 ? std::string(buffer, static_cast<std::size_t>(r)) : std::string();
}

std::string Peer::Drain(int ms) {
    const std::int64_t deadline = Now() + ms;
    std::string got;
    while (Readable(m_fd, deadline)) {
        char buffer[256];
        const ssize_t r = read(m_fd, buffer, sizeof buffer);
        if (r <= 0) {
            break;
        }
        got.append(buffer, static_cast<std::size_t>(r));
    }
    return got;
}

bool Peer::ClosedWithin(int timeoutMs) {
    const std::int64_t deadline = Now() + timeoutMs;
    while (Readable(m_fd, deadline)) {
        char buffer[256];
        // Bytes that arrive before the close are read and dropped. End of file gives 0 and a
        // hung-up terminal gives an error; both count as closed.
        if (read(m_fd, buffer, sizeof buffer) <= 0) {
            return true;
        }
    }
    return false;
}

Listener::Listener(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof a;
    // getsockname overwrites the requested port in a with the bound one, which is how port 0 turns
    // into a real number for Port().
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(m_fd, 8) != 0 ||
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        close(m_fd);
        m_fd = -1;
        return;
    }
    m_port = ntohs(a.sin_port);
}

Listener::~Listener() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

Peer Listener::Accept(int timeoutMs) {
    if (!Readable(m_fd, Now() + timeoutMs)) {
        return Peer();
    }
    return Peer(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
}

bool SendDatagram(const std::string& address, int port, std::string_view bytes) {
    in_addr to{};
    if (inet_pton(AF_INET, address.c_str(), &to) != 1) {
        return false;
    }
    const bool loopback = (ntohl(to.s_addr) >> 24) == 127;
    const bool group = (ntohl(to.s_addr) >> 28) == 0xE;
    if (!loopback && !(group && OnlyLoopback())) {
        return false;  // nothing leaves this machine, whatever a test asks for
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    in_addr lo{};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    // Sends multicast out through loopback rather than the interface the routing table would pick.
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &lo, sizeof lo);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = to;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const ssize_t n =
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(fd);
    return n == static_cast<ssize_t>(bytes.size());
}

bool WaitBothReadable(struct pollfd (&fds)[2], int timeoutMs) {
    const std::int64_t deadline = Now() + timeoutMs;
    for (;;) {
        const std::int64_t left = deadline - Now();
        if (left <= 0) {
            return false;
        }
        fds[0].revents = fds[1].revents = 0;
        // poll returns as soon as one descriptor is ready, so only a count of 2 means both are.
        if (poll(fds, 2, static_cast<int>(left)) == 2) {
            return true;
        }
        // One is ready: give the other a moment without spinning on the ready one.
        pollfd rest = (fds[0].revents != 0) ? fds[1] : fds[0];
        if (poll(&rest, 1, static_cast<int>(std::min<std::int64_t>(left, 50))) == 1) {
            return true;
        }
    }
}

bool OnlyLoopback() {
    struct if_nameindex* names = if_nameindex();
    // With no list to check, the answer is false, which makes SendDatagram refuse multicast.
    if (!names) {
        return false;
    }
    bool only = true;
    // The list ends with an entry whose index is 0.
    for (struct if_nameindex* i = names; i->if_index != 0; ++i) {
        only = only && std::strcmp(i->if_name, "lo") == 0;
    }
    if_freenameindex(names);
    return only;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values) {
        // Keeps only the low byte, so 0xA6 and 0 each become exactly one char of the string.
        s += static_cast<char>(v);
    }
    return s;
}

}  // namespace simtest

#pragma once

#include <poll.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// The utility's end of a wire, played by a test: a raw pseudo-terminal or a loopback TCP socket.
namespace simtest {

class Peer {
public:
    explicit Peer(int fd = -1) : m_fd(fd) {}
    ~Peer();
    Peer(Peer&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Peer& operator=(Peer&& other) noexcept;
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Opens a port entry (the pseudo-terminal behind it) in raw mode; invalid on failure.
    static Peer OpenPort(const std::string& path);
    // Connects to 127.0.0.1:port over TCP; invalid on failure.
    static Peer Connect(int port);

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    void Send(std::string_view bytes);
    // One byte of TCP urgent data.
    bool SendUrgent(char byte);
    // Reads until n bytes came or timeoutMs passed; returns what came.
    std::string Read(std::size_t n, int timeoutMs);
    // One receive (a TCP peer's "frame"), empty after timeoutMs.
    std::string ReadOnce(int timeoutMs);
    // Everything that comes within ms.
    std::string Drain(int ms);
    // Whether the other side closed (EOF or hang-up) within timeoutMs.
    bool ClosedWithin(int timeoutMs);

private:
    int m_fd;
};

// A TCP listener on 127.0.0.1 (port 0: any free port).
class Listener {
public:
    explicit Listener(int port = 0);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Port() const { return m_port; }
    Peer Accept(int timeoutMs);

private:
    int m_fd = -1;
    int m_port = 0;
};

// Sends one UDP datagram to address:port (tests only ever use loopback or the group on lo).
bool SendDatagram(const std::string& address, int port, std::string_view bytes);

// Waits until both descriptors are readable at the same time.
bool WaitBothReadable(struct pollfd (&fds)[2], int timeoutMs);

// Whether this process sees no network interface but loopback (a private namespace).
bool OnlyLoopback();

std::string Bytes(std::initializer_list<int> values);

}  // namespace simtest

#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "frame_parser.h"

namespace kestiv {

// A wake-up that another thread can raise to get a blocked side out of its wait.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void Raise();
    void Drain();
    int Fd() const { return m_fd; }

    // Sleeps up to ms, or less when raised; returns false when raised.
    bool Sleep(int ms);

private:
    int m_fd = -1;
};

// One connection to the utility: the master side of a pseudo-terminal or a TCP socket. Receiving
// belongs to the session's thread; sending may also come from the control thread, so sends are
// serialised.
class Channel {
public:
    enum class Rx { kData, kTimeout, kClosed, kInterrupted };

    // fd is owned by the caller. interrupted says whether a raised waker means "stop".
    Channel(Wire wire, int fd, Waker& waker, const std::atomic<bool>& interrupted)
        : m_wire(wire), m_fd(fd), m_waker(waker), m_interrupted(interrupted) {}

    Wire wire() const { return m_wire; }

    // Sends the bytes in one write, so that a TCP peer receives them as one frame. Returns false
    // when the peer has gone.
    bool Send(std::string_view bytes);

    // Waits until bytes come (appended to *out), deadlineMs passes, the peer goes or the side is
    // told to stop.
    Rx Receive(std::string* out, std::int64_t deadlineMs);

    // Sleeps ms unless told to stop; returns false when told to stop.
    bool Sleep(int ms);

private:
    Wire m_wire;
    int m_fd;
    Waker& m_waker;
    const std::atomic<bool>& m_interrupted;
    std::mutex m_sendMutex;
};

}  // namespace kestiv

/*
 * Carries bytes between a session and its peer over one file descriptor, with waits that another
 * thread can cut short. Receive polls the descriptor together with the waker, and Channel::Sleep
 * waits on the waker alone. The waker only ends the wait; the shared m_interrupted flag decides
 * whether it meant stop. The flag therefore has to be set before Raise, or the wake-up is drained
 * as stray and the wait goes on.
 */
#include "channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "sim_clock.h"

namespace kestiv {
namespace {

constexpr int kWriteStallMs = 200;  // a pty nobody reads fills up; give up on the bytes then

}  // namespace

Waker::Waker() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Waker::~Waker() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// Raises add up in the eventfd counter, so several before a Drain count as one wake-up.
void Waker::Raise() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_fd, &one, sizeof one);
}

void Waker::Drain() {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t n = read(m_fd, &value, sizeof value);
}

bool Waker::Sleep(int ms) {
    pollfd p{m_fd, POLLIN, 0};
    // A negative time-out would make poll wait for ever, hence the clamp to 0.
    return poll(&p, 1, std::max(ms, 0)) == 0;
}

bool Channel::Send(std::string_view bytes) {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    std::size_t done = 0;
    // The limit covers the whole call and is not renewed when some bytes get through.
    const std::int64_t stallEnd = NowMs() + kWriteStallMs;
    while (done < bytes.size()) {
        ssize_t n;
        if (m_wire == Wire::kTcp) {
            n = send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        } else {
            n = write(m_fd, bytes.data() + done, bytes.size() - done);
        }
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const std::int64_t left = stallEnd - NowMs();
            pollfd p{m_fd, POLLOUT, 0};
            if (left > 0 && poll(&p, 1, static_cast<int>(left)) > 0) {
                continue;
            }
            return m_wire == Wire::kSerial;  // a full pty is not a gone peer
        }
        return false;
    }
    return true;
}

Channel::Rx Channel::Receive(std::string* out, std::int64_t deadlineMs) {
    for (;;) {
        if (m_interrupted.load()) {
            return Rx::kInterrupted;
        }
        const std::int64_t left = deadlineMs - NowMs();
        if (left <= 0) {
            return Rx::kTimeout;
        }
        pollfd p[2] = {{m_fd, POLLIN, 0}, {m_waker.Fd(), POLLIN, 0}};
        // The cap keeps the wait within an int; a deadline 150 s away is waited for as 60, 60 and
        // 30 s.
        const int ready = poll(p, 2, static_cast<int>(std::min<std::int64_t>(left, 60000)));
        if (ready < 0 && errno != EINTR) {
            return Rx::kClosed;
        }
        if (ready <= 0) {
            continue;
        }
        // The waker goes first; data that arrived with it stays in the descriptor for the next
        // round.
        if (p[1].revents != 0) {
            m_waker.Drain();
            continue;  // the loop head tells a stop from a stray wake-up
        }
        if (p[0].revents != 0) {
            char buffer[256];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                out->append(buffer, static_cast<std::size_t>(n));
                return Rx::kData;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            // Reached at end of stream, and on the error Linux gives a pty master once its other
            // side is closed.
            return Rx::kClosed;
        }
    }
}

bool Channel::Sleep(int ms) {
    const std::int64_t end = NowMs() + ms;
    for (;;) {
        if (m_interrupted.load()) {
            return false;
        }
        const std::int64_t left = end - NowMs();
        if (left <= 0) {
            return true;
        }
        if (!m_waker.Sleep(static_cast<int>(left))) {
            // Without draining, the next poll would return at once and the loop would spin until
            // the end time.
            m_waker.Drain();
        }
    }
}

}  // namespace kestiv

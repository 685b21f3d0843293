#pragma once

#include <unistd.h>

#include <utility>

namespace quorvel {

// Owns one file descriptor and closes it when it goes, so that no path (an early return, an
// error, an exception) leaks it or closes it twice. -1 is "none".
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool IsValid() const { return m_fd >= 0; }

    // Gives the descriptor up without closing it.
    int Release() { return std::exchange(m_fd, -1); }

    // Closes the descriptor held (if any) and holds fd instead.
    void Reset(int fd = -1) {
        const int old = std::exchange(m_fd, fd);
        if (old >= 0) {
            ::close(old);
        }
    }

    // Closes now and returns close()'s result (0 when nothing was held), with errno set as close
    // left it: where a failed close means lost data (a written file), the caller must see it.
    int Close() {
        const int old = Release();
        return old >= 0 ? ::close(old) : 0;
    }

private:
    int m_fd = -1;
};

}  // namespace quorvel

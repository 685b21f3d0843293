/*
 * Plays an instrument on a pseudo-terminal, with a symbolic link in the port directory as its
 * port. A thread cuts the incoming bytes at CR, records each command and writes back what the
 * callback returns. The destructor wakes that thread through a pipe and joins it before closing
 * the descriptors it uses.
 */
#include "scripted_instrument.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace pagestest {
namespace {

void MakeRaw(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

}  // namespace

ScriptedInstrument::ScriptedInstrument(const std::string& portDir, const std::string& portName,
                                       Answer answer)
    : m_answer(std::move(answer)), m_entry(portDir + "/" + portName) {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
        ::ptsname_r(m_master, name, sizeof name) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    // Raw before the first byte: a new pseudo-terminal starts in canonical mode with echo.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0 || ::symlink(name, m_entry.c_str()) != 0) {
        throw std::runtime_error("cannot publish " + m_entry);
    }
    MakeRaw(m_slave);
    MakeRaw(m_master);
    // Started last, since Run uses the master, the pipe and the callback at once.
    m_thread = std::thread([this] { Run(); });
}

ScriptedInstrument::~ScriptedInstrument() {
    ::unlink(m_entry.c_str());
    // The thread waits in poll without a timeout, so this byte is what gets it out.
    const char stop = 0;
    (void)::write(m_wake[1], &stop, 1);
    if (m_thread.joinable()) {
        m_thread.join();
    }
    for (const int fd : {m_master, m_slave, m_wake[0], m_wake[1]}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::vector<std::string> ScriptedInstrument::Commands() const {
    // Returns a copy made under the lock, as the thread may be appending.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

void ScriptedInstrument::Run() {
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) {
            return;
        }
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may bring several commands or part of one: "A\rB" yields "A\r" and leaves "B"
        // pending for the next read.
        for (std::size_t cr = pending.find('\r'); cr != std::string::npos;
             cr = pending.find('\r')) {
            const std::string command = pending.substr(0, cr + 1);
            pending.erase(0, cr + 1);
            {
                // Released before the callback runs, so the callback may take its own locks or
                // call Commands.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_commands.push_back(command);
            }
            const std::string reply = m_answer(command);
            if (!reply.empty() && ::write(m_master, reply.data(), reply.size()) < 0) {
                return;
            }
        }
    }
}

}  // namespace pagestest

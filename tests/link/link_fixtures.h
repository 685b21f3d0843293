#pragma once

// Test doubles for the link: an instrument on the master side of a pseudo-terminal, a port
// directory that publishes it, a loopback TCP connection with a stand-in for the listener, and a
// window side that records what the link asks of it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/instrument_link.h"
#include "platform/clock.h"
#include "platform/flag_wait.h"
#include "platform/ui_seam.h"
#include "scratch_dir.h"

namespace linktest {

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) {
        s.push_back(static_cast<char>(v));
    }
    return s;
}

inline const std::string kAck = Bytes({0xA6});
inline const std::string kNak = Bytes({0xAA});

// Reads one chunk from fd within timeoutMs; empty on time-out or end. stopFd (if >= 0) ends the
// wait early.
inline std::string ReadChunk(int fd, int timeoutMs, int stopFd = -1) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    if (::poll(fds, stopFd >= 0 ? 2 : 1, timeoutMs) <= 0 || (fds[0].revents & POLLIN) == 0) {
        return {};
    }
    char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// Decides what a fake instrument answers. It gets everything received and not yet consumed,
// erases what it handled and returns the bytes to answer (empty: stay silent).
using Responder = std::function<std::string(std::string& pending)>;

// Answers every complete frame (up to a carriage return) or probe byte with reply.
inline Responder AnswerEach(std::string_view terminator, std::string reply) {
    return [terminator = std::string(terminator), reply](std::string& pending) {
        std::string out;
        for (std::size_t end; (end = pending.find(terminator)) != std::string::npos;) {
            pending.erase(0, end + terminator.size());
            out += reply;
        }
        return out;
    };
}

// Collects what the utility sent and lets a responder answer, on a thread of its own.
class Recorder {
public:
    ~Recorder() { Stop(); }

    void Start(int fd, Responder responder, std::function<void(const std::string&)> answer) {
        if (::pipe(m_stop) != 0) {
            throw std::runtime_error("pipe");
        }
        m_thread =
            std::thread([this, fd, responder = std::move(responder), answer = std::move(answer)] {
                std::string pending;
                for (;;) {
                    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                    if (::poll(fds, 2, -1) < 0 || fds[1].revents != 0) {
                        return;
                    }
                    char buf[4096];
                    const ssize_t n = ::read(fd, buf, sizeof buf);
                    if (n <= 0) {
                        return;
                    }
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        m_received.append(buf, static_cast<size_t>(n));
                    }
                    m_changed.notify_all();
                    pending.append(buf, static_cast<size_t>(n));
                    if (responder) {
                        const std::string reply = responder(pending);
                        if (!reply.empty()) {
                            answer(reply);
                        }
                    } else {
                        pending.clear();
                    }
                }
            });
    }

    void Stop() {
        if (m_thread.joinable()) {
            const char stop = 1;
            (void)!::write(m_stop[1], &stop, 1);
            m_thread.join();
            ::close(m_stop[0]);
            ::close(m_stop[1]);
        }
    }

    std::string Received() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

    // Waits until at least n bytes have been received; returns them.
    std::string WaitReceived(std::size_t n, int timeoutMs = 2000) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_received.size() >= n; });
        return m_received;
    }

private:
    std::thread m_thread;
    int m_stop[2] = {-1, -1};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::string m_received;
};

// An instrument that never reads what it is sent.
struct Deaf {};
inline constexpr Deaf kDeaf{};

// An instrument on the master side of a fresh pseudo-terminal, in raw mode before the first byte.
class PtyInstrument {
public:
    explicit PtyInstrument(Responder responder = {}) : PtyInstrument(kDeaf) {
        m_recorder.Start(m_master, std::move(responder),
                         [this](const std::string& reply) { Send(reply); });
    }
    explicit PtyInstrument(Deaf) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            throw std::runtime_error("no pseudo-terminal");
        }
        termios t{};
        ::tcgetattr(m_master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(m_master, TCSANOW, &t);
        m_slavePath = ::ptsname(m_master);
        // Held open so that the pseudo-terminal stays up between the utility's opens.
        m_slave = ::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PtyInstrument() {
        m_recorder.Stop();
        ::close(m_slave);
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    PtyInstrument(const PtyInstrument&) = delete;
    PtyInstrument& operator=(const PtyInstrument&) = delete;

    const std::string& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }

    void Send(std::string_view bytes) const {
        (void)!::write(m_master, bytes.data(), bytes.size());
    }
    // Sends bytes and waits until they can be read on the utility's side.
    void SendAndSettle(std::string_view bytes) const {
        Send(bytes);
        pollfd p{m_slave, POLLIN, 0};
        ::poll(&p, 1, 2000);
    }
    // Closes the master: the utility's side sees a hang-up.
    void HangUp() {
        m_recorder.Stop();
        ::close(m_master);
        m_master = -1;
    }

    std::string Received() const { return m_recorder.Received(); }
    std::string WaitReceived(std::size_t n, int timeoutMs = 2000) const {
        return m_recorder.WaitReceived(n, timeoutMs);
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
    Recorder m_recorder;
};

// A temporary QUORVEL_PORT_DIR whose entries are the system's "USB ports".
class PortDir {
public:
    PortDir() { ::setenv("QUORVEL_PORT_DIR", m_dir.path().c_str(), 1); }
    ~PortDir() { ::unsetenv("QUORVEL_PORT_DIR"); }
    PortDir(const PortDir&) = delete;
    PortDir& operator=(const PortDir&) = delete;

    std::string Add(const std::string& name, const std::string& device) const {
        const std::filesystem::path entry = m_dir.path() / name;
        std::filesystem::create_symlink(device, entry);
        return entry.string();
    }
    const std::filesystem::path& Path() const { return m_dir.path(); }

private:
    test_support::ScratchDir m_dir{"link"};
};

// A connected loopback TCP pair: the utility's end goes into a slot, the test plays the
// instrument on the other end and stands in for the listener: it stores each reply in the
// receive buffer and raises the slot's bDataReceived, as the listener does.
class LoopbackSlot {
public:
    LoopbackSlot(CInstrumentLink& link, int slot, Responder responder = {})
        : m_link(link), m_slot(slot) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("loopback listener");
        }
        m_instrument = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(m_instrument, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
            throw std::runtime_error("loopback connect");
        }
        m_utility = ::accept(listener, nullptr, nullptr);
        ::close(listener);

        ConnectionSlot& s = link.m_slots[slot];
        s.sock = m_utility;
        s.bInUse = 1;
        s.bWritable = 1;
        s.bDataReceived = 0;
        link.m_bNetwork = 1;
        link.m_nSlot = slot;

        m_recorder.Start(m_instrument, std::move(responder), [&s](const std::string& reply) {
            RxStore(reply.data(), static_cast<int>(reply.size()));
            quorvel::RaiseFlag(s.bDataReceived);
        });
    }
    ~LoopbackSlot() {
        m_recorder.Stop();
        ConnectionSlot& s = m_link.m_slots[m_slot];
        s.bInUse = 0;
        s.bWritable = 0;
        s.sock = 0;
        ::close(m_utility);
        ::close(m_instrument);
    }
    LoopbackSlot(const LoopbackSlot&) = delete;
    LoopbackSlot& operator=(const LoopbackSlot&) = delete;

    int UtilitySocket() const { return m_utility; }
    std::string Received() const { return m_recorder.Received(); }
    std::string WaitReceived(std::size_t n, int timeoutMs = 2000) const {
        return m_recorder.WaitReceived(n, timeoutMs);
    }

private:
    CInstrumentLink& m_link;
    int m_slot;
    int m_utility = -1;
    int m_instrument = -1;
    Recorder m_recorder;
};

// The window side, recording what the link asked of it.
class RecordingUi : public quorvel::UiSeam {
public:
    struct Box {
        std::string text;
        std::string caption;
        unsigned style;
    };

    RecordingUi() { m_previous = quorvel::InstallUiSeam(this); }
    ~RecordingUi() override { quorvel::InstallUiSeam(m_previous); }

    // The listener thread tells its boxes too.
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override {
        const std::lock_guard lock(m_boxesMutex);
        boxes.push_back(Box{text, caption, style});
        return quorvel::IDOK;
    }
    // The boxes so far, for a test whose listener runs.
    std::vector<Box> Boxes() const {
        const std::lock_guard lock(m_boxesMutex);
        return boxes;
    }
    bool PumpMessages(int maxWaitMs) override {
        ++pumps;
        if (onPump) {
            onPump(pumps);
        }
        quorvel::SleepMs(maxWaitMs);
        return false;
    }
    void SetWaitCursor(bool shown) override { cursor.push_back(shown); }

    std::vector<Box> boxes;
    std::vector<bool> cursor;
    int pumps = 0;
    std::function<void(int)> onPump;

private:
    quorvel::UiSeam* m_previous = nullptr;
    mutable std::mutex m_boxesMutex;
};

// Resets the link's shared globals around each test.
inline void ResetLinkGlobals() {
    g_bLinkError = false;
    g_nFailedSlot = -1;
    g_bPortOpen = false;
    RxClear();
}

}  // namespace linktest

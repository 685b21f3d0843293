#pragma once

// Shared pieces of the listener tests: a guard that refuses to run outside a private network
// namespace, a recording message-box seam, and loopback peers that play instruments.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/instrument_link.h"
#include "platform/ui_seam.h"
#include "private_network.h"

namespace listener_test {

// Starts the link's listener, or aborts the whole process when the host's interfaces are visible:
// a beacon must never leave this machine.
void StartListenerInPrivateNetwork(CInstrumentLink& link);

// Sleeps in short steps until pred holds or timeoutMs pass; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs);

// Records every box. Boxes whose text is held are not answered until Release() (or, with
// answerOnPump, until the window thread pumps), like a box the operator has not closed yet.
class RecordingSeam final : public quorvel::UiSeam {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
    bool PumpMessages(int maxWaitMs) override;
    void SetWaitCursor(bool /*shown*/) override {}

    void Hold(const std::string& text);
    void Release();
    // Boxes asked for from another thread are only answered inside PumpMessages, as the window
    // layer answers them on the window thread.
    void AnswerOnPump() { m_answerOnPump = true; }
    // Runs on the asking thread when a box is asked for, before the box is recorded.
    void OnBox(std::function<void(const std::string&)> hook);

    std::vector<std::string> Boxes() const;
    void Clear();
    int Count(const std::string& text) const;
    bool WaitForBox(const std::string& text, int timeoutMs) const;
    int Pumps() const { return m_pumps.load(); }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_held;
    bool m_released = false;
    bool m_answerOnPump = false;
    int m_pending = 0;  // boxes waiting for the window thread to pump
    std::atomic<int> m_pumps{0};
    std::function<void(const std::string&)> m_hook;
};

// A loopback TCP connection playing a Wi-Fi instrument.
class Peer {
public:
    explicit Peer(int fd) : m_fd(fd) {}
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Connects to 127.0.0.1:port, retrying while nothing listens yet (up to 3 s).
    static std::unique_ptr<Peer> Connect(std::uint16_t port);
    // Starts count connections to 127.0.0.1:port at the same moment (non-blocking connects, one
    // after the other, no wait in between), as instruments do when the power comes back; the
    // peers are blocking sockets again once started.
    static std::vector<std::unique_ptr<Peer>> ConnectTogether(std::uint16_t port, int count);

    int fd() const { return m_fd; }
    std::uint16_t LocalPort() const;
    void Send(const std::string& bytes) const;
    void SendUrgent(char byte) const;
    // What arrives within timeoutMs (stops early once at least `atLeast` bytes came).
    std::string Receive(int timeoutMs, std::size_t atLeast = 1) const;
    // True when the other side closed: end-of-stream (or a reset) within timeoutMs.
    bool SeesClose(int timeoutMs) const;
    void Close();

private:
    int m_fd;
};

// Answers what a peer receives on a thread of its own: each keep-alive byte with `reply` (empty:
// stays silent), and counts the keep-alive bytes seen.
class Responder {
public:
    Responder(const Peer& peer, std::string reply);
    ~Responder();
    int Probes() const { return m_probes.load(); }

private:
    std::atomic<int> m_probes{0};
    std::jthread m_thread;
};

// The slot whose accepted socket is the far end of peer, or -1.
int SlotOf(const CInstrumentLink& link, const Peer& peer);

// The TCP ports that something listens on in this namespace.
std::vector<std::uint16_t> ListeningPorts();

// A UDP socket on port that has joined the beacon group on loopback and reports each datagram's
// destination address.
class BeaconReceiver {
public:
    explicit BeaconReceiver(std::uint16_t port);
    ~BeaconReceiver();
    BeaconReceiver(const BeaconReceiver&) = delete;
    BeaconReceiver& operator=(const BeaconReceiver&) = delete;

    struct Datagram {
        std::string bytes;
        std::string from;       // dotted source address
        std::string to;         // dotted destination address
        std::int64_t atMs = 0;  // when it arrived, by the wall clock (WallClockMs)
    };
    // The next datagram within timeoutMs; false when none came.
    bool Next(int timeoutMs, Datagram* out) const;

private:
    int m_fd = -1;
};

// The wall clock in milliseconds, as the kernel stamps arriving datagrams.
std::int64_t WallClockMs();

// The text in the receive buffer, read as the listener writes it (byte by byte, atomically).
std::string RxText();

// The five frames of one readings poll, as the instruments in these tests answer it.
struct Reading {
    std::uint8_t code;
    std::string text;
};
const std::vector<Reading>& SampleReadings();

// The window thread's side of a serial-number query, an acknowledged command and a readings poll
// over slot `slot`, against an instrument with serial number `serial` that answers the poll with
// SampleReadings(); checks every answer. Returns the bytes the instrument must have received.
std::string RunFullExchange(CInstrumentLink& link, int slot, const std::string& serial);

// Resets the process-wide link marks and the keep-alive counters.
void ResetGlobals();

// A link on the given base port with the recording seam installed, stopped at the end.
class ListenerFixture : public ::testing::Test {
protected:
    static constexpr std::uint16_t kBasePort = 50111;

    void SetUp() override;
    void TearDown() override;

    void Start() { StartListenerInPrivateNetwork(*m_link); }
    std::uint16_t ListenPort() const {
        return static_cast<std::uint16_t>(m_link->m_nNetPort.load() + 1);
    }
    // Connects a peer and waits until the listener has accepted it; returns its slot.
    int ConnectPeer(std::vector<std::unique_ptr<Peer>>* peers);
    unsigned WaitForExit(int timeoutMs) const;

    RecordingSeam m_seam;
    quorvel::UiSeam* m_previousSeam = nullptr;
    std::unique_ptr<CInstrumentLink> m_link;
};

}  // namespace listener_test

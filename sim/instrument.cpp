/*
 * Ties one simulated instrument's state to its USB and Wi-Fi sides and tells waiting control
 * commands when something happens. Calls for a side are passed on under that side's own lock,
 * while the settings, faults and receive log sit under the public mutex. Received bytes go through
 * LogRx into a bounded log and then bump the generation of the shared EventBoard. Wi-Fi settings
 * are copied out of the state, turned into a WifiTarget and handed to ConfigureWifi.
 */
#include "instrument.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "protocol/command_codes.h"
#include "protocol/protocol.h"
#include "sim_clock.h"
#include "usb_side.h"
#include "wifi_side.h"

namespace kestiv {
namespace {

constexpr std::size_t kLogLimit = 1 << 20;  // bytes kept per instrument; the oldest go first

}  // namespace

Instrument::Instrument(SimContext& context, std::string id, std::string serial, std::uint32_t seed)
    : readings(seed), m_context(context), m_id(std::move(id)) {
    state.serial = std::move(serial);
}

Instrument::~Instrument() {
    {
        std::lock_guard<std::mutex> lock(m_usbMutex);
        m_usb.reset();
    }
    // The Wi-Fi side is moved out under the lock but destroyed after it is released; joining with
    // the lock held could deadlock. m_closing stops ConfigureWifi from creating a new side in the
    // meantime.
    std::unique_ptr<WifiSide> wifi;
    {
        std::lock_guard<std::mutex> lock(m_wifiMutex);
        m_closing = true;
        wifi = std::move(m_wifi);
    }
    wifi.reset();  // joins its thread, which may want m_wifiMutex on the way out
}

void Instrument::LogRx(char side, const std::string& bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        state.log.push_back({NowUs() - m_context.startUs, side, bytes});
        state.logBytes += bytes.size();
        // The newest chunk stays even if it alone exceeds the limit. logBytes and droppedBytes
        // change together, so their sum remains the count of bytes received.
        while (state.logBytes > kLogLimit && state.log.size() > 1) {
            state.logBytes -= state.log.front().bytes.size();
            state.droppedBytes += state.log.front().bytes.size();
            state.log.pop_front();
        }
    }
    // Notified after the lock is released, so that a woken waiter can take the mutex and read the
    // new entry at once.
    m_context.events->Notify();
}

std::string Instrument::AttachUsb(const std::string& portName) {
    std::lock_guard<std::mutex> lock(m_usbMutex);
    if (m_usb) {
        return "already on USB";
    }
    m_usb = std::make_unique<UsbSide>(*this, m_context.portDir, portName);
    return {};
}

std::string Instrument::Plug() {
    std::lock_guard<std::mutex> lock(m_usbMutex);
    if (!m_usb) {
        return "not a USB instrument";
    }
    std::string error = m_usb->Plug();
    m_context.events->Notify();
    return error;
}

void Instrument::Unplug() {
    std::lock_guard<std::mutex> lock(m_usbMutex);
    if (m_usb) {
        m_usb->Unplug();
    }
    m_context.events->Notify();
}

bool Instrument::Plugged() const {
    std::lock_guard<std::mutex> lock(m_usbMutex);
    return m_usb && m_usb->Plugged();
}

std::string Instrument::DevicePath() const {
    std::lock_guard<std::mutex> lock(m_usbMutex);
    return m_usb ? m_usb->DevicePath() : std::string();
}

// Returns an empty string on success. Switching off a side that was never created succeeds without
// creating one; an existing side is kept and passed the nullopt.
std::string Instrument::ConfigureWifi(const std::optional<WifiTarget>& target, bool held) {
    std::lock_guard<std::mutex> lock(m_wifiMutex);
    if (m_closing) {
        return "instrument is being removed";
    }
    if (!m_wifi) {
        if (!target) {
            return {};
        }
        m_wifi = std::make_unique<WifiSide>(*this);
    }
    return m_wifi->Configure(target, held);
}

void Instrument::ReleaseWifi() {
    std::lock_guard<std::mutex> lock(m_wifiMutex);
    if (m_wifi) {
        m_wifi->Release();
    }
}

std::optional<WifiTarget> Instrument::WifiConfig() const {
    std::lock_guard<std::mutex> lock(m_wifiMutex);
    return m_wifi ? m_wifi->Config() : std::nullopt;
}

bool Instrument::WifiConnected() const {
    std::lock_guard<std::mutex> lock(m_wifiMutex);
    return m_wifi && m_wifi->Connected();
}

bool Instrument::DropConnection() {
    std::lock_guard<std::mutex> lock(m_wifiMutex);
    return m_wifi && m_wifi->Drop();
}

bool Instrument::SendOnWifi(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_wifiMutex);
    return m_wifi && m_wifi->SendNow(bytes);
}

// Copies what it needs under mutex and lets go before ConfigureWifi takes m_wifiMutex, so the two
// locks are not nested here.
void Instrument::ApplyWifiSettings() {
    WifiSettings wifi;
    bool noJoin = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        wifi = state.wifi;
        noJoin = state.faults.noJoin;
    }
    // Only the low four bits count, so the character '1' (0x31) and the raw byte 1 both give 1. A
    // missing flag reads as 0.
    auto flag = [&](std::size_t i) { return i < wifi.flags.size() ? wifi.flags[i] & 0x0F : 0; };
    int port = 0;
    // Text without a leading number leaves port at 0, which fails the range check below and so
    // switches Wi-Fi off.
    std::sscanf(wifi.port.c_str(), "%d", &port);
    std::optional<WifiTarget> target;
    // A module that cannot join (a wrong password, say) is off the network, whatever it had.
    if (flag(0) == 1 && port >= 1 && port <= 65535 && !noJoin) {
        target = WifiTarget{port, {}, 0};
        const bool internet = flag(2) == 1;
        const bool numeric = flag(3) == 0;
        in_addr remote{};
        // The four bytes are already in network order: 7F 00 00 01 becomes 127.0.0.1. Without a
        // loopback address the target keeps only its base port and waits for beacons.
        if (internet && numeric && wifi.remote.size() == sizeof remote) {
            std::memcpy(&remote, wifi.remote.data(), sizeof remote);
        }
        // Any loopback address reaches the utility's listener, which takes every local address.
        if (IsLoopback(remote.s_addr)) {
            char dotted[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &remote, dotted, sizeof dotted);
            target->address = dotted;
            target->tcpPort = cmd::ListenPortFor(port);
        }
    }
    if (const std::string error = ConfigureWifi(target); !error.empty()) {
        std::fprintf(stderr, "kestiv-sim: %s: Wi-Fi settings not applied: %s\n", m_id.c_str(),
                     error.c_str());
    }
}

std::uint64_t EventBoard::Generation() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_generation;
}

void EventBoard::Notify() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_generation;
    }
    m_changed.notify_all();
}

// A caller must read Generation before it checks its own condition; a Notify that falls between
// the check and this wait then makes the predicate true at once. deadlineMs is a point on the
// NowMs clock, so 5000 seen at 4800 waits at most 200 ms, and a past deadline does not block.
void EventBoard::WaitChange(std::uint64_t seen, std::int64_t deadlineMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(std::max<std::int64_t>(0, deadlineMs - NowMs()));
    m_changed.wait_until(lock, deadline, [&] { return m_generation != seen; });
}

}  // namespace kestiv

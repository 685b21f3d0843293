#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readings.h"

namespace kestiv {

class BeaconHubs;
class EventBoard;
class UsbSide;
class WifiSide;

struct Mode {
    int output = 5;  // 4-20 mA
    int input = 1;   // standard sensitivity, input A
    int sensitivity = 32;
};

// The Wi-Fi settings as the utility sent them (0xC0 to 0xC6), byte for byte.
struct WifiSettings {
    std::string ssid, password, port, remote, dnsService, dnsPassword, flags;
};

// Ways to misbehave, switched per instrument from the control channel.
struct Faults {
    bool noAck = false;       // acknowledges are withheld
    bool nak = false;         // NAK instead of ACK
    bool silence = false;     // nothing is sent at all
    char silentSide = 0;      // nothing is sent on this side alone ('u' USB, 'w' Wi-Fi)
    bool wrongIndex = false;  // factor frames echo another index
    int wrongCode = -1;       // reply frames start with this code instead of their own
    std::string garbage;      // sent in front of every answer
    int delayMs = 0;          // before every answer
    int nth = 1;              // only every nth command that expects an answer is answered
    int refuseCode = -1;      // writes with this code are not carried out nor acknowledged
    bool noJoin = false;      // Wi-Fi settings are taken, but the module never joins with them
};

struct RxChunk {
    std::int64_t us;  // microseconds since the simulator started
    char side;        // 'u' pseudo-terminal, 'w' TCP
    std::string bytes;
};

// Where the Wi-Fi side reaches the utility: after a beacon on basePort, or straight at
// address:tcpPort (a loopback address only).
struct WifiTarget {
    int basePort = 0;
    std::string address;  // empty: wait for beacons
    int tcpPort = 0;
    bool operator==(const WifiTarget&) const = default;
};

// Everything an instrument keeps, guarded by Instrument::mutex.
struct InstrumentState {
    std::string serial;
    Mode mode;
    Factors factors = DefaultFactors();
    WifiSettings wifi;
    Faults faults;
    std::optional<std::vector<std::pair<std::uint8_t, std::string>>> scriptedFrames;
    std::uint64_t answerCount = 0;
    int signOffs = 0;
    std::deque<RxChunk> log;
    std::size_t logBytes = 0;
    std::uint64_t droppedBytes = 0;
};

// What all instruments share: the port directory, the beacon listeners and the board that
// control waits watch.
struct SimContext {
    std::string portDir;
    bool multicast = false;
    BeaconHubs* hubs = nullptr;
    EventBoard* events = nullptr;
    std::int64_t startUs = 0;
};

class Instrument {
public:
    Instrument(SimContext& context, std::string id, std::string serial, std::uint32_t seed);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    const std::string& Id() const { return m_id; }
    SimContext& Context() { return m_context; }

    std::mutex mutex;
    InstrumentState state;   // under mutex
    ReadingsModel readings;  // under mutex

    // Records bytes from the utility and tells the control waiters.
    void LogRx(char side, const std::string& bytes);

    // USB side: a pseudo-terminal published as portName in the port directory.
    bool HasUsb() const { return m_usb != nullptr; }
    std::string AttachUsb(const std::string& portName);  // empty on success, else the error
    std::string Plug();
    void Unplug();
    bool Plugged() const;
    std::string DevicePath() const;

    // Wi-Fi side; nullopt switches it off.
    // held: the Wi-Fi side waits for ReleaseWifi() before it connects.
    std::string ConfigureWifi(const std::optional<WifiTarget>& target, bool held = false);
    void ReleaseWifi();
    std::optional<WifiTarget> WifiConfig() const;
    bool WifiConnected() const;
    bool DropConnection();
    bool SendOnWifi(const std::string& bytes);

    // Settings the utility sent with 0xC6: what the Wi-Fi side does with them.
    void ApplyWifiSettings();

private:
    SimContext& m_context;
    std::string m_id;
    // Two locks, so that plugging (which joins the USB thread) never waits on a session thread
    // that is busy applying Wi-Fi settings.
    mutable std::mutex m_usbMutex;
    std::unique_ptr<UsbSide> m_usb;  // under m_usbMutex
    mutable std::mutex m_wifiMutex;
    std::unique_ptr<WifiSide> m_wifi;  // under m_wifiMutex
    bool m_closing = false;            // under m_wifiMutex
};

// Lets the control channel wait for what the instruments do without polling them.
class EventBoard {
public:
    std::uint64_t Generation();
    void Notify();
    // Waits until the generation differs from seen or the deadline passes.
    void WaitChange(std::uint64_t seen, std::int64_t deadlineMs);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_generation = 0;
};

}  // namespace kestiv

#pragma once

#include <netinet/in.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "channel.h"
#include "instrument.h"

namespace kestiv {

class WifiSide;

// The beacon listeners, one per base port, shared by all instruments that wait on that port.
// Each listens for unicast on 127.0.0.1 and, with multicast on, for the group 224.1.2.51 joined on
// the loopback interface only. Nothing here ever sends a datagram.
class BeaconHubs {
public:
    explicit BeaconHubs(bool multicast);
    ~BeaconHubs();

    std::string Subscribe(int basePort, WifiSide* side);  // empty on success, else the error
    void Unsubscribe(int basePort, WifiSide* side);

private:
    struct Hub;
    void Run(Hub* hub);

    bool m_multicast;
    std::mutex m_mutex;
    std::map<int, std::unique_ptr<Hub>> m_hubs;
};

// The instrument's Wi-Fi module: waits for a beacon (or goes straight to a given address),
// connects to the utility by TCP and speaks the protocol there; after the connection ends it
// waits for the next beacon.
class WifiSide {
public:
    static constexpr int kRetryMs = 500;  // a straight connection that failed is tried again

    explicit WifiSide(Instrument& instrument);
    ~WifiSide();
    WifiSide(const WifiSide&) = delete;
    WifiSide& operator=(const WifiSide&) = delete;

    // held: the side does not connect until Release(), so that many can be let go together.
    std::string Configure(const std::optional<WifiTarget>& target, bool held = false);
    void Release();
    std::optional<WifiTarget> Config() const;
    bool Connected() const { return m_connected.load(); }
    bool Drop();
    bool SendNow(const std::string& bytes);

    // From the hub: a beacon came from this IPv4 address (network order).
    void OnBeacon(in_addr_t from);

private:
    void Run();
    int ConnectTo(in_addr_t address, int port);
    void Serve(int fd, std::uint64_t generation);

    Instrument& m_instrument;
    mutable std::mutex m_mutex;
    std::optional<WifiTarget> m_target;  // under m_mutex
    std::optional<in_addr_t> m_beacon;   // under m_mutex
    Channel* m_channel = nullptr;        // under m_mutex, while connected
    std::uint64_t m_generation = 0;      // under m_mutex, counts new settings
    bool m_held = false;                 // under m_mutex
    Waker m_waker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_endSession{false};  // drop or new settings: the connection ends
    std::atomic<bool> m_connected{false};
    std::thread m_thread;
};

// Whether an IPv4 address (network order) is on the loopback network, the only place the
// simulator may connect to.
bool IsLoopback(in_addr_t address);

}  // namespace kestiv

#pragma once

#include <cstdint>
#include <string_view>

// The protocol's fixed numbers beside its frames: how a Wi-Fi instrument finds the utility, how
// long a keep-alive probe waits, how a USB line is set up and how often the serial number is
// asked for. The window, the service and the simulator all take them from here.
namespace cmd {

// ---- Finding the utility on the network.

// The beacon, once a second to the base port: these seven bytes, no terminator.
inline constexpr std::string_view kBeacon = "KVhello";
// Where the beacon goes unless an Internet setting names a remote address.
inline constexpr const char* kBeaconGroup = "224.1.2.51";
inline constexpr int kBeaconPeriodMs = 1000;

// The utility listens for the instruments' connections on the port after the base port.
inline constexpr int ListenPortFor(int basePort) {
    return (basePort + 1) & 0xFFFF;
}

// ---- Keep-alive: KEEPALIVE sent, echoed by the instrument.

// Each wait of a probe: for the connection to take the byte, and for the echo.
inline constexpr int kKeepAliveWaitMs = 100;
// Unanswered probes in a row that are forgiven; the next one marks the connection failed.
inline constexpr int kKeepAliveMissesForgiven = 1;

// ---- The USB line: 115200 8N1, 10 ms time-outs everywhere (a reply byte is awaited at most
// 20 ms, a pause of 10 ms ends a frame).
inline constexpr std::int32_t kLineBaud = 115200;
inline constexpr std::uint32_t kLineTimeoutMs = 10;

// ---- The serial-number question: so many attempts, this far apart.
inline constexpr int kSerialNumberAttempts = 4;
inline constexpr int kSerialNumberPauseMs = 50;

}  // namespace cmd

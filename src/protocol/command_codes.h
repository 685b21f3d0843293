#pragma once

#include <cstdint>

// The byte codes of the instrument protocol. No other place in the code writes a bare code byte.
// A changed code changes frames: change the literal-byte tests with it (see command_set.h).
namespace cmd {

// Single-byte messages.
inline constexpr std::uint8_t ACK = 0xA6;        // acknowledge (both directions)
inline constexpr std::uint8_t NAK = 0xAA;        // the utility rejects a reply frame
inline constexpr std::uint8_t KEEPALIVE = 0xBD;  // network probe, echoed by the instrument

inline constexpr std::uint8_t kCR = 0x0D;  // ends every command frame

// Commands.
inline constexpr std::uint8_t kFactorQuery = 0x20;
inline constexpr std::uint8_t kModeQuery = 0x21;
inline constexpr std::uint8_t kStatisticsReset = 0x23;
inline constexpr std::uint8_t kSerialNumberQuery = 0x24;
inline constexpr std::uint8_t kSignOff = 0x26;
inline constexpr std::uint8_t kReadingsPoll = 0x27;
inline constexpr std::uint8_t kModeWrite = 0x0B;          // also the first byte of the mode frame
inline constexpr std::uint8_t kSerialNumberWrite = 0x0C;  // also the first byte of its reply
inline constexpr std::uint8_t kProbe = 'e';               // port scan probe, answered by ACK

// Factor write codes. A factor's write code and its query index are unrelated numbers.
inline constexpr std::uint8_t kWriteRateScaling = 0x01;
inline constexpr std::uint8_t kWriteOffset = 0x02;
inline constexpr std::uint8_t kWriteLowAlarm = 0x03;
inline constexpr std::uint8_t kWriteHighAlarm = 0x04;
inline constexpr std::uint8_t kWriteReference = 0x05;
inline constexpr std::uint8_t kWriteFullscale = 0x06;
inline constexpr std::uint8_t kWriteDpPosition = 0x07;
inline constexpr std::uint8_t kWriteTotalScaling = 0x0D;  // the same byte as kCR
inline constexpr std::uint8_t kWriteDivisionFactor = 0x0E;
inline constexpr std::uint8_t kWriteMaxPeriod = 0x0F;

// Reply codes.
inline constexpr std::uint8_t kModeFrame = 0x0B;
inline constexpr std::uint8_t kSerialNumberFrame = 0x0C;
inline constexpr std::uint8_t kFactorFrame = 0x0A;
inline constexpr std::uint8_t kRate = 0x10;
inline constexpr std::uint8_t kAnalogue = 0x11;
inline constexpr std::uint8_t kMinimum = 0x12;
inline constexpr std::uint8_t kMaximum = 0x13;
inline constexpr std::uint8_t kTotal = 0x17;  // also the last reading code: any above ends a poll

// Wi-Fi settings commands, sent in this order.
inline constexpr std::uint8_t kWifiSsid = 0xC0;
inline constexpr std::uint8_t kWifiPassword = 0xC1;
inline constexpr std::uint8_t kWifiPort = 0xC2;
inline constexpr std::uint8_t kWifiRemoteAddress = 0xC3;
inline constexpr std::uint8_t kWifiDnsService = 0xC4;
inline constexpr std::uint8_t kWifiDnsPassword = 0xC5;
inline constexpr std::uint8_t kWifiFlags = 0xC6;

}  // namespace cmd

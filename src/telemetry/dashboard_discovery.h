// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Dashboard discovery: each instrument announced as one device with five sensors, in the
// discovery convention that Home Assistant and the dashboards following it read
// (PREFIX/sensor/NODE/OBJECT/config, retained JSON). An empty retained payload on the same
// topics takes the device away again.

#include <string>
#include <utility>
#include <vector>

namespace telemetry {

inline constexpr const char* kDefaultDiscoveryPrefix = "homeassistant";

struct DiscoveredInstrument {
    std::string serial;
    std::string name;          // the stored name, or the serial number
    std::string analogueUnit;  // "V" or "mA"; empty while the mode is not known
    std::string model;         // "Kestiv-USB"
    std::string software;      // this program's version, for the origin
};

struct DiscoveryTopics {
    std::string hostStatus;  // P/HOST/status
    std::string instrument;  // P/HOST/SERIAL
};

// Text made fit for a node or object id: letters, digits, '_' and '-' stay, the rest become '_'.
std::string DiscoveryId(const std::string& text);

// PREFIX/sensor/quorvel_SERIAL/FIELD/config for each sensor.
std::vector<std::string> DiscoveryConfigTopics(const std::string& discoveryPrefix,
                                               const std::string& serial);

// Each config topic with its payload.
std::vector<std::pair<std::string, std::string>> DiscoveryConfigs(
    const std::string& discoveryPrefix, const DiscoveredInstrument& instrument,
    const DiscoveryTopics& topics);

}  // namespace telemetry

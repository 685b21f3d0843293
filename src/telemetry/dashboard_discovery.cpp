// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/dashboard_discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace telemetry {

namespace {

// Turns one instrument's identity and topics into discovery messages, one for each row of a fixed
// sensor table, and returns them without sending anything. DiscoveryConfigTopics builds the topics
// from the prefix and the serial number alone, so they can be worked out again later without the
// payloads. DiscoveryConfigs walks the same table and pairs the topic at each index with that
// row's JSON, so both must keep the table's order. A node id made from the serial number ties
// topics, entity ids and device together. No state is kept between calls.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The field is used three ways: as the key looked up in the readings JSON, as a level of the
// config topic and as the suffix of the entity ids. Changing one therefore moves the topic and the
// ids as well as the value read.
struct Sensor {
    const char* field;
    const char* name;
    const char* stateClass;
};

// The rate is scaled by the instrument's own factors, so it is no frequency in Hz: it carries
// the readings' unit and no device class. The total is reset with the statistics, which
// total_increasing takes as a new cycle.
constexpr Sensor kSensors[] = {
    {"rate", "Rate", "measurement"},        {"analogue", "Analogue output", "measurement"},
    {"minimum", "Minimum", "measurement"},  {"maximum", "Maximum", "measurement"},
    {"total", "Total", "total_increasing"},
};

constexpr const char* kRateUnit = "1/s";

std::string NodeId(const std::string& serial) {
    return "quorvel_" + DiscoveryId(serial);
}

}  // namespace

// Works byte by byte on plain ASCII ranges, so the result does not depend on the locale and a
// two-byte UTF-8 letter becomes two underscores. Replacing '/', '+' and '#' keeps the id a single
// topic level without MQTT wildcards.
std::string DiscoveryId(const std::string& text) {
    std::string id = text;
    for (char& c : id) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!keep) {
            c = '_';
        }
    }
    // An empty text still gives a usable id, so NodeId then returns "quorvel__".
    return id.empty() ? std::string("_") : id;
}

std::vector<std::string> DiscoveryConfigTopics(const std::string& discoveryPrefix,
                                               const std::string& serial) {
    std::vector<std::string> topics;
    for (const Sensor& s : kSensors) {
        // With the prefix "homeassistant" and the serial number "A 7", the first topic is
        // homeassistant/sensor/quorvel_A_7/rate/config.
        topics.push_back(discoveryPrefix + "/sensor/" + NodeId(serial) + "/" + s.field + "/config");
    }
    return topics;
}

std::vector<std::pair<std::string, std::string>> DiscoveryConfigs(
    const std::string& discoveryPrefix, const DiscoveredInstrument& instrument,
    const DiscoveryTopics& topics) {
    const std::string node = NodeId(instrument.serial);
    QJsonObject device;
    // The same identifier goes into each sensor's config, which is what groups the sensors under
    // one device.
    device[QStringLiteral("identifiers")] = QJsonArray{Q(node)};
    device[QStringLiteral("name")] =
        Q(instrument.name.empty() ? instrument.serial : instrument.name);
    device[QStringLiteral("manufacturer")] = QStringLiteral("Kestiv");
    device[QStringLiteral("model")] = Q(instrument.model);
    device[QStringLiteral("serial_number")] = Q(instrument.serial);
    QJsonObject origin;
    origin[QStringLiteral("name")] = QStringLiteral("Quorvel");
    if (!instrument.software.empty()) {
        origin[QStringLiteral("sw_version")] = Q(instrument.software);
    }
    // Available while the service is connected and the instrument answers: "no answer" and
    // "offline" alike mean that the readings have stopped, so the last one is not shown as
    // current.
    QJsonObject host;
    host[QStringLiteral("topic")] = Q(topics.hostStatus);
    host[QStringLiteral("payload_available")] = QStringLiteral("online");
    host[QStringLiteral("payload_not_available")] = QStringLiteral("offline");
    QJsonObject own;
    own[QStringLiteral("topic")] = Q(topics.instrument + "/status");
    own[QStringLiteral("payload_available")] = QStringLiteral("online");
    own[QStringLiteral("payload_not_available")] = QStringLiteral("offline");
    // Only the two payloads named above are recognised, so any other status text has to be mapped
    // to one of them here.
    own[QStringLiteral("value_template")] =
        QStringLiteral("{{ 'online' if value == 'online' else 'offline' }}");

    std::vector<std::pair<std::string, std::string>> configs;
    const std::vector<std::string> configTopics =
        DiscoveryConfigTopics(discoveryPrefix, instrument.serial);
    for (std::size_t i = 0; i < std::size(kSensors); ++i) {
        const Sensor& s = kSensors[i];
        const QString field = QLatin1StringView(s.field);
        QJsonObject config;
        config[QStringLiteral("name")] = QLatin1StringView(s.name);
        // Built from the serial number and not the display name, for example quorvel_A_7_rate, so
        // renaming an instrument leaves its entities and their history in place.
        config[QStringLiteral("unique_id")] = Q(node) + QLatin1Char('_') + field;
        config[QStringLiteral("object_id")] = Q(node) + QLatin1Char('_') + field;
        config[QStringLiteral("state_topic")] = Q(topics.instrument + "/readings");
        // A value the instrument did not send (null, or text such as "----") is unknown, not 0.
        config[QStringLiteral("value_template")] =
            QStringLiteral("{{ value_json.%1 if value_json.%1 is number else None }}").arg(field);
        config[QStringLiteral("state_class")] = QLatin1StringView(s.stateClass);
        if (field == QLatin1String("analogue")) {
            // The unit follows the mode. While it is empty, both unit and device class are left
            // out, since a voltage or current class needs a matching unit.
            if (instrument.analogueUnit == "V" || instrument.analogueUnit == "mA") {
                config[QStringLiteral("unit_of_measurement")] = Q(instrument.analogueUnit);
                config[QStringLiteral("device_class")] = instrument.analogueUnit == "V"
                                                             ? QStringLiteral("voltage")
                                                             : QStringLiteral("current");
            }
        } else if (field == QLatin1String("total")) {
            config[QStringLiteral("unit_of_measurement")] = QStringLiteral("pulses");
        } else {
            config[QStringLiteral("unit_of_measurement")] = QLatin1StringView(kRateUnit);
        }
        config[QStringLiteral("availability")] = QJsonArray{host, own};
        // Both topics must say online: either the service or the instrument going away is enough
        // to make the sensor unavailable.
        config[QStringLiteral("availability_mode")] = QStringLiteral("all");
        config[QStringLiteral("device")] = device;
        config[QStringLiteral("origin")] = origin;
        configs.emplace_back(configTopics[i],
                             QJsonDocument(config).toJson(QJsonDocument::Compact).toStdString());
    }
    return configs;
}

}  // namespace telemetry

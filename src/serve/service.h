// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The service mode: every instrument of this computer polled at once, each on its own thread
// over its own connection, and published through one MQTT client.
//
// Topics, under PREFIX/HOST:
//   status                  online / offline (retained; offline is also the last will)
//   dropped                 {"dropped":N,...} after readings were lost while the broker was away
//   SERIAL/status           online / offline (retained)
//   SERIAL/info             name, link, port or address, mode and factors (retained)
//   SERIAL/readings         one JSON object per poll
//   SERIAL/set              with --commands only: a configuration to apply
//   SERIAL/set/result       what became of it
//   SERIAL/forget           with --commands and --ha-discovery: take the dashboard device away
// With --ha-discovery, each instrument is also announced under the discovery prefix.
// With --modbus, each instrument is also a unit of a Modbus TCP server (telemetry/modbus_map.h),
// its identifier kept by serial number in ModbusUnits.txt.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/apply.h"
#include "config/journal.h"
#include "config/recorder.h"
#include "engine/connection.h"
#include "telemetry/modbus_map.h"
#include "telemetry/modbus_units.h"
#include "telemetry/mqtt_publisher.h"

namespace engine {
class WifiAcceptor;
}
namespace telemetry {
class ModbusServer;
}

namespace serve {

// The largest set payload taken (1 MiB, as a configuration file): a larger one is answered
// "too-large" without being read or queued.
inline constexpr std::size_t kMaxSetBytes = std::size_t{1} << 20;

struct Options {
    std::string brokerUrl;
    std::string prefix = "quorvel";
    std::string hostName;  // default: this computer's name
    int intervalMs = 250;
    bool wifi = false;
    bool commands = false;
    int qos = 0;
    std::size_t queueBound = 1000;
    std::string username;
    std::string passwordFile;
    std::string caFile;
    std::string clientId;
    int usbRescanMs = 1000;
    std::string discoveryPrefix;  // empty: no dashboard discovery
    bool modbus = false;
    std::string modbusAddress;
    int modbusPort = 0;
};

// Parses the command line (without the program and subcommand names) by the serve entry of
// quorvelctl's command table. nullopt with the reason in *error for a usage error.
std::optional<Options> ParseOptions(const QStringList& args, QString* error);

class Service;

// One instrument's thread: identify it, publish its info, poll it at the interval, carry out
// posted work between polls, and sign it off at the end when asked to.
class Poller {
public:
    Poller(Service& service, std::unique_ptr<engine::Connection> connection, std::string device);
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    void Start();
    // Ends the thread after the current poll; signOff: send the sign-off first (USB).
    void RequestStop(bool signOff);
    void Join();
    bool Finished() const { return m_finished.load(); }
    // Runs job on the poller's thread between two polls.
    void Post(std::function<void(engine::Connection&)> job);

    const std::string& Device() const { return m_device; }
    bool IsUsb() const { return m_usb; }
    std::string Serial() const;

    // Applies a configuration (the configuration file's JSON) through the restore path and
    // answers on SERIAL/set/result. The poller's own thread only (see Post); a payload over
    // kMaxSetBytes goes to RefuseLargeSet instead, unread.
    void ApplyConfiguration(const std::string& payload);
    // Answers a set of more than kMaxSetBytes, which was not read.
    void RefuseLargeSet(std::size_t bytes);
    // Writes values given by configuration key through the restore path: 0, or the Modbus
    // exception code for a write that was refused or does not hold. The poller's thread only.
    int ApplyModbusWrite(const std::vector<telemetry::HoldingWrite>& writes);

private:
    void Run();
    void PublishInfo();
    void PublishReading(const engine::PollResult& result);
    void PublishDiscovery();
    void AnswerSet(const QJsonObject& answer);
    // Reads the configuration, applies what `change` makes of it through the restore path and
    // keeps what was read back; nullopt (with the problems) when it could not be read.
    std::optional<config::ApplyResult> ReadAndApply(
        const std::function<config::Configuration(const config::Configuration&)>& change,
        const QString& detail, QString* problems);

    Service& m_service;
    std::unique_ptr<engine::Connection> m_connection;
    std::string m_device;  // port device path (USB) or peer (Wi-Fi)
    bool m_usb;
    std::thread m_thread;
    std::atomic<bool> m_finished{false};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_signOff = false;
    std::deque<std::function<void(engine::Connection&)>> m_jobs;
    std::string m_serial;

    // The poller's own thread only.
    std::string m_name;
    std::string m_topic;  // PREFIX/HOST/SERIAL
    std::optional<cmd::ModeSetting> m_mode;
    std::array<std::optional<std::string>, cmd::kFactorCount> m_factors;
    std::uint64_t m_sequence = 0;
    std::optional<int> m_unit;  // with --modbus
    // This instrument's history and what its reads and writes tell: its own, so that no
    // instrument waits for another's configuration.
    config::Journal m_journal;
    config::Recorder m_recorder{m_journal};
};

class Service {
public:
    Service(Options options, telemetry::Publisher& publisher);
    ~Service();

    // The Wi-Fi listener and beacon (with --wifi) and the set subscription (with --commands).
    bool Start(std::string* error);
    // Follows the USB ports: new ones get a poller, vanished ones lose theirs; finished pollers
    // are cleared away.
    void Tick();
    // Signs off the USB instruments, publishes every instrument offline.
    void Shutdown();

    const Options& GetOptions() const { return m_options; }
    telemetry::Publisher& Publisher() { return m_publisher; }
    std::string HostTopic() const;
    // The friendly name kept for a serial number in DevicesDB.str, or the serial number.
    std::string NameOf(const std::string& serial) const;
    // A poller identified its instrument; false when another poller has this serial number.
    bool Claim(const std::string& serial, Poller* poller);
    void Release(const std::string& serial, Poller* poller);
    int WifiCount() const;

    // With --modbus: the unit of a serial number, given one now when it has none.
    std::optional<int> UnitFor(const std::string& serial);
    // What a unit shows; the poller's thread changes its instrument's part through here.
    void UpdateUnit(
        int unit, const std::function<void(telemetry::UnitValues&, std::int64_t& lastMs)>& change);

private:
    void Accepted(int fd, const std::string& peer);
    void OnSet(const std::string& topic, const std::string& payload);
    void OnForget(const std::string& topic);
    bool ReadUnit(int unit, telemetry::RegisterTable table, std::vector<std::uint16_t>* registers);
    int WriteUnit(int unit, int address, const std::vector<std::uint16_t>& words);
    bool StartModbus(std::string* error);
    // --commands where the broker connection lets anyone in, or can be read on the way.
    void WarnOfOpenCommands() const;

    Options m_options;
    telemetry::Publisher& m_publisher;
    std::unique_ptr<engine::WifiAcceptor> m_acceptor;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Poller>> m_pollers;
    std::map<std::string, Poller*> m_bySerial;
    std::map<std::string, std::int64_t> m_quietPorts;  // device path -> retry after (ms)
    std::set<std::string> m_heldPorts;                 // device paths told to be held
    bool m_shuttingDown = false;

    telemetry::UnitTable m_units;  // under m_mutex
    std::unique_ptr<telemetry::ModbusServer> m_modbus;
    // What each unit shows, apart from m_mutex so that a Modbus read never waits for the port
    // scan; held only to copy values.
    struct UnitState {
        telemetry::UnitValues values;
        std::int64_t lastMs = -1;  // the last reading, -1 none
    };
    mutable std::mutex m_unitMutex;
    std::map<int, UnitState> m_unitStates;
};

// The service as a subcommand: runs until SIGINT or SIGTERM. Returns the exit status.
int Main(const QStringList& args);

// When the poll after one that ran from start to end begins: an interval after the start, or,
// when the poll outlasted the interval, an interval after its end, so a slow instrument is
// never asked again at once.
std::chrono::steady_clock::time_point NextPollStart(std::chrono::steady_clock::time_point start,
                                                    std::chrono::steady_clock::time_point end,
                                                    std::chrono::milliseconds interval);

}  // namespace serve

// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <ctime>

#include "ctl/ctl.h"
#include "link/settings_file.h"
#include "platform/log.h"
#include "platform/private_file.h"
#include "serve/service.h"
#include "telemetry/dashboard_discovery.h"
#include "telemetry/modbus_server.h"
#include "telemetry/mqtt_publisher.h"

namespace serve {

namespace {

// Turns the command line of the service mode into checked options and runs the service until
// SIGINT or SIGTERM. ParseOptions only judges the texts; Main then reads the password, tries the
// CA file and the link settings, and starts the publisher before the Service that publishes
// through it. The order in Main matters: signals are blocked before the first thread starts, and
// the Service is gone before the publisher stops, so the last offline states can still be sent.
// Different exit codes tell bad usage, an unusable file and a failed start apart.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(QuorvelServe)
};

// The buffer starts zeroed and gethostname is told one byte less than its size, so a name cut at
// 255 bytes still ends in a zero; POSIX does not promise that for a cut name.
std::string ThisHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

// The value of a number option within [low, high]; nullopt with the reason in *error.
std::optional<int> Number(const ctl::Args& args, const char* name, int low, int high,
                          QString* error) {
    const QString option = QLatin1StringView(name);
    bool ok = false;
    // toInt gives 0 for a text that is no number or too large, so ok has to be tested too: for
    // --qos, where 0 is allowed, "abc" would otherwise pass the range check.
    const int n = args.Value(option).toInt(&ok);
    if (!ok || n < low || n > high) {
        *error = Texts::tr("%1 wants a number from %2 to %3")
                     .arg(QStringLiteral("--") + option)
                     .arg(low)
                     .arg(high);
        return std::nullopt;
    }
    return n;
}

// Topic levels with no wildcards: they would make every topic below them a subscription
// pattern.
bool ValidPrefix(const std::string& prefix) {
    // "plant/hall" passes; "", "/plant", "plant/" and "plant/+" do not. A slash at either end
    // would make an empty level once the host name is appended. The empty test comes first because
    // front() and back() need a character.
    return !prefix.empty() && prefix.find_first_of("+#") == std::string::npos &&
           prefix.front() != '/' && prefix.back() != '/';
}

}  // namespace

// Stops at the first problem and returns nullopt with its text in *error; on success *error is
// left alone. Options not given keep the defaults of Options.
std::optional<Options> ParseOptions(const QStringList& argv, QString* error) {
    const ctl::Args args = ctl::Parse("serve", argv);
    if (!args.error.isEmpty()) {
        *error = args.error;
        return std::nullopt;
    }
    if (!args.positional.isEmpty()) {
        *error = ctl::Text::tr("unexpected argument %1").arg(args.positional.front());
        return std::nullopt;
    }
    Options o;
    // Writes the target only if the option was given, so that defaults survive. An empty value
    // does overwrite: an empty prefix is refused further down, an empty host name is replaced by
    // the machine's.
    const auto text = [&args](const char* name, std::string* target) {
        if (args.Has(QLatin1StringView(name))) {
            *target = args.Value(QLatin1StringView(name)).toStdString();
        }
    };
    text("mqtt", &o.brokerUrl);
    text("topic-prefix", &o.prefix);
    text("host", &o.hostName);
    text("username", &o.username);
    text("password-file", &o.passwordFile);
    text("tls", &o.caFile);
    text("client-id", &o.clientId);
    if (args.Has(QStringLiteral("ha-discovery"))) {
        // The option may come without a value and then takes the default prefix. An empty
        // discoveryPrefix therefore means that discovery is off, which is how the pollers read it.
        o.discoveryPrefix = args.Value(QStringLiteral("ha-discovery")).toStdString();
        if (o.discoveryPrefix.empty()) {
            o.discoveryPrefix = telemetry::kDefaultDiscoveryPrefix;
        }
    }
    if (args.Has(QStringLiteral("modbus"))) {
        o.modbus = true;
        if (!telemetry::ParseModbusAddress(args.Value(QStringLiteral("modbus")).toStdString(),
                                           &o.modbusAddress, &o.modbusPort)) {
            *error = Texts::tr(
                "--modbus wants [ADDRESS:]PORT, an IPv4 address and a port from 1 "
                "to 65535");
            return std::nullopt;
        }
    }
    o.wifi = args.Has(QStringLiteral("wifi"));
    o.commands = args.Has(QStringLiteral("commands"));
    // Each target points into o, so the loop below fills the result directly. The longest
    // interval, 3600000 ms, is one hour.
    const struct {
        const char* name;
        int low;
        int high;
        int* target;
    } numbers[] = {
        {"interval", 50, 3600000, &o.intervalMs},
        {"qos", 0, 2, &o.qos},
    };
    for (const auto& n : numbers) {
        if (args.Has(QLatin1StringView(n.name))) {
            const std::optional<int> value = Number(args, n.name, n.low, n.high, error);
            if (!value) {
                return std::nullopt;
            }
            *n.target = *value;
        }
    }
    // Kept out of the table because its target is a size_t, not an int. The lower bound 0 ensures
    // that the cast meets no negative number.
    if (args.Has(QStringLiteral("queue"))) {
        const std::optional<int> value = Number(args, "queue", 0, 10000000, error);
        if (!value) {
            return std::nullopt;
        }
        o.queueBound = static_cast<std::size_t>(*value);
    }
    if (o.brokerUrl.empty() && !o.modbus) {
        *error = Texts::tr("--mqtt or --modbus is required");
        return std::nullopt;
    }
    // Host and port are parsed here only to check the address; Main parses it again for its own
    // use. Without a broker tls stays false, so a CA file is not demanded.
    std::string host;
    int port = 0;
    bool tls = false;
    if (!o.brokerUrl.empty() && !telemetry::ParseBrokerUrl(o.brokerUrl, &host, &port, &tls)) {
        *error = Texts::tr("not a broker address: %1").arg(QString::fromStdString(o.brokerUrl));
        return std::nullopt;
    }
    if (tls && o.caFile.empty()) {
        *error = Texts::tr("mqtts:// needs --tls CA-FILE");
        return std::nullopt;
    }
    // The prefix may have levels of its own.
    if (!ValidPrefix(o.prefix)) {
        *error = Texts::tr("--topic-prefix must be topic levels without + or #");
        return std::nullopt;
    }
    // Empty means off here, so it skips the check that would refuse it.
    if (!o.discoveryPrefix.empty() && !ValidPrefix(o.discoveryPrefix)) {
        *error = Texts::tr("--ha-discovery must be topic levels without + or #");
        return std::nullopt;
    }
    if (!o.passwordFile.empty() && o.username.empty()) {
        *error = Texts::tr("--password-file needs --username");
        return std::nullopt;
    }
    if (o.hostName.empty()) {
        o.hostName = ThisHostName();
    }
    // Done after the fallback, so the machine's own name also becomes a single topic level. Topics
    // and the default client id are built from this form.
    o.hostName = telemetry::TopicLevel(o.hostName);
    return o;
}

// Returns the usage error for bad options, kFileError for a password, CA or settings file that
// cannot be used, kNoService if a part does not start, and kDone after a stop signal.
int Main(const QStringList& args) {
    quorvel::UseLogLines();
    QString problem;
    const std::optional<Options> options = ParseOptions(args, &problem);
    if (!options) {
        return ctl::UsageError("serve", problem);
    }
    const bool mqtt = !options->brokerUrl.empty();
    telemetry::BrokerOptions broker;
    bool tls = false;
    if (mqtt) {
        // The result can be ignored: ParseOptions has already accepted the same string.
        telemetry::ParseBrokerUrl(options->brokerUrl, &broker.host, &broker.port, &tls);
    }
    broker.caFile = options->caFile;
    broker.username = options->username;
    if (!options->passwordFile.empty()) {
        QByteArray secret;
        if (!ctl::ReadSecret(QString::fromStdString(options->passwordFile), &secret)) {
            return ctl::kFileError;
        }
        broker.password = secret.toStdString();
        // Overwrites this buffer once the text is copied; the copy in broker.password stays for
        // the connection.
        secret.fill('\0');
    }
    if (!broker.caFile.empty()) {
        std::string why;
        // Opened only to see whether it works, so that the message can name the file before any
        // connection is tried.
        if (!quorvel::OpenRegularForReading(broker.caFile, nullptr, &why).IsValid()) {
            ctl::Error(Texts::tr("the CA file %1 cannot be read: %2")
                           .arg(QString::fromStdString(broker.caFile),
                                QString::fromLocal8Bit(why.c_str())));
            return ctl::kFileError;
        }
    }
    if (options->wifi) {
        // The settings are thrown away here and loaded again by Service::Start. Trying them now
        // makes a bad file end with kFileError; the same failure inside Start would end with
        // kNoService.
        try {
            (void)LoadLinkSettings();
        } catch (const std::exception& e) {
            ctl::Error(QString::fromLocal8Bit(e.what()));
            return ctl::kFileError;
        }
    }
    // With prefix "plant" and host "pc1" the status topic is "plant/pc1/status". The will uses
    // that same topic, so the broker itself replaces "online" with "offline" if the connection
    // breaks.
    const std::string hostTopic = options->prefix + "/" + options->hostName;
    broker.clientId =
        options->clientId.empty() ? "quorvel-" + options->hostName : options->clientId;
    broker.willTopic = hostTopic + "/status";
    broker.willPayload = "offline";

    // Signals are taken by this thread alone, so every thread started below inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A blocked signal stays pending, so a stop that arrives during the start is not lost: the
    // first sigtimedwait below returns it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Without --mqtt the publisher is never started: it keeps the retained states and drops
    // every reading at once.
    telemetry::Publisher publisher(broker, mqtt ? options->queueBound : 0, options->qos,
                                   hostTopic + "/dropped");
    std::string error;
    if (mqtt && !publisher.Start(&error)) {
        ctl::Error(QString::fromStdString(error));
        // A CA file that was read but is no usable certificate is a file's fault.
        return broker.caFile.empty() ? ctl::kNoService : ctl::kFileError;
    }
    publisher.SetRetained(hostTopic + "/status", "online");
    int status = ctl::kDone;
    {
        // The block ends the Service, which holds a reference to the publisher, before the
        // publisher is stopped. A failed Start takes the same way out, through Shutdown and the
        // offline states.
        Service service(*options, publisher);
        if (!service.Start(&error)) {
            ctl::Error(QString::fromStdString(error));
            status = ctl::kNoService;
        } else {
            // Split because tv_nsec must stay below one second: 2500 ms becomes 2 s and 500000000
            // ns.
            const timespec period{options->usbRescanMs / 1000,
                                  (options->usbRescanMs % 1000) * 1000000L};
            for (;;) {
                siginfo_t info{};
                // Returns -1 when the period runs out or another signal interrupts the wait; both
                // lead to a Tick.
                const int signal = sigtimedwait(&stopSignals, &info, &period);
                if (signal == SIGINT || signal == SIGTERM) {
                    break;
                }
                service.Tick();
            }
        }
        service.Shutdown();  // every instrument signed off and offline before the host
    }
    // Set by hand because a broker discards the will when a client disconnects in the regular way.
    publisher.SetRetained(hostTopic + "/status", "offline");
    publisher.Stop(2000);
    return status;
}

}  // namespace serve

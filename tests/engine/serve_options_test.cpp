// SPDX-License-Identifier: GPL-3.0-or-later
// The service's command line, broker addresses and topic levels.
#include <gtest/gtest.h>

#include "serve/service.h"
#include "telemetry/mqtt_publisher.h"

namespace {

TEST(ServeOptions, Accepted) {
    QString error;
    // Every value here is a separate argument following its option; the second call below uses the
    // joined form.
    const std::optional<serve::Options> o = serve::ParseOptions(
        {"--mqtt", "mqtt://broker.plant:1884", "--topic-prefix", "site/hall2", "--interval", "500",
         "--wifi", "--commands", "--qos", "1", "--queue", "20", "--host", "line/3#a", "--username",
         "svc", "--password-file", "/run/pw"},
        &error);
    ASSERT_TRUE(o.has_value()) << error.toStdString();
    // The prefix may span several levels, so its slash is kept, while in the host name below '/'
    // and '#' each become '_'.
    EXPECT_EQ(o->prefix, "site/hall2");
    EXPECT_EQ(o->intervalMs, 500);
    EXPECT_TRUE(o->wifi);
    EXPECT_TRUE(o->commands);
    EXPECT_EQ(o->qos, 1);
    EXPECT_EQ(o->queueBound, 20u);
    EXPECT_EQ(o->hostName, "line_3_a");  // one topic level, no wildcard

    // Written as every command takes its options: "--name=value", and "-" for standard input.
    const std::optional<serve::Options> joined =
        serve::ParseOptions({"--mqtt=mqtts://b:8884", "--tls=/etc/ca.pem", "--qos=2",
                             "--client-id=line3", "--username=svc", "--password-file=-"},
                            &error);
    ASSERT_TRUE(joined.has_value()) << error.toStdString();
    EXPECT_EQ(joined->brokerUrl, "mqtts://b:8884");
    // An mqtts address is accepted because --tls comes with it; the Refused table has the same
    // scheme without it.
    EXPECT_EQ(joined->caFile, "/etc/ca.pem");
    EXPECT_EQ(joined->qos, 2);
    EXPECT_EQ(joined->clientId, "line3");
    EXPECT_EQ(joined->passwordFile, "-");

    // The smallest accepted line for a broker, used to pin down the defaults.
    const std::optional<serve::Options> plain =
        serve::ParseOptions({"--mqtt", "mqtt://127.0.0.1"}, &error);
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->commands);  // commands are off unless asked for
    EXPECT_FALSE(plain->wifi);
    EXPECT_EQ(plain->intervalMs, 250);
    // No argument sets the host name here, so the test can only require that there is one.
    EXPECT_FALSE(plain->hostName.empty());
}

// The discovery prefix may be left out; the next option is no prefix.
TEST(ServeOptions, DashboardDiscoveryPrefix) {
    const struct {
        QStringList args;
        const char* prefix;
        // Shows that an option following --ha-discovery is still read as an option: were --wifi
        // swallowed as the prefix, this would be false.
        bool wifi;
    } cases[] = {
        {{"--mqtt", "mqtt://h"}, "", false},
        {{"--mqtt", "mqtt://h", "--ha-discovery"}, "homeassistant", false},
        {{"--mqtt", "mqtt://h", "--ha-discovery", "--wifi"}, "homeassistant", true},
        {{"--ha-discovery", "--mqtt", "mqtt://h"}, "homeassistant", false},
        {{"--mqtt", "mqtt://h", "--ha-discovery", "plant/dash", "--wifi"}, "plant/dash", true},
        {{"--mqtt", "mqtt://h", "--ha-discovery=dash"}, "dash", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString error;
        const std::optional<serve::Options> o = serve::ParseOptions(c.args, &error);
        ASSERT_TRUE(o.has_value()) << error.toStdString();
        EXPECT_EQ(o->discoveryPrefix, c.prefix);
        EXPECT_EQ(o->wifi, c.wifi);
    }
}

// --modbus alone or beside --mqtt, its address optional.
TEST(ServeOptions, Modbus) {
    const struct {
        QStringList args;
        bool modbus;
        const char* address;
        int port;
        // Empty when only --modbus is given: either output is enough by itself, but a command line
        // with neither is refused.
        const char* broker;
    } cases[] = {
        {{"--mqtt", "mqtt://h"}, false, "", 0, "mqtt://h"},
        {{"--modbus"}, true, "127.0.0.1", 5020, ""},
        {{"--modbus", "--wifi"}, true, "127.0.0.1", 5020, ""},
        {{"--modbus", "1502", "--mqtt", "mqtt://h"}, true, "127.0.0.1", 1502, "mqtt://h"},
        {{"--modbus=0.0.0.0:502"}, true, "0.0.0.0", 502, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString error;
        const std::optional<serve::Options> o = serve::ParseOptions(c.args, &error);
        ASSERT_TRUE(o.has_value()) << error.toStdString();
        EXPECT_EQ(o->modbus, c.modbus);
        EXPECT_EQ(o->modbusAddress, c.address);
        EXPECT_EQ(o->modbusPort, c.port);
        EXPECT_EQ(o->brokerUrl, c.broker);
    }
}

TEST(ServeOptions, Refused) {
    // Besides bad values, the table holds rules between options: --password-file needs --username,
    // mqtts needs --tls, and a repeated option is refused instead of the last one winning. An
    // empty value after "=" is refused even for --ha-discovery and --modbus, which may stand
    // without any value.
    const struct {
        QStringList args;
        // A fragment of the message, so the wording may change as long as it still points at the
        // cause.
        const char* says;
    } cases[] = {
        {{}, "--mqtt"},
        {{"--mqtt", "mqtt://h", "--password", "secret"}, "password-file"},
        {{"--mqtt", "http://h"}, "broker"},
        {{"--mqtt", "mqtts://h"}, "--tls"},
        {{"--mqtt", "mqtt://h", "--topic-prefix", "a/+"}, "prefix"},
        {{"--mqtt", "mqtt://h", "--topic-prefix", "a/#"}, "prefix"},
        {{"--mqtt", "mqtt://h", "--qos", "3"}, "--qos"},
        {{"--mqtt", "mqtt://h", "--interval", "10"}, "--interval"},
        {{"--mqtt", "mqtt://h", "--interval"}, "needs a value"},
        {{"--mqtt", "mqtt://h", "--password-file", "f"}, "--username"},
        {{"--mqtt", "mqtt://h", "--frobnicate"}, "unknown"},
        {{"--mqtt=mqtt://h", "--qos=x"}, "--qos"},
        {{"--mqtt", "mqtt://h", "stray"}, "unexpected argument stray"},
        {{"--mqtt", "mqtt://h", "--mqtt", "mqtt://g"}, "twice"},
        {{"--mqtt="}, "needs a value"},
        {{"--mqtt", "mqtt://h", "--ha-discovery="}, "needs a value"},
        {{"--mqtt", "mqtt://h", "--ha-discovery", "dash/#"}, "--ha-discovery"},
        {{"--mqtt", "mqtt://h", "--ha-discovery", "/dash"}, "--ha-discovery"},
        {{"--mqtt", "mqtt://h", "--ha-discovery", "dash", "--ha-discovery"}, "twice"},
        {{"--modbus", "host:5020"}, "--modbus"},
        {{"--modbus", "70000"}, "--modbus"},
        {{"--modbus="}, "needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Fresh for each row, so a message left by the row before cannot satisfy the check.
        QString error;
        EXPECT_FALSE(serve::ParseOptions(c.args, &error).has_value());
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
}

TEST(BrokerUrl, Table) {
    // Without a port the scheme decides: 1883 for mqtt, 8883 for mqtts. A given port must be a
    // whole number within range, so 0, 70000 and "12x" all fail. Brackets around an IPv6 address
    // are removed from the host, and a user name in the address is refused.
    const struct {
        const char* url;
        bool ok;
        const char* host;
        int port;
        bool tls;
    } cases[] = {
        {"mqtt://127.0.0.1", true, "127.0.0.1", 1883, false},
        {"mqtt://broker:1884/", true, "broker", 1884, false},
        {"mqtts://broker", true, "broker", 8883, true},
        {"mqtt://[::1]:1885", true, "::1", 1885, false},
        {"mqtt://", false, "", 0, false},
        {"mqtt://h:0", false, "", 0, false},
        {"mqtt://h:70000", false, "", 0, false},
        {"mqtt://h:12x", false, "", 0, false},
        {"mqtt://user@h", false, "", 0, false},
        {"tcp://h", false, "", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        std::string host;
        int port = 0;
        bool tls = false;
        ASSERT_EQ(telemetry::ParseBrokerUrl(c.url, &host, &port, &tls), c.ok);
        // For a refused address the three outputs are not checked, so callers should not count on
        // what they hold.
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
            EXPECT_EQ(tls, c.tls);
        }
    }
}

TEST(TopicLevel, OutsideTextCannotAddLevelsOrWildcards) {
    EXPECT_EQ(telemetry::TopicLevel("SN1001"), "SN1001");
    EXPECT_EQ(telemetry::TopicLevel("a/b+c#d"), "a_b_c_d");
    // The length is passed because the text contains a zero, at which the string would otherwise
    // end after "x". Zero and newline are replaced one for one, giving "x_y_".
    EXPECT_EQ(telemetry::TopicLevel(std::string("x\0y\n", 4)), "x_y_");
    // An empty text still yields one character, so the topic never gets an empty level from it.
    EXPECT_EQ(telemetry::TopicLevel(""), "_");
}

}  // namespace

// When each instrument is polled next, in virtual time: on the interval while polls are short;
// a poll that takes the interval or longer is followed by a whole interval of rest, never by
// the next poll at once (its purge would meet the last acknowledge still on its way).
TEST(ServePollInterval, NextPollKeepsTheCadenceAndNeverFollowsAtOnce) {
    using std::chrono::milliseconds;
    // The times are passed in as arguments, so any fixed starting point will do and nothing has to
    // sleep.
    const std::chrono::steady_clock::time_point t0{};
    struct Case {
        int pollMs;
        int nextAfterStartMs;
    };
    // Up to 249 ms the next start stays 250 ms after the last one, even if that leaves 1 ms of
    // rest. From 250 ms on it is the end of the poll plus 250: 560 gives 810, not 750, the next
    // multiple of the interval.
    for (const Case c : {Case{0, 250}, Case{30, 250}, Case{249, 250}, Case{250, 500},
                         Case{560, 810}, Case{5000, 5250}}) {
        SCOPED_TRACE(c.pollMs);
        const auto next = serve::NextPollStart(t0, t0 + milliseconds(c.pollMs), milliseconds(250));
        EXPECT_EQ(next - t0, milliseconds(c.nextAfterStartMs));
    }
}

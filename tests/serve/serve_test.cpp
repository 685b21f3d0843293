// SPDX-License-Identifier: GPL-3.0-or-later
// quorvelctl serve against a real broker: several USB and Wi-Fi instruments of the simulator,
// published and followed through unplugging, silence, a broker restart and commands.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <tuple>

#include "../listener/private_network.h"
#include "config/config_file.h"
#include "csv_reader.h"
#include "protocol/command_set.h"
#include "readings/feed.h"
#include "readings/recorder.h"
#include "readings/schema.h"
#include "scratch_dir.h"
#include "serve/service.h"
#include "serve_fixture.h"
#include "sim_client.h"
#include "telemetry/modbus_map.h"
#include "telemetry/modbus_server.h"

namespace {

using serve_test::Message;

const char* const kLanSettings = "1000\r\n\r\n\r\n50111\r\n\r\n\r\n\r\n";
const std::string kHost = "quorvel/testhost/";

class Serve : public ::testing::Test {
protected:
    void SetUp() override {
        // The listener's beacon must never leave the machine.
        ASSERT_TRUE(listener_test::OnlyLoopback()) << "run this test through netns-run.sh";
        m_work.Write("WifiSettings.txt", kLanSettings);
        m_broker = std::make_unique<serve_test::Broker>(m_work.path().string(),
                                                        serve_test::FreePort(), BrokerConfig());
        m_broker->Start();
        m_sub = std::make_unique<serve_test::Subscriber>(m_broker->Port(), "quorvel/#",
                                                         SubscriberUser(), SubscriberPassword());
        ASSERT_TRUE(m_sub->Connected());
    }
    virtual std::string BrokerConfig() { return {}; }
    virtual std::string SubscriberUser() { return {}; }
    virtual std::string SubscriberPassword() { return {}; }
    void TearDown() override {
        m_serve.reset();
        m_sub.reset();
        m_broker.reset();
        m_sim.reset();
    }

    void StartSim(const std::vector<std::string>& args) {
        m_sim = std::make_unique<kestiv_sim::SimProcess>(args);
    }
    void StartServe(std::vector<std::string> extra = {}, std::vector<std::string> env = {}) {
        std::vector<std::string> args = {"--mqtt", BrokerUrl(), "--host", "testhost"};
        args.insert(args.end(), extra.begin(), extra.end());
        m_serve = std::make_unique<serve_test::ServeProcess>(m_work.path().string(),
                                                             m_sim->PortDir(), args, env);
    }
    std::string BrokerUrl() const { return "mqtt://127.0.0.1:" + std::to_string(m_broker->Port()); }
    std::string BrokerName() const {
        return "broker 127.0.0.1:" + std::to_string(m_broker->Port());
    }
    // What the service wrote on standard error so far.
    std::string Log() const { return m_work.Read("serve.log"); }
    // Waits until the log holds text after position from; returns where it ends, npos if never.
    std::size_t WaitLog(const std::string& text, int timeoutMs, std::size_t from = 0) const {
        std::size_t at = std::string::npos;
        kestiv_sim::WaitUntil(
            [&] {
                const std::string log = Log();
                const std::size_t found = from <= log.size() ? log.find(text, from) : log.npos;
                if (found != std::string::npos) {
                    at = found + text.size();
                }
                return found != std::string::npos;
            },
            timeoutMs, 20);
        return at;
    }

    // Readings of one instrument that arrived from message `from` on.
    std::vector<Message> Readings(const std::string& serial, std::size_t from = 0) const {
        std::vector<Message> r;
        for (const Message& m : m_sub->Messages(from)) {
            if (m.topic == kHost + serial + "/readings") {
                r.push_back(m);
            }
        }
        return r;
    }
    bool WaitReadings(const std::vector<std::string>& serials, std::size_t count, int timeoutMs,
                      std::size_t from = 0) const {
        return kestiv_sim::WaitUntil(
            [&] {
                for (const std::string& s : serials) {
                    if (Readings(s, from).size() < count) {
                        return false;
                    }
                }
                return true;
            },
            timeoutMs, 50);
    }
    bool WaitStatus(const std::string& topic, const std::string& value, int timeoutMs) const {
        return kestiv_sim::WaitUntil([&] { return m_sub->Last(topic) == value; }, timeoutMs, 20);
    }

    test_support::ScratchDir m_work{"serve"};
    std::unique_ptr<serve_test::Broker> m_broker;
    std::unique_ptr<serve_test::Subscriber> m_sub;
    std::unique_ptr<kestiv_sim::SimProcess> m_sim;
    std::unique_ptr<serve_test::ServeProcess> m_serve;
};

TEST_F(Serve, EveryInstrumentPublishesTheSimulatorsValuesAndGoesOfflineAtTheEnd) {
    StartSim({"--multicast", "--usb", "COM3:SN-U1", "--usb", "COM4:SN-U2", "--wifi", "SN-W1",
              "--wifi", "SN-W2"});
    const std::map<std::string, std::pair<std::string, double>> rates = {
        {"SN-U1", {"COM3", 11.5}},
        {"SN-U2", {"COM4", 22.25}},
        {"SN-W1", {"SN-W1", 33.0}},
        {"SN-W2", {"SN-W2", 44.75}}};
    for (const auto& [serial, r] : rates) {
        m_sim->Ok("set " + r.first + " rate " + std::to_string(r.second));
        m_sim->Ok("set " + r.first + " min 1.5");
        m_sim->Ok("set " + r.first + " max 99");
        m_sim->Ok("set " + r.first + " total 1234");
    }
    StartServe({"--wifi"});
    ASSERT_TRUE(WaitReadings({"SN-U1", "SN-U2", "SN-W1", "SN-W2"}, 8, 30000));

    for (const auto& [serial, r] : rates) {
        SCOPED_TRACE(serial);
        const std::vector<Message> readings = Readings(serial);
        const QJsonObject last = readings.back().Json();
        EXPECT_DOUBLE_EQ(last.value("rate").toDouble(), r.second);
        EXPECT_DOUBLE_EQ(last.value("minimum").toDouble(), 1.5);
        EXPECT_DOUBLE_EQ(last.value("maximum").toDouble(), 99.0);
        // The total goes on counting from where it was set.
        EXPECT_GE(last.value("total").toDouble(), 1234.0);
        EXPECT_LE(last.value("total").toDouble(), std::stod(m_sim->State(r.first)["total"]) + 1.0);
        EXPECT_TRUE(last.contains("analogue"));
        EXPECT_EQ(last.value("unit").toString(), "mA");  // the simulator's output option 5
        EXPECT_GT(last.value("seq").toDouble(), readings.front().Json().value("seq").toDouble());
        EXPECT_EQ(m_sub->Last(kHost + serial + "/status"), "online");

        const QJsonObject info =
            serve_test::Message{0, "", m_sub->Last(kHost + serial + "/info"), false, 0}.Json();
        const bool usb = serial.rfind("SN-U", 0) == 0;
        EXPECT_EQ(info.value("link").toString(), usb ? "usb" : "wifi");
        if (usb) {
            EXPECT_EQ(info.value("port").toString().toStdString(), r.first);
        } else {
            EXPECT_TRUE(info.value("address").toString().startsWith("127.0.0.1:"));
        }
        EXPECT_EQ(info.value("mode").toObject().value("output").toInt(), 5);
        EXPECT_DOUBLE_EQ(info.value("factors").toObject().value("lowAlarm").toDouble(), 10.0);
    }
    EXPECT_EQ(m_sub->Last("quorvel/testhost/status"), "online");

    EXPECT_EQ(m_serve->Stop(), 0);
    for (const auto& [serial, r] : rates) {
        EXPECT_TRUE(WaitStatus(kHost + serial + "/status", "offline", 5000)) << serial;
    }
    EXPECT_TRUE(WaitStatus("quorvel/testhost/status", "offline", 5000));
    // End's sign-off goes to the USB instruments only.
    EXPECT_EQ(m_sim->State("COM3")["signoffs"], "1");
    EXPECT_EQ(m_sim->State("COM4")["signoffs"], "1");
    EXPECT_EQ(m_sim->State("SN-W1")["signoffs"], "0");
}

// The field names of a JSON object in the order its text has them.
QStringList KeysInOrder(const QByteArray& json) {
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    QStringList keys = o.keys();
    std::sort(keys.begin(), keys.end(), [&json](const QString& a, const QString& b) {
        return json.indexOf('"' + a.toUtf8() + "\":") < json.indexOf('"' + b.toUtf8() + "\":");
    });
    return keys;
}

// The four outputs of readings have one form: the window's recording, quorvelctl read --csv and
// --json, and the service's readings give the same field names in the same order (the recording
// follows them with its event columns), and the CSV ones end their lines with CRLF.
TEST_F(Serve, EveryOutputOfReadingsHasTheSameFieldsInTheSameOrder) {
    StartSim({"--usb", "COM3:SN-U1"});
    const auto read = [this](const char* format) {
        std::string out;
        std::string err;
        EXPECT_EQ(serve_test::RunProgram(
                      {QUORVEL_SERVE_EXE, "read", "COM3", format}, m_work.path().string(),
                      {"QUORVEL_PORT_DIR=" + m_sim->PortDir()}, 60000, &out, &err),
                  0)
            << err;
        return QByteArray::fromStdString(out);
    };
    const QByteArray csv = read("--csv");
    const QByteArray json = read("--json");

    const std::string recording = m_work / "recording.csv";
    {
        live::Feed feed;
        live::Recorder recorder(feed);
        ASSERT_TRUE(recorder.Start(QString::fromStdString(recording), nullptr));
        feed.InstrumentConnected({QStringLiteral("SN-U1"), QStringLiteral("SN-U1"),
                                  live::UsbLink(QStringLiteral("COM3"))});
        feed.PollAnswered(live::ReadingFromTexts("1", "2 mA", "0", "3", "4"));
    }
    std::vector<QStringList> recorded;
    ASSERT_TRUE(
        test_support::ParseCsv(QByteArray::fromStdString(m_work.Read("recording.csv")), &recorded));
    ASSERT_EQ(recorded.size(), 3u);

    StartServe();
    ASSERT_TRUE(WaitReadings({"SN-U1"}, 1, 30000));
    const QByteArray published = QByteArray::fromStdString(Readings("SN-U1").front().payload);

    const QStringList fields = live::ReadingFieldNames();
    const struct {
        const char* writer;
        QStringList names;
    } cases[] = {
        {"recording", recorded[0].mid(0, fields.size())},
        {"read --csv", QString::fromUtf8(csv.left(csv.indexOf("\r\n"))).split(u',')},
        {"read --json", KeysInOrder(json.trimmed())},
        {"MQTT readings", KeysInOrder(published)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writer);
        EXPECT_EQ(c.names, fields);
    }
    EXPECT_EQ(recorded[0].mid(fields.size()),
              (QStringList{"event", "item", "old_value", "new_value"}));
    EXPECT_EQ(recorded[2].value(fields.size()), QStringLiteral("poll"));
    // Every row of either CSV output has a field for each name, and RFC 4180's line ends.
    std::vector<QStringList> rows;
    ASSERT_TRUE(test_support::ParseCsv(csv, &rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].size(), fields.size());
    EXPECT_EQ(rows[1].value(1), QStringLiteral("SN-U1"));
    for (const QByteArray& file : {csv, QByteArray::fromStdString(m_work.Read("recording.csv"))}) {
        EXPECT_EQ(file.count("\r\n"), file.count('\n'));
        EXPECT_TRUE(file.endsWith("\r\n"));
    }
}

TEST_F(Serve, UnpluggedGoesOfflineAndSilentOnesDoNotSlowTheOthers) {
    StartSim({"--multicast", "--usb", "COM3:SN-U1", "--usb", "COM4:SN-U2", "--usb", "COM5:SN-U3",
              "--wifi", "SN-W1", "--wifi", "SN-W2"});
    StartServe({"--wifi"});
    ASSERT_TRUE(WaitReadings({"SN-U1", "SN-U2", "SN-U3", "SN-W1", "SN-W2"}, 4, 30000));

    m_sim->Ok("unplug COM4");
    m_sim->Ok("fault COM5 silence on");
    m_sim->Ok("fault SN-W2 silence on");
    EXPECT_TRUE(WaitStatus(kHost + "SN-U2/status", "offline", 5000));

    // Once the silent ones have been asked again after the poll that was under way, none of
    // them publishes, while the others go on.
    m_sim->ClearReceived("COM5");
    m_sim->ClearReceived("SN-W2");
    const std::string twoPolls = cmd::ReadingsPoll() + cmd::ReadingsPoll();
    ASSERT_TRUE(m_sim->WaitReceived("COM5", twoPolls.size(), 10000));
    ASSERT_TRUE(m_sim->WaitReceived("SN-W2", twoPolls.size(), 10000));
    const double quietFrom = static_cast<double>(serve_test::WallMs());
    const std::size_t mark = m_sub->Count();
    EXPECT_TRUE(WaitReadings({"SN-U1", "SN-W1"}, 10, 30000, mark));
    for (const char* serial : {"SN-U3", "SN-W2", "SN-U2"}) {
        for (const Message& m : Readings(serial, mark)) {
            EXPECT_LT(static_cast<double>(m.TimeMs()), quietFrom) << serial << " " << m.payload;
        }
    }
    EXPECT_EQ(m_sub->Last(kHost + "SN-U1/status"), "online");

    // Plugged in again, it comes back.
    m_sim->Ok("plug COM4");
    EXPECT_TRUE(WaitStatus(kHost + "SN-U2/status", "online", 10000));
}

// At QoS 0 and 1 alike the readings of an outage are kept up to the queue's bound, the rest
// dropped and reported.
TEST_F(Serve, BrokerRestartLosesNoMoreThanTheQueueAndReportsTheDrops) {
    StartSim({"--usb", "COM3:SN-U1", "--usb", "COM4:SN-U2"});
    for (const char* qos : {"0", "1"}) {
        SCOPED_TRACE(std::string("QoS ") + qos);
        const std::size_t start = m_sub->Count();
        StartServe({"--queue", "8", "--qos", qos});
        ASSERT_TRUE(WaitReadings({"SN-U1", "SN-U2"}, 4, 30000, start));

        const std::int64_t down = serve_test::WallMs();
        m_broker->Stop();
        // Eight polls of each instrument while the broker is away: each reading is queued or
        // dropped.
        const std::string poll = cmd::ReadingsPoll();
        for (const char* port : {"COM3", "COM4"}) {
            m_sim->ClearReceived(port);
        }
        for (const char* port : {"COM3", "COM4"}) {
            ASSERT_TRUE(m_sim->WaitContains(port, poll, 10000));
            const auto polls = [&] {
                const std::string rx = m_sim->Received(port);
                std::size_t n = 0;
                for (std::size_t at = rx.find(poll); at != std::string::npos;
                     at = rx.find(poll, at + poll.size())) {
                    ++n;
                }
                return n;
            };
            EXPECT_TRUE(kestiv_sim::WaitUntil([&] { return polls() >= 8; }, 30000, 50)) << port;
        }
        const std::int64_t up = serve_test::WallMs();
        m_broker->Start();

        const std::optional<Message> report = m_sub->WaitFor(
            [](const Message& m) { return m.topic == "quorvel/testhost/dropped"; }, 60000, start);
        ASSERT_TRUE(report.has_value());
        const QJsonObject r = report->Json();
        const double dropped = r.value("dropped").toDouble();
        const double fromQueue = r.value("sent_from_queue").toDouble();
        EXPECT_LE(fromQueue, 8.0);
        EXPECT_GT(dropped, 0.0);
        // At least the sixteen polls seen without a broker, less a few that went out while the
        // service had not yet noticed it gone.
        EXPECT_GE(dropped + fromQueue, 12.0);

        // The readings of the outage that arrived came from the queue: no more than its bound.
        ASSERT_TRUE(WaitReadings({"SN-U1"}, 2, 10000, report->index));
        std::size_t inOutage = 0;
        for (const char* serial : {"SN-U1", "SN-U2"}) {
            for (const Message& m : Readings(serial, start)) {
                const auto ms = static_cast<double>(m.TimeMs());
                inOutage +=
                    ms > static_cast<double>(down) + 100 && ms < static_cast<double>(up) ? 1 : 0;
            }
        }
        EXPECT_LE(inOutage, 8u);
        // At QoS 1 a reading is lost only by the queue, and then reported: every gap in the
        // numbers is a dropped one (at QoS 0 some may also go into a connection already dead).
        if (std::string_view(qos) == "1") {
            double missing = 0;
            for (const char* serial : {"SN-U1", "SN-U2"}) {
                std::set<double> seqs;
                for (const Message& m : Readings(serial, start)) {
                    seqs.insert(m.Json().value("seq").toDouble());
                }
                ASSERT_FALSE(seqs.empty());
                missing += *seqs.rbegin() - *seqs.begin() + 1 - static_cast<double>(seqs.size());
            }
            EXPECT_LE(missing, dropped);
        }
        EXPECT_EQ(m_sub->Last(kHost + "SN-U1/status"), "online");  // retained state put back
        EXPECT_EQ(m_serve->Stop(), 0);
    }
}

// 32 Wi-Fi instruments hear the same beacon and connect at the same moment, as after a power cut:
// every one is identified and publishes.
TEST_F(Serve, ThirtyTwoInstrumentsConnectingTogetherAllPublish) {
    StartSim({"--multicast", "--crowd", "32:KV-C@50111"});
    std::vector<std::string> serials;
    for (int i = 1; i <= 32; ++i) {
        serials.push_back((i < 10 ? "KV-C0" : "KV-C") + std::to_string(i));
    }
    StartServe({"--wifi"});
    ASSERT_TRUE(m_sim->WaitConnected("KV-C01", true, 30000));
    EXPECT_TRUE(WaitReadings(serials, 1, 10000));
    // The retained status goes at QoS 1, so it may come after the first readings.
    for (const std::string& serial : serials) {
        EXPECT_FALSE(Readings(serial).empty()) << serial;
        EXPECT_TRUE(WaitStatus(kHost + serial + "/status", "online", 10000)) << serial;
    }
}

TEST_F(Serve, TheBrokerGoingAndComingBackIsSaid) {
    StartSim({"--usb", "COM3:SN-U1"});
    StartServe();
    ASSERT_NE(WaitLog(BrokerName() + ": connected", 30000), std::string::npos) << Log();
    ASSERT_NE(WaitLog("instrument SN-U1 found on USB port COM3", 30000), std::string::npos);
    ASSERT_NE(WaitLog("instrument SN-U1 online", 30000), std::string::npos);

    m_broker->Stop();
    const std::size_t lost = WaitLog(BrokerName() + ": connection lost: ", 30000);
    ASSERT_NE(lost, std::string::npos) << Log();
    // Away: the next try finds nobody there.
    EXPECT_NE(WaitLog(BrokerName() + " cannot be reached: ", 30000, lost), std::string::npos)
        << Log();
    m_broker->Start();
    EXPECT_NE(WaitLog(BrokerName() + ": connected again", 60000, lost), std::string::npos) << Log();
    // Quiet by default: no trace of the polls.
    EXPECT_EQ(Log().find(".wire"), std::string::npos);
}

TEST_F(Serve, ABrokerHostNameThatDoesNotResolveIsSaid) {
    StartSim({"--usb", "COM3:SN-U1"});
    m_serve = std::make_unique<serve_test::ServeProcess>(
        m_work.path().string(), m_sim->PortDir(),
        std::vector<std::string>{"--mqtt", "mqtt://no-such-broker.invalid:1883", "--host",
                                 "testhost"});
    EXPECT_NE(WaitLog("broker no-such-broker.invalid:1883: the host name no-such-broker.invalid "
                      "does not resolve",
                      30000),
              std::string::npos)
        << Log();
}

TEST_F(Serve, PortsHeldByAnotherProgramAreSaid) {
    StartSim({"--multicast", "--usb", "COM3:SN-U1"});
    // The USB port: locked as the window utility locks the ports it has open.
    const int held = ::open(m_sim->PortPath("COM3").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    StartServe();
    EXPECT_NE(WaitLog("USB port COM3 (", 30000), std::string::npos) << Log();
    EXPECT_NE(WaitLog(") is held by another program; trying again every 5 s", 30000),
              std::string::npos)
        << Log();
    ::close(held);
    // Let go, it is taken at the next look.
    EXPECT_TRUE(WaitStatus(kHost + "SN-U1/status", "online", 30000));
    EXPECT_EQ(m_serve->Stop(), 0);

    // The Wi-Fi listener's port (the base port 50111 plus one) taken by another program: the
    // service does not start, and says why.
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    ::setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(50112);
    ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(other, 1), 0);
    const std::size_t mark = Log().size();
    StartServe({"--wifi"});
    EXPECT_NE(WaitLog("50112: Address already in use: another program holds the port", 30000, mark),
              std::string::npos)
        << Log();
    EXPECT_NE(m_serve->Stop(), 0);
    ::close(other);
}

TEST_F(Serve, ASilentInstrumentIsNoAnswerUntilItAnswersAgain) {
    StartSim({"--usb", "COM3:SN-U1", "--usb", "COM4:SN-U2"});
    StartServe();
    ASSERT_TRUE(WaitReadings({"SN-U1", "SN-U2"}, 2, 30000));

    m_sim->Ok("fault COM3 silence on");
    ASSERT_TRUE(WaitStatus(kHost + "SN-U1/status", "no answer", 30000));
    EXPECT_NE(WaitLog("instrument SN-U1: no answer since ", 10000), std::string::npos) << Log();
    {
        // Retained: a client that comes now is told at once, by the broker.
        serve_test::Subscriber late(m_broker->Port(), kHost + "SN-U1/status");
        const std::optional<Message> status =
            late.WaitFor([](const Message&) { return true; }, 10000);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->payload, "no answer");
        EXPECT_TRUE(status->retained);
    }
    EXPECT_EQ(m_sub->Last(kHost + "SN-U2/status"), "online");

    const std::size_t mark = m_sub->Count();
    m_sim->Ok("fault COM3 silence off");
    EXPECT_TRUE(WaitStatus(kHost + "SN-U1/status", "online", 30000));
    EXPECT_NE(WaitLog("instrument SN-U1 answers again", 10000), std::string::npos) << Log();
    EXPECT_TRUE(WaitReadings({"SN-U1"}, 1, 10000, mark));
    EXPECT_EQ(m_serve->Stop(), 0);
    EXPECT_NE(WaitLog("instrument SN-U1 offline: the service stops", 10000), std::string::npos)
        << Log();
}

TEST_F(Serve, TheWireTraceShowsEveryExchangeInHex) {
    StartSim({"--multicast", "--usb", "COM3:SN-U1", "--wifi", "SN-W1"});
    StartServe({"--wifi"}, {"QT_LOGGING_RULES=*.wire.debug=true"});
    ASSERT_TRUE(WaitReadings({"SN-U1", "SN-W1"}, 2, 30000));
    EXPECT_EQ(m_serve->Stop(), 0);
    const std::string log = Log();
    // The readings poll (0x27 CR) and what came back, over USB and over Wi-Fi.
    EXPECT_NE(log.find("quorvel.engine.wire: COM3 -> 27 0d\n"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(
        log, std::regex("quorvel.engine.wire: COM3 <- [0-9a-f]{2}( [0-9a-f]{2})+\n")));
    EXPECT_TRUE(std::regex_search(
        log, std::regex("quorvel.engine.wire: 127\\.0\\.0\\.1:[0-9]+ -> 27 0d\n")));
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex("quorvel.engine.wire: 127\\.0\\.0\\.1:[0-9]+ <- [0-9a-f]{2}( [0-9a-f]{2})+\n")));
}

// A configuration as the configurations' file holds it, from the simulator's defaults with
// the low alarm and the mode changed.
std::string ConfigurationFor(const std::string& serial) {
    config::Configuration c;
    c.instrument = {serial, serial};
    c.time = QDateTime::currentDateTimeUtc();
    c.utility = config::UtilityVersion();
    c.mode = cmd::ModeSetting{2, 1, 20};
    const char* factors[] = {"1", "0", "15", "90", "0", "100", "1", "0.25", "5", "2"};
    for (std::size_t i = 0; i < cmd::kFactorCount; ++i) {
        c.factors[i] = factors[i];
    }
    return config::ToFileText(c).toStdString();
}

TEST_F(Serve, SetIsIgnoredWithoutCommandsAndAppliedWithThem) {
    StartSim({"--usb", "COM3:SN-U1"});
    const std::string before = m_sim->State("COM3")["mode"];
    ASSERT_EQ(before, "5,1,32");

    StartServe();
    ASSERT_TRUE(WaitStatus(kHost + "SN-U1/status", "online", 30000));
    ASSERT_TRUE(WaitReadings({"SN-U1"}, 2, 10000));
    const std::size_t sent = m_sub->Count();
    m_sub->Publish(kHost + "SN-U1/set", ConfigurationFor("SN-U1"));
    // The broker has passed it on, and the instrument has been polled several times since: a
    // set taken would have been carried out between two of those polls.
    const std::optional<Message> passed = m_sub->WaitFor(
        [](const Message& m) { return m.topic == kHost + "SN-U1/set"; }, 10000, sent);
    ASSERT_TRUE(passed.has_value());
    ASSERT_TRUE(WaitReadings({"SN-U1"}, 8, 30000, passed->index));
    EXPECT_EQ(m_sub->Last(kHost + "SN-U1/set/result"), "");
    EXPECT_EQ(m_sim->State("COM3")["mode"], before);
    EXPECT_EQ(m_serve->Stop(), 0);

    StartServe({"--commands"});
    const std::size_t mark = m_sub->Count();
    ASSERT_TRUE(m_sub->WaitFor(
        [](const Message& m) {
            return m.topic == kHost + "SN-U1/status" && m.payload == "online" && !m.retained;
        },
        30000, mark));
    const struct {
        const char* name;
        std::string payload;
        bool ok;
        const char* status;
    } cases[] = {
        {"not a configuration", "{\"hello\":1}", false, "invalid"},
        {"another instrument's", ConfigurationFor("SN-OTHER"), false, "other-instrument"},
        // Refused unread above the bound, said so; at the bound it is read.
        {"over the bound", std::string(serve::kMaxSetBytes + 1, '{'), false, "too-large"},
        {"at the bound", '"' + std::string(serve::kMaxSetBytes - 1, ' '), false, "invalid"},
        {"its own", ConfigurationFor("SN-U1"), true, "applied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t from = m_sub->Count();
        m_sub->Publish(kHost + "SN-U1/set", c.payload);
        const std::optional<Message> result = m_sub->WaitFor(
            [](const Message& m) { return m.topic == kHost + "SN-U1/set/result"; }, 20000, from);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->Json().value("ok").toBool(), c.ok);
        EXPECT_EQ(result->Json().value("status").toString().toStdString(), c.status);
        if (std::string_view(c.status) == "too-large") {
            EXPECT_EQ(result->Json().value("message").toString().toStdString(),
                      "The configuration is too large: " + std::to_string(serve::kMaxSetBytes + 1) +
                          " bytes, more than the " + std::to_string(serve::kMaxSetBytes) +
                          " bytes accepted.");
        }
        EXPECT_NE(WaitLog(std::string("instrument SN-U1: set ") + c.status + ": ", 10000),
                  std::string::npos)
            << Log();
    }
    EXPECT_NE(WaitLog("instrument SN-U1: set received (", 10000), std::string::npos);
    const std::map<std::string, std::string> state = m_sim->State("COM3");
    EXPECT_EQ(state.at("mode"), "2,1,20");
    EXPECT_EQ(state.at("factors").substr(0, 7), "1,0,15,");
    // The info shows the configuration as read back, with the new unit.
    const QJsonObject info =
        serve_test::Message{0, "", m_sub->Last(kHost + "SN-U1/info"), false, 0}.Json();
    EXPECT_EQ(info.value("mode").toObject().value("output").toInt(), 2);
    EXPECT_DOUBLE_EQ(info.value("factors").toObject().value("lowAlarm").toDouble(), 15.0);
}

// What a dashboard's template engine makes of a template (Jinja, as the discovery convention's
// templates are); nullopt when python3 with jinja2 is not there.
std::optional<std::string> RenderTemplate(const std::string& tmpl, const std::string& payload) {
    const std::string script =
        "import json, sys, jinja2\n"
        "v = sys.argv[2]\n"
        "try:\n    j = json.loads(v)\nexcept ValueError:\n    j = None\n"
        "sys.stdout.write(jinja2.Environment().from_string(sys.argv[1])"
        ".render(value=v, value_json=j))\n";
    std::string out;
    std::string err;
    if (serve_test::RunProgram({"/usr/bin/python3", "-c", script, tmpl, payload}, "/tmp", {}, 30000,
                               &out, &err) != 0) {
        return std::nullopt;
    }
    return out;
}

// The discovery configs among messages: topic -> payload, the last of each.
std::map<std::string, std::string> Configs(const std::vector<Message>& messages) {
    std::map<std::string, std::string> configs;
    for (const Message& m : messages) {
        if (m.topic.rfind("homeassistant/", 0) == 0) {
            configs[m.topic] = m.payload;
        }
    }
    return configs;
}

TEST_F(Serve, DashboardDiscoveryAnnouncesEachInstrumentRetainedUntilItIsForgotten) {
    StartSim({"--usb", "COM3:SN-U1", "--usb", "COM4:SN-U2"});
    m_sim->Ok("set COM3 rate 12.5");
    m_sim->Ok("set COM3 min 1.5");
    m_sim->Ok("set COM3 max 99");
    m_sim->Ok("set COM3 total 1234");

    // Without the option nothing goes under the discovery prefix.
    serve_test::Subscriber dashboard(m_broker->Port(), "homeassistant/#");
    ASSERT_TRUE(dashboard.Connected());
    StartServe();
    ASSERT_TRUE(WaitReadings({"SN-U1", "SN-U2"}, 4, 30000));
    EXPECT_EQ(dashboard.Count(), 0u);
    EXPECT_EQ(m_serve->Stop(), 0);

    StartServe({"--ha-discovery", "--commands"});
    const std::size_t mark = m_sub->Count();
    ASSERT_TRUE(WaitReadings({"SN-U1", "SN-U2"}, 2, 30000, mark));
    ASSERT_TRUE(kestiv_sim::WaitUntil([&] { return Configs(dashboard.Messages()).size() >= 10; },
                                      10000, 20));

    // A dashboard that starts later gets every config, retained.
    serve_test::Subscriber later(m_broker->Port(), "homeassistant/#");
    ASSERT_TRUE(later.Connected());
    ASSERT_TRUE(kestiv_sim::WaitUntil([&] { return later.Count() >= 10; }, 10000, 20));
    const std::map<std::string, std::string> configs = Configs(later.Messages());
    ASSERT_EQ(configs.size(), 10u);
    for (const Message& m : later.Messages()) {
        EXPECT_TRUE(m.retained) << m.topic;
    }

    const struct {
        const char* field;
        const char* name;
        const char* unit;
        const char* deviceClass;  // empty: none
        const char* stateClass;
    } sensors[] = {
        {"rate", "Rate", "1/s", "", "measurement"},
        {"analogue", "Analogue output", "mA", "current", "measurement"},  // output option 5
        {"minimum", "Minimum", "1/s", "", "measurement"},
        {"maximum", "Maximum", "1/s", "", "measurement"},
        {"total", "Total", "pulses", "", "total_increasing"},
    };
    const QJsonObject reading = Readings("SN-U1", mark).back().Json();
    for (const std::string serial : {"SN-U1", "SN-U2"}) {
        const QString sn = QString::fromStdString(serial);
        const QString instrumentTopic = QString::fromStdString(kHost + serial);
        const QJsonObject device{{"identifiers", QJsonArray{"quorvel_" + sn}},
                                 {"name", sn},
                                 {"manufacturer", "Kestiv"},
                                 {"model", "Kestiv-USB"},
                                 {"serial_number", sn}};
        const QJsonArray availability{
            QJsonObject{{"topic", "quorvel/testhost/status"},
                        {"payload_available", "online"},
                        {"payload_not_available", "offline"}},
            QJsonObject{{"topic", instrumentTopic + "/status"},
                        {"payload_available", "online"},
                        {"payload_not_available", "offline"},
                        {"value_template", "{{ 'online' if value == 'online' else 'offline' }}"}}};
        for (const auto& s : sensors) {
            const std::string topic =
                "homeassistant/sensor/quorvel_" + serial + "/" + s.field + "/config";
            SCOPED_TRACE(topic);
            ASSERT_EQ(configs.count(topic), 1u);
            const QJsonObject config = Message{0, topic, configs.at(topic), true, 0}.Json();
            const QString field = QLatin1StringView(s.field);
            QJsonObject expected{
                {"name", QLatin1StringView(s.name)},
                {"unique_id", "quorvel_" + sn + "_" + field},
                {"object_id", "quorvel_" + sn + "_" + field},
                {"state_topic", instrumentTopic + "/readings"},
                {"value_template",
                 QStringLiteral("{{ value_json.%1 if value_json.%1 is number else None }}")
                     .arg(field)},
                {"unit_of_measurement", QLatin1StringView(s.unit)},
                {"state_class", QLatin1StringView(s.stateClass)},
                {"availability", availability},
                {"availability_mode", "all"},
                {"device", device},
                {"origin", config.value("origin")},
            };
            if (*s.deviceClass != '\0') {
                expected.insert("device_class", QLatin1StringView(s.deviceClass));
            }
            EXPECT_EQ(config.keys(), expected.keys());
            for (const QString& key : expected.keys()) {
                EXPECT_EQ(config.value(key), expected.value(key)) << key.toStdString();
            }
            EXPECT_EQ(config.value("origin").toObject().value("name").toString(), "Quorvel");
            EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+")
                            .match(config.value("origin").toObject().value("sw_version").toString())
                            .hasMatch());
        }
    }

    // Forgotten: only an instrument that is not online here, and then every config is emptied.
    m_sim->Ok("unplug COM4");
    ASSERT_TRUE(WaitStatus(kHost + "SN-U2/status", "offline", 10000));
    const std::size_t before = dashboard.Count();
    m_sub->Publish(kHost + "SN-U1/forget", "");
    m_sub->Publish(kHost + "SN-U2/forget", "");
    for (const auto& s : sensors) {
        const std::string topic =
            std::string("homeassistant/sensor/quorvel_SN-U2/") + s.field + "/config";
        EXPECT_TRUE(dashboard.WaitFor(
            [&](const Message& m) { return m.topic == topic && m.payload.empty(); }, 10000, before))
            << topic;
    }
    EXPECT_NE(WaitLog("forget for SN-U1 ignored", 10000), std::string::npos) << Log();
    // A dashboard that starts now finds the one instrument still known, the other gone; the
    // retained messages come before the readings that follow them.
    serve_test::Subscriber fresh(m_broker->Port(), "#");
    ASSERT_TRUE(fresh.Connected());
    ASSERT_TRUE(fresh.WaitFor(
        [](const Message& m) { return !m.retained && m.topic == kHost + "SN-U1/readings"; },
        10000));
    std::set<std::string> announced;
    for (const auto& [topic, payload] : Configs(fresh.Messages())) {
        announced.insert(topic.substr(0, topic.rfind('/', topic.rfind('/') - 1)));
    }
    EXPECT_EQ(announced, (std::set<std::string>{"homeassistant/sensor/quorvel_SN-U1"}));

    // The templates pick their field from a real reading, and only an answering instrument is
    // available.
    const std::string payload = Readings("SN-U1", mark).back().payload;
    const QJsonObject last = Message{0, "", payload, false, 0}.Json();
    for (const auto& s : sensors) {
        const std::string topic =
            std::string("homeassistant/sensor/quorvel_SN-U1/") + s.field + "/config";
        const QJsonObject config = Message{0, topic, configs.at(topic), true, 0}.Json();
        const std::optional<std::string> value =
            RenderTemplate(config.value("value_template").toString().toStdString(), payload);
        if (!value) {
            FAIL() << "Debian's python3 with jinja2 (python3-jinja2) is needed to render the "
                      "templates";
        }
        SCOPED_TRACE(s.field);
        ASSERT_TRUE(last.value(QLatin1StringView(s.field)).isDouble());
        EXPECT_DOUBLE_EQ(std::stod(*value), last.value(QLatin1StringView(s.field)).toDouble());
    }
    EXPECT_EQ(reading.value("rate").toDouble(), 12.5);
    const std::string rateTemplate =
        Message{0, "", configs.at("homeassistant/sensor/quorvel_SN-U1/rate/config"), true, 0}
            .Json()
            .value("value_template")
            .toString()
            .toStdString();
    EXPECT_EQ(RenderTemplate(rateTemplate, R"({"rate":null})"), "None");  // unknown, not 0
    EXPECT_EQ(RenderTemplate(rateTemplate, R"({"rate":"----"})"), "None");
    const std::string availableTemplate = "{{ 'online' if value == 'online' else 'offline' }}";
    for (const auto& [status, available] : std::vector<std::pair<std::string, std::string>>{
             {"online", "online"}, {"no answer", "offline"}, {"offline", "offline"}}) {
        EXPECT_EQ(RenderTemplate(availableTemplate, status), available) << status;
    }
}

// --commands where anyone who reaches the broker, or reads the way to it, can publish a set: a
// warning at start-up, in the log.
TEST_F(Serve, CommandsOnAnOpenBrokerConnectionAreWarnedOf) {
    StartSim({"--usb", "COM3:SN-U1"});
    m_work.Write("password", "any\n");
    const std::string warning = "quorvel.service: --commands on ";
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* says;  // nullptr: no warning
    } cases[] = {
        {"without --commands", {}, nullptr},
        {"anonymous and plain text",
         {"--commands"},
         "an anonymous, plain-text broker connection: anyone who can reach the broker can change "
         "the instruments; use --username, mqtts:// with --tls, and let the broker's ACL allow "
         "quorvel/testhost/+/set only to the plant's engineers\n"},
        {"a user over plain text",
         {"--commands", "--username", "svc", "--password-file", m_work / "password"},
         "a plain-text broker connection: the password and the configurations cross the network "
         "unencrypted, and whoever reads them can change the instruments; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t mark = Log().size();
        StartServe(c.args);
        ASSERT_NE(WaitLog("instrument SN-U1 online", 30000, mark), std::string::npos) << Log();
        const std::string log = Log().substr(mark);
        if (c.says == nullptr) {
            EXPECT_EQ(log.find(warning), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(warning + c.says), std::string::npos) << log;
        }
        EXPECT_EQ(m_serve->Stop(), 0);
    }
}

// A broker that knows its users: the password comes from a file, never the command line.
class ServeWithCredentials : public Serve {
protected:
    std::string BrokerConfig() override {
        const std::string passwords = m_work / "passwd";
        const std::string make = std::string(QUORVEL_MOSQUITTO_PASSWD) + " -b -c '" + passwords +
                                 "' svc 's3cret word' && " + QUORVEL_MOSQUITTO_PASSWD + " -b '" +
                                 passwords + "' reader r3ad";
        EXPECT_EQ(std::system(make.c_str()), 0);
        return "allow_anonymous false\npassword_file " + passwords + "\n";
    }
    std::string SubscriberUser() override { return "reader"; }
    std::string SubscriberPassword() override { return "r3ad"; }
};

TEST_F(ServeWithCredentials, ThePasswordFileIsUsed) {
    StartSim({"--usb", "COM3:SN-U1"});
    m_work.Write("right", "s3cret word\n");
    m_work.Write("wrong", "s3cret\n");
    StartServe({"--username", "svc", "--password-file", m_work / "wrong"});
    EXPECT_NE(WaitLog(BrokerName() + " refused the connection: ", 20000), std::string::npos)
        << Log();
    // Refused, and polled meanwhile: none of its readings reached the broker.
    ASSERT_NE(WaitLog("instrument SN-U1 online", 30000), std::string::npos) << Log();
    EXPECT_EQ(Readings("SN-U1").size(), 0u);
    EXPECT_EQ(m_serve->Stop(), 0);

    StartServe({"--username", "svc", "--password-file", m_work / "right"});
    EXPECT_TRUE(WaitReadings({"SN-U1"}, 4, 30000));
}

// A broker with a TLS listener beside the plain one (the subscriber's), its certificate made
// here: a CA of the test's own signs the certificate for 127.0.0.1; another CA signs nothing.
class ServeOverTls : public Serve {
protected:
    void SetUp() override {
        if (std::string_view(QUORVEL_OPENSSL).empty()) {
            FAIL() << "openssl is not installed (scripts/install-deps.sh)";
        }
        Serve::SetUp();
    }
    std::string BrokerConfig() override {
        const std::string openssl = QUORVEL_OPENSSL;
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        const std::string make =
            "cd '" + m_work.path().string() + "' && " +  //
            openssl + " req -x509" + key + " -days 2 -subj '/CN=Test CA' -keyout ca.key" +
            " -out ca.pem && " +  //
            openssl + " req -x509" + key + " -days 2 -subj '/CN=Other CA' -keyout other.key" +
            " -out other.pem && " +  //
            openssl + " req" + key + " -subj /CN=127.0.0.1 -keyout server.key -out server.csr && " +
            "printf 'subjectAltName=IP:127.0.0.1\\n' > server.ext && " +  //
            openssl + " x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial" +
            " -days 2 -extfile server.ext -out server.pem 2>/dev/null";
        EXPECT_EQ(std::system((make + " >/dev/null 2>&1").c_str()), 0);
        return "allow_anonymous true\nlistener " + std::to_string(m_tlsPort) +
               " 127.0.0.1\ncafile " + (m_work / "ca.pem") + "\ncertfile " +
               (m_work / "server.pem") + "\nkeyfile " + (m_work / "server.key") + "\n";
    }
    int m_tlsPort = serve_test::FreePort();
};

// Over TLS the readings come through a broker whose certificate the CA file vouches for, and
// through no other; --commands with a user over TLS is not warned of.
TEST_F(ServeOverTls, ReadingsGoOnlyToABrokerOfTheGivenCa) {
    StartSim({"--usb", "COM3:SN-U1"});
    const std::string url = "mqtts://127.0.0.1:" + std::to_string(m_tlsPort);
    const std::string name = "broker 127.0.0.1:" + std::to_string(m_tlsPort);
    const struct {
        const char* what;
        const char* caFile;
        bool connects;
    } cases[] = {
        {"a CA that did not sign the broker's certificate", "other.pem", false},
        {"the CA that did", "ca.pem", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t mark = Log().size();
        const std::size_t from = m_sub->Count();
        m_serve = std::make_unique<serve_test::ServeProcess>(
            m_work.path().string(), m_sim->PortDir(),
            std::vector<std::string>{"--mqtt", url, "--host", "testhost", "--tls",
                                     m_work / c.caFile, "--commands", "--username", "svc"});
        if (c.connects) {
            EXPECT_NE(WaitLog(name + ": connected", 30000, mark), std::string::npos) << Log();
            EXPECT_TRUE(WaitReadings({"SN-U1"}, 4, 30000, from));
            EXPECT_EQ(Log().find("--commands on ", mark), std::string::npos) << Log();
        } else {
            EXPECT_NE(WaitLog(name + " cannot be reached: ", 30000, mark), std::string::npos)
                << Log();
            // The instrument is polled meanwhile; nothing of it went to the broker.
            ASSERT_NE(WaitLog("instrument SN-U1 online", 30000, mark), std::string::npos);
            EXPECT_TRUE(Readings("SN-U1", from).empty());
            EXPECT_EQ(Log().find(name + ": connected", mark), std::string::npos) << Log();
        }
        EXPECT_EQ(m_serve->Stop(), 0);
    }
}

}  // namespace

// ---- Modbus TCP: two clients that nobody here wrote, Debian's mbpoll and pymodbus.

// Reads or writes registers of one unit with pymodbus; prints {"error":bool,"registers":[...],
// "exception":N}.
const char* const kPymodbus = R"(
import json, sys
from pymodbus.client import ModbusTcpClient
port, op, unit, address = (int(a) for a in sys.argv[1:5])
words = [int(w) for w in sys.argv[5:]]
client = ModbusTcpClient("127.0.0.1", port=port, timeout=20)
if not client.connect():
    sys.exit(2)
if op == 3:
    r = client.read_holding_registers(address, words[0], slave=unit)
elif op == 4:
    r = client.read_input_registers(address, words[0], slave=unit)
else:
    r = client.write_registers(address, words, slave=unit)
print(json.dumps({"error": r.isError(), "registers": getattr(r, "registers", None),
                  "exception": getattr(r, "exception_code", 0)}))
client.close()
)";

struct ModbusAnswer {
    bool error = true;
    std::vector<std::uint16_t> registers;
    int exception = 0;
    std::string text;  // what the client printed
};

ModbusAnswer Pymodbus(int port, int function, int unit, int address,
                      const std::vector<std::uint16_t>& words) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     "-c",
                                     kPymodbus,
                                     std::to_string(port),
                                     std::to_string(function),
                                     std::to_string(unit),
                                     std::to_string(address)};
    for (const std::uint16_t w : words) {
        argv.push_back(std::to_string(w));
    }
    ModbusAnswer answer;
    std::string err;
    serve_test::RunProgram(argv, "/tmp", {}, 60000, &answer.text, &err);
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(answer.text)).object();
    answer.error = o.isEmpty() || o.value("error").toBool();
    answer.exception = o.value("exception").toInt();
    for (const QJsonValue v : o.value("registers").toArray()) {
        answer.registers.push_back(static_cast<std::uint16_t>(v.toInt()));
    }
    answer.text += err;
    return answer;
}

// mbpoll's one poll of 16-bit registers (table 3 input, 4 holding), or a write of words.
ModbusAnswer Mbpoll(int port, int table, int unit, int address, int count,
                    const std::vector<std::uint16_t>& write = {}) {
    std::vector<std::string> argv = {"/usr/bin/mbpoll",
                                     "-m",
                                     "tcp",
                                     "-p",
                                     std::to_string(port),
                                     "-a",
                                     std::to_string(unit),
                                     "-t",
                                     std::to_string(table),
                                     "-r",
                                     std::to_string(address + 1),
                                     "-o",
                                     "10"};
    if (write.empty()) {
        argv.insert(argv.end(), {"-c", std::to_string(count), "-1", "127.0.0.1"});
    } else {
        argv.push_back("127.0.0.1");
        for (const std::uint16_t w : write) {
            argv.push_back(std::to_string(w));
        }
    }
    ModbusAnswer answer;
    std::string err;
    const int status = serve_test::RunProgram(argv, "/tmp", {}, 60000, &answer.text, &err);
    answer.text += err;
    std::map<int, std::uint16_t> byReference;
    static const std::regex line(R"(\[(\d+)\]:\s+(-?\d+))");
    for (std::sregex_iterator it(answer.text.begin(), answer.text.end(), line), end; it != end;
         ++it) {
        byReference[std::stoi((*it)[1])] = static_cast<std::uint16_t>(std::stoi((*it)[2]));
    }
    for (const auto& [reference, value] : byReference) {
        answer.registers.push_back(value);
    }
    answer.error =
        status != 0 || (write.empty() && static_cast<int>(answer.registers.size()) != count);
    return answer;
}

// A register of the map, as float or as text, out of a unit's registers read from address 0.
float FloatAt(const std::vector<std::uint16_t>& r, telemetry::RegisterTable table,
              const char* key) {
    const auto a = static_cast<std::size_t>(telemetry::FindRegister(table, key)->address);
    return a + 1 < r.size() ? telemetry::WordsFloat(r[a], r[a + 1]) : std::nanf("");
}
std::uint16_t WordAt(const std::vector<std::uint16_t>& r, const char* key) {
    const auto a = static_cast<std::size_t>(
        telemetry::FindRegister(telemetry::RegisterTable::Input, key)->address);
    return a < r.size() ? r[a] : 0xdead;
}
std::string SerialAt(const std::vector<std::uint16_t>& r) {
    std::string text;
    const auto a = static_cast<std::size_t>(
        telemetry::FindRegister(telemetry::RegisterTable::Input, "serial")->address);
    for (std::size_t i = a; i < a + telemetry::kSerialRegisters && i < r.size(); ++i) {
        for (const int shift : {8, 0}) {
            if (const char c = static_cast<char>((r[i] >> shift) & 0xff); c != '\0') {
                text += c;
            }
        }
    }
    return text;
}

class ServeModbus : public Serve {
protected:
    void StartModbus(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--modbus", "127.0.0.1:" + std::to_string(m_port)});
        StartServe(extra);
    }
    // Waits until the unit's status register says so.
    bool WaitUnitStatus(int unit, telemetry::UnitStatus status, int timeoutMs) {
        return kestiv_sim::WaitUntil(
            [&] {
                const ModbusAnswer a =
                    Pymodbus(m_port, 4, unit, 0, {static_cast<std::uint16_t>(Inputs())});
                return !a.error && WordAt(a.registers, "status") == static_cast<int>(status);
            },
            timeoutMs, 200);
    }
    static int Inputs() { return telemetry::RegisterCount(telemetry::RegisterTable::Input); }
    static int Holdings() { return telemetry::RegisterCount(telemetry::RegisterTable::Holding); }
    int m_port = serve_test::FreePort();
};

TEST_F(ServeModbus, BothClientsReadEveryRegisterOfTwoInstruments) {
    StartSim({"--usb", "COM3:SN-U1", "--usb", "COM4:SN-U2"});
    const struct {
        const char* port;
        const char* serial;
        int unit;
        float rate;
        std::uint16_t alarms;  // Low Alarm 10, High Alarm 90 in the simulator
    } instruments[] = {{"COM3", "SN-U1", 1, 11.5f, 0},
                       {"COM4", "SN-U2", 2, 95.25f, telemetry::kAlarmAboveHigh}};
    for (const auto& i : instruments) {
        m_sim->Ok(std::string("set ") + i.port + " rate " + std::to_string(i.rate));
        m_sim->Ok(std::string("set ") + i.port + " min 1.5");
        m_sim->Ok(std::string("set ") + i.port + " max 99");
        m_sim->Ok(std::string("set ") + i.port + " total 1234");
    }
    // The first found takes unit 1: one after the other, so the test knows which.
    m_sim->Ok("unplug COM4");
    StartModbus();
    ASSERT_TRUE(WaitReadings({"SN-U1"}, 2, 30000));
    m_sim->Ok("plug COM4");
    ASSERT_TRUE(WaitReadings({"SN-U2"}, 2, 30000));
    EXPECT_EQ(m_work.Read("ModbusUnits.txt").substr(m_work.Read("ModbusUnits.txt").find("\n1 ")),
              "\n1 SN-U1\n2 SN-U2\n");

    for (const auto& i : instruments) {
        SCOPED_TRACE(i.serial);
        const QJsonObject info =
            serve_test::Message{0, "", m_sub->Last(kHost + i.serial + "/info"), false, 0}.Json();
        EXPECT_EQ(info.value("modbusUnit").toInt(), i.unit);
        const std::map<std::string, std::string> state = m_sim->State(i.port);
        QStringList factors = QString::fromStdString(state.at("factors")).split(',');
        for (const auto& [name, inputs, holdings] :
             {std::tuple{"mbpoll", Mbpoll(m_port, 3, i.unit, 0, Inputs()),
                         Mbpoll(m_port, 4, i.unit, 0, Holdings())},
              std::tuple{
                  "pymodbus",
                  Pymodbus(m_port, 4, i.unit, 0, {static_cast<std::uint16_t>(Inputs())}),
                  Pymodbus(m_port, 3, i.unit, 0, {static_cast<std::uint16_t>(Holdings())})}}) {
            SCOPED_TRACE(name);
            ASSERT_FALSE(inputs.error) << inputs.text;
            ASSERT_FALSE(holdings.error) << holdings.text;
            ASSERT_EQ(inputs.registers.size(), static_cast<std::size_t>(Inputs()));
            ASSERT_EQ(holdings.registers.size(), static_cast<std::size_t>(Holdings()));
            const auto in = [&](const char* key) {
                return FloatAt(inputs.registers, telemetry::RegisterTable::Input, key);
            };
            EXPECT_EQ(in("rate"), i.rate);
            EXPECT_EQ(in("minimum"), 1.5f);
            EXPECT_EQ(in("maximum"), 99.0f);
            EXPECT_GE(in("total"), 1234.0f);
            EXPECT_LE(in("total"), std::stof(m_sim->State(i.port)["total"]) + 1.0f);
            EXPECT_FALSE(std::isnan(in("analogue")));
            // Polled four times a second: the last reading is recent, not "none".
            const auto a = static_cast<std::size_t>(
                telemetry::FindRegister(telemetry::RegisterTable::Input, "ageMs")->address);
            EXPECT_EQ(inputs.registers[a], 0);
            EXPECT_LT(inputs.registers[a + 1], 10000);
            EXPECT_EQ(WordAt(inputs.registers, "status"), 1);
            EXPECT_EQ(WordAt(inputs.registers, "alarms"), i.alarms);
            EXPECT_EQ(SerialAt(inputs.registers), i.serial);
            for (const cmd::FactorInfo& f : cmd::AllFactors()) {
                const char* key = config::Key({config::Item::Kind::Factor, f.factor});
                EXPECT_EQ(FloatAt(holdings.registers, telemetry::RegisterTable::Holding, key),
                          factors[f.queryIndex].toFloat())
                    << key;
            }
            const auto mode = telemetry::FindRegister(telemetry::RegisterTable::Holding, "output");
            const auto at = static_cast<std::size_t>(mode->address);
            EXPECT_EQ(QStringLiteral("%1,%2,%3")
                          .arg(holdings.registers[at])
                          .arg(holdings.registers[at + 1])
                          .arg(holdings.registers[at + 2])
                          .toStdString(),
                      state.at("mode"));
        }
    }
    // No instrument has unit 9: the gateway's answer, to both clients.
    const ModbusAnswer none = Pymodbus(m_port, 4, 9, 0, {1});
    EXPECT_TRUE(none.error);
    EXPECT_EQ(none.exception, 0x0B) << none.text;
    const ModbusAnswer byMbpoll = Mbpoll(m_port, 3, 9, 0, 1);
    EXPECT_NE(byMbpoll.text.find("Target device failed to respond"), std::string::npos)
        << byMbpoll.text;
    // Past the map: an illegal data address, and the server goes on.
    EXPECT_EQ(Pymodbus(m_port, 4, 1, Inputs() - 1, {2}).exception, 0x02);
    EXPECT_FALSE(Pymodbus(m_port, 4, 1, 0, {1}).error);
}

// The restore's frames, between the first factor query and the last mode query of the read-back.
std::string RestoreFrames(const std::string& received) {
    const std::size_t from = received.find(cmd::FactorQuery(0));
    const std::size_t to = received.rfind(cmd::ModeQuery());
    return from == std::string::npos || to == std::string::npos || to < from
               ? std::string()
               : received.substr(from, to + cmd::ModeQuery().size() - from);
}

TEST_F(ServeModbus, AWriteIsRefusedWithoutCommandsAndIsARestoreWithThem) {
    StartSim({"--usb", "COM3:SN-U1", "--usb", "COM4:SN-U2"});
    const std::string before = m_sim->State("COM3")["mode"];
    // Every holding register: the factors of ConfigurationFor (Low Alarm 15) and its mode.
    std::vector<std::uint16_t> words;
    for (const char* f : {"1", "0", "15", "90", "0", "100", "1", "0.25", "5", "2"}) {
        const auto w = telemetry::FloatWords(std::stof(f));
        words.insert(words.end(), w.begin(), w.end());
    }
    words.insert(words.end(), {2, 1, 20});

    m_sim->Ok("unplug COM4");
    StartModbus();
    ASSERT_TRUE(WaitReadings({"SN-U1"}, 2, 30000));
    m_sim->Ok("plug COM4");
    ASSERT_TRUE(WaitReadings({"SN-U2"}, 2, 30000));
    const ModbusAnswer refused = Pymodbus(m_port, 16, 1, 0, words);
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(refused.exception, 0x01) << refused.text;
    EXPECT_NE(Mbpoll(m_port, 4, 1, 20, 1, {2}).text.find("Illegal function"), std::string::npos);
    ASSERT_TRUE(WaitReadings({"SN-U1"}, 4, 30000, m_sub->Count()));
    EXPECT_EQ(m_sim->State("COM3")["mode"], before);
    EXPECT_EQ(m_serve->Stop(), 0);

    StartModbus({"--commands"});
    ASSERT_TRUE(WaitUnitStatus(1, telemetry::UnitStatus::Online, 30000));
    ASSERT_TRUE(WaitUnitStatus(2, telemetry::UnitStatus::Online, 30000));
    // What cannot be written whole is refused before anything is sent.
    const struct {
        const char* name;
        int address;
        std::vector<std::uint16_t> words;
        int exception;
    } refusals[] = {
        {"half a float", 4, {words[4]}, 0x02},
        {"a mode part out of range", 20, {16}, 0x03},
        {"above Max. Period's limit", 16, {0x7f00, 0}, 0x03},
    };
    m_sim->ClearReceived("COM3");
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Pymodbus(m_port, 16, 1, r.address, r.words).exception, r.exception);
    }
    EXPECT_EQ(RestoreFrames(m_sim->Received("COM3")), "");

    // The same values through Modbus to SN-U1 and as a restore (MQTT set) to SN-U2.
    m_sim->ClearReceived("COM3");
    m_sim->ClearReceived("COM4");
    const ModbusAnswer written = Pymodbus(m_port, 16, 1, 0, words);
    EXPECT_FALSE(written.error) << written.text;
    const std::size_t from = m_sub->Count();
    m_sub->Publish(kHost + "SN-U2/set", ConfigurationFor("SN-U2"));
    ASSERT_TRUE(m_sub->WaitFor(
        [](const Message& m) { return m.topic == kHost + "SN-U2/set/result"; }, 30000, from));
    const std::string frames = RestoreFrames(m_sim->Received("COM3"));
    EXPECT_NE(frames.find(cmd::ModeWrite(2, 1, 20)), std::string::npos);
    EXPECT_NE(frames.find(cmd::FactorWrite(cmd::Factor::LowAlarm, "15")), std::string::npos);
    EXPECT_EQ(frames, RestoreFrames(m_sim->Received("COM4")));
    EXPECT_EQ(m_sim->State("COM3")["mode"], "2,1,20");
    EXPECT_EQ(m_sim->State("COM3")["factors"].substr(0, 7), "1,0,15,");
    // What the unit shows now is what was read back.
    const ModbusAnswer now = Pymodbus(m_port, 3, 1, 0, {static_cast<std::uint16_t>(Holdings())});
    EXPECT_EQ(now.registers, words);

    // A write the instrument does not acknowledge is an exception, not a success.
    m_sim->Ok("fault COM3 noack on");
    const ModbusAnswer unacknowledged = Pymodbus(m_port, 16, 1, 4, {words[0], words[1]});
    EXPECT_TRUE(unacknowledged.error);
    EXPECT_EQ(unacknowledged.exception, 0x04) << unacknowledged.text;
}

TEST_F(ServeModbus, AnUnpluggedInstrumentsUnitAnswersOfflineAndUnitsSurviveARestart) {
    StartSim({"--usb", "COM3:SN-U1", "--usb", "COM4:SN-U2"});
    m_work.Write("ModbusUnits.txt", "# given by hand\n7 SN-U2\n");
    StartModbus();
    ASSERT_TRUE(WaitUnitStatus(1, telemetry::UnitStatus::Online, 30000));
    ASSERT_TRUE(WaitUnitStatus(7, telemetry::UnitStatus::Online, 30000));

    m_sim->Ok("unplug COM4");
    ASSERT_TRUE(WaitUnitStatus(7, telemetry::UnitStatus::Offline, 10000));
    const ModbusAnswer offline = Pymodbus(m_port, 4, 7, 0, {static_cast<std::uint16_t>(Inputs())});
    EXPECT_EQ(SerialAt(offline.registers), "SN-U2");
    // The last values stay, with their age.
    EXPECT_FALSE(std::isnan(FloatAt(offline.registers, telemetry::RegisterTable::Input, "rate")));
    EXPECT_EQ(m_serve->Stop(), 0);

    // After a restart, and before the instrument is back, its unit answers.
    StartModbus();
    ASSERT_TRUE(WaitUnitStatus(1, telemetry::UnitStatus::Online, 30000));
    const ModbusAnswer again = Pymodbus(m_port, 4, 7, 0, {static_cast<std::uint16_t>(Inputs())});
    ASSERT_FALSE(again.error) << again.text;
    EXPECT_EQ(WordAt(again.registers, "status"), 0);
    EXPECT_EQ(SerialAt(again.registers), "SN-U2");
    m_sim->Ok("plug COM4");
    EXPECT_TRUE(WaitUnitStatus(7, telemetry::UnitStatus::Online, 30000));
    EXPECT_NE(m_work.Read("ModbusUnits.txt").find("1 SN-U1\n7 SN-U2\n"), std::string::npos);
}

// --modbus alone: served without any broker, nothing published.
TEST_F(ServeModbus, ModbusAloneNeedsNoBroker) {
    StartSim({"--usb", "COM3:SN-U1"});
    m_serve = std::make_unique<serve_test::ServeProcess>(
        m_work.path().string(), m_sim->PortDir(),
        std::vector<std::string>{"--modbus", "127.0.0.1:" + std::to_string(m_port)});
    ASSERT_TRUE(WaitUnitStatus(1, telemetry::UnitStatus::Online, 30000)) << Log();
    const ModbusAnswer read = Pymodbus(m_port, 4, 1, 0, {static_cast<std::uint16_t>(Inputs())});
    EXPECT_EQ(SerialAt(read.registers), "SN-U1");
    EXPECT_EQ(m_serve->Stop(), 0);
    EXPECT_EQ(m_sub->Count(), 0u);
    EXPECT_EQ(Log().find("broker"), std::string::npos) << Log();
}

// A client connection of the test's own, for what no real client sends.
class RawClient {
public:
    explicit RawClient(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        const timeval wait{20, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~RawClient() { ::close(m_fd); }
    bool Connected() const { return m_connected; }
    void Send(const std::string& bytes) {
        EXPECT_EQ(::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // What came before the peer closed or 20 s passed; closed tells which.
    std::string Receive(std::size_t bytes, bool* closed = nullptr) {
        std::string got;
        char buffer[512];
        while (got.size() < bytes) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                if (closed != nullptr) {
                    *closed = n == 0;
                }
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }

private:
    int m_fd;
    bool m_connected = false;
};

// Read input registers: transaction id, protocol 0, length 6, unit, function 4, address 0.
std::string ReadRequest(int transaction, int unit, int count) {
    return std::string{static_cast<char>(transaction >> 8),
                       static_cast<char>(transaction),
                       0,
                       0,
                       0,
                       6,
                       static_cast<char>(unit),
                       4,
                       0,
                       0,
                       0,
                       static_cast<char>(count)};
}

TEST_F(ServeModbus, MalformedRequestsHarmNoOtherClientOfThirtyTwo) {
    StartSim({"--usb", "COM3:SN-U1"});
    StartModbus();
    ASSERT_TRUE(WaitUnitStatus(1, telemetry::UnitStatus::Online, 30000));

    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < telemetry::kMaxModbusClients; ++i) {
        clients.push_back(std::make_unique<RawClient>(m_port));
        ASSERT_TRUE(clients.back()->Connected());
    }
    // Every slot is taken: one more is closed at once, not left waiting.
    {
        RawClient beyond(m_port);
        bool closed = false;
        EXPECT_EQ(beyond.Receive(1, &closed), "");
        EXPECT_TRUE(closed);
    }
    const struct {
        const char* name;
        std::string bytes;
    } malformed[] = {
        {"length field not the request's", std::string("\0\1\0\0\0\x20\1\4\0\0\0\1", 12)},
        {"another protocol", std::string("\0\1\0\7\0\6\1\4\0\0\0\1", 12)},
        {"half a request, never finished", std::string("\0\1\0", 3)},
    };
    for (std::size_t i = 0; i < std::size(malformed); ++i) {
        clients[i]->Send(malformed[i].bytes);
    }
    // The others are answered meanwhile, each its own transaction.
    for (std::size_t i = std::size(malformed); i < clients.size(); ++i) {
        SCOPED_TRACE(i);
        clients[i]->Send(ReadRequest(static_cast<int>(i), 1, Inputs()));
    }
    for (std::size_t i = std::size(malformed); i < clients.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string answer = clients[i]->Receive(9 + 2 * static_cast<std::size_t>(Inputs()));
        ASSERT_EQ(answer.size(), 9 + 2 * static_cast<std::size_t>(Inputs()));
        EXPECT_EQ(static_cast<std::size_t>(static_cast<unsigned char>(answer[1])), i);
        EXPECT_EQ(answer[7], 4);
        EXPECT_EQ(answer[8], 2 * Inputs());
    }
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(malformed[i].name);
        bool closed = false;
        EXPECT_EQ(clients[i]->Receive(1, &closed), "");
        EXPECT_TRUE(closed);
    }
    // The slots of the dropped ones are free again.
    const ModbusAnswer read = Pymodbus(m_port, 4, 1, 0, {static_cast<std::uint16_t>(Inputs())});
    EXPECT_FALSE(read.error) << read.text;
    // The service ends as usual with clients still connected, one of them half-way.
    EXPECT_EQ(m_serve->Stop(), 0);
}

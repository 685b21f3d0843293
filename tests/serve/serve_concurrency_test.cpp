// SPDX-License-Identifier: GPL-3.0-or-later
// The service in this process, against a real broker: one instrument's configuration never waits
// for another's. The silent instrument is held in its query for as long as the test wants (its
// retries are never used up meanwhile), so the outcome does not depend on how fast anything is.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "../listener/private_network.h"
#include "config/config_file.h"
#include "engine/connection.h"
#include "protocol/command_set.h"
#include "scratch_dir.h"
#include "serve/service.h"
#include "serve_fixture.h"
#include "sim_client.h"
#include "telemetry/mqtt_publisher.h"

namespace {

using serve_test::Message;

const std::string kHost = "quorvel/testhost/";

// An instrument that stops answering the configuration's queries while the gate is shut: a
// factor query then waits until the gate opens and brings nothing, as from a silent instrument
// whose tries are all used up at that moment. Everything else goes to the real connection.
class GatedConnection final : public engine::Connection {
public:
    explicit GatedConnection(std::unique_ptr<engine::Connection> inner)
        : m_inner(std::move(inner)) {}

    void Shut() {
        std::lock_guard lock(m_mutex);
        m_shut = true;
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_shut = false;
        m_changed.notify_all();
    }
    // Waits until a query is held at the gate.
    bool WaitHeld(int timeoutMs) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_held > 0; });
    }
    int Held() {
        std::lock_guard lock(m_mutex);
        return m_held;
    }

    Kind GetKind() const override { return m_inner->GetKind(); }
    std::string Where() const override { return m_inner->Where(); }
    int SendCommand(std::string_view command, int bWait) override {
        return m_inner->SendCommand(command, bWait);
    }
    const char* Query(std::string_view command, signed char nReplyLength) override {
        if (!command.empty() && static_cast<std::uint8_t>(command[0]) == cmd::kFactorQuery) {
            std::unique_lock lock(m_mutex);
            if (m_shut) {
                ++m_held;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_shut; });
                --m_held;
                std::fill(std::begin(m_rx), std::end(m_rx), '\0');
                return m_rx;
            }
        }
        return m_inner->Query(command, nReplyLength);
    }
    const char* ReadReply(int nBytes) override { return m_inner->ReadReply(nBytes); }
    int SendAck(int bAck) override { return m_inner->SendAck(bAck); }

private:
    std::unique_ptr<engine::Connection> m_inner;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_shut = false;
    int m_held = 0;
};

std::unique_ptr<engine::Connection> Usb(const kestiv_sim::SimProcess& sim,
                                        const std::string& port) {
    std::unique_ptr<quorvel::SerialLine> line = engine::OpenInstrumentLine(sim.PortPath(port));
    if (line == nullptr) {
        return nullptr;
    }
    return std::make_unique<engine::SerialConnection>(std::move(line), port);
}

// A whole configuration file's text: the simulator's defaults with the low alarm changed.
std::string LowAlarm(const std::string& serial, const char* value) {
    config::Configuration c;
    c.instrument = {serial, serial};
    c.time = QDateTime::currentDateTimeUtc();
    c.utility = config::UtilityVersion();
    c.mode = cmd::ModeSetting{5, 1, 32};
    const char* factors[] = {"1", "0", value, "90", "0", "100", "1", "0.25", "5", "2"};
    for (std::size_t i = 0; i < cmd::kFactorCount; ++i) {
        c.factors[i] = factors[i];
    }
    return config::ToFileText(c).toStdString();
}

TEST(ServeConcurrency, AnInstrumentsSetDoesNotWaitForASilentOnesSet) {
    ASSERT_TRUE(listener_test::OnlyLoopback()) << "run this test through netns-run.sh";
    test_support::ScratchDir work{"serve-concurrency"};
    std::filesystem::create_directory(work / "ports");
    serve_test::Broker broker(work.path().string(), serve_test::FreePort());
    broker.Start();
    serve_test::Subscriber sub(broker.Port(), "quorvel/#");
    ASSERT_TRUE(sub.Connected());
    kestiv_sim::SimProcess sim({"--usb", "COM3:SN-A", "--usb", "COM4:SN-B"});
    // The service's own port scan finds nothing: the test hands it its two instruments. Its
    // history goes where it runs.
    ::setenv("QUORVEL_PORT_DIR", (work / "ports").c_str(), 1);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(work.path());
    struct Back {
        std::filesystem::path to;
        ~Back() {
            std::error_code ignored;
            std::filesystem::current_path(to, ignored);
            ::unsetenv("QUORVEL_PORT_DIR");
        }
    } back{before};

    serve::Options options;
    options.brokerUrl = "mqtt://127.0.0.1:" + std::to_string(broker.Port());
    options.hostName = "testhost";
    options.commands = true;
    telemetry::BrokerOptions brokerOptions;
    brokerOptions.port = broker.Port();
    brokerOptions.clientId = "serve-concurrency";
    telemetry::Publisher publisher(brokerOptions, 100, 0, kHost + "dropped");
    std::string error;
    ASSERT_TRUE(publisher.Start(&error)) << error;
    serve::Service service(options, publisher);
    ASSERT_TRUE(service.Start(&error)) << error;

    std::unique_ptr<engine::Connection> a = Usb(sim, "COM3");
    std::unique_ptr<engine::Connection> b = Usb(sim, "COM4");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    auto gated = std::make_unique<GatedConnection>(std::move(b));
    GatedConnection& silent = *gated;
    serve::Poller pollerA(service, std::move(a), "COM3");
    serve::Poller pollerB(service, std::move(gated), "COM4");
    // Whatever fails below, B's query is let go before the pollers are joined.
    struct OpenAtEnd {
        GatedConnection& gate;
        ~OpenAtEnd() { gate.Open(); }
    } openAtEnd{silent};
    pollerA.Start();
    pollerB.Start();
    ASSERT_TRUE(kestiv_sim::WaitUntil(
        [&] {
            return sub.Last(kHost + "SN-A/status") == "online" &&
                   sub.Last(kHost + "SN-B/status") == "online";
        },
        30000, 20));

    // B's set is held in its first query; A's set comes while B's still waits.
    silent.Shut();
    const std::size_t mark = sub.Count();
    sub.Publish(kHost + "SN-B/set", LowAlarm("SN-B", "12"));
    ASSERT_TRUE(silent.WaitHeld(30000));
    sub.Publish(kHost + "SN-A/set", LowAlarm("SN-A", "15"));

    const std::optional<Message> resultA = sub.WaitFor(
        [](const Message& m) { return m.topic == kHost + "SN-A/set/result"; }, 30000, mark);
    ASSERT_TRUE(resultA.has_value()) << "A's set waited for the silent B";
    EXPECT_EQ(resultA->Json().value("status").toString().toStdString(), "applied");
    EXPECT_EQ(silent.Held(), 1);  // B is still in its query: A did not wait for it
    EXPECT_EQ(sim.State("COM3")["factors"].substr(0, 7), "1,0,15,");
    EXPECT_FALSE(
        sub.WaitFor([](const Message& m) { return m.topic == kHost + "SN-B/set/result"; }, 0, mark)
            .has_value());

    silent.Open();
    const std::optional<Message> resultB = sub.WaitFor(
        [](const Message& m) { return m.topic == kHost + "SN-B/set/result"; }, 30000, mark);
    ASSERT_TRUE(resultB.has_value());
    EXPECT_FALSE(resultB->Json().value("ok").toBool());

    pollerA.RequestStop(false);
    pollerB.RequestStop(false);
    pollerA.Join();
    pollerB.Join();
    service.Shutdown();
    publisher.Stop(2000);
    // The applied configuration has its history entry, under the instrument's own folder.
    EXPECT_TRUE(std::filesystem::exists(work.path() / "history" / "SN-A"));
}

}  // namespace

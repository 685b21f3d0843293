// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one MQTT client of the service: a thin owner of a libmosquitto client, thread-safe for the
// pollers that publish through it. Retained state (status, info) is kept and published again on
// every connect, so a broker that restarted without persistence gets it back. Readings that come
// while the broker is away wait in a bounded queue; what does not fit is dropped (the oldest
// first), counted, and the count is published when the connection is back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace telemetry {

struct BrokerOptions {
    std::string host = "127.0.0.1";
    int port = 1883;
    std::string clientId;
    std::string username;
    std::string password;  // read from a file, never from the command line
    std::string caFile;    // TLS when set
    int keepAliveSeconds = 30;
    unsigned reconnectMinSeconds = 1;
    unsigned reconnectMaxSeconds = 30;
    // Last will: this topic gets willPayload (retained) when the service vanishes unannounced.
    std::string willTopic;
    std::string willPayload;
};

struct PublisherCounts {
    std::uint64_t published = 0;  // readings handed to the broker connection
    std::uint64_t queued = 0;     // readings waiting now
    std::uint64_t dropped = 0;    // readings dropped since the start
    int connects = 0;             // successful connects so far
};

class Publisher {
public:
    using MessageHandler =
        std::function<void(const std::string& topic, const std::string& payload)>;

    Publisher(BrokerOptions options, std::size_t queueBound, int readingsQos,
              std::string droppedTopic);
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // Starts the client's own thread, which connects and reconnects with backoff. False (with
    // the reason) only for settings that can never work (a CA file that cannot be used).
    bool Start(std::string* error);

    // Retained, QoS 1: kept and published again after every reconnect.
    void SetRetained(const std::string& topic, const std::string& payload);
    // A reading: published now, or queued while the broker is away.
    void PublishReading(const std::string& topic, const std::string& payload);
    // Unretained, QoS 1, only when connected (answers to commands).
    void PublishNow(const std::string& topic, const std::string& payload);

    // Subscribes now and after every reconnect; handler runs on the client's thread.
    void Subscribe(const std::string& pattern, MessageHandler handler);

    // Waits up to timeoutMs for the retained states set last (the caller has put offline in
    // them) to reach the broker, then disconnects cleanly and stops the thread.
    void Stop(int timeoutMs);

    bool Connected() const;
    PublisherCounts Counts() const;

private:
    static void OnConnect(mosquitto* mosq, void* self, int rc);
    static void OnDisconnect(mosquitto* mosq, void* self, int rc);
    static void OnMessage(mosquitto* mosq, void* self, const mosquitto_message* message);
    static void OnPublish(mosquitto* mosq, void* self, int mid);

    void Connected(bool connected);
    // Logs a connection problem, once while it stays the same (the retries are not news).
    void Problem(const std::string& text);
    std::string Broker() const;
    // The client's thread: connects, runs the network loop, reconnects after a growing pause.
    void Loop();
    void Backoff(unsigned* delaySeconds);
    // With m_mutex held.
    bool SendLocked(const std::string& topic, const std::string& payload, int qos, bool retain,
                    int* mid = nullptr);
    void FlushLocked();

    BrokerOptions m_options;
    std::size_t m_queueBound;
    int m_readingsQos;
    std::string m_droppedTopic;
    mosquitto* m_mosq = nullptr;
    bool m_started = false;
    std::thread m_thread;
    std::atomic<bool> m_run{false};
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;

    mutable std::mutex m_mutex;
    bool m_connected = false;
    bool m_wasConnected = false;  // connected once: a later connect is "back"
    bool m_refused = false;       // the broker answered this socket's connect with a refusal
    std::map<std::string, std::string> m_retained;
    std::deque<std::pair<std::string, std::string>> m_queue;
    std::vector<std::pair<std::string, MessageHandler>> m_subscriptions;
    PublisherCounts m_counts;
    std::uint64_t m_droppedUnreported = 0;
    std::uint64_t m_droppedTotal = 0;
    std::vector<int> m_pendingMids;  // retained states sent, not yet confirmed
    std::string m_lastProblem;       // logged last, until a connect succeeds
};

// The pieces of a broker address "mqtt://HOST[:PORT]" or "mqtts://HOST[:PORT]"; false for
// anything else. mqtts defaults to port 8883, mqtt to 1883.
bool ParseBrokerUrl(const std::string& url, std::string* host, int* port, bool* tls);

// A topic level made safe from text that comes from outside (serial numbers, host names):
// '/', '+', '#', control characters and NUL become '_'; empty becomes "_".
std::string TopicLevel(const std::string& text);

}  // namespace telemetry

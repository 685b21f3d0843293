// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/mqtt_publisher.h"

#include <mosquitto.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/log.h"

namespace telemetry {

namespace {

// Keeps one MQTT connection alive from a thread of its own and lets other threads publish through
// it. Callers hand over retained values, readings and subscriptions at any time; these are
// remembered under m_mutex and sent at once when connected, otherwise FlushLocked sends them after
// the next connect. Loop opens the connection, drives the library and waits between attempts, and
// the library's callbacks report back through Connected. Start must come before traffic can flow,
// and Stop ends the thread before the client is destroyed.
constexpr int kRetainedQos = 1;

// libmosquitto wants its global set-up once per process.
struct LibraryUse {
    LibraryUse() { mosquitto_lib_init(); }
    ~LibraryUse() { mosquitto_lib_cleanup(); }
};

void UseLibrary() {
    // A function's static is set up once even when several threads arrive together, and cleaned up
    // at exit. Since the constructor of Publisher calls this, a static Publisher is destroyed
    // before the library is cleaned up.
    static LibraryUse use;
}

// The library's reason, with the system's where the library only says "see errno".
std::string ErrorText(int rc, int error) {
    if (rc == MOSQ_ERR_ERRNO) {
        return std::strerror(error);
    }
    return mosquitto_strerror(rc);
}

}  // namespace

bool ParseBrokerUrl(const std::string& url, std::string* host, int* port, bool* tls) {
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        rest = url.substr(7);
        *tls = false;
        *port = 1883;
    } else if (url.rfind("mqtts://", 0) == 0) {
        rest = url.substr(8);
        *tls = true;
        *port = 8883;
    } else {
        return false;
    }
    if (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
    }
    std::string name = rest;
    if (!rest.empty() && rest.front() == '[') {  // [IPv6]:port
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) {
            return false;
        }
        name = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return false;
        }
    } else if (const std::size_t colon = rest.rfind(':'); colon != std::string::npos) {
        name = rest.substr(0, colon);
        rest = rest.substr(colon);
    } else {
        rest.clear();
    }
    if (!rest.empty()) {
        const std::string digits = rest.substr(1);
        // At most five digits keeps std::stoi within int; 99999 passes here and fails the range
        // check below. A colon with nothing after it is refused as well.
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        const int value = std::stoi(digits);
        if (value < 1 || value > 65535) {
            return false;
        }
        *port = value;
    }
    if (name.empty() || name.find_first_of("/@?# ") != std::string::npos) {
        return false;
    }
    *host = name;
    return true;
}

// Makes any text fit into one topic level: '/' would start a new level, and '+' and '#' are
// wildcards that may not appear in a published topic. "a/b+1" becomes "a_b_1". Different texts can
// end up the same, as "a/b" and "a+b" do.
std::string TopicLevel(const std::string& text) {
    std::string level = text;
    for (char& c : level) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '+' || c == '#' || byte < 0x20 || byte == 0x7F) {
            c = '_';
        }
    }
    return level.empty() ? std::string("_") : level;
}

Publisher::Publisher(BrokerOptions options, std::size_t queueBound, int readingsQos,
                     std::string droppedTopic)
    : m_options(std::move(options)),
      m_queueBound(queueBound),
      m_readingsQos(readingsQos),
      m_droppedTopic(std::move(droppedTopic)) {
    UseLibrary();
    // A null client id makes the library invent one, which it allows only with a clean session,
    // the true here. With a clean session the broker forgets subscriptions, so FlushLocked repeats
    // them after a connect. The callbacks get this pointer back, so the object must stay at its
    // address.
    m_mosq = mosquitto_new(m_options.clientId.empty() ? nullptr : m_options.clientId.c_str(), true,
                           this);
    if (m_mosq != nullptr) {
        mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_connect_callback_set(m_mosq, &Publisher::OnConnect);
        mosquitto_disconnect_callback_set(m_mosq, &Publisher::OnDisconnect);
        mosquitto_message_callback_set(m_mosq, &Publisher::OnMessage);
        mosquitto_publish_callback_set(m_mosq, &Publisher::OnPublish);
    }
}

Publisher::~Publisher() {
    // The thread uses m_mosq, so it has to be joined before the client is destroyed. A timeout of
    // 0 skips the wait for confirmations.
    if (m_started) {
        Stop(0);
    }
    if (m_mosq != nullptr) {
        mosquitto_destroy(m_mosq);
    }
}

bool Publisher::Start(std::string* error) {
    if (m_mosq == nullptr) {
        *error = "the MQTT client could not be created";
        return false;
    }
    // Without a user name no login is set, even if a password is given. An empty password goes in
    // as null, meaning none.
    if (!m_options.username.empty() &&
        mosquitto_username_pw_set(
            m_mosq, m_options.username.c_str(),
            m_options.password.empty() ? nullptr : m_options.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        *error = "the user name cannot be used";
        return false;
    }
    if (!m_options.caFile.empty()) {
        const int rc =
            mosquitto_tls_set(m_mosq, m_options.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            *error = "the CA file cannot be used: " + std::string(mosquitto_strerror(rc));
            return false;
        }
    }
    // The will is part of the connect request, so it has to be set before the thread starts
    // connecting.
    if (!m_options.willTopic.empty()) {
        mosquitto_will_set(m_mosq, m_options.willTopic.c_str(),
                           static_cast<int>(m_options.willPayload.size()),
                           m_options.willPayload.data(), kRetainedQos, true);
    }
    // The network loop is ours: the library's own thread gives up for good when its first
    // connect fails, and a service must wait for a broker that is not there yet.
    mosquitto_threaded_set(m_mosq, true);
    // Set before the thread exists: Loop looks at m_run first and, with no socket open yet, would
    // end at once if it were false.
    m_run = true;
    m_thread = std::thread([this] { Loop(); });
    m_started = true;
    return true;
}

// The caller holds m_mutex. Success means the library took the message, not that the broker has
// it. A lost connection is noted here at once, so later calls queue without waiting for the
// disconnect callback.
bool Publisher::SendLocked(const std::string& topic, const std::string& payload, int qos,
                           bool retain, int* mid) {
    const int rc = mosquitto_publish(m_mosq, mid, topic.c_str(), static_cast<int>(payload.size()),
                                     payload.data(), qos, retain);
    if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) {
        m_connected = false;
    }
    return rc == MOSQ_ERR_SUCCESS;
}

void Publisher::SetRetained(const std::string& topic, const std::string& payload) {
    std::lock_guard lock(m_mutex);
    // Kept whether or not it can be sent now; a newer payload replaces the older one, so a
    // reconnect sends just the latest value of a topic.
    m_retained[topic] = payload;
    int mid = 0;
    if (m_connected && SendLocked(topic, payload, kRetainedQos, true, &mid)) {
        // OnPublish needs the same mutex, so the confirmation cannot be handled before its id is
        // in the list.
        m_pendingMids.push_back(mid);  // Stop waits for the broker to have them
    }
}

void Publisher::PublishReading(const std::string& topic, const std::string& payload) {
    std::lock_guard lock(m_mutex);
    // A failed send falls through to the queue, so a reading that meets a broken connection is
    // kept if the bound allows.
    if (m_connected && SendLocked(topic, payload, m_readingsQos, false)) {
        ++m_counts.published;
        return;
    }
    if (m_queueBound == 0) {
        ++m_droppedUnreported;
        ++m_droppedTotal;
        return;
    }
    // With a bound of 3 and a, b, c waiting, d pushes out a and leaves b, c, d.
    if (m_queue.size() >= m_queueBound) {
        m_queue.pop_front();  // the newest readings matter most
        ++m_droppedUnreported;
        ++m_droppedTotal;
    }
    m_queue.emplace_back(topic, payload);
}

void Publisher::PublishNow(const std::string& topic, const std::string& payload) {
    std::lock_guard lock(m_mutex);
    // Not kept for later: without a connection the message is simply gone.
    if (m_connected) {
        SendLocked(topic, payload, kRetainedQos, false);
    }
}

void Publisher::Subscribe(const std::string& pattern, MessageHandler handler) {
    std::lock_guard lock(m_mutex);
    // Remembered even when connected, because FlushLocked has to subscribe again after a reconnect
    // and OnMessage finds the handlers here.
    m_subscriptions.emplace_back(pattern, std::move(handler));
    if (m_connected) {
        mosquitto_subscribe(m_mosq, nullptr, pattern.c_str(), 1);
    }
}

// Runs with m_mutex held throughout, so a new reading from another thread waits until the queued
// ones are out and cannot overtake them here. Retained values go first, then subscriptions, then
// the queue from oldest to newest.
void Publisher::FlushLocked() {
    for (const auto& [topic, payload] : m_retained) {
        SendLocked(topic, payload, kRetainedQos, true);
    }
    for (const auto& subscription : m_subscriptions) {
        mosquitto_subscribe(m_mosq, nullptr, subscription.first.c_str(), 1);
    }
    // Taken before the loop empties the queue, since the report below needs the number.
    const std::size_t queued = m_queue.size();
    while (m_connected && !m_queue.empty()) {
        if (!SendLocked(m_queue.front().first, m_queue.front().second, m_readingsQos, false)) {
            return;  // lost again; the rest waits for the next connect
        }
        ++m_counts.published;
        m_queue.pop_front();
    }
    // Reached once the queue has been sent. With a bound of 100 and 104 readings during a first
    // outage, the report says 4 dropped, 100 sent from the queue and 4 in total. The unreported
    // count goes back to 0 only if the report was accepted, so otherwise it adds up for the next
    // one; the total is never reset.
    if (m_droppedUnreported > 0 && !m_droppedTopic.empty()) {
        const std::string report = "{\"dropped\":" + std::to_string(m_droppedUnreported) +
                                   ",\"sent_from_queue\":" + std::to_string(queued) +
                                   ",\"dropped_total\":" + std::to_string(m_droppedTotal) + "}";
        if (SendLocked(m_droppedTopic, report, kRetainedQos, true)) {
            m_droppedUnreported = 0;
        }
    }
}

std::string Publisher::Broker() const {
    return "broker " + m_options.host + ":" + std::to_string(m_options.port);
}

// Takes m_mutex itself, so call it without holding it. The same text twice in a row is a warning
// once and debug output after that, which keeps a long outage from filling the log.
void Publisher::Problem(const std::string& text) {
    std::lock_guard lock(m_mutex);
    if (text == m_lastProblem) {
        qCDebug(lcBroker).noquote() << QString::fromStdString(text);
        return;
    }
    m_lastProblem = text;
    qCWarning(lcBroker).noquote() << QString::fromStdString(text);
}

void Publisher::Connected(bool connected) {
    std::lock_guard lock(m_mutex);
    // A loss can be reported twice, by OnDisconnect and by Loop. The second time was is false, so
    // a problem text logged in between is not forgotten and warned about again.
    const bool was = m_connected;
    m_connected = connected;
    m_pendingMids.clear();  // a new session: earlier confirmations will not come
    if (connected) {
        ++m_counts.connects;
        const std::size_t queued = m_queue.size();
        qCInfo(lcBroker).noquote() << QString::fromStdString(
            Broker() + (m_wasConnected ? ": connected again, " + std::to_string(queued) +
                                             " readings from the queue"
                                       : ": connected"));
        m_wasConnected = true;
        // Forgetting the last problem lets the same fault be a warning again after a working
        // connection.
        m_lastProblem.clear();
        FlushLocked();
    } else if (was) {
        m_lastProblem.clear();
    }
}

void Publisher::OnConnect(mosquitto* /*mosq*/, void* self, int rc) {
    auto* publisher = static_cast<Publisher*>(self);
    if (rc != 0) {
        {
            // The scope ends before Problem is called, which locks the same mutex. The flag tells
            // Loop that the reason is already logged, so it does not add "cannot be reached".
            std::lock_guard lock(publisher->m_mutex);
            publisher->m_refused = true;
        }
        publisher->Problem(publisher->Broker() +
                           " refused the connection: " + mosquitto_connack_string(rc));
        return;
    }
    publisher->Connected(true);
}

void Publisher::OnDisconnect(mosquitto* /*mosq*/, void* self, int /*rc*/) {
    // The loop that saw the end tells why.
    static_cast<Publisher*>(self)->Connected(false);
}

void Publisher::OnMessage(mosquitto* /*mosq*/, void* self, const mosquitto_message* message) {
    auto* publisher = static_cast<Publisher*>(self);
    const std::string topic = message->topic != nullptr ? message->topic : "";
    const std::string payload(static_cast<const char*>(message->payload),
                              static_cast<std::size_t>(std::max(0, message->payloadlen)));
    // Handlers are copied and called after the lock is released, so they may publish or subscribe
    // themselves. They run on the network thread: a slow one holds up the connection, and one must
    // not call Stop, which joins this very thread.
    std::vector<MessageHandler> handlers;
    {
        std::lock_guard lock(publisher->m_mutex);
        for (const auto& [pattern, handler] : publisher->m_subscriptions) {
            bool matches = false;
            mosquitto_topic_matches_sub(pattern.c_str(), topic.c_str(), &matches);
            if (matches) {
                handlers.push_back(handler);
            }
        }
    }
    for (const MessageHandler& handler : handlers) {
        handler(topic, payload);
    }
}

void Publisher::OnPublish(mosquitto* /*mosq*/, void* self, int mid) {
    auto* publisher = static_cast<Publisher*>(self);
    std::lock_guard lock(publisher->m_mutex);
    // Readings are confirmed here too, but their ids are not in the list unless an id is reused,
    // so usually nothing is erased for them.
    std::erase(publisher->m_pendingMids, mid);
}

// Waits, or returns early when Stop clears m_run, then doubles the delay up to the maximum.
// Starting at 1 with a maximum of 60, the waits are 1, 2, 4, 8, 16, 32 and then 60 seconds.
void Publisher::Backoff(unsigned* delaySeconds) {
    std::unique_lock lock(m_wakeMutex);
    m_wake.wait_for(lock, std::chrono::seconds(*delaySeconds), [this] { return !m_run.load(); });
    *delaySeconds = std::min(*delaySeconds * 2, m_options.reconnectMaxSeconds);
}

// A pass either opens a socket or drives the open one for up to 100 ms. An open socket is not yet
// a connection: that begins when OnConnect reports the broker's acceptance during mosquitto_loop.
// The callbacks from that call lock m_mutex, so it must not be held around it.
void Publisher::Loop() {
    constexpr int kLoopMs = 100;
    constexpr auto kDisconnectGrace = std::chrono::seconds(2);
    unsigned delay = m_options.reconnectMinSeconds;
    bool first = true;
    bool haveSocket = false;
    int connectsAtOpen = 0;
    std::chrono::steady_clock::time_point stopDeadline{};
    for (;;) {
        if (!m_run.load()) {
            // After Stop: let the disconnect go out, then end.
            if (!haveSocket) {
                break;
            }
            const auto now = std::chrono::steady_clock::now();
            // A zero time point means that no deadline is set yet. The first pass after Stop sets
            // it two seconds ahead, so a broker that does not let go cannot keep Stop waiting for
            // good.
            if (stopDeadline == std::chrono::steady_clock::time_point{}) {
                stopDeadline = now + kDisconnectGrace;
            } else if (now > stopDeadline) {
                break;
            }
        } else if (!haveSocket) {
            const int rc = first
                               ? mosquitto_connect_async(m_mosq, m_options.host.c_str(),
                                                         m_options.port, m_options.keepAliveSeconds)
                               : mosquitto_reconnect_async(m_mosq);
            // Saved at once, because later calls may overwrite errno before the text is made.
            const int error = errno;
            first = false;
            if (rc != MOSQ_ERR_SUCCESS) {
                Problem(rc == MOSQ_ERR_EAI
                            ? Broker() + ": the host name " + m_options.host + " does not resolve"
                            : Broker() + " cannot be reached: " + ErrorText(rc, error));
                Backoff(&delay);
                continue;
            }
            haveSocket = true;
            std::lock_guard lock(m_mutex);
            // Remembers the count of accepted connections when the socket opens. If it is 3 here
            // and 4 at the failure, a working connection was lost; if it is still 3, the broker
            // was never reached or refused.
            connectsAtOpen = m_counts.connects;
            m_refused = false;
        }
        const int rc = mosquitto_loop(m_mosq, kLoopMs, 1);
        const int error = errno;
        if (rc != MOSQ_ERR_SUCCESS) {
            haveSocket = false;
            Connected(false);
            bool had = false;
            bool refused = false;
            {
                std::lock_guard lock(m_mutex);
                had = m_counts.connects != connectsAtOpen;
                refused = m_refused;
            }
            // While stopping, the end of the connection is expected, so it is neither logged nor
            // followed by a wait.
            if (m_run.load()) {
                if (had) {
                    Problem(Broker() + ": connection lost: " + ErrorText(rc, error) +
                            "; readings are queued meanwhile");
                } else if (!refused) {
                    Problem(Broker() + " cannot be reached: " + ErrorText(rc, error));
                }
                Backoff(&delay);
            }
        } else if (Connected()) {
            // Reset only once the broker has accepted. A host that takes the socket and then
            // refuses or drops it keeps facing longer waits.
            delay = m_options.reconnectMinSeconds;
        }
    }
}

// Waits up to timeoutMs for the broker to confirm retained values, gives up early if the
// connection is gone, then disconnects and joins the thread. The join may take longer than
// timeoutMs, since Loop grants the disconnect its own time.
void Publisher::Stop(int timeoutMs) {
    if (!m_started) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(m_mutex);
            if (m_pendingMids.empty() || !m_connected) {
                break;
            }
        }
        // Sleeps without m_mutex, which OnPublish needs to take ids off the list.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A clean disconnect: the broker does not send the last will.
    mosquitto_disconnect(m_mosq);
    {
        // Changing m_run under the mutex Backoff waits with keeps the wake-up from falling between
        // its check and its sleep, which would cost the full delay.
        std::lock_guard lock(m_wakeMutex);
        m_run = false;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_started = false;
    std::lock_guard lock(m_mutex);
    m_connected = false;
}

bool Publisher::Connected() const {
    std::lock_guard lock(m_mutex);
    return m_connected;
}

PublisherCounts Publisher::Counts() const {
    std::lock_guard lock(m_mutex);
    // The queue length and the dropped total live outside m_counts and are filled in here, under
    // one lock, so the numbers belong to the same moment.
    PublisherCounts counts = m_counts;
    counts.queued = m_queue.size();
    counts.dropped = m_droppedTotal;
    return counts;
}

}  // namespace telemetry

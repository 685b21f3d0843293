// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the service's tests run: a real mosquitto broker on 127.0.0.1, a subscriber through
// libmosquitto, the simulator, and quorvelctl serve as a process of its own.

#include <sys/types.h>

#include <QJsonObject>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace serve_test {

// A free TCP port on 127.0.0.1 at the time of asking.
int FreePort();
// Milliseconds since the epoch, to compare with a reading's time.
std::int64_t WallMs();
// Runs a program in dir to its end, at most waitMs: its exit status (-1 when it had to be
// stopped), what it wrote on standard output in *out and on standard error in *err. A plain fork
// and exec, as the thread sanitizer wants of a program with threads.
int RunProgram(const std::vector<std::string>& argv, const std::string& dir,
               const std::vector<std::string>& env, int waitMs, std::string* out, std::string* err);

class Broker {
public:
    // extraConfig: further lines of the broker's configuration (allow_anonymous true without).
    Broker(std::string dir, int port, const std::string& extraConfig = {});
    ~Broker();
    void Start();  // waits until it accepts connections
    void Stop();
    int Port() const { return m_port; }

private:
    std::string m_dir;
    int m_port;
    pid_t m_pid = -1;
};

struct Message {
    std::size_t index;
    std::string topic;
    std::string payload;
    bool retained;
    std::int64_t wallMs;  // when it arrived
    QJsonObject Json() const;
    // A reading's "time" in milliseconds since the epoch; -1 when it has none.
    std::int64_t TimeMs() const;
};

class Subscriber {
public:
    Subscriber(int port, const std::string& pattern, const std::string& user = {},
               const std::string& password = {});
    ~Subscriber();

    std::vector<Message> Messages(std::size_t from = 0) const;
    std::size_t Count() const;
    // Waits until some message from index `from` on satisfies pred; returns it.
    std::optional<Message> WaitFor(const std::function<bool(const Message&)>& pred, int timeoutMs,
                                   std::size_t from = 0) const;
    // The last payload seen on a topic, empty when none.
    std::string Last(const std::string& topic) const;
    void Publish(const std::string& topic, const std::string& payload);
    bool Connected() const;

private:
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* m);

    mosquitto* m_mosq;
    std::string m_pattern;
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
    bool m_connected = false;
};

class ServeProcess {
public:
    // Runs quorvelctl serve in dir with QUORVEL_PORT_DIR=portDir, the further environment
    // variables env ("NAME=value") and these arguments; its standard error goes to dir/serve.log.
    ServeProcess(const std::string& dir, const std::string& portDir,
                 const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    ~ServeProcess();
    // SIGTERM, then waits (at most 20 s); returns the exit status, -1 when it did not end.
    int Stop();
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

}  // namespace serve_test

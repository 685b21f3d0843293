// SPDX-License-Identifier: GPL-3.0-or-later
#include "serve_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QJsonDocument>

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace serve_test {

namespace {

// Standard output and error go to log, or standard error to errLog when one is given.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& dir,
            const std::vector<std::string>& env, const std::string& log,
            const std::string& errLog = {}) {
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(127);
        }
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        if (!errLog.empty()) {
            const int errFd = ::open(errLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (errFd >= 0) {
                ::dup2(errFd, 2);
            }
        }
        for (const std::string& e : env) {
            ::putenv(const_cast<char*>(e.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

int StopProcess(pid_t pid, int waitMs) {
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int waited = 0; waited < waitMs; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Broker::Broker(std::string dir, int port, const std::string& extraConfig)
    : m_dir(std::move(dir)), m_port(port) {
    // As root in a user namespace the broker cannot drop privileges: it keeps them. Sessions
    // outlive a restart, so the test's subscriber misses nothing published before it is back.
    std::ofstream(m_dir + "/mosquitto.conf")
        << "listener " << m_port << " 127.0.0.1\nuser root\npersistence true\n"
        << "persistence_location " << m_dir << "/\n"
        << (extraConfig.empty() ? std::string("allow_anonymous true\n") : extraConfig);
}

Broker::~Broker() {
    Stop();
}

void Broker::Start() {
    m_pid = Spawn({QUORVEL_MOSQUITTO, "-c", m_dir + "/mosquitto.conf"}, m_dir, {},
                  m_dir + "/mosquitto.log");
    for (int i = 0; i < 500; ++i) {
        if (Accepts(m_port)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the broker did not come up");
}

void Broker::Stop() {
    if (m_pid > 0) {
        StopProcess(m_pid, 5000);
        m_pid = -1;
    }
}

int RunProgram(const std::vector<std::string>& argv, const std::string& dir,
               const std::vector<std::string>& env, int waitMs, std::string* out,
               std::string* err) {
    static std::atomic<int> runs{0};
    const std::string base =
        dir + "/quorvel-run-" + std::to_string(::getpid()) + "-" + std::to_string(++runs);
    const pid_t pid = Spawn(argv, dir, env, base + ".out", base + ".err");
    int status = 0;
    int code = -1;
    for (int waited = 0; waited < waitMs; waited += 10) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (code < 0) {
        StopProcess(pid, 1000);
    }
    *out = ReadAll(base + ".out");
    *err = ReadAll(base + ".err");
    ::unlink((base + ".out").c_str());
    ::unlink((base + ".err").c_str());
    return code;
}

QJsonObject Message::Json() const {
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

std::int64_t Message::TimeMs() const {
    const QDateTime time =
        QDateTime::fromString(Json().value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toMSecsSinceEpoch() : -1;
}

Subscriber::Subscriber(int port, const std::string& pattern, const std::string& user,
                       const std::string& password)
    : m_pattern(pattern) {
    mosquitto_lib_init();
    // A session of its own that the broker keeps while it is away: what was published meanwhile
    // at QoS 1 is delivered when it is back, also across a restart of the broker.
    static std::atomic<int> made{0};
    const std::string id =
        "quorvel-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made);
    m_mosq = mosquitto_new(id.c_str(), false, this);
    if (!user.empty()) {
        mosquitto_username_pw_set(m_mosq, user.c_str(), password.c_str());
    }
    mosquitto_connect_callback_set(m_mosq, &Subscriber::OnConnect);
    mosquitto_disconnect_callback_set(m_mosq, &Subscriber::OnDisconnect);
    mosquitto_message_callback_set(m_mosq, &Subscriber::OnMessage);
    mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
    mosquitto_connect_async(m_mosq, "127.0.0.1", port, 10);
    mosquitto_loop_start(m_mosq);
    for (int i = 0; i < 500 && !Connected(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Subscriber::~Subscriber() {
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, !Connected());
    mosquitto_destroy(m_mosq);
}

void Subscriber::OnConnect(mosquitto* mosq, void* self, int rc) {
    auto* s = static_cast<Subscriber*>(self);
    if (rc == 0) {
        mosquitto_subscribe(mosq, nullptr, s->m_pattern.c_str(), 1);
        std::lock_guard lock(s->m_mutex);
        s->m_connected = true;
    }
}

void Subscriber::OnDisconnect(mosquitto*, void* self, int) {
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard lock(s->m_mutex);
    s->m_connected = false;
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* m) {
    auto* s = static_cast<Subscriber*>(self);
    std::lock_guard lock(s->m_mutex);
    s->m_messages.push_back(
        {s->m_messages.size(), m->topic,
         std::string(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen)),
         m->retain, WallMs()});
}

bool Subscriber::Connected() const {
    std::lock_guard lock(m_mutex);
    return m_connected;
}

std::vector<Message> Subscriber::Messages(std::size_t from) const {
    std::lock_guard lock(m_mutex);
    if (from >= m_messages.size()) {
        return {};
    }
    return {m_messages.begin() + static_cast<std::ptrdiff_t>(from), m_messages.end()};
}

std::size_t Subscriber::Count() const {
    std::lock_guard lock(m_mutex);
    return m_messages.size();
}

std::optional<Message> Subscriber::WaitFor(const std::function<bool(const Message&)>& pred,
                                           int timeoutMs, std::size_t from) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        for (const Message& m : Messages(from)) {
            if (pred(m)) {
                return m;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return std::nullopt;
}

std::string Subscriber::Last(const std::string& topic) const {
    std::lock_guard lock(m_mutex);
    for (auto it = m_messages.rbegin(); it != m_messages.rend(); ++it) {
        if (it->topic == topic) {
            return it->payload;
        }
    }
    return {};
}

void Subscriber::Publish(const std::string& topic, const std::string& payload) {
    mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                      payload.data(), 1, false);
}

ServeProcess::ServeProcess(const std::string& dir, const std::string& portDir,
                           const std::vector<std::string>& args,
                           const std::vector<std::string>& env) {
    std::vector<std::string> argv = {QUORVEL_SERVE_EXE, "serve"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = {"QUORVEL_PORT_DIR=" + portDir};
    environment.insert(environment.end(), env.begin(), env.end());
    m_pid = Spawn(argv, dir, environment, dir + "/serve.log");
}

ServeProcess::~ServeProcess() {
    Stop();
}

int ServeProcess::Stop() {
    if (m_pid <= 0) {
        return -1;
    }
    const int status = StopProcess(m_pid, 20000);
    m_pid = -1;
    return status;
}

}  // namespace serve_test

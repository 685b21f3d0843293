/*
 * Runs the simulator as a child process and talks to it in text lines over a Unix socket. The
 * constructor forks and executes the program, waits for its ready line on a pipe, then connects.
 * After that each request goes through Command, which sends one line and reads one reply; the
 * other calls build the line and decode the answer. Replies are matched to requests only by order,
 * and m_pending carries leftover bytes from one read to the next, so calls must not overlap. Stop
 * ends the child and closes the socket, after which Command throws.
 */
#include "sim_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "hex_text.h"

namespace kestiv_sim {
namespace {

constexpr int kReadyTimeoutMs = 10000;
constexpr int kReplyTimeoutMs = 10000;  // on top of any wait the command itself asks for
// Time between SIGTERM and SIGKILL.
constexpr int kStopGraceMs = 3000;

// Uses the steady clock, so setting the system time cannot stretch or shorten a time-out.
std::int64_t Now() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("kestiv-sim: " + what);
}

// Reads from fd into *buffer until it holds a newline; returns the line without it.
std::string ReadLine(int fd, std::string* buffer, int timeoutMs, const char* what) {
    const std::int64_t deadline = Now() + timeoutMs;
    for (;;) {
        // The buffer is searched before polling, because an earlier read may already have brought
        // this line along with the previous one.
        const std::size_t end = buffer->find('\n');
        if (end != std::string::npos) {
            std::string line = buffer->substr(0, end);
            buffer->erase(0, end + 1);
            return line;
        }
        const std::int64_t left = deadline - Now();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
            Fail(std::string("no ") + what + " in time");
        }
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            Fail(std::string("connection ended before the ") + what);
        }
        buffer->append(chunk, static_cast<std::size_t>(n));
    }
}

// Turns each % and the two hex digits after it into one byte, so "a%20b" becomes "a b". A % with
// fewer than two characters after it is kept as it stands.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += Unhex(text.substr(i + 1, 2));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string Hex(std::string_view bytes) {
    return kestiv::ToHex(bytes);
}

std::string Unhex(std::string_view hex) {
    std::optional<std::string> bytes = kestiv::FromHex(hex);
    if (!bytes) {
        Fail("bad hex text " + std::string(hex));
    }
    return *bytes;
}

// The condition is tested before the deadline, so it runs at least once even with a time-out of 0,
// and once more after the last sleep.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs) {
    const std::int64_t deadline = Now() + timeoutMs;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (Now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
}

SimProcess::SimProcess(const std::vector<std::string>& extraArgs) {
    const char* program = std::getenv("QUORVEL_SIM");
    if (!program || !*program) {
        Fail("QUORVEL_SIM does not name the simulator");
    }
    char dir[] = "/tmp/kestiv-sim-XXXXXX";
    if (!mkdtemp(dir)) {
        Fail("cannot make a temporary directory");
    }
    m_tempDir = dir;
    m_portDir = m_tempDir + "/ports";
    m_socketPath = m_tempDir + "/control";

    std::vector<std::string> args = {program, "--port-dir", m_portDir, "--control", m_socketPath};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // argv points into the strings of args, so args must not change from here on. Both are built
    // before the fork because the child may not allocate memory.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        Fail("pipe failed");
    }
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // Only async-signal-safe calls until exec.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would ever come; a changed parent
        // id reveals that.
        if (getppid() != parent) {
            _exit(127);
        }
        // The copies made by dup2 lack the close-on-exec flag, so only they survive execv; the
        // original pipe ends close by themselves.
        dup2(in[0], 0);
        dup2(out[1], 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(in[0]);
    // While the parent held this write end, a child that died early would not show as end of file,
    // and ReadLine would wait its full 10 s.
    close(out[1]);
    // Nothing is written here; holding it open until Stop keeps the child's standard input from
    // reaching end of file.
    m_stdin = in[1];
    if (m_pid < 0) {
        close(out[0]);
        Fail("fork failed");
    }
    std::string buffer;
    std::string ready;
    try {
        ready = ReadLine(out[0], &buffer, kReadyTimeoutMs, "ready line");
    } catch (...) {
        // The destructor does not run when a constructor throws, so the child and the directory
        // are cleaned up here.
        close(out[0]);
        Stop();
        std::filesystem::remove_all(m_tempDir);
        throw;
    }
    close(out[0]);
    if (ready.rfind("ready", 0) != 0) {
        Stop();
        std::filesystem::remove_all(m_tempDir);
        Fail("unexpected first line: " + ready);
    }
    Connect();
}

SimProcess::~SimProcess() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_tempDir, ignored);
}

void SimProcess::Connect() {
    m_control = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and one byte is left out of the copy, so the path stays terminated.
    std::strncpy(address.sun_path, m_socketPath.c_str(), sizeof address.sun_path - 1);
    if (m_control < 0 ||
        connect(m_control, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        Fail("cannot reach the control socket " + m_socketPath);
    }
}

// Later calls return the stored status without signalling again, so the destructor may follow an
// explicit Stop.
int SimProcess::Stop() {
    if (m_stopped || m_pid <= 0) {
        return m_status;
    }
    m_stopped = true;
    if (m_control >= 0) {
        close(m_control);
        m_control = -1;
    }
    kill(m_pid, SIGTERM);
    int status = 0;
    // WNOHANG lets the wait be polled every 10 ms; success also reaps the child.
    const bool ended =
        WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, kStopGraceMs, 10);
    if (!ended) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    if (m_stdin >= 0) {
        close(m_stdin);
        m_stdin = -1;
    }
    // A child ended by a signal has no exit status and gives -1.
    m_status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
}

Reply SimProcess::Command(const std::string& line) {
    if (m_control < 0) {
        Fail("the simulator has been stopped");
    }
    const std::string out = line + "\n";
    if (send(m_control, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) {
        Fail("cannot send: " + line);
    }
    // A wait command may hold its reply as long as its own time-out, the last word of the line.
    int waitMs = 0;
    // For "wait SN1 rx 20 5000" the last word adds 5000 ms, so the reply may take 15000 ms.
    if (line.rfind("wait ", 0) == 0) {
        waitMs = std::atoi(line.substr(line.find_last_of(' ') + 1).c_str());
    }
    const std::string reply = ReadLine(m_control, &m_pending, kReplyTimeoutMs + waitMs, "reply");
    Reply r;
    if (reply == "ok" || reply.rfind("ok ", 0) == 0) {
        r.ok = true;
        r.text = reply.size() > 3 ? reply.substr(3) : std::string();
    } else {
        // Text with neither prefix counts as a failure and is passed on whole.
        r.text = reply.rfind("error ", 0) == 0 ? reply.substr(6) : reply;
    }
    return r;
}

std::string SimProcess::Ok(const std::string& line) {
    Reply r = Command(line);
    if (!r.ok) {
        Fail("\"" + line + "\" failed: " + r.text);
    }
    return r.text;
}

std::vector<RxChunk> SimProcess::ReceivedChunks(const std::string& id) {
    std::istringstream words(Ok("log " + id));
    std::string word;
    words >> word;  // bytes dropped from the front of a long log
    std::vector<RxChunk> chunks;
    while (words >> word) {
        const std::size_t first = word.find(':');
        const std::size_t second = word.find(':', first + 1);
        // An entry is time, side and hex bytes: in "12.5:u:270d" the colons are at 4 and 6.
        // Requiring them two apart makes the side exactly one character.
        if (first == std::string::npos || second != first + 2) {
            Fail("bad log entry " + word);
        }
        chunks.push_back({std::strtod(word.substr(0, first).c_str(), nullptr), word[first + 1],
                          Unhex(word.substr(second + 1))});
    }
    return chunks;
}

// Joins the chunks in log order, whichever side each came from.
std::string SimProcess::Received(const std::string& id) {
    std::string all;
    for (const RxChunk& c : ReceivedChunks(id)) {
        all += c.bytes;
    }
    return all;
}

void SimProcess::ClearReceived(const std::string& id) {
    Ok("clearlog " + id);
}

// Uses Command rather than Ok, so an error reply such as a time-out gives false; a lost connection
// still throws.
bool SimProcess::WaitReceived(const std::string& id, std::size_t count, int timeoutMs) {
    return Command("wait " + id + " rx " + std::to_string(count) + " " + std::to_string(timeoutMs))
        .ok;
}

bool SimProcess::WaitContains(const std::string& id, std::string_view bytes, int timeoutMs) {
    // Hex keeps the bytes a single word, even when they hold spaces or newlines.
    return Command("wait " + id + " contains " + Hex(bytes) + " " + std::to_string(timeoutMs)).ok;
}

bool SimProcess::WaitConnected(const std::string& id, bool connected, int timeoutMs) {
    return Command("wait " + id + (connected ? " connected " : " disconnected ") +
                   std::to_string(timeoutMs))
        .ok;
}

std::map<std::string, std::string> SimProcess::State(const std::string& id) {
    std::istringstream words(Ok("get " + id));
    std::map<std::string, std::string> state;
    for (std::string word; words >> word;) {
        // Splits at the first =, so a value may contain more of them. Words without one are
        // skipped, and a repeated key keeps its last value.
        const std::size_t eq = word.find('=');
        if (eq != std::string::npos) {
            state[word.substr(0, eq)] = Unescape(word.substr(eq + 1));
        }
    }
    return state;
}

}  // namespace kestiv_sim

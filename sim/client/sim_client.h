#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Drives a kestiv-sim process from a test: start it, send control commands, read what the
// instruments received, wait for conditions, and stop it again.
namespace kestiv_sim {

struct Reply {
    bool ok = false;
    std::string text;  // the reply after "ok " or "error "
};

struct RxChunk {
    double ms = 0;  // when it arrived, ms since the simulator started
    char side = 0;  // 'u' USB (pseudo-terminal), 'w' Wi-Fi (TCP)
    std::string bytes;
};

class SimProcess {
public:
    // Starts the simulator named by the environment variable QUORVEL_SIM with a fresh port
    // directory and control socket in a private temporary directory, plus extraArgs (e.g.
    // {"--usb", "COM5:SN1001"}), and waits for its ready line. Throws std::runtime_error when
    // it cannot. The simulator ends by itself if the thread that started it ends (so start it
    // from the test's own thread, not from a helper thread that finishes first).
    explicit SimProcess(const std::vector<std::string>& extraArgs = {});
    // Stops the simulator (SIGTERM, then SIGKILL if it lingers), waits for it and removes the
    // temporary directory.
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    const std::string& PortDir() const { return m_portDir; }
    std::string PortPath(const std::string& portName) const { return m_portDir + "/" + portName; }

    // Sends one control line and returns its reply.
    Reply Command(const std::string& line);
    // As Command, but throws std::runtime_error on an error reply; returns the reply's text.
    std::string Ok(const std::string& line);

    // The bytes that instrument id received since the log was last cleared, in one string.
    std::string Received(const std::string& id);
    std::vector<RxChunk> ReceivedChunks(const std::string& id);
    void ClearReceived(const std::string& id);

    // Waits (in the simulator, without polling) until the condition holds; false on time-out.
    bool WaitReceived(const std::string& id, std::size_t count, int timeoutMs);
    bool WaitContains(const std::string& id, std::string_view bytes, int timeoutMs);
    bool WaitConnected(const std::string& id, bool connected, int timeoutMs);

    // The instrument's state from "get", values decoded.
    std::map<std::string, std::string> State(const std::string& id);

    // Stops the simulator now, as the destructor does; returns its exit status (-1 if unknown).
    int Stop();

private:
    void Connect();

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_control = -1;
    std::string m_tempDir;
    std::string m_portDir;
    std::string m_socketPath;
    std::string m_pending;  // control bytes after the last reply line
    bool m_stopped = false;
    int m_status = -1;
};

// Lower-case hex of bytes, e.g. "270d", and back (throws on bad input).
std::string Hex(std::string_view bytes);
std::string Unhex(std::string_view hex);

// Checks condition until it holds or timeoutMs passes, sleeping stepMs between checks.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs = 5);

}  // namespace kestiv_sim

#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pagestest {

// A USB instrument played by the test, for answers kestiv-sim cannot give: a pseudo-terminal
// published in a port directory, whose commands (code, payload, CR) go to `answer`; whatever it
// returns is sent back (nothing: silence). Commands are split at CR, so a frame that starts with
// CR (the Total Scaling write) is not understood here.
class ScriptedInstrument {
public:
    using Answer = std::function<std::string(const std::string& command)>;

    ScriptedInstrument(const std::string& portDir, const std::string& portName, Answer answer);
    ~ScriptedInstrument();
    ScriptedInstrument(const ScriptedInstrument&) = delete;
    ScriptedInstrument& operator=(const ScriptedInstrument&) = delete;

    // Every command received so far, with its CR.
    std::vector<std::string> Commands() const;

private:
    void Run();

    Answer m_answer;
    std::string m_entry;
    int m_master = -1;
    int m_slave = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_commands;
};

}  // namespace pagestest

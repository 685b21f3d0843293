#pragma once

// A scripted serial line in virtual time. FakePorts stands for the system's USB ports: it
// publishes a port directory, opens its instruments in place of real ports and runs the clock the
// link measures its waits with. Time moves only while the link waits on a line (a read or an
// acknowledge wait up to its time-out, or until a scripted reply arrives) or sleeps, so every
// retry count, budget and time-out comes out the same on any machine.
//
// Window thread only, as the link itself.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_line.h"

namespace fakeline {

// Virtual milliseconds; installed as the link's clock while it lives.
class VirtualClock final : public quorvel::Clock {
public:
    static constexpr std::int64_t kStartMs = 1'000'000;

    VirtualClock();
    ~VirtualClock() override;
    VirtualClock(const VirtualClock&) = delete;
    VirtualClock& operator=(const VirtualClock&) = delete;

    std::int64_t NowMs() override { return m_now.load(); }
    void SleepMs(std::int64_t ms) override { m_now += ms > 0 ? ms : 0; }

    // Moves time on to atMs; never back.
    void AdvanceTo(std::int64_t atMs) { m_now = std::max(atMs, m_now.load()); }
    // Virtual time since the clock was made.
    std::int64_t ElapsedMs() const { return m_now.load() - kStartMs; }

private:
    // Read by any thread that looks at the time; moved on by the window thread only.
    std::atomic<std::int64_t> m_now{kStartMs};
    quorvel::Clock* m_previous;
};

// Part of an instrument's answer: bytes (and line errors) that arrive afterMs after the write
// that asked for them. unplug: the instrument is pulled out at that moment instead.
struct Chunk {
    std::int64_t afterMs = 0;
    std::string bytes;
    unsigned errors = 0;  // quorvel::LineError bits the receiver notes on arrival
    bool unplug = false;
};
using Answer = std::vector<Chunk>;  // empty: silence

// The instrument's side of the script: called with every write (a TransmitChar too) in order,
// returns what comes back. `nth` counts the writes from 1.
using Script = std::function<Answer(const std::string& written, int nth)>;

Answer Reply(std::string bytes, std::int64_t afterMs = 0);
// Answers every write with reply, after afterMs.
Script AnswerEvery(std::string reply, std::int64_t afterMs = 0);
// Answers each write that is `question` with reply, from the answerFrom-th such write on.
Script AnswerFrom(int answerFrom, std::string question, std::string reply);

// A write as the instrument received it, at a virtual time since the clock was made.
struct Written {
    std::int64_t atMs;
    std::string bytes;
};

// The instrument behind one port entry; it outlives the lines opened on it, so a reply still on
// its way when the port is closed arrives at the next open, as on a real line.
class FakeDevice {
public:
    FakeDevice(VirtualClock& clock, Script script);

    void SetScript(Script script) { m_script = std::move(script); }
    // Bytes sent without being asked, arriving afterMs from now.
    void Send(const std::string& bytes, std::int64_t afterMs = 0, unsigned errors = 0);
    void Unplug() { m_unpluggedAtMs = m_clock.NowMs(); }
    // Opens fail for this reason (kNone: they succeed again).
    void FailOpens(quorvel::OpenFailure failure) { m_openFailure = failure; }

    const std::vector<Written>& Writes() const { return m_writes; }
    // Everything written, in order.
    std::string Received() const;
    // How many writes were exactly `bytes`; -1 when anything else was written.
    int CountOnly(const std::string& bytes) const;
    int Opens() const { return m_opens; }
    bool IsOpenNow() const { return m_openLines > 0; }

private:
    friend class FakeLine;
    friend class FakePorts;

    struct Arrival {
        std::int64_t atMs;
        std::string bytes;
        unsigned errors;
    };

    bool Unplugged() const { return m_unpluggedAtMs >= 0 && m_clock.NowMs() >= m_unpluggedAtMs; }
    void Heard(const std::string& bytes);
    // Moves whatever arrived by now into the receive buffer and its errors into m_errors.
    void Deliver();
    // The time of the next arrival after now, or -1.
    std::int64_t NextArrivalMs() const;

    VirtualClock& m_clock;
    Script m_script;
    std::vector<Written> m_writes;
    std::deque<Arrival> m_onTheWay;  // in order of arrival
    std::string m_buffer;            // arrived, not yet read
    unsigned m_errors = 0;
    std::int64_t m_unpluggedAtMs = -1;
    quorvel::OpenFailure m_openFailure = quorvel::OpenFailure::kNone;
    int m_opens = 0;
    int m_openLines = 0;
};

// The system's USB ports while it lives: a port directory (QUORVEL_PORT_DIR) whose entries open
// as fake lines, and the virtual clock. Entries with no instrument open as missing devices. Make
// it before the link, so that the link closes its line before the instrument goes.
class FakePorts final : public quorvel::SerialOpener {
public:
    FakePorts();
    ~FakePorts() override;
    FakePorts(const FakePorts&) = delete;
    FakePorts& operator=(const FakePorts&) = delete;

    // Publishes an instrument under portName ("COM5", "com12", "LPT1", ...), once per name.
    FakeDevice& Add(const std::string& portName, Script script = {});
    // Publishes an entry that no device stands behind.
    void AddDangling(const std::string& portName);
    VirtualClock& Clock() { return m_clock; }
    const VirtualClock& Clock() const { return m_clock; }
    const std::string& Dir() const { return m_dir; }

    std::unique_ptr<quorvel::SerialLine> Open(const std::string& devicePath,
                                              quorvel::OpenFailure* failure) override;

private:
    VirtualClock m_clock;
    std::string m_dir;
    std::string m_previousDir;
    bool m_hadDir = false;
    quorvel::SerialOpener* m_previous;
    std::map<std::string, std::unique_ptr<FakeDevice>> m_devices;  // by device path
};

}  // namespace fakeline

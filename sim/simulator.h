#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "instrument.h"

namespace kestiv {

// The set of simulated instruments and the control commands that drive them. Execute may be
// called from several control connections at once.
class Simulator {
public:
    Simulator(SimContext& context, std::uint32_t seed) : m_context(context), m_seed(seed) {}

    // One control line in, one reply line out ("ok ..." or "error ...", no newline).
    std::string Execute(const std::string& line);

    // Unplugs and removes every instrument (port entries first).
    void RemoveAll();

    // The text of `kestiv-sim --help`.
    static const char* Help();

    bool QuitRequested() const { return m_quit; }

private:
    std::shared_ptr<Instrument> Find(const std::string& key);
    std::string Add(const std::vector<std::string>& args);
    std::string Set(Instrument& in, const std::vector<std::string>& args, const std::string& line);
    std::string Fault(Instrument& in, const std::vector<std::string>& args);
    std::string FaultLocked(Instrument& in, const std::vector<std::string>& args);  // in.mutex held
    std::string Wait(const std::shared_ptr<Instrument>& in, const std::vector<std::string>& args);
    std::string Together(const std::vector<std::string>& args);
    std::string Crowd(const std::vector<std::string>& args);
    static std::string State(Instrument& in);
    static std::string Log(Instrument& in);

    SimContext& m_context;
    std::uint32_t m_seed;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Instrument>> m_instruments;  // under m_mutex
    std::atomic<bool> m_quit{false};
};

// Parses a Wi-Fi target: "BASEPORT" (beacons) or "ADDRESS:PORT" (straight connection).
bool ParseWifiTarget(const std::string& text, WifiTarget* target);

}  // namespace kestiv

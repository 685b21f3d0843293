// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a read or write of an instrument's configuration tells besides the instrument: the
// history journal that knows this instrument, and whoever follows its events. Every user of a
// link passes its own, so the configuration code holds no state of the process and two
// instruments are read and written at the same time without waiting for each other: the window
// passes one that also tells its Live view, the service one per instrument, the command line one
// that keeps the history only.

#include <optional>
#include <string>

#include "protocol/command_set.h"

namespace config {

class Journal;

class Recorder {
public:
    explicit Recorder(Journal& journal) : m_journal(journal) {}
    virtual ~Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    Journal& History() { return m_journal; }

    // The events, called before the journal hears of them (old: what it knew before). Nothing
    // happens with them unless a subclass follows them.
    virtual void FactorSeen(cmd::Factor /*factor*/, const std::string& /*text*/) {}
    virtual void FactorWritten(cmd::Factor /*factor*/, const std::optional<std::string>& /*old*/,
                               const std::string& /*written*/) {}
    virtual void ModeWritten(const std::optional<cmd::ModeSetting>& /*old*/,
                             const cmd::ModeSetting& /*written*/) {}

private:
    Journal& m_journal;
};

}  // namespace config

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Loading a configuration into the current instrument: only what differs is written, through the
// pages' write paths, with one history entry for the whole load; then everything is read back and
// compared with what was wanted. No windows: the utility's dialogs and a command-line program
// both call Apply.

#include <QString>

#include <optional>
#include <vector>

#include "config/configuration.h"
#include "config/history.h"
#include "config/instrument_access.h"

class InstrumentExchange;

namespace config {

struct ApplyResult {
    enum class Status {
        NothingToWrite,  // the instrument held the wanted values already
        Holds,           // written, and the read-back holds the wanted values
        DoesNotHold,     // written, but the read-back differs (see remaining)
        Refused,         // the instrument refused a write: the load ended there
        ReadBackFailed,  // written, but not everything could be read back
    };
    Status status = Status::NothingToWrite;
    std::vector<Item> written;
    std::optional<Item> refused;        // the write the instrument did not acknowledge
    std::vector<Item> notWritten;       // refused or not attempted after a refusal
    std::vector<Item> limited;          // wanted above their limit: written as the limit
    std::vector<Difference> remaining;  // read-back values that differ from the wanted ones
    ReadResult readBack;
    QString historyError;  // the entry could not be stored (the load went on)

    // What the operator is told, translated.
    QString Summary() const;
};

// `current`: the instrument's configuration as just read (complete); `wanted`: the file's or the
// history snapshot's values (unknown ones are left alone). The limit messages (105, 114) are
// shown through the core's message seam, as the Factors page shows them.
ApplyResult Apply(InstrumentExchange& link, Recorder& recorder, const Configuration& current,
                  const Configuration& wanted, Source source, const QString& detail);

}  // namespace config

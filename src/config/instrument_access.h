// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading and writing an instrument's factors and mode: the exchanges of the Factors and Mode
// pages, in one place for the pages and for configurations alike, so the bytes on the wire come
// from here and from the command set only. Every value read and every acknowledged write goes
// to the journal; the recorded writes store the history entry first.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "config/history.h"
#include "config/recorder.h"
#include "protocol/command_set.h"

class CInstrumentLink;
class InstrumentExchange;

namespace config {

// ---- Reads.

enum class ReadStatus {
    Value,       // the factor frame answered the query
    NoFrame,     // nothing came
    WrongFrame,  // a frame with another code or another echoed index
};

struct FactorReading {
    ReadStatus status = ReadStatus::NoFrame;
    std::string text;  // "%g" of the value, with ReadStatus::Value
};

// The factor query (0x20, index digit, CR; reply 13 bytes) as the Factors page sends it.
FactorReading ReadFactor(InstrumentExchange& link, Recorder& recorder, cmd::Factor factor);
// The mode query (0x21 CR; reply 9 bytes) as the Mode page sends it; nullopt without a usable
// frame.
std::optional<cmd::ModeSetting> ReadMode(InstrumentExchange& link, Recorder& recorder);

struct ReadResult {
    Configuration configuration;
    QStringList problems;  // one line per value that could not be read, translated
    bool Complete() const { return configuration.Complete(); }
};

// The whole configuration, afresh: the ten factor queries in the Factors page's order, then the
// mode query. A query that brought nothing or another factor's frame is asked again (at most
// three times; not at all while the instrument has not answered once); a frame for another
// factor that remains ends the factor queries there, as on the page.
ReadResult ReadConfiguration(InstrumentExchange& link, Recorder& recorder);

// ---- Writes. Each frame is an acknowledged write, repeated as the pages repeat it.

using FactorTexts = std::array<std::optional<std::string>, cmd::kFactorCount>;  // by query index

struct WriteOutcome {
    std::vector<Item> written;       // acknowledged, in the order written
    std::optional<Item> refused;     // the write that was never acknowledged
    std::string refusedText;         // what it carried
    std::vector<Item> notAttempted;  // after the refused one
    bool Complete() const { return !refused.has_value(); }
};

// The given factors in the Factors page's write order (D.P. Position second), each as
// cmd::FactorWrite builds it (Division Factor and Max. Period limited); stops at the first one
// the instrument does not acknowledge.
WriteOutcome WriteFactorsUnrecorded(InstrumentExchange& link, Recorder& recorder,
                                    const FactorTexts& texts);
// The mode write; true when acknowledged.
bool WriteModeUnrecorded(InstrumentExchange& link, Recorder& recorder,
                         const cmd::ModeSetting& mode);

// As above, with the history entry stored before the first write (when anything changes) and
// completed after the last: what the pages call.
WriteOutcome WriteFactors(InstrumentExchange& link, Recorder& recorder, const FactorTexts& texts,
                          Source source);
bool WriteMode(InstrumentExchange& link, Recorder& recorder, const cmd::ModeSetting& mode,
               Source source);

// ---- Taking a turn on the link outside a page's poll, as the Reset button does: polling is
// held off and a running poll may end first; the hold is put back as it was afterwards.
class LinkTurn {
public:
    explicit LinkTurn(CInstrumentLink& link);
    ~LinkTurn();
    LinkTurn(const LinkTurn&) = delete;
    LinkTurn& operator=(const LinkTurn&) = delete;

private:
    CInstrumentLink& m_link;
    bool m_bHoldBefore;
};

}  // namespace config

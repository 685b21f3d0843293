// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/instrument_access.h"

#include <chrono>
#include <string_view>
#include <thread>

#include "config/journal.h"
#include "link/acknowledged_write.h"
#include "link/instrument_link.h"

namespace config {

namespace {

// Exchanges factor and mode frames with the instrument and passes each decoded value and each
// acknowledged write to the recorder and its journal. WriteFactors and WriteMode open a history
// entry before the first frame goes out, leave the wire work to the Unrecorded functions, then
// sort the outcome into the entry and finish it. ReadConfiguration builds on ReadFactor and
// ReadMode, adding the retries and the rules for giving up. The order matters throughout: the
// journal's known values are the "before" of a change, so they are read before the new value
// replaces them.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(InstrumentAccess)
};

// Tries of one value's query in a configuration read, and the pause before another.
constexpr int kReadTries = 3;
// With three tries there are at most two pauses, so one silent value adds 120 ms of waiting to its
// queries.
constexpr std::chrono::milliseconds kSettle{60};

// One mode frame carries all three values, so they are accepted or refused together.
const std::array<Item, 3> kModeItems = {Item{Item::Kind::Output}, Item{Item::Kind::Input},
                                        Item{Item::Kind::Sensitivity}};

}  // namespace

FactorReading ReadFactor(InstrumentExchange& link, Recorder& recorder, cmd::Factor factor) {
    const int index = cmd::Info(factor).queryIndex;
    const char* reply = link.Query(cmd::FactorQuery(index), cmd::kFactorFrameLength);
    // Nothing came (over the serial port the buffer then stays zero).
    if (reply == nullptr || reply[0] == '\0') {
        return {};
    }
    const std::optional<std::string> value =
        cmd::DecodeFactor(std::string_view(reply, cmd::kFactorFrameLength), index);
    // A frame that does not decode for this index leaves the journal untouched, so a late reply to
    // an earlier query is not stored under the wrong factor.
    if (!value) {
        return {ReadStatus::WrongFrame, {}};
    }
    recorder.History().SawFactor(factor, *value);
    recorder.FactorSeen(factor, *value);
    return {ReadStatus::Value, *value};
}

std::optional<cmd::ModeSetting> ReadMode(InstrumentExchange& link, Recorder& recorder) {
    const char* reply = link.Query(cmd::ModeQuery(), cmd::kModeFrameLength);
    if (reply == nullptr) {
        return std::nullopt;
    }
    const std::optional<cmd::ModeSetting> mode =
        cmd::DecodeMode(std::string_view(reply, cmd::kModeFrameLength));
    if (mode) {
        recorder.History().SawMode(*mode);
    }
    return mode;
}

ReadResult ReadConfiguration(InstrumentExchange& link, Recorder& recorder) {
    ReadResult r;
    // A reply that came too late for its query arrives in the next one, which then brings no
    // frame or one for another factor; after a pause the late bytes are purged by the next
    // query. An instrument that never answered is not asked again and again.
    bool answered = false;
    // Evaluated anew on every round: if the very first query brings a wrong frame, answered turns
    // true and the limit rises from 1 to 3 within the same loop.
    const auto tries = [&answered] { return answered ? kReadTries : 1; };
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        FactorReading reading;
        for (int t = 0; t < tries() && reading.status != ReadStatus::Value; ++t) {
            if (t > 0) {
                std::this_thread::sleep_for(kSettle);
            }
            reading = ReadFactor(link, recorder, info.factor);
            answered = answered || reading.status != ReadStatus::NoFrame;
        }
        const QString label = Label({Item::Kind::Factor, info.factor});
        // The status is that of the last try. Leaving the loop here still lets the mode be asked
        // for, since a wrong frame counts as an answer.
        if (reading.status == ReadStatus::WrongFrame) {
            r.problems << Texts::tr(
                              "The answer to the query for %1 was for another value; the "
                              "factors after it were not asked for.")
                              .arg(label);
            break;
        }
        if (reading.status == ReadStatus::NoFrame) {
            r.problems << Texts::tr("No answer for %1.").arg(label);
            // Reached only at the first factor: either something has answered by the second one or
            // the loop has ended here. The mode query is then skipped as well.
            if (!answered) {
                r.problems << Texts::tr("The instrument does not answer.");
                break;
            }
            continue;
        }
        r.configuration.Factor(info.factor) = reading.text;
    }
    for (int t = 0; answered && t < kReadTries && !r.configuration.mode; ++t) {
        if (t > 0) {
            std::this_thread::sleep_for(kSettle);
        }
        r.configuration.mode = ReadMode(link, recorder);
    }
    if (answered && !r.configuration.mode) {
        r.problems << Texts::tr("No answer for the mode.");
    }
    // Only identity, time and utility are taken from the journal. Its remembered factors are not
    // used to fill gaps, so a value missing from this read stays empty.
    const Configuration known = recorder.History().Known();
    r.configuration.instrument = known.instrument;
    r.configuration.time = known.time;
    r.configuration.utility = known.utility;
    return r;
}

WriteOutcome WriteFactorsUnrecorded(InstrumentExchange& link, Recorder& recorder,
                                    const FactorTexts& texts) {
    WriteOutcome outcome;
    for (const cmd::Factor factor : cmd::kWriteOrder) {
        const std::optional<std::string>& text = texts[Configuration::Index(factor)];
        if (!text) {
            continue;
        }
        const Item item{Item::Kind::Factor, factor};
        // After a refusal the loop runs on without sending, just to list the rest. With three
        // factors given and the second refused, written, refused and notAttempted hold one each.
        if (outcome.refused) {
            outcome.notAttempted.push_back(item);
            continue;
        }
        const std::string frame = cmd::FactorWrite(factor, *text);
        if (!pages::WriteAcknowledged(link, frame)) {
            outcome.refused = item;
            // Drops the frame's first and last characters and keeps the value between them, as
            // limited by FactorWrite, which may differ from the text passed in.
            outcome.refusedText = frame.substr(1, frame.size() - 2);
            continue;
        }
        // What the instrument now reports: "%g" of the single-precision value written.
        const std::string now = cmd::FormatG(cmd::ParseSingle(frame.substr(1, frame.size() - 2)));
        // Must come before SawFactor: Known() still holds the old value here, and afterwards old
        // and new would be the same.
        recorder.FactorWritten(factor, recorder.History().Known().Factor(factor), now);
        recorder.History().SawFactor(factor, now);
        outcome.written.push_back(item);
    }
    return outcome;
}

bool WriteModeUnrecorded(InstrumentExchange& link, Recorder& recorder,
                         const cmd::ModeSetting& mode) {
    if (!pages::WriteAcknowledged(
            link, cmd::ModeWrite(mode.outputOption, mode.inputOption, mode.sensitivity))) {
        return false;
    }
    // As with factors, the old mode is taken from Known() before SawMode overwrites it.
    recorder.ModeWritten(recorder.History().Known().mode, mode);
    recorder.History().SawMode(mode);
    return true;
}

WriteOutcome WriteFactors(InstrumentExchange& link, Recorder& recorder, const FactorTexts& texts,
                          Source source) {
    Journal& journal = recorder.History();
    // The changes are worked out before any write, as each acknowledged write updates the known
    // values they are compared with. Without an entry (nothing changes, or no instrument is
    // current) the frames are sent all the same.
    std::optional<Journal::Entry> entry = journal.Begin(source, journal.FactorChanges(texts), {});
    WriteOutcome outcome = WriteFactorsUnrecorded(link, recorder, texts);
    if (entry) {
        for (const Item& item : outcome.written) {
            entry->Written(item);
        }
        // The refused factor and those never sent both count as not written. Of three changed
        // factors with the second refused, the entry gets one written and two not written, hence
        // Partial.
        if (outcome.refused) {
            entry->NotWritten(*outcome.refused);
        }
        for (const Item& item : outcome.notAttempted) {
            entry->NotWritten(item);
        }
        entry->Finish(outcome.refused ? Texts::tr("The instrument did not accept %1 (%2).")
                                            .arg(Label(*outcome.refused),
                                                 QString::fromLatin1(outcome.refusedText.c_str()))
                                      : QString());
    }
    return outcome;
}

bool WriteMode(InstrumentExchange& link, Recorder& recorder, const cmd::ModeSetting& mode,
               Source source) {
    Journal& journal = recorder.History();
    std::optional<Journal::Entry> entry = journal.Begin(source, journal.ModeChanges(mode), {});
    const bool written = WriteModeUnrecorded(link, recorder, mode);
    if (entry) {
        // All three items are reported whatever changed; the entry keeps only those among its
        // changes.
        for (const Item& item : kModeItems) {
            if (written) {
                entry->Written(item);
            } else {
                entry->NotWritten(item);
            }
        }
        entry->Finish(written ? QString() : Texts::tr("The instrument did not accept the mode."));
    }
    return written;
}

// The earlier hold is saved before it is overwritten, and the hold is set before waiting, so that
// polling is already held off when the running poll ends.
LinkTurn::LinkTurn(CInstrumentLink& link) : m_link(link), m_bHoldBefore(link.m_bHold) {
    m_link.m_bHold = true;
    m_link.WaitWhileBusy(pages::kPollEndWaitMs);
}

// Puts back the saved value, not false: a turn taken inside another finds the hold set and leaves
// it set for the outer one.
LinkTurn::~LinkTurn() {
    m_link.m_bHold = m_bHoldBefore;
}

}  // namespace config

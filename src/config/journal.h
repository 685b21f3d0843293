// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the utility knows of the current instrument's configuration, and the history it keeps of
// it. Every read of a factor or of the mode and every acknowledged write tell the journal; before
// a write changes something, the journal stores the configuration as it was. The pages never ask
// the instrument anything for the history: their wire sequences stay as they are, so a snapshot
// holds what was read or written before (a value never read is recorded as unknown).

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "config/configuration.h"
#include "config/history.h"

namespace config {

class Journal {
public:
    using IdentitySource = std::function<std::optional<Identity>()>;
    using Clock = std::function<QDateTime()>;

    // Slider steps closer together than this are one entry.
    static constexpr int kCoalesceSeconds = 10;

    // The one journal of the process: the history in "history" beside the utility's two files
    // (the working directory), the current instrument from the name table.
    static Journal& Get();

    Journal();

    // Where the current instrument's identity comes from (a command-line program has no name
    // table of its own); an empty function restores the name table.
    void SetIdentitySource(IdentitySource source);
    std::optional<Identity> Current() const;

    HistoryStore& Store() { return m_store; }
    void SetStore(const QString& root, int bound = HistoryStore::kDefaultBound);
    // Tests run the coalescing in virtual time.
    void SetClock(Clock clock);
    QDateTime Now() const;

    // ---- What the utility last saw of the current instrument.
    Configuration Known();
    void SawFactor(cmd::Factor factor, const std::string& text);
    void SawMode(const cmd::ModeSetting& mode);
    // The instrument went: what was seen of it may be out of date when it comes back.
    void Forget();

    // ---- Changes. What writing `texts` (by query index) or `mode` would change, compared with
    // what is known: a value that was never read counts as changed.
    std::vector<Change> FactorChanges(
        const std::array<std::optional<std::string>, cmd::kFactorCount>& texts);
    std::vector<Change> ModeChanges(const cmd::ModeSetting& mode);

    // One entry being written: stored before the first write, completed after the last.
    class Entry {
    public:
        // What became of an item; items the entry does not change are not recorded.
        void Written(const Item& item);
        void NotWritten(const Item& item);
        // Stores the outcome; message: what the operator was told, if anything went wrong.
        void Finish(const QString& message = {});
        const HistoryEntry& Data() const { return m_data; }
        const QString& Error() const { return m_error; }

    private:
        friend class Journal;
        Entry(Journal* journal, HistoryEntry data) : m_journal(journal), m_data(std::move(data)) {}
        bool Changes(const Item& item) const;
        void FinishStep();

        Journal* m_journal;
        HistoryEntry m_data;
        QString m_error;
        // A step that extends the last run: the run's entry is rewritten once the step is
        // written; a step the instrument refused gets an entry of its own and ends the run.
        bool m_coalesced = false;
        std::vector<Change> m_step;
        Configuration m_stepBefore;
    };

    // Stores the known configuration with the changes and returns the open entry; nullopt when
    // there are no changes or no instrument is current. A Mode page write that changes only the
    // sensitivity, coming within kCoalesceSeconds of the last one, extends that entry instead
    // (moving the slider through many steps is one change). *error: why storing failed (the
    // write goes on: the instrument matters more than its history).
    std::optional<Entry> Begin(Source source, std::vector<Change> changes, const QString& detail,
                               QString* error = nullptr);

    // The last failure to store an entry, empty when the last one was stored.
    const QString& LastError() const { return m_lastError; }

private:
    void Follow();  // switch the known state to the current instrument
    bool Coalesces(Source source, const std::vector<Change>& changes, const QDateTime& now) const;
    void Store(Entry& entry, bool add);

    IdentitySource m_identity;
    Clock m_clock;
    HistoryStore m_store;
    Configuration m_known;
    bool m_haveInstrument = false;
    std::optional<HistoryEntry> m_last;  // the newest entry this process stored, for coalescing
    QString m_lastError;
};

}  // namespace config

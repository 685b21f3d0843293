// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/journal.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>

#include "link/device_db.h"

// Keeps the last seen configuration of the current instrument and turns writes into history
// entries. Follow ties that state to the instrument's serial number and runs before the state is
// used, so values of one instrument are not credited to another. A write passes through
// FactorChanges or ModeChanges, then Begin, the Written and NotWritten reports, and Finish. Begin
// stores an ordinary entry as Pending and Finish completes it; a sensitivity step that continues a
// run is stored only in Finish. m_last, the entry such a run extends, is dropped whenever storing
// fails.
Q_LOGGING_CATEGORY(lcHistory, "quorvel.history", QtWarningMsg)

namespace config {

namespace {

// The width bounds the search for the terminating zero, so a field filled to its last byte is read
// whole and no further.
std::string FieldText(const char* field, std::size_t width) {
    return std::string(field, strnlen(field, width));
}

std::optional<Identity> FromNameTable() {
    const DeviceTable* table = g_pDeviceTable;
    const int index = g_nCurrentDevice;
    if (table == nullptr || index < 0 || !table->m_devices.IsValid(index)) {
        return std::nullopt;
    }
    const DeviceRecord& r = table->m_devices[index];
    Identity id{FieldText(r.szSerial, sizeof r.szSerial), FieldText(r.szName, sizeof r.szName)};
    // Entries are filed by serial number, so a record without one counts as no instrument.
    if (id.serial.empty()) {
        return std::nullopt;
    }
    return id;
}

std::string AsText(const cmd::ModeSetting& m, Item::Kind kind) {
    switch (kind) {
        case Item::Kind::Output:
            return std::to_string(m.outputOption);
        case Item::Kind::Input:
            return std::to_string(m.inputOption);
        default:
            return std::to_string(m.sensitivity);
    }
}

bool OnlySensitivity(const std::vector<Change>& changes) {
    return changes.size() == 1 && changes[0].item.kind == Item::Kind::Sensitivity;
}

}  // namespace

Journal& Journal::Get() {
    static Journal journal;
    return journal;
}

Journal::Journal() : m_store(QStringLiteral("history")) {}

// Clearing m_haveInstrument makes the next Follow start from empty values, even if the new source
// names the same serial number.
void Journal::SetIdentitySource(IdentitySource source) {
    m_identity = std::move(source);
    m_haveInstrument = false;
    m_last.reset();
}

std::optional<Identity> Journal::Current() const {
    return m_identity ? m_identity() : FromNameTable();
}

// The last entry's id belongs to the old store, so a run must not go on in the new one. The known
// values stay.
void Journal::SetStore(const QString& root, int bound) {
    m_store = HistoryStore(root, bound);
    m_last.reset();
}

void Journal::SetClock(Clock clock) {
    m_clock = std::move(clock);
}

QDateTime Journal::Now() const {
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

// Only the serial number decides whether the values are kept: a new name keeps them, another
// serial number empties them. Finding no instrument empties them too, so the same one coming back
// starts as unknown.
void Journal::Follow() {
    const std::optional<Identity> current = Current();
    if (!current) {
        m_haveInstrument = false;
        m_known = {};
        return;
    }
    if (!m_haveInstrument || m_known.instrument.serial != current->serial) {
        m_known = {};
        m_haveInstrument = true;
    }
    m_known.instrument = *current;  // the name may have changed
}

// Returns a stamped copy, so a caller can hold it as the "before" state while later writes change
// m_known.
Configuration Journal::Known() {
    Follow();
    Configuration c = m_known;
    c.time = Now();
    c.utility = UtilityVersion();
    return c;
}

void Journal::SawFactor(cmd::Factor factor, const std::string& text) {
    Follow();
    if (m_haveInstrument) {
        m_known.Factor(factor) = text;
    }
}

void Journal::SawMode(const cmd::ModeSetting& mode) {
    Follow();
    if (m_haveInstrument) {
        m_known.mode = mode;
    }
}

void Journal::Forget() {
    m_haveInstrument = false;
    m_known = {};
    m_last.reset();
}

std::vector<Change> Journal::FactorChanges(
    const std::array<std::optional<std::string>, cmd::kFactorCount>& texts) {
    Follow();
    std::vector<Change> changes;
    for (const cmd::Factor f : cmd::kWriteOrder) {
        const std::optional<std::string>& text = texts[Configuration::Index(f)];
        if (!text) {
            continue;
        }
        const Item item{Item::Kind::Factor, f};
        // What the instrument will report afterwards: "%g" of what the write carries.
        const std::string to = cmd::FormatG(cmd::ParseSingle(WrittenText(f, *text)));
        const std::optional<std::string>& from = m_known.Factor(f);
        if (!from || !SameValue(item, *from, to)) {
            changes.push_back({item, from, to});
        }
    }
    return changes;
}

std::vector<Change> Journal::ModeChanges(const cmd::ModeSetting& mode) {
    Follow();
    std::vector<Change> changes;
    for (const Item::Kind kind : {Item::Kind::Output, Item::Kind::Input, Item::Kind::Sensitivity}) {
        const std::string to = AsText(mode, kind);
        std::optional<std::string> from;
        if (m_known.mode) {
            from = AsText(*m_known.mode, kind);
        }
        // An empty "from" differs from any text, so an unknown mode yields three changes. Going
        // from a known 1, 2, 10 to 1, 2, 11 yields one, sensitivity "10" to "11".
        if (from != to) {
            changes.push_back({{kind}, from, to});
        }
    }
    return changes;
}

// The time runs from the last write, not the first: steps at 0, 8 and 16 seconds form one run.
// secsTo gives whole seconds, so 10.9 still counts as 10. A clock set back ends the run.
bool Journal::Coalesces(Source source, const std::vector<Change>& changes,
                        const QDateTime& now) const {
    return m_last && source == Source::ModePage && OnlySensitivity(changes) &&
           m_last->source == Source::ModePage && OnlySensitivity(m_last->changes) &&
           m_last->result == HistoryEntry::Result::Written &&
           m_last->before.instrument.serial == m_known.instrument.serial &&
           m_last->lastWrite.secsTo(now) >= 0 && m_last->lastWrite.secsTo(now) <= kCoalesceSeconds;
}

std::optional<Journal::Entry> Journal::Begin(Source source, std::vector<Change> changes,
                                             const QString& detail, QString* error) {
    Follow();
    if (!m_haveInstrument || changes.empty()) {
        return std::nullopt;
    }
    const QDateTime now = Now();
    if (Coalesces(source, changes, now)) {
        // The state before this step is the run's last "to": nothing to store before it.
        HistoryEntry data = *m_last;
        // "from" stays that of the run's first step: an entry "10" to "11" followed by a step to
        // "12" becomes "10" to "12". The outcome lists are emptied because this step reports its
        // own.
        data.changes[0].to = changes[0].to;
        data.lastWrite = now;
        data.written.clear();
        data.notWritten.clear();
        Entry entry(this, std::move(data));
        entry.m_coalesced = true;
        entry.m_step = std::move(changes);
        entry.m_stepBefore = Known();
        return entry;
    }
    HistoryEntry data;
    data.time = now;
    data.lastWrite = now;
    data.source = source;
    data.detail = detail;
    data.changes = std::move(changes);
    // Known() must be taken here, before the caller sends anything, or the snapshot would hold new
    // values.
    data.before = Known();
    Entry entry(this, std::move(data));
    // Add sets the id that Finish needs to rewrite the file. On failure the entry is still
    // returned, with its id empty if none was set.
    Store(entry, true);
    if (error != nullptr) {
        *error = entry.m_error;
    }
    return entry;
}

void Journal::Store(Entry& entry, bool add) {
    QString error;
    const bool stored =
        add ? m_store.Add(entry.m_data, &error) : m_store.Update(entry.m_data, &error);
    if (!stored) {
        entry.m_error = error;
        m_lastError = error;
        // Without this a later slider step could extend an entry whose file does not match it.
        m_last.reset();
        qCWarning(lcHistory) << "history entry not stored:" << error;
        return;
    }
    m_lastError.clear();
}

bool Journal::Entry::Changes(const Item& item) const {
    return std::any_of(m_data.changes.begin(), m_data.changes.end(),
                       [&](const Change& c) { return c.item == item; });
}

void Journal::Entry::Written(const Item& item) {
    if (Changes(item)) {
        m_data.written.push_back(item);
    }
}

void Journal::Entry::NotWritten(const Item& item) {
    if (Changes(item)) {
        m_data.notWritten.push_back(item);
    }
}

void Journal::Entry::Finish(const QString& message) {
    using Result = HistoryEntry::Result;
    m_data.message = message;
    // An empty notWritten means Written, even if nothing was reported, so callers must report each
    // item before calling this.
    m_data.result = m_data.notWritten.empty() ? Result::Written
                    : m_data.written.empty()  ? Result::NotWritten
                                              : Result::Partial;
    if (m_coalesced) {
        FinishStep();
        return;
    }
    if (m_data.id.isEmpty()) {
        return;  // it could not be stored at the start: nothing to complete
    }
    QString error;
    if (!m_journal->m_store.Update(m_data, &error)) {
        m_error = error;
        m_journal->m_lastError = error;
        m_journal->m_last.reset();
        qCWarning(lcHistory) << "history entry not completed:" << error;
        return;
    }
    // Remembered only once the file is complete. Partial and NotWritten entries land here too, but
    // Coalesces does not extend them.
    m_journal->m_last = m_data;
}

// Ends a step that continues a run. When written, the run's entry is rewritten and becomes m_last,
// so the next step is timed from this one.
void Journal::Entry::FinishStep() {
    Journal& journal = *m_journal;
    if (m_data.result == HistoryEntry::Result::Written) {
        journal.Store(*this, false);
        if (m_error.isEmpty()) {
            journal.m_last = m_data;
        }
        return;
    }
    // The run's file keeps its last good step. The refused step gets a fresh entry with no id,
    // using its own change and snapshot: after "10" to "11", a refused "12" is recorded as "11" to
    // "12".
    HistoryEntry refused;
    refused.time = m_data.lastWrite;
    refused.lastWrite = m_data.lastWrite;
    refused.source = m_data.source;
    refused.changes = m_step;
    refused.result = m_data.result;
    refused.notWritten = m_data.notWritten;
    refused.message = m_data.message;
    refused.before = m_stepBefore;
    m_data = std::move(refused);
    m_coalesced = false;
    journal.Store(*this, true);
    // The next step then starts an entry of its own, even if it comes within the time limit.
    journal.m_last.reset();
}

}  // namespace config

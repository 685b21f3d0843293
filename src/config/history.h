// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The history of an instrument's configuration: before every write that changes it, the
// configuration as it was, with the time and what the write changed. One folder per instrument
// under the store's root, one small JSON file per entry, numbered upwards:
//
//   history/KV-10231/00000001.json
//   history/KV-10231/00000002.json
//
// The folder's name comes from the serial number through FolderName, never as it stands: an
// instrument reports its serial number, and reported text must not choose a path.

#include <QDateTime>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

#include "config/configuration.h"

namespace config {

// What made the change.
enum class Source { FactorsPage, ModePage, Load, Restore };
const char* SourceKey(Source s);
QString SourceLabel(Source s);

struct HistoryEntry {
    enum class Result {
        Pending,     // the writes were about to start (the utility ended before they did)
        Written,     // every change was written
        Partial,     // some were written, then the instrument refused one
        NotWritten,  // the instrument refused the first
    };

    QString id;           // the file's name without ".json"; set by the store
    QDateTime time;       // of the first write, UTC
    QDateTime lastWrite;  // of the last write it covers (a run of slider steps), UTC
    Source source = Source::FactorsPage;
    QString detail;  // the file loaded, the entry restored
    std::vector<Change> changes;
    Result result = Result::Pending;
    std::vector<Item> written;
    std::vector<Item> notWritten;
    QString message;       // what the operator was told when it went wrong
    Configuration before;  // the instrument's configuration before the writes
};

QString ResultLabel(HistoryEntry::Result r);

class HistoryStore {
public:
    static constexpr int kDefaultBound = 200;

    // root: the folder that holds one folder per instrument, created when first needed.
    explicit HistoryStore(QString root, int bound = kDefaultBound);

    const QString& Root() const { return m_root; }
    int Bound() const { return m_bound; }

    // The folder name of a serial number: letters, digits, '-', '_' and '.' kept (no leading
    // '.'), anything else replaced by '_'; when anything was replaced, or the text is empty or
    // long, a hash of the whole serial number is appended, so that different serial numbers
    // never share a folder.
    static QString FolderName(std::string_view serial);

    // Stores a new entry under entry.before.instrument.serial and sets entry.id; then drops the
    // oldest entries beyond the bound. Written to a temporary file, synced, renamed (mode 0600).
    bool Add(HistoryEntry& entry, QString* error);
    // Rewrites an entry that was added before.
    bool Update(const HistoryEntry& entry, QString* error);

    // An instrument's entries, newest first. Files that cannot be read are skipped and counted.
    std::vector<HistoryEntry> List(std::string_view serial, int* unreadable = nullptr) const;
    // The instruments that have a history, with the name their newest entry carries.
    std::vector<Identity> Instruments() const;

private:
    QString FolderPath(std::string_view serial) const;
    bool Write(const QString& folder, const HistoryEntry& entry, QString* error) const;
    void DropBeyondBound(const QString& folder) const;

    QString m_root;
    int m_bound;
};

// An entry's file text, and the entry in a file's text (nullopt when it is not one).
QByteArray ToEntryText(const HistoryEntry& entry);
std::optional<HistoryEntry> FromEntryText(const QByteArray& text, QString* error);

}  // namespace config

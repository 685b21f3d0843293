// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/history.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

#include "config/config_file.h"
#include "config/json_text.h"

namespace config {

namespace {

struct Texts {
    Q_DECLARE_TR_FUNCTIONS(History)
};

// FromEntryText accepts only this format and version, so changing either makes the entries already
// on disk unreadable.
constexpr const char* kEntryFormat = "quorvel-history-entry";
constexpr int kEntryVersion = 1;
// Has to agree with the {8} in EntryFileName: Add pads its numbers to this width, and List cuts
// the id from the file name by it.
constexpr int kIdDigits = 8;
constexpr int kMaxFolderStem = 40;
constexpr qint64 kMaxEntryBytes = 1 << 20;

// The fixed width makes the order by name the order by number, which Add, List and DropBeyondBound
// rely on. Files with other names are ignored by all of them and never deleted.
const QRegularExpression& EntryFileName() {
    static const QRegularExpression name(QStringLiteral("^[0-9]{8}\\.json$"));
    return name;
}

// FNV-1a, 64 bits: the same value in every run and on every machine.
quint64 Fnv1a(std::string_view bytes) {
    quint64 h = 14695981039346656037ull;
    for (const char c : bytes) {
        // The cast matters where char is signed: a byte above 127 would otherwise be sign-extended
        // and flip the upper bits too, giving another folder name for the same serial. The
        // multiplication wraps modulo 2^64, which unsigned arithmetic defines.
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The keys are what entry files hold; the enum's numbers are not stored, so its values may be
// reordered. A changed key makes older entries fail as damaged.
constexpr struct {
    Source source;
    const char* key;
} kSources[] = {
    {Source::FactorsPage, "factorsPage"},
    {Source::ModePage, "modePage"},
    {Source::Load, "load"},
    {Source::Restore, "restore"},
};

constexpr struct {
    HistoryEntry::Result result;
    const char* key;
} kResults[] = {
    {HistoryEntry::Result::Pending, "pending"},
    {HistoryEntry::Result::Written, "written"},
    {HistoryEntry::Result::Partial, "partial"},
    {HistoryEntry::Result::NotWritten, "notWritten"},
};

const char* ResultKey(HistoryEntry::Result r) {
    for (const auto& e : kResults) {
        if (e.result == r) {
            return e.key;
        }
    }
    return "pending";
}

void WriteItems(json::Writer& w, const std::vector<Item>& items) {
    w.BeginArray(true);
    for (const Item& item : items) {
        w.Latin1(Key(item));
    }
    w.EndArray();
}

// One unknown key, or an element that is not a string, fails the whole list, so an entry is not
// shown with items silently missing.
std::optional<std::vector<Item>> ReadItems(const QJsonValue& v) {
    if (!v.isArray()) {
        return std::nullopt;
    }
    std::vector<Item> items;
    for (const auto& e : v.toArray()) {
        const std::optional<Item> item = ItemOfKey(e.toString().toStdString());
        if (!item) {
            return std::nullopt;
        }
        items.push_back(*item);
    }
    return items;
}

// Owner-only folders: the history says what every instrument was set to.
bool MakeFolder(const QString& path, QString* error) {
    // A folder that already exists keeps the permissions it has; only one created here is narrowed
    // to its owner.
    if (QDir(path).exists()) {
        return true;
    }
    if (!QDir().mkpath(path)) {
        *error = Texts::tr("The folder %1 cannot be created.").arg(path);
        return false;
    }
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

}  // namespace

const char* SourceKey(Source s) {
    for (const auto& e : kSources) {
        if (e.source == s) {
            return e.key;
        }
    }
    return "";
}

QString SourceLabel(Source s) {
    switch (s) {
        case Source::FactorsPage:
            return Texts::tr("Factors page");
        case Source::ModePage:
            return Texts::tr("Mode page or sensitivity slider");
        case Source::Load:
            return Texts::tr("Load of a configuration file");
        case Source::Restore:
            return Texts::tr("Restore from the history");
    }
    return {};
}

QString ResultLabel(HistoryEntry::Result r) {
    switch (r) {
        case HistoryEntry::Result::Pending:
            return Texts::tr("not finished");
        case HistoryEntry::Result::Written:
            return Texts::tr("written");
        case HistoryEntry::Result::Partial:
            return Texts::tr("partly written");
        case HistoryEntry::Result::NotWritten:
            return Texts::tr("not written");
    }
    return {};
}

QByteArray ToEntryText(const HistoryEntry& e) {
    json::Writer w;
    w.BeginObject();
    w.Key("format");
    w.Latin1(kEntryFormat);
    w.Key("version");
    w.Integer(kEntryVersion);
    w.Key("time");
    w.String(detail::TimeText(e.time));
    w.Key("lastWrite");
    // FromEntryText refuses an entry whose lastWrite does not parse, so an entry without a last
    // write yet carries its start time there.
    w.String(detail::TimeText(e.lastWrite.isValid() ? e.lastWrite : e.time));
    w.Key("source");
    w.Latin1(SourceKey(e.source));
    w.Key("detail");
    w.String(e.detail);
    w.Key("changes");
    w.BeginArray();
    for (const Change& c : e.changes) {
        w.BeginObject(true);
        w.Key("item");
        w.Latin1(Key(c.item));
        w.Key("from");
        if (c.from) {
            w.Latin1(*c.from);
        } else {
            // The null is written out because the reader tells it from an absent member: only an
            // explicit null means that the earlier value was not known.
            w.Null();
        }
        w.Key("to");
        w.Latin1(c.to);
        w.EndObject();
    }
    w.EndArray();
    w.Key("result");
    w.Latin1(ResultKey(e.result));
    w.Key("written");
    WriteItems(w, e.written);
    w.Key("notWritten");
    WriteItems(w, e.notWritten);
    w.Key("message");
    w.String(e.message);
    w.Key("before");
    w.BeginObject();
    detail::WriteMembers(w, e.before);
    w.EndObject();
    w.EndObject();
    return w.Text();
}

// The caller passes an empty error string: the check near the end adds its own message only if
// ReadMembers has left none. On failure nothing of a partly read entry is returned.
std::optional<HistoryEntry> FromEntryText(const QByteArray& text, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    // For a text that is not a JSON object this is an empty object, so the lookups below are
    // harmless and the condition refuses it.
    const QJsonObject o = doc.object();
    if (parseError.error != QJsonParseError::NoError || !doc.isObject() ||
        o.value(QLatin1StringView("format")).toString() != QLatin1StringView(kEntryFormat) ||
        o.value(QLatin1StringView("version")).toInt() != kEntryVersion) {
        *error = Texts::tr("not a history entry of version %1").arg(kEntryVersion);
        return std::nullopt;
    }
    HistoryEntry e;
    const std::optional<QDateTime> time = detail::ParseTime(o.value(QLatin1StringView("time")));
    const std::optional<QDateTime> last =
        detail::ParseTime(o.value(QLatin1StringView("lastWrite")));
    const std::string source = o.value(QLatin1StringView("source")).toString().toStdString();
    const std::string result = o.value(QLatin1StringView("result")).toString().toStdString();
    const auto sourceIt = std::find_if(std::begin(kSources), std::end(kSources),
                                       [&](const auto& s) { return source == s.key; });
    const auto resultIt = std::find_if(std::begin(kResults), std::end(kResults),
                                       [&](const auto& r) { return result == r.key; });
    const auto written = ReadItems(o.value(QLatin1StringView("written")));
    const auto notWritten = ReadItems(o.value(QLatin1StringView("notWritten")));
    // Every optional and iterator is checked here, before the first one is dereferenced below.
    if (!time || !last || sourceIt == std::end(kSources) || resultIt == std::end(kResults) ||
        !written || !notWritten || !o.value(QLatin1StringView("changes")).isArray()) {
        *error = Texts::tr("a history entry with a damaged value");
        return std::nullopt;
    }
    e.time = *time;
    e.lastWrite = *last;
    e.source = sourceIt->source;
    e.result = resultIt->result;
    e.written = *written;
    e.notWritten = *notWritten;
    e.detail = o.value(QLatin1StringView("detail")).toString();
    e.message = o.value(QLatin1StringView("message")).toString();
    for (const auto& v : o.value(QLatin1StringView("changes")).toArray()) {
        const QJsonObject c = v.toObject();
        const std::optional<Item> item =
            ItemOfKey(c.value(QLatin1StringView("item")).toString().toStdString());
        const QJsonValue from = c.value(QLatin1StringView("from"));
        const QJsonValue to = c.value(QLatin1StringView("to"));
        // A missing "from" is undefined rather than null and is refused, as is a number in place
        // of a text.
        if (!item || !to.isString() || !(from.isString() || from.isNull())) {
            *error = Texts::tr("a history entry with a damaged change");
            return std::nullopt;
        }
        Change change{*item, std::nullopt, to.toString().toLatin1().toStdString()};
        if (from.isString()) {
            change.from = from.toString().toLatin1().toStdString();
        }
        e.changes.push_back(std::move(change));
    }
    const QJsonValue before = o.value(QLatin1StringView("before"));
    // Unknown values are allowed here, unlike in a configuration file, since the snapshot keeps
    // only what was known before the write.
    std::optional<Configuration> c =
        before.isObject()
            ? detail::ReadMembers(before.toObject(), QStringLiteral("before"), true, error)
            : std::nullopt;
    if (!c) {
        if (error->isEmpty()) {
            *error = Texts::tr("a history entry without its configuration");
        }
        return std::nullopt;
    }
    e.before = std::move(*c);
    return e;
}

// Touches no disk; the folders are made by the first Add. The bound counts entries per instrument
// folder, not over the whole root.
HistoryStore::HistoryStore(QString root, int bound) : m_root(std::move(root)), m_bound(bound) {}

// "KV-10231" is kept as it is. "A/B" becomes "A_B~" and 16 hex digits, so it cannot share a folder
// with a serial "A_B". As "~" is not a plain character, a hashed name never equals an unhashed
// one.
QString HistoryStore::FolderName(std::string_view serial) {
    QString stem;
    bool replaced = false;
    for (const char c : serial) {
        // A dot is replaced only in first place, which rules out "." and ".." as well as hidden
        // folders: "1.2" stays, ".2" turns into "_2" with a hash.
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                           (c == '.' && !stem.isEmpty());
        stem += plain ? QLatin1Char(c) : QLatin1Char('_');
        replaced = replaced || !plain;
    }
    if (!replaced && !stem.isEmpty() && stem.size() <= kMaxFolderStem) {
        return stem;
    }
    if (stem.isEmpty()) {
        stem = QStringLiteral("_");
    }
    // The hash covers the whole serial, not the shortened stem, so two long serials with the same
    // first 40 characters still get different folders. Such a name has at most 40 + 1 + 16 = 57
    // characters.
    return stem.left(kMaxFolderStem) + QLatin1Char('~') +
           QStringLiteral("%1").arg(Fnv1a(serial), 16, 16, QLatin1Char('0'));
}

QString HistoryStore::FolderPath(std::string_view serial) const {
    return QDir(m_root).filePath(FolderName(serial));
}

bool HistoryStore::Write(const QString& folder, const HistoryEntry& entry, QString* error) const {
    return json::ReplaceFile(QDir(folder).filePath(entry.id + QStringLiteral(".json")),
                             ToEntryText(entry), error);
}

bool HistoryStore::Add(HistoryEntry& entry, QString* error) {
    const QString folder = FolderPath(entry.before.instrument.serial);
    // The root comes first: creating the inner folder would make a missing root along the way,
    // without the owner-only mode that MakeFolder gives just the folder it is asked for.
    if (!MakeFolder(m_root, error) || !MakeFolder(folder, error)) {
        return false;
    }
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    long long next = 1;
    for (const QString& name : names) {
        if (EntryFileName().match(name).hasMatch()) {
            // One above the highest number present, so gaps are not filled: with 00000003 and
            // 00000007 stored, the new entry is 00000008. It thus sorts last, as the newest.
            next = std::max(next, name.left(kIdDigits).toLongLong() + 1);
        }
    }
    // Handed back through the reference, because Update needs the id to find the file again.
    entry.id = QStringLiteral("%1").arg(next, kIdDigits, 10, QLatin1Char('0'));
    if (!Write(folder, entry, error)) {
        return false;
    }
    // Only after the new entry is stored, so a failed write costs no older entry.
    DropBeyondBound(folder);
    return true;
}

bool HistoryStore::Update(const HistoryEntry& entry, QString* error) {
    if (entry.id.isEmpty()) {
        *error = Texts::tr("The entry was never stored.");
        return false;
    }
    // The folder follows from the serial in the entry's snapshot, so that serial must be the one
    // the entry was added with. The file is replaced as a whole.
    return Write(FolderPath(entry.before.instrument.serial), entry, error);
}

void HistoryStore::DropBeyondBound(const QString& folder) const {
    QStringList names = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [](const QString& n) { return !EntryFileName().match(n).hasMatch(); }),
        names.end());
    // Names are in ascending order, so the oldest go first: with 12 entries and a bound of 10,
    // indexes 0 and 1 are removed. A file that cannot be removed is tried again at the next Add.
    for (qsizetype i = 0; i + m_bound < names.size(); ++i) {
        QFile::remove(QDir(folder).filePath(names[i]));
    }
}

std::vector<HistoryEntry> HistoryStore::List(std::string_view serial, int* unreadable) const {
    std::vector<HistoryEntry> entries;
    const QDir folder(FolderPath(serial));
    QStringList names = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    // Newest first, since the highest number is the latest entry.
    std::reverse(names.begin(), names.end());
    int bad = 0;
    for (const QString& name : names) {
        if (!EntryFileName().match(name).hasMatch()) {
            continue;
        }
        // Opened without blocking and only as a regular file: a FIFO or a link to one in the
        // folder is an unreadable entry, not a window frozen in open().
        QByteArray text;
        QString error;
        std::optional<HistoryEntry> e;
        if (json::ReadFile(folder.filePath(name), kMaxEntryBytes, &text, &error)) {
            e = FromEntryText(text, &error);
        }
        // An entry of another instrument cannot be in this folder unless put there by hand.
        if (!e || FolderName(e->before.instrument.serial) != FolderName(serial)) {
            ++bad;
            continue;
        }
        // The id is not part of the file's text; it comes from the name, and with it a listed
        // entry can be passed to Update.
        e->id = name.left(kIdDigits);
        entries.push_back(std::move(*e));
    }
    if (unreadable != nullptr) {
        *unreadable = bad;
    }
    return entries;
}

// A hashed folder name cannot be turned back into a serial, so the identity is taken from an entry
// inside.
std::vector<Identity> HistoryStore::Instruments() const {
    std::vector<Identity> found;
    const QStringList folders =
        QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        const QDir dir(QDir(m_root).filePath(folder));
        QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        // Starting with the newest entry gives the name the instrument had last. If that entry
        // cannot be read, the next older one is tried; a folder with no usable entry is left out.
        std::reverse(names.begin(), names.end());
        for (const QString& name : names) {
            QByteArray text;
            QString error;
            if (!EntryFileName().match(name).hasMatch() ||
                !json::ReadFile(dir.filePath(name), kMaxEntryBytes, &text, &error)) {
                continue;
            }
            const std::optional<HistoryEntry> e = FromEntryText(text, &error);
            if (e && FolderName(e->before.instrument.serial) == folder) {
                found.push_back(e->before.instrument);
                break;
            }
        }
    }
    return found;
}

}  // namespace config

// SPDX-License-Identifier: GPL-3.0-or-later
// The history store and the journal's rules: one entry per change, newest first, a bound per
// instrument, slider runs as one entry (in virtual time), folder names that instrument-supplied
// text cannot steer, and files only their owner reads.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <functional>
#include <set>
#include <string>

#include "config/history.h"
#include "config/instrument_access.h"
#include "config/journal.h"

namespace {

using config::Change;
using config::HistoryEntry;
using config::HistoryStore;
using config::Item;
using config::Journal;

// EXPECT rather than ASSERT, because gtest's ASSERT macros return nothing and so cannot stand in a
// function that returns a value. If stat fails, the zeroed struct gives mode 0, which no caller
// expects, so the comparison there fails as well.
unsigned ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// A fixed moment in UTC, so that times derived from it depend neither on the machine's clock nor
// on its time zone.
const QDateTime kStart(QDate(2025, 6, 1), QTime(9, 0, 0), QTimeZone::utc());

// The number n ties the parts of an entry together, so a test can tell entries apart by their
// values: n = 2 gives 09:00:02, a change of Offset from "2" to "3", and "2" as the Offset before
// it. The id is left unset, since Add fills it in.
HistoryEntry EntryFor(const std::string& serial, int n) {
    HistoryEntry e;
    e.time = kStart.addSecs(n);
    e.lastWrite = e.time;
    e.source = config::Source::FactorsPage;
    e.changes = {
        {Item{Item::Kind::Factor, cmd::Factor::Offset}, std::to_string(n), std::to_string(n + 1)}};
    e.result = HistoryEntry::Result::Written;
    e.written = {Item{Item::Kind::Factor, cmd::Factor::Offset}};
    e.before.instrument = {serial, "Pump house"};
    e.before.time = e.time;
    e.before.utility = QStringLiteral("Quorvel 1.2.0");
    e.before.Factor(cmd::Factor::Offset) = std::to_string(n);
    return e;
}

TEST(HistoryStore, FolderNamesComeOnlyFromSafeCharacters) {
    // The first character may not be a dot, which rules out ".", ".." and hidden folders. The
    // tilde is allowed nowhere but in front of the sixteen hex digits, so a serial number kept as
    // it is can never look like an altered one.
    const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*(~[0-9a-f]{16})?$"));
    struct Case {
        std::string serial;
        bool keptAsIs;
    };
    // The serial with a NUL inside is built with an explicit length, as the plain literal would
    // end at "A". The sixty K's contain nothing but permitted characters: there it is the length
    // alone that keeps the name from being used unchanged.
    const Case cases[] = {
        {"KV-10231", true},
        {"SN_7.01", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../../etc/passwd", false},
        {"/abs", false},
        {"A/B", false},
        {"A\\B", false},
        {"A B", false},
        {std::string("A\0B", 3), false},
        {".hidden", false},
        {"\xe9t\xe9", false},
        {std::string(60, 'K'), false},
    };
    // Two serials that fell on one folder name would collapse into one element here, and the size
    // check after the loop would come up short.
    std::set<QString> names;
    for (const Case& c : cases) {
        const QString name = HistoryStore::FolderName(c.serial);
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(safe.match(name).hasMatch());
        // The suffix takes 17 characters, the tilde and sixteen digits, which leaves at most 40 of
        // the 57 for the part in front of it.
        EXPECT_LE(name.size(), 57);
        // The size is passed along so that the bytes after an embedded NUL count too, and Latin-1
        // maps each byte to one character, so even the \xe9 serial is compared byte for byte.
        EXPECT_EQ(
            name == QString::fromLatin1(c.serial.data(), static_cast<qsizetype>(c.serial.size())),
            c.keptAsIs);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size(cases)) << "different serial numbers, different folders";
    // Replacing the slash with an underscore would not be enough: both serials would then share a
    // folder and mix their histories.
    EXPECT_NE(HistoryStore::FolderName("A_B"), HistoryStore::FolderName("A/B"));
    EXPECT_EQ(HistoryStore::FolderName("A/B"), HistoryStore::FolderName("A/B")) << "stable";
}

TEST(HistoryStore, KeepsEntriesNewestFirstPrivatelyPerInstrument) {
    QTemporaryDir dir;
    // A subfolder that does not exist yet, so the mode checked further down is the one the store
    // gave it and not that of the temporary directory.
    HistoryStore store(dir.filePath(QStringLiteral("history")));
    for (int n = 0; n < 3; ++n) {
        HistoryEntry e = EntryFor("KV-10231", n);
        QString error;
        ASSERT_TRUE(store.Add(e, &error)) << error.toStdString();
        // Add writes the id into the entry it is handed. Ids count from 1 and are padded to eight
        // digits, so n = 0 gets 00000001, and names sorted as text are also in numeric order.
        EXPECT_EQ(e.id, QStringLiteral("%1").arg(n + 1, 8, 10, QLatin1Char('0')));
    }
    // Used as a path, this serial would leave the root and name a folder beside it.
    HistoryEntry other = EntryFor("../KV-20488", 7);
    QString error;
    ASSERT_TRUE(store.Add(other, &error));

    const std::vector<HistoryEntry> listed = store.List("KV-10231");
    ASSERT_EQ(listed.size(), 3u);
    // The newest entry has n = 2 and therefore changes to "3"; the oldest, n = 0, changes to "1".
    EXPECT_EQ(listed[0].changes[0].to, "3");
    EXPECT_EQ(listed[2].changes[0].to, "1");
    EXPECT_EQ(listed[0].before.Factor(cmd::Factor::Offset), "2");
    EXPECT_FALSE(listed[0].before.mode) << "unknown stays unknown";
    ASSERT_EQ(store.List("../KV-20488").size(), 1u);

    const QString root = store.Root();
    EXPECT_EQ(ModeOf(root), 0700u);
    const QString folder = QDir(root).filePath(QStringLiteral("KV-10231"));
    EXPECT_EQ(ModeOf(folder), 0700u);
    EXPECT_EQ(ModeOf(QDir(folder).filePath(QStringLiteral("00000001.json"))), 0600u);
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2)
        << "the other instrument's folder lies inside the root";

    const std::vector<config::Identity> instruments = store.Instruments();
    ASSERT_EQ(instruments.size(), 2u);

    // An entry is completed in place.
    HistoryEntry last = listed[0];
    last.result = HistoryEntry::Result::Partial;
    last.notWritten = {Item{Item::Kind::Output}};
    // The copy from List carries its id, and that id decides which file is rewritten. The count of
    // three below shows that nothing was added.
    ASSERT_TRUE(store.Update(last, &error));
    EXPECT_EQ(store.List("KV-10231")[0].result, HistoryEntry::Result::Partial);
    EXPECT_EQ(store.List("KV-10231").size(), 3u);

    // A damaged file is skipped and counted; so is an entry of another instrument put there.
    QFile damaged(QDir(folder).filePath(QStringLiteral("00000009.json")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The object is never closed, so this is not valid JSON.
    damaged.write("{\"format\": \"quorvel-history-entry\"");
    damaged.close();
    // The copy is a well-formed entry, but the serial inside it is another instrument's, so being
    // in the right folder is not enough for it to be listed. Number 10 is free, which matters
    // because QFile::copy does not overwrite.
    ASSERT_TRUE(QFile::copy(QDir(root).filePath(HistoryStore::FolderName("../KV-20488") +
                                                QStringLiteral("/00000001.json")),
                            QDir(folder).filePath(QStringLiteral("00000010.json"))));
    int unreadable = 0;
    EXPECT_EQ(store.List("KV-10231", &unreadable).size(), 3u);
    EXPECT_EQ(unreadable, 2);
}

// Item 2: an entry that is a FIFO, a link to one or a link to a device is skipped, never opened
// in a way that waits (History... froze the window in open()); nor is it replaced.
TEST(HistoryStore, AnEntryThatIsNoRegularFileIsSkippedNotWaitedOn) {
    // Each make function puts something odd at the entry's path and returns 0 if that worked.
    const struct {
        const char* what;
        std::function<int(const QByteArray& entry, const QByteArray& folder)> make;
    } cases[] = {
        {"a link to a FIFO",
         [](const QByteArray& entry, const QByteArray& folder) {
             const QByteArray fifo = folder + "/fifo";
             // The bitwise or runs both calls and is 0 only if both returned 0. Their order does
             // not matter, as a symbolic link may be made before its target exists.
             return mkfifo(fifo.constData(), 0600) | symlink(fifo.constData(), entry.constData());
         }},
        {"a FIFO", [](const QByteArray& entry,
                      const QByteArray&) { return mkfifo(entry.constData(), 0600); }},
        {"a link to a device",
         [](const QByteArray& entry, const QByteArray&) {
             // Opening this device does not block, but reading it never reaches an end, so a
             // reader that waits for the end of the file would hang here.
             return symlink("/dev/zero", entry.constData());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        HistoryStore store(dir.filePath(QStringLiteral("history")));
        HistoryEntry e = EntryFor("KV-10231", 0);
        QString error;
        // One ordinary entry creates the folder and must still be listed beside the odd one.
        ASSERT_TRUE(store.Add(e, &error)) << error.toStdString();
        const QString folder = QDir(store.Root()).filePath(HistoryStore::FolderName("KV-10231"));
        const QString odd = QDir(folder).filePath(QStringLiteral("00000005.json"));
        ASSERT_EQ(c.make(QFile::encodeName(odd), QFile::encodeName(folder)), 0);
        struct stat before {};
        // lstat looks at the link itself and not at its target, so a link replaced by a regular
        // file would be noticed.
        ASSERT_EQ(lstat(QFile::encodeName(odd).constData(), &before), 0);

        int unreadable = 0;
        EXPECT_EQ(store.List("KV-10231", &unreadable).size(), 1u);
        // Whether the odd file is counted as unreadable or passed over silently is left open; it
        // may not be counted twice.
        EXPECT_LE(unreadable, 1);
        EXPECT_EQ(store.Instruments().size(), 1u);
        // Completing that entry in place is refused, and what is there stays.
        HistoryEntry odd5 = EntryFor("KV-10231", 5);
        // The id is set by hand so that Update aims at the odd file's name.
        odd5.id = QStringLiteral("00000005");
        EXPECT_FALSE(store.Update(odd5, &error));
        struct stat after {};
        ASSERT_EQ(lstat(QFile::encodeName(odd).constData(), &after), 0);
        // Just the file type is compared: a link must still be a link, and a FIFO a FIFO.
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
    }
}

TEST(HistoryStore, DropsTheOldestBeyondItsBound) {
    QTemporaryDir dir;
    EXPECT_EQ(HistoryStore(dir.path()).Bound(), 200) << "the utility's bound";
    // The same rule with a bound of five: every entry is a synced file, and two hundred of them
    // take long on a busy disk.
    HistoryStore store(dir.path(), 5);
    // Eight entries against a bound of five: 1 to 3 are dropped and 4 to 8 stay. Numbering goes on
    // past the dropped ones, so the newest is 00000008 and not 00000005.
    for (int n = 0; n < 8; ++n) {
        HistoryEntry e = EntryFor("KV-10231", n);
        QString error;
        ASSERT_TRUE(store.Add(e, &error)) << error.toStdString();
    }
    HistoryEntry other = EntryFor("KV-20488", 0);
    QString error;
    ASSERT_TRUE(store.Add(other, &error));
    const std::vector<HistoryEntry> listed = store.List("KV-10231");
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed.front().id, QStringLiteral("00000008"));
    EXPECT_EQ(listed.back().id, QStringLiteral("00000004"));
    // Counts the files on disk, as List alone could not show whether the dropped entries were
    // deleted or merely left out.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("KV-10231"))).entryList(QDir::Files).size(), 5);
    EXPECT_EQ(store.List("KV-20488").size(), 1u) << "the bound is per instrument";
}

TEST(HistoryStore, AnEntryReadsBackAsItWasWritten) {
    HistoryEntry e = EntryFor("KV-10231", 1);
    e.source = config::Source::Load;
    e.detail = QStringLiteral("/home/op/pump.json");
    // The missing old value has to come back as missing, not as empty text; the comparison of
    // changes below covers that.
    e.changes.push_back({Item{Item::Kind::Sensitivity}, std::nullopt, "32"});
    e.result = HistoryEntry::Result::Partial;
    e.notWritten = {Item{Item::Kind::Sensitivity}};
    e.message = QStringLiteral("The instrument did not accept the mode.");
    e.before.mode = cmd::ModeSetting{4, 2, 17};
    // Differs from the entry's time, so that mixing up the two fields would show.
    e.lastWrite = e.time.addSecs(3);
    QString error;
    const std::optional<HistoryEntry> back = config::FromEntryText(config::ToEntryText(e), &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->time, e.time);
    EXPECT_EQ(back->lastWrite, e.lastWrite);
    EXPECT_EQ(back->source, e.source);
    EXPECT_EQ(back->detail, e.detail);
    EXPECT_EQ(back->changes, e.changes);
    EXPECT_EQ(back->result, e.result);
    EXPECT_EQ(back->written, e.written);
    EXPECT_EQ(back->notWritten, e.notWritten);
    EXPECT_EQ(back->message, e.message);
    EXPECT_EQ(back->before.factors, e.before.factors);
    ASSERT_TRUE(back->before.mode);
    EXPECT_EQ(back->before.mode->sensitivity, 17);
    // Catches differences in text fields that are not compared above. It cannot stand alone: a
    // field missing from both texts would go unnoticed.
    EXPECT_EQ(config::ToEntryText(*back), config::ToEntryText(e));
}

// The journal in virtual time, on an instrument the test names.
class JournalTest : public ::testing::Test {
protected:
    // The identity source is set before anything is reported as seen, because what the journal
    // knows is held for one instrument. The lambdas read the members at each call, so a test moves
    // time or changes the instrument just by assigning to now or identity.
    JournalTest() {
        journal.SetStore(dir.path());
        journal.SetClock([this] { return now; });
        journal.SetIdentitySource([this] { return identity; });
        journal.SawMode({5, 1, 40});
        // Reporting the mode and all factors makes the known state complete. These values are the
        // baseline that the tests count changes from.
        for (const cmd::FactorInfo& info : cmd::AllFactors()) {
            journal.SawFactor(info.factor,
                              info.factor == cmd::Factor::DivisionFactor ? "0.25" : "1");
        }
    }
    // The journal is a single object that outlives the fixture, while its clock and identity
    // source capture this. They must be taken out before the members are destroyed, or a later
    // call would read a dead object.
    ~JournalTest() override {
        journal.SetClock({});
        journal.SetIdentitySource({});
        journal.SetStore(QStringLiteral("history"));
    }

    // One Mode page write of this mode, acknowledged (or not), as WriteMode records it.
    void ModeWrite(int output, int input, int sensitivity, bool acknowledged = true) {
        const cmd::ModeSetting mode{output, input, sensitivity};
        // The changes are worked out against the mode known so far, so this has to come before
        // SawMode; afterwards the new mode would equal the known one and there would be no change
        // to record.
        std::optional<Journal::Entry> entry =
            journal.Begin(config::Source::ModePage, journal.ModeChanges(mode), {});
        if (acknowledged) {
            journal.SawMode(mode);
        }
        // Begin gives no entry when nothing changes.
        if (entry) {
            // All three items are reported, whichever of them changed; the entry keeps those that
            // are among its changes.
            for (const Item::Kind k :
                 {Item::Kind::Output, Item::Kind::Input, Item::Kind::Sensitivity}) {
                if (acknowledged) {
                    entry->Written(Item{k});
                } else {
                    entry->NotWritten(Item{k});
                }
            }
            entry->Finish();
        }
    }
    // Needs an identity: calling this after identity.reset() would dereference an empty optional.
    std::vector<HistoryEntry> Entries() { return journal.Store().List(identity->serial); }

    QTemporaryDir dir;
    Journal& journal = Journal::Get();
    QDateTime now = kStart;
    std::optional<config::Identity> identity = config::Identity{"KV-10231", "Pump house"};
};

TEST_F(JournalTest, ASliderRunIsOneEntryAndAPauseStartsTheNext) {
    for (int s = 39; s >= 20; --s) {  // twenty steps, a second apart
        ModeWrite(5, 1, s);
        now = now.addSecs(1);
    }
    std::vector<HistoryEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].changes.size(), 1u);
    EXPECT_EQ(entries[0].changes[0].from, "40");
    EXPECT_EQ(entries[0].changes[0].to, "20");
    EXPECT_EQ(entries[0].before.mode->sensitivity, 40) << "the state before the first step";
    EXPECT_EQ(entries[0].time, kStart);
    // Twenty steps a second apart begin at second 0, so the last falls at second 19, while now has
    // already moved on to second 20.
    EXPECT_EQ(entries[0].lastWrite, kStart.addSecs(19));

    // Longer than the window after the last step: a new run.
    now = now.addSecs(Journal::kCoalesceSeconds);
    // Together with the second added after the last step, the gap is kCoalesceSeconds + 1, just
    // past the window.
    ModeWrite(5, 1, 21);
    entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].changes[0].from, "20");

    // An option change is a change of its own, and the step after it starts another entry.
    now = now.addSecs(1);
    ModeWrite(3, 1, 21);
    now = now.addSecs(1);
    ModeWrite(3, 1, 22);
    entries = Entries();
    // The two new entries are the output going from 5 to 3 and the sensitivity going from 21 to
    // 22.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(config::Key(entries[1].changes[0].item), std::string("output"));

    // A step the instrument refused is an entry of its own and ends the run, which keeps what
    // was written; the next step starts another.
    now = now.addSecs(1);
    ModeWrite(3, 1, 23, false);
    now = now.addSecs(1);
    ModeWrite(3, 1, 24);
    entries = Entries();
    ASSERT_EQ(entries.size(), 6u);
    // The refused 23 was never reported as seen, so the known sensitivity was still 22 when the
    // step to 24 began.
    EXPECT_EQ(entries[0].changes[0].from, "22");
    EXPECT_EQ(entries[0].changes[0].to, "24");
    EXPECT_EQ(entries[0].result, HistoryEntry::Result::Written);
    EXPECT_EQ(entries[1].changes[0].to, "23");
    EXPECT_EQ(entries[1].result, HistoryEntry::Result::NotWritten);
    EXPECT_EQ(entries[1].before.mode->sensitivity, 22);
    EXPECT_EQ(entries[2].changes[0].to, "22");
    EXPECT_EQ(entries[2].result, HistoryEntry::Result::Written);
}

TEST_F(JournalTest, OneEntryPerChangeAndNoneWithoutOne) {
    config::FactorTexts texts;
    for (const cmd::FactorInfo& info : cmd::AllFactors()) {
        // The known value is "1", so values are compared as numbers here and not as text.
        texts[static_cast<std::size_t>(info.queryIndex)] = "1.00";  // the same values
    }
    // The factor's own value serves as the index here, while the loop used queryIndex; the two
    // must agree for this to replace the right text.
    texts[static_cast<std::size_t>(cmd::Factor::DivisionFactor)] = "0.250";
    EXPECT_TRUE(journal.FactorChanges(texts).empty());
    EXPECT_FALSE(journal.Begin(config::Source::FactorsPage, journal.FactorChanges(texts), {}));
    EXPECT_FALSE(journal.Begin(config::Source::ModePage, journal.ModeChanges({5, 1, 40}), {}));
    EXPECT_TRUE(Entries().empty());

    texts[static_cast<std::size_t>(cmd::Factor::DivisionFactor)] = "0.7";  // written as 0.5
    const std::vector<Change> changes = journal.FactorChanges(texts);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].to, "0.5");
    std::optional<Journal::Entry> entry = journal.Begin(config::Source::FactorsPage, changes, {});
    ASSERT_TRUE(entry);
    entry->Written(Item{Item::Kind::Factor, cmd::Factor::RateScaling});  // not a change: not kept
    entry->Written(Item{Item::Kind::Factor, cmd::Factor::DivisionFactor});
    entry->Finish();
    // Without this the known value would stay 0.25, and the next save would list the division
    // factor as changed again and show the wrong state before it.
    journal.SawFactor(cmd::Factor::DivisionFactor, "0.5");
    // Two Factors page saves in a row are two entries, however close together.
    texts[static_cast<std::size_t>(cmd::Factor::Offset)] = "2";
    entry = journal.Begin(config::Source::FactorsPage, journal.FactorChanges(texts), {});
    ASSERT_TRUE(entry);
    // Nothing was reported as written or refused, yet the entry still counts in the history.
    entry->Finish();
    const std::vector<HistoryEntry> entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].written,
              (std::vector<Item>{{Item::Kind::Factor, cmd::Factor::DivisionFactor}}));
    EXPECT_EQ(entries[1].before.Factor(cmd::Factor::DivisionFactor), "0.25");
    EXPECT_EQ(entries[0].before.Factor(cmd::Factor::DivisionFactor), "0.5");
}

TEST_F(JournalTest, WhatIsKnownBelongsToOneInstrument) {
    // Confirms the starting point, so that the gaps found below come from the change of instrument
    // and not from values that were never reported.
    EXPECT_TRUE(journal.Known().Complete());
    identity = config::Identity{"KV-20488", "Boiler"};
    const config::Configuration other = journal.Known();
    EXPECT_EQ(other.instrument.serial, "KV-20488");
    EXPECT_FALSE(other.mode);
    EXPECT_FALSE(other.Factor(cmd::Factor::Offset));
    // Never read: a write counts as a change from "unknown".
    const std::vector<Change> changes = journal.ModeChanges({5, 1, 40});
    // These are the very values the first instrument had, yet all three count as changes, because
    // nothing carries over from one instrument to the next.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_FALSE(changes[0].from);

    identity.reset();
    // The list of changes is not empty, so it is the missing identity that prevents the entry.
    EXPECT_FALSE(journal.Begin(config::Source::ModePage, changes, {})) << "no instrument, no entry";

    // An instrument that went and came back is read anew before anything counts as known.
    identity = config::Identity{"KV-20488", "Boiler"};
    journal.SawMode({5, 1, 40});
    EXPECT_TRUE(journal.Known().mode);
    // The identity stays the same here, so it takes this call to drop what was known.
    journal.Forget();
    EXPECT_FALSE(journal.Known().mode);
}

TEST_F(JournalTest, AHistoryThatCannotBeStoredDoesNotStopTheWrite) {
    // No folder can be created under /proc, not even by root, so storing fails whoever runs the
    // test.
    journal.SetStore(QStringLiteral("/proc/quorvel-history"));
    QString error;
    std::optional<Journal::Entry> entry =
        journal.Begin(config::Source::ModePage, journal.ModeChanges({5, 1, 30}), {}, &error);
    ASSERT_TRUE(entry) << "the write goes on";
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(journal.LastError(), error);
    // Finishing an entry that could not be stored must do no harm, since the caller goes on as
    // usual after a failed Begin.
    entry->Finish();
}

}  // namespace

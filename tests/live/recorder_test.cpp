// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder: rows as the feed brings them, a recording that survives SIGKILL, and one that
// stops with a message when its file cannot be written any more.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "csv_reader.h"
#include "readings/csv.h"
#include "readings/feed.h"
#include "readings/recorder.h"
#include "readings/schema.h"
#include "scratch_dir.h"

namespace {

using live::Feed;
using live::Recorder;

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RecorderTest : public ::testing::Test {
protected:
    QString Path(const char* name) const {
        return QString::fromStdString(dir.path().string()) + u'/' + QLatin1StringView(name);
    }
    test_support::ScratchDir dir;
    Feed feed;
    const live::Reading reading{QStringLiteral("12.5"), QStringLiteral("2.50"),
                                QStringLiteral("V"),    QStringLiteral("1.0"),
                                QStringLiteral("20.0"), QStringLiteral("345")};
};

TEST_F(RecorderTest, RowsComeInTheOrderOfTheFeedEachWrittenAtOnce) {
    Recorder recorder(feed);
    QString error;
    ASSERT_TRUE(recorder.Start(Path("a.csv"), &error)) << error.toStdString();
    feed.InstrumentConnected(
        {QStringLiteral("SN1"), QStringLiteral("Pump"), QStringLiteral("USB COM5")});
    feed.PollAnswered(reading);
    // On disk before anything else happens: no buffer holds it back.
    std::vector<QStringList> rows;
    ASSERT_TRUE(test_support::ParseCsv(ReadAll(Path("a.csv")), &rows));
    ASSERT_EQ(rows.size(), 3u);
    feed.StatisticsReset();
    feed.PollUnanswered();  // no row
    recorder.Stop();
    feed.PollAnswered(reading);  // after the end: no row
    rows.clear();
    ASSERT_TRUE(test_support::ParseCsv(ReadAll(Path("a.csv")), &rows));
    ASSERT_EQ(rows.size(), 4u);
    for (const QStringList& row : rows) {
        EXPECT_EQ(row.size(), 15);
    }
    EXPECT_EQ(rows[0],
              (live::ReadingFieldNames() + QStringList{"event", "item", "old_value", "new_value"}));
    EXPECT_EQ(rows[1][11], QStringLiteral("connect"));
    EXPECT_EQ(rows[2].mid(1, 11), (QStringList{"SN1", "Pump", "USB COM5", "12.5", "2.50", "V",
                                               "1.0", "20.0", "345", "1", "poll"}));
    EXPECT_EQ(rows[3].mid(4, 7), QStringList(7, QString()));  // an event has no reading
    EXPECT_EQ(rows[3][11], QStringLiteral("reset"));
    EXPECT_TRUE(QDateTime::fromString(rows[2][0], Qt::ISODateWithMs).isValid());
}

// A recording belongs to one instrument: another one ends it, with the switch as its last row
// and under the recorded instrument's name, whether it takes over at once or after a disconnect.
// Its own instrument over another link, or back after a disconnect, goes on in the same file.
TEST_F(RecorderTest, AnotherInstrumentEndsTheRecordingWithItsEventsWrittenAndTheFileClosed) {
    const live::Instrument pump{QStringLiteral("SN1"), QStringLiteral("Pump"),
                                QStringLiteral("Wi-Fi 127.0.0.1")};
    const live::Instrument pumpUsb{QStringLiteral("SN1"), QStringLiteral("Pump"),
                                   QStringLiteral("USB COM3")};
    const live::Instrument fan{QStringLiteral("SN2"), QStringLiteral("Fan"),
                               QStringLiteral("USB COM6")};
    const struct {
        const char* name;
        bool disconnectFirst;
    } cases[] = {{"switch.csv", false}, {"reconnect.csv", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Feed source;
        Recorder recorder(source);
        QSignalSpy stopped(&recorder, &Recorder::stopped);
        QSignalSpy away(&recorder, &Recorder::switchedAway);
        source.InstrumentConnected(pump);
        ASSERT_TRUE(recorder.Start(Path(c.name), nullptr));
        source.PollAnswered(reading);
        source.InstrumentConnected(pumpUsb);  // the same instrument over its cable
        source.PollAnswered(reading);
        source.InstrumentDisconnected();
        source.InstrumentConnected(pumpUsb);  // back: still its recording
        source.PollAnswered(reading);
        source.SetSilent(true);  // falls silent, and then another one is taken
        if (c.disconnectFirst) {
            source.InstrumentDisconnected();
        }
        source.InstrumentConnected(fan);
        EXPECT_FALSE(recorder.IsRecording());
        source.PollAnswered(reading);
        source.StatisticsReset();
        ASSERT_EQ(stopped.count(), 1);
        EXPECT_TRUE(stopped[0][1].toString().isEmpty());
        ASSERT_EQ(away.count(), 1);
        EXPECT_EQ(away[0][1].value<live::Instrument>().serial, QStringLiteral("SN1"));
        EXPECT_EQ(away[0][2].value<live::Instrument>(), fan);

        std::vector<QStringList> rows;
        ASSERT_TRUE(test_support::ParseCsv(ReadAll(Path(c.name)), &rows));
        std::vector<QString> kinds;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            kinds.push_back(rows[i][11]);
            EXPECT_EQ(rows[i][1], QStringLiteral("SN1")) << i;  // never a row of SN2
        }
        std::vector<QString> expected = {"poll",    "switch", "poll",         "disconnect",
                                         "connect", "poll",   "silence start"};
        expected.push_back(c.disconnectFirst ? "disconnect" : "switch");
        EXPECT_EQ(kinds, expected);
        // No answer came: the silence has no end in the file.
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), QStringLiteral("silence end")), 0);
        if (!c.disconnectFirst) {
            EXPECT_EQ(rows.back().mid(12), (QStringList{{}, "Pump (SN1)", "Fan (SN2)"}));
        }
        EXPECT_EQ(rows[3][3], QStringLiteral("USB COM3"));
    }
}

TEST_F(RecorderTest, AKilledRecordingLeavesAValidFileOfWholeRows) {
    const QString path = Path("killed.csv");
    QProcess child;
    child.start(QStringLiteral(LIVE_RECORD_CHILD), {path});
    ASSERT_TRUE(child.waitForStarted());
    // Mid-recording: once a good number of rows are there.
    for (int i = 0; i < 1000 && ReadAll(path).count('\n') < 300; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    std::vector<QStringList> rows;
    const QByteArray data = ReadAll(path);
    ASSERT_TRUE(test_support::ParseCsv(data, &rows)) << data.right(200).toStdString();
    ASSERT_GE(rows.size(), 300u);
    ASSERT_LT(rows.size(), 200'002u) << "the child was not killed mid-recording";
    // Every poll in order, none missing between the first and the last.
    for (std::size_t i = 2; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 15);
        EXPECT_EQ(rows[i][4], QString::number(i - 2));
        EXPECT_EQ(rows[i][2], QStringLiteral("Pump, north"));
        EXPECT_EQ(rows[i][9], QStringLiteral("\"7\""));
        EXPECT_EQ(rows[i][10], QString::number(i - 1));  // seq: every poll, none lost
    }
}

TEST_F(RecorderTest, AFullDiskStopsTheRecordingAndKeepsTheRowsBefore) {
    const QString path = Path("full.csv");
    Recorder recorder(feed);
    QSignalSpy stopped(&recorder, &Recorder::stopped);
    ASSERT_TRUE(recorder.Start(path, nullptr));
    feed.InstrumentConnected({QStringLiteral("SN1"), QStringLiteral("Pump"), QString()});
    const qint64 before = QFileInfo(path).size();
    // The file may grow by one and a half rows more: the second row is cut short.
    const qint64 row = live::PollLine(feed.Now(), feed.Current(), reading, 1).size();
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const struct rlimit previous = limit;
    limit.rlim_cur = static_cast<rlim_t>(before + row + row / 2);
    ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (int i = 0; i < 3; ++i) {
        feed.PollAnswered(reading);
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ::signal(SIGXFSZ, SIG_DFL);

    EXPECT_FALSE(recorder.IsRecording());
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_FALSE(stopped[0][1].toString().isEmpty());
    std::vector<QStringList> rows;
    ASSERT_TRUE(test_support::ParseCsv(ReadAll(path), &rows));
    ASSERT_EQ(rows.size(), 3u);  // header, connect, the one poll that fitted
    EXPECT_EQ(rows[2][11], QStringLiteral("poll"));
}

TEST_F(RecorderTest, ARemovedFolderStopsTheRecordingWithAMessage) {
    ASSERT_TRUE(QDir(QString::fromStdString(dir.path().string())).mkdir(QStringLiteral("sub")));
    Recorder recorder(feed);
    QSignalSpy stopped(&recorder, &Recorder::stopped);
    ASSERT_TRUE(recorder.Start(Path("sub/r.csv"), nullptr));
    feed.PollAnswered(reading);
    ASSERT_TRUE(QDir(Path("sub")).removeRecursively());
    feed.PollAnswered(reading);
    EXPECT_FALSE(recorder.IsRecording());
    ASSERT_EQ(stopped.count(), 1);
    EXPECT_TRUE(stopped[0][1].toString().contains(QStringLiteral("r.csv")));
}

TEST_F(RecorderTest, AFileThatCannotBeCreatedIsReported) {
    Recorder recorder(feed);
    QString error;
    EXPECT_FALSE(recorder.Start(Path("no/such/folder/r.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(recorder.IsRecording());
}

// Item 3: a recording is the operator's data, created 0600 whatever the umask; a FIFO or a
// device at the chosen path is refused at once, never waited on.
TEST_F(RecorderTest, ARecordingIsPrivateAndOnlyARegularFile) {
    const mode_t old = umask(022);
    dir.Write("old.csv", "old");
    ::chmod((dir / "old.csv").c_str(), 0644);
    ASSERT_EQ(mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    const struct {
        const char* name;
        bool started;
    } cases[] = {{"new.csv", true}, {"old.csv", true}, {"fifo.csv", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder(feed);
        QString error;
        EXPECT_EQ(recorder.Start(Path(c.name), &error), c.started) << error.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat((dir / c.name).c_str(), &st), 0);
        if (c.started) {
            EXPECT_EQ(st.st_mode & 07777, 0600u);
            recorder.Stop();
        } else {
            EXPECT_TRUE(S_ISFIFO(st.st_mode));
            EXPECT_TRUE(error.contains(QLatin1String("FIFO"))) << error.toStdString();
        }
    }
    umask(old);
}

}  // namespace

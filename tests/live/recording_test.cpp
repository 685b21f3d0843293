// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings read back: files as the recorder and quorvelctl read --csv write them (made here
// with their own row writers), damaged rows, files of other programs, the gaps and the events,
// the thinning, and the export of a range.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>

#include <atomic>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "readings/csv.h"
#include "readings/feed.h"
#include "readings/recording.h"
#include "readings/schema.h"
#include "scratch_dir.h"

namespace {

// 2027-01-15 08:00:00 UTC in milliseconds since the epoch. The rows of these tests are dated as
// offsets from this whole second, so an expected time can be read off as kStart plus a number.
constexpr std::int64_t kStart = 1'800'000'000'000;

// The comma in the name makes the writers quote the field in each row, so the check of the name
// after reading also shows that the quoting is undone.
const live::Instrument kPump{QStringLiteral("KV-10231"), QStringLiteral("Pump, house"),
                             QStringLiteral("USB COM3")};

// UTC keeps the rows the same whatever time zone the test machine is set to.
QDateTime At(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Only time, rate and sequence vary; the other fields are constants that
// ValuesEventsAndAlarmLevelsAsWritten checks by value. QString::number keeps six significant
// digits, so a rate with more of them reads back rounded. Callers that leave seq out repeat 1 in
// every row, and those rows must still not count as damaged.
QByteArray Poll(std::int64_t ms, double rate, std::uint64_t seq = 1) {
    return live::PollLine(At(ms), kPump,
                          {QString::number(rate), QStringLiteral("2.5"), QStringLiteral("V"),
                           QStringLiteral("1.5"), QStringLiteral("90.25"), QStringLiteral("1000")},
                          seq);
}

QByteArray Event(std::int64_t ms, live::EventKind kind, const QString& item = {},
                 const QString& old = {}, const QString& now = {}) {
    return live::EventLine(At(ms), kPump, {kind, item, old, now});
}

// A row as read --csv writes it: the eleven reading fields without the four event columns, so the
// reader has to accept this shorter layout too.
QByteArray ReadCsv(std::int64_t ms, double rate) {
    live::ReadingRow row{At(ms),
                         kPump.serial,
                         kPump.name,
                         kPump.link,
                         QString::number(rate),
                         QStringLiteral("12.5"),
                         QStringLiteral("mA"),
                         QStringLiteral("1"),
                         QStringLiteral("2"),
                         QStringLiteral("3"),
                         1};
    return live::ReadingCsvLine(row);
}

// Binary mode keeps CR LF, bare LF and zero bytes exactly as given. The stream is a temporary,
// closed at the end of its statement, so the file is complete before its path is returned. An
// existing file of that name is replaced.
std::string Write(const test_support::ScratchDir& dir, const std::string& name,
                  const QByteArray& bytes) {
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
}

// The events by the words of the file; the recording's edges as "start" and "stop".
std::vector<std::string> Kinds(const live::Recording& r) {
    std::vector<std::string> kinds;
    for (const live::RecordedEvent& e : r.events) {
        // The edge is looked at before the kind, so the start and stop that the reader adds never
        // appear under an event's word.
        kinds.push_back(e.edge == live::RecordedEvent::Edge::Start ? "start"
                        : e.edge == live::RecordedEvent::Edge::Stop
                            ? "stop"
                            : live::EventWord(e.kind).toStdString());
    }
    return kinds;
}

// Each case is written to a file, read, and compared either with a part of the refusal or with the
// counts of readings, damaged rows, pieces and events. A new kind of file needs only a new entry
// in the table.
TEST(RecordingRead, FilesOfEveryKind) {
    const QByteArray header = live::HeaderLine();
    // Four polls in three pieces: 250 and 500 ms, then 5000, then 5250. The last two are only 250
    // ms apart, so it is the disconnect between them that parts them, not the clock.
    QByteArray everyEvent = header;
    everyEvent += Event(kStart, live::EventKind::Connect);
    everyEvent += Poll(kStart + 250, 10);
    everyEvent += Event(kStart + 300, live::EventKind::Reset);
    everyEvent += Event(kStart + 400, live::EventKind::Factor, QStringLiteral("High Alarm"),
                        QStringLiteral("80"), QStringLiteral("90"));
    // The item and both values hold commas, so this row is whole only if quoted fields are split
    // correctly.
    everyEvent += Event(kStart + 450, live::EventKind::Mode, QStringLiteral("Output, Input"),
                        QStringLiteral("0 - 5V, Reed Contact (I/P A)"),
                        QStringLiteral("4 - 20mA, Reed Contact (I/P A)"));
    everyEvent += Event(kStart + 460, live::EventKind::Sensitivity, QStringLiteral("Sensitivity"),
                        QStringLiteral("3"), QStringLiteral("5"));
    everyEvent += Poll(kStart + 500, 11);
    everyEvent += Event(kStart + 3000, live::EventKind::SilenceStart);
    everyEvent += Event(kStart + 5000, live::EventKind::SilenceEnd);
    everyEvent += Poll(kStart + 5000, 12);
    everyEvent += Event(kStart + 5100, live::EventKind::Disconnect);
    everyEvent += Event(kStart + 5200, live::EventKind::Connect);
    everyEvent += Poll(kStart + 5250, 13);
    everyEvent += Event(kStart + 5300, live::EventKind::Switch, {}, QStringLiteral("A (1)"),
                        QStringLiteral("B (2)"));

    // Five bad rows around two good polls. The polls are 500 ms apart and must stay one piece:
    // damaged rows in between do not break the line.
    QByteArray damaged = header + Poll(kStart, 1);
    damaged += "2026-13-45T99:00:00.000Z,KV-10231,P,USB COM3,1,,,,,,1,poll,,,\r\n";  // bad time
    damaged += "not,enough,fields\r\n";
    damaged += Poll(kStart + 250, 2).replace("poll", "jump");  // an event we do not know
    damaged += QByteArray(70'000, 'x') + "\r\n";               // longer than any row of ours
    // A good row after the overlong one shows that the reader finds its place again at the next
    // line end.
    damaged += Poll(kStart + 500, 3);
    // This one has to come last: a quoted CSV field may run across line ends, so an open quote
    // could take in the rows after it.
    damaged += "\"unclosed,quote";

    // From 250 to 9000 ms nothing is written, and no event says why. The 8750 ms alone must split
    // the four polls into two pieces.
    QByteArray gap = header + Poll(kStart, 1) + Poll(kStart + 250, 2) + Poll(kStart + 9000, 3) +
                     Poll(kStart + 9250, 4);
    QByteArray readCsv = live::ReadingCsvHeader();
    for (int i = 0; i < 5; ++i) {
        readCsv += ReadCsv(kStart + i * 1000, i);
    }
    QByteArray lf = header + Poll(kStart, 7) + Poll(kStart + 250, 8);
    lf.replace("\r\n", "\n");

    // For a refused file only the error text is compared, so its counts are just filled with
    // zeros. The picture's bytes need their length, 11, spelled out, because a plain literal would
    // end at its first zero byte.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;  // a part of the refusal; nullptr: read
        std::size_t readings;
        std::int64_t damaged;
        std::size_t pieces;
        std::vector<std::string> kinds;
    } cases[] = {
        {"every event",
         everyEvent,
         nullptr,
         4,
         0,
         3,
         {"start", "connect", "reset", "factor", "mode", "sensitivity", "silence start",
          "silence end", "disconnect", "connect", "switch", "stop"}},
        {"read --csv", readCsv, nullptr, 5, 0, 1, {"start", "stop"}},
        {"damaged rows", damaged, nullptr, 2, 5, 1, {"start", "stop"}},
        {"a gap", gap, nullptr, 4, 0, 2, {"start", "stop"}},
        {"one row", header + Poll(kStart, 5), nullptr, 1, 0, 1, {"start", "stop"}},
        {"line feeds only", lf, nullptr, 2, 0, 1, {"start", "stop"}},
        {"empty", QByteArray(), "empty", 0, 0, 0, {}},
        {"header only", header, "no rows", 0, 0, 0, {}},
        {"only damaged rows", header + "a,b\r\n", "none of its 1 rows", 0, 0, 0, {}},
        {"another program's CSV",
         "Date,Temperature\r\n2026-12-15,21.5\r\n",
         "column 1 of its header is \"Date\"",
         0,
         0,
         0,
         {}},
        {"columns missing", "time,serial,name\r\n", "3 columns", 0, 0, 0, {}},
        {"a picture", QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11), "column 1", 0, 0, 0, {}},
    };
    test_support::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write(dir, "file.csv", c.bytes);
        const live::RecordingResult result = live::ReadRecording(QString::fromStdString(path));
        if (c.error != nullptr) {
            EXPECT_EQ(result.recording, nullptr);
            EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.error)))
                << result.error.toStdString();
            // A refused file has no recording, so the checks below would dereference null.
            continue;
        }
        ASSERT_NE(result.recording, nullptr) << result.error.toStdString();
        const live::Recording& r = *result.recording;
        EXPECT_EQ(r.Size(), c.readings);
        EXPECT_EQ(r.damaged, c.damaged);
        EXPECT_EQ(r.damagedLines.size(), static_cast<std::size_t>(c.damaged));
        EXPECT_EQ(r.pieceStarts.size(), c.pieces);
        EXPECT_EQ(Kinds(r), c.kinds);
        // Who, as written (a spreadsheet's apostrophe would be taken off).
        EXPECT_EQ(r.serial, kPump.serial);
        EXPECT_EQ(r.name, kPump.name);
        EXPECT_EQ(r.link, kPump.link);
    }
}

TEST(RecordingRead, ValuesEventsAndAlarmLevelsAsWritten) {
    QByteArray bytes = live::HeaderLine();
    bytes += Poll(kStart, 10.5, 1);
    bytes += Event(kStart + 100, live::EventKind::Factor, QStringLiteral("High Alarm"),
                   QStringLiteral("80"), QStringLiteral("90"));
    bytes += Event(kStart + 200, live::EventKind::Factor, QStringLiteral("Low Alarm"), QString(),
                   QStringLiteral("5"));
    bytes += Poll(kStart + 250, 20.25, 2);
    // A different serial and name in the last row. Its time still ends the recording: the last
    // event is at 300 ms, 50 ms after the last poll.
    bytes += live::EventLine(At(kStart + 300),
                             {QStringLiteral("=1+1"), QStringLiteral("x"), QStringLiteral("y")},
                             {live::EventKind::Reset, {}, {}, {}});
    test_support::ScratchDir dir;
    const live::RecordingResult result =
        live::ReadRecording(QString::fromStdString(Write(dir, "r.csv", bytes)));
    ASSERT_NE(result.recording, nullptr) << result.error.toStdString();
    const live::Recording& r = *result.recording;
    ASSERT_EQ(r.Size(), 2U);
    EXPECT_TRUE(r.withEvents);
    EXPECT_EQ(r.ms[1], kStart + 250);
    EXPECT_EQ(r.rate[1], 20.25);
    EXPECT_FLOAT_EQ(r.analogue[1], 2.5F);
    EXPECT_FLOAT_EQ(r.minimum[1], 1.5F);
    EXPECT_FLOAT_EQ(r.maximum[1], 90.25F);
    EXPECT_EQ(live::Recording::UnitText(r.unit[1]), QStringLiteral("V"));
    // Index 0 is the start edge added by the reader, so the first event row of the file is at
    // index 1.
    const live::RecordedEvent& factor = r.events[1];
    EXPECT_EQ(factor.kind, live::EventKind::Factor);
    EXPECT_EQ(factor.ms, kStart + 100);
    EXPECT_EQ(factor.item, QStringLiteral("High Alarm"));
    EXPECT_EQ(factor.oldValue, QStringLiteral("80"));
    EXPECT_EQ(factor.newValue, QStringLiteral("90"));
    EXPECT_EQ(r.events.front().ms, kStart);
    EXPECT_EQ(r.events.back().ms, kStart + 300);
    // The High Alarm was 80 from the start until it changed; the Low Alarm not known until set.
    ASSERT_EQ(r.highAlarm.size(), 2U);
    // The first step comes from the old value of the first change, dated back to the start of the
    // recording; the second begins at the change itself.
    EXPECT_EQ(r.highAlarm[0].fromMs, kStart);
    EXPECT_EQ(r.highAlarm[0].value, 80.0);
    EXPECT_EQ(r.highAlarm[1].fromMs, kStart + 100);
    EXPECT_EQ(r.highAlarm[1].value, 90.0);
    ASSERT_EQ(r.lowAlarm.size(), 2U);
    // The first Low Alarm change has an empty old value. The step from the start is still there,
    // but holds no value rather than 0.
    EXPECT_FALSE(r.lowAlarm[0].value.has_value());
    EXPECT_EQ(r.lowAlarm[1].value, 5.0);
    // Nearest gives an index into the readings at 0 and 250 ms. For 200 the distances are 200 and
    // 50, so index 1; for 100 they are 100 and 150, so index 0.
    EXPECT_EQ(*r.Nearest(kStart + 200), 1U);
    EXPECT_EQ(*r.Nearest(kStart + 100), 0U);
}

TEST(RecordingRead, TimesOfTheSchemaAndOthers) {
    // The epoch itself gives 0, which must stay distinct from no value. A fraction may have fewer
    // than three digits, and an offset is taken off: 13:34:56.7+01:00 is 12:34:56.700 UTC.
    const struct {
        const char* text;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"1970-01-01T00:00:00.000Z", 0},
        {"2026-12-15T12:34:56.789Z", 1'797'338'096'789},
        {"2026-12-15T12:34:56Z", 1'797'338'096'000},
        {"2026-12-15T13:34:56.7+01:00", 1'797'338'096'700},
        {"2026-12-15T12:34:56.789", std::nullopt},  // no zone
        {"2026-02-30X12:34:56Z", std::nullopt},
        {"2026-12-15T25:00:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(live::ParseUtcMs(c.text), c.ms);
    }
}

TEST(RecordingRead, OnlyRegularFilesAndCancel) {
    test_support::ScratchDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
    // Nobody writes the FIFO: waiting on it would hang here.
    const live::RecordingResult fifo =
        live::ReadRecording(QString::fromStdString(dir / "fifo.csv"));
    EXPECT_EQ(fifo.recording, nullptr);
    EXPECT_TRUE(fifo.error.contains(QStringLiteral("FIFO"))) << fifo.error.toStdString();
    const live::RecordingResult none = live::ReadRecording(QString::fromStdString(dir / "none"));
    EXPECT_TRUE(none.error.contains(QStringLiteral("No such file"))) << none.error.toStdString();

    // Large enough that progress is reported before the last byte is read; a small file could be
    // done before the cancel is noticed.
    QByteArray bytes = live::HeaderLine();
    for (int i = 0; i < 40'000; ++i) {
        bytes += Poll(kStart + i * 250, i);
    }
    const QString path = QString::fromStdString(Write(dir, "big.csv", bytes));
    std::atomic<bool> cancel{false};
    std::int64_t lastDone = 0;
    // The flag is set from inside the progress callback, so the reader must look at it again after
    // reporting. Progress is counted in bytes of the file, not in rows.
    const live::RecordingResult cancelled =
        live::ReadRecording(path, &cancel, [&](std::int64_t done, std::int64_t total) {
            EXPECT_EQ(total, bytes.size());
            lastDone = done;
            cancel = true;
        });
    // Only the callback sets the flag, so this also proves that it ran; the check of lastDone
    // alone would pass without a single call.
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.recording, nullptr);
    EXPECT_LT(lastDone, bytes.size());
}

TEST(RecordingRead, ThinnedLineKeepsEveryColumnsPeakAndTheGaps) {
    // A day at four readings a second with a gap, and a one-reading spike in it.
    QByteArray bytes = live::HeaderLine();
    // 345,600 readings: the spike is at index 115,200 and the gap before index 172,800. The sine
    // stays between 30 and 70, so 999 is the one peak that could be lost.
    const std::int64_t count = 24 * 3600 * 4;
    std::vector<double> values;
    std::vector<std::int64_t> times;
    std::int64_t t = kStart;
    for (std::int64_t i = 0; i < count; ++i) {
        double v = 50.0 + 20.0 * std::sin(static_cast<double>(i) / 5000.0);
        if (i == count / 3) {
            v = 999.0;
        }
        if (i == count / 2) {
            t += 3'600'000;  // an hour of nothing
        }
        // Rounded to the six digits that Poll writes. Without this the exact comparisons with the
        // values read back would fail.
        v = QString::number(v).toDouble();  // as written
        values.push_back(v);
        times.push_back(t);
        bytes += Poll(t, v, static_cast<std::uint64_t>(i + 1));
        t += 250;
    }
    test_support::ScratchDir dir;
    const QString path = QString::fromStdString(Write(dir, "day.csv", bytes));
    const live::RecordingResult result = live::ReadRecording(path);
    ASSERT_NE(result.recording, nullptr) << result.error.toStdString();
    const live::Recording& r = *result.recording;
    ASSERT_EQ(r.Size(), static_cast<std::size_t>(count));
    const std::vector<QList<QPointF>> all = r.Decimated(r.FirstMs(), r.LastMs(), 800, 64);
    ASSERT_EQ(all.size(), 2U);  // the hour of nothing is a gap
    EXPECT_LT(all[0].back().x(), static_cast<double>(times[count / 2]));
    // The first reading after the gap must itself begin the second piece, not be thinned away.
    EXPECT_EQ(all[1].front().x(), static_cast<double>(times[count / 2]));
    std::size_t points = 0;
    bool spike = false;
    for (const QList<QPointF>& piece : all) {
        points += static_cast<std::size_t>(piece.size());
        for (const QPointF& p : piece) {
            spike = spike || p.y() == 999.0;
        }
    }
    EXPECT_TRUE(spike);
    // A lowest and a highest point for each of 800 columns, with four to spare: at most 1,604
    // points for the whole day.
    EXPECT_LE(points, 2U * 800U + 4U);
    const auto range = r.Range(r.FirstMs(), r.LastMs());
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->second, 999.0);
    EXPECT_EQ(range->first, *std::min_element(values.begin(), values.end()));

    // Zoomed in to a minute: every reading, and the ones just outside.
    const std::int64_t from = times[1000];
    const std::vector<QList<QPointF>> minute = r.Decimated(from, from + 60'000, 800, 64);
    ASSERT_EQ(minute.size(), 1U);
    // A minute holds 240 steps of 250 ms, so 241 readings with both ends, and one more on either
    // side lets the line run to the edges of the view: 243.
    EXPECT_EQ(minute[0].size(), 240 + 1 + 2);
    EXPECT_EQ(minute[0].front().y(), values[999]);

    // The export of that minute reads back as those readings.
    QString error;
    const QString part = QString::fromStdString(dir / "minute.csv");
    ASSERT_TRUE(live::ExportRecordingRange(path, from, from + 60'000, part, &error))
        << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(part.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    const live::RecordingResult back = live::ReadRecording(part);
    ASSERT_NE(back.recording, nullptr) << back.error.toStdString();
    // Both ends of the range are included, but not the neighbours that Decimated adds: 241
    // readings, the first exactly at from.
    EXPECT_EQ(back.recording->Size(), 241U);
    EXPECT_EQ(back.recording->ms.front(), from);
    EXPECT_EQ(back.recording->rate.front(), values[1000]);
    // Exporting onto the source must be refused, since opening it for writing would empty the file
    // still being read. The range does hold a reading, the one at from, so it is not refused for
    // being empty; the next line checks that the source is still whole.
    EXPECT_FALSE(live::ExportRecordingRange(path, from, from + 1, path, &error));
    EXPECT_EQ(live::ReadRecording(path).recording->Size(), static_cast<std::size_t>(count));
}

}  // namespace

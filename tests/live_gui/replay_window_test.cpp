// SPDX-License-Identifier: GPL-3.0-or-later
// A recording looked at again, offscreen: a recording with every kind of event and alarm
// changes (markers, the list, hovering, centring), the cursor at a known row, a refused file and
// a cancel, and a week at four readings a second opened, zoomed and panned by wheel, drag and
// keys, then exported.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QImage>
#include <QLineSeries>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "live/replay_window.h"
#include "live/trend_chart_view.h"
#include "readings/csv.h"
#include "readings/feed.h"
#include "readings/recording.h"
#include "scratch_dir.h"

namespace {

using live::ReplayWindow;

constexpr std::int64_t kStart = 1'800'000'000'000;
const live::Instrument kPump{QStringLiteral("KV-10231"), QStringLiteral("Pump house"),
                             QStringLiteral("USB COM3")};

QDateTime At(std::int64_t ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QByteArray Poll(std::int64_t ms, double rate, std::uint64_t seq) {
    return live::PollLine(At(ms), kPump,
                          {QString::number(rate), QString::number(rate / 10), QStringLiteral("mA"),
                           QStringLiteral("1"), QString::number(rate + 1), QStringLiteral("7")},
                          seq);
}

QByteArray Event(std::int64_t ms, live::EventKind kind, const QString& item = {},
                 const QString& old = {}, const QString& now = {}) {
    return live::EventLine(At(ms), kPump, {kind, item, old, now});
}

QString Write(const test_support::ScratchDir& dir, const std::string& name, const QByteArray& b) {
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary).write(b.constData(), b.size());
    return QString::fromStdString(path);
}

bool OpenAndWait(ReplayWindow& window, const QString& path, int timeoutMs = 60'000) {
    QSignalSpy loaded(&window, &ReplayWindow::loaded);
    window.Open(path);
    return loaded.wait(timeoutMs) && loaded.front().front().toBool();
}

// A minute of readings with a reset, factor changes, a silence and an unplug in it.
QByteArray Minute() {
    QByteArray b = live::HeaderLine();
    std::uint64_t seq = 0;
    for (int i = 0; i < 240; ++i) {
        const std::int64_t t = kStart + i * 250;
        if (i == 40) {
            b += Event(t - 10, live::EventKind::Reset);
        }
        if (i == 80) {
            b += Event(t - 10, live::EventKind::Factor, QStringLiteral("High Alarm"),
                       QStringLiteral("80"), QStringLiteral("90"));
        }
        if (i >= 120 && i < 160) {
            if (i == 120) {
                b += Event(t, live::EventKind::SilenceStart);
            }
            continue;  // nothing answered
        }
        if (i == 160) {
            b += Event(t - 10, live::EventKind::SilenceEnd);
        }
        if (i == 200) {
            b += Event(t - 20, live::EventKind::Disconnect);
            b += Event(t - 10, live::EventKind::Connect);
        }
        b += Poll(t, 50 + i % 10, ++seq);
    }
    return b;
}

class ReplayWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(1000, 560);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    test_support::ScratchDir dir;
    ReplayWindow window;
};

TEST_F(ReplayWindowTest, EventsAreMarkedListedAndCentredOn) {
    ASSERT_TRUE(OpenAndWait(window, Write(dir, "minute.csv", Minute())));
    EXPECT_TRUE(window.windowTitle().contains(QStringLiteral("Pump house (KV-10231)")));
    EXPECT_TRUE(window.windowTitle().contains(
        live::LocalTimeText(kStart, QStringLiteral("yyyy-MM-dd HH:mm:ss"))));

    // The list: every event in order, the recording's start and end around them.
    const QStringList expected = {
        ReplayWindow::tr("Recording starts"),
        ReplayWindow::tr("Statistics reset"),
        QStringLiteral("High Alarm: 80 → 90"),
        ReplayWindow::tr("No answer (silence starts)"),
        ReplayWindow::tr("Answering again (silence ends)"),
        ReplayWindow::tr("Disconnected"),
        ReplayWindow::tr("Connected"),
        ReplayWindow::tr("Recording ends"),
    };
    QListWidget* list = window.EventList();
    ASSERT_EQ(list->count(), expected.size());
    for (int i = 0; i < list->count(); ++i) {
        EXPECT_TRUE(list->item(i)->text().endsWith(expected[i]))
            << list->item(i)->text().toStdString();
    }
    // A marker for each on the time axis, with its text on hover.
    const auto markers = window.Markers();
    ASSERT_EQ(markers.size(), static_cast<std::size_t>(expected.size()));
    EXPECT_EQ(markers[2].first, kStart + 80 * 250 - 10);
    EXPECT_TRUE(markers[2].second.endsWith(QStringLiteral("High Alarm: 80 → 90")));

    // The silence and the unplug are gaps in the line.
    const std::vector<QList<QPointF>> pieces = window.RatePieces();
    ASSERT_EQ(pieces.size(), 3U);
    EXPECT_EQ(pieces[0].back().x(), static_cast<double>(kStart + 119 * 250));
    EXPECT_EQ(pieces[1].front().x(), static_cast<double>(kStart + 160 * 250));
    EXPECT_EQ(pieces[2].front().x(), static_cast<double>(kStart + 200 * 250));

    // The High Alarm as it was: 80 until the change, 90 after.
    const std::vector<QList<QPointF>> high = window.AlarmLines(cmd::Factor::HighAlarm);
    ASSERT_EQ(high.size(), 1U);
    ASSERT_EQ(high[0].size(), 4);
    EXPECT_EQ(high[0][0].y(), 80.0);
    EXPECT_EQ(high[0][1].x(), static_cast<double>(kStart + 80 * 250 - 10));
    EXPECT_EQ(high[0][2].y(), 90.0);
    EXPECT_TRUE(window.AlarmLines(cmd::Factor::LowAlarm).empty());

    // Zoomed in, a click on an event in the list centres the chart on it.
    window.ZoomBy(static_cast<double>(kStart), 0.1);
    const auto before = window.ShownRange();
    QListWidgetItem* reset = list->item(1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(reset).center());
    const auto after = window.ShownRange();
    EXPECT_EQ(after.second - after.first, before.second - before.first);
    EXPECT_NEAR(static_cast<double>(after.first + after.second) / 2,
                static_cast<double>(kStart + 40 * 250 - 10), 1.0);

    // The cursor at a known reading: its time and values.
    window.PointAt(static_cast<double>(kStart + 17 * 250 + 50));
    const QString cursor = window.CursorText();
    EXPECT_TRUE(cursor.contains(
        live::LocalTimeText(kStart + 17 * 250, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))))
        << cursor.toStdString();
    EXPECT_TRUE(cursor.contains(QStringLiteral("Rate 57 "))) << cursor.toStdString();
    EXPECT_TRUE(cursor.contains(QStringLiteral("5.7 mA"))) << cursor.toStdString();
    EXPECT_TRUE(cursor.contains(QStringLiteral("Max. 58"))) << cursor.toStdString();
}

TEST_F(ReplayWindowTest, RefusedFilesAndDamagedRowsAreTold) {
    ASSERT_TRUE(OpenAndWait(window, Write(dir, "ok.csv", Minute())));
    const auto shown = window.ShownRange();
    QByteArray damaged = Minute();
    damaged.insert(damaged.indexOf("\r\n") + 2, "rubbish\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
        bool opens;
        const char* status;
    } cases[] = {
        {"other.csv", "Date,Value\r\n1,2\r\n", false, "\"Date\""},
        {"empty.csv", "", false, "empty"},
        {"damaged.csv", damaged, true, "rows 2)"},
        {"fifo.csv", {}, false, "FIFO"},  // nobody writes it: waiting on it would hang
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QString::fromStdString(dir / c.name);
        if (std::string(c.name) == "fifo.csv") {
            ASSERT_EQ(::mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        } else {
            Write(dir, c.name, c.bytes);
        }
        EXPECT_EQ(OpenAndWait(window, path), c.opens);
        EXPECT_TRUE(window.StatusText().contains(QString::fromUtf8(c.status)))
            << window.StatusText().toStdString();
        if (!c.opens) {
            // Told in a box that does not stop the window, which still shows the last one.
            auto* box = window.findChild<QMessageBox*>(QStringLiteral("recordingRefused"));
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(box->text().contains(path));
            box->close();
            QTest::qWait(0);
            EXPECT_EQ(window.ShownRange(), shown);
        } else {
            EXPECT_EQ(window.Path(), path);
        }
    }
}

TEST_F(ReplayWindowTest, AWeekOpensZoomsPansAndExports) {
    // A week at four readings a second, written as the recorder writes it.
    const std::int64_t count = 7LL * 24 * 3600 * 4;
    const QString path = QString::fromStdString(dir / "week.csv");
    {
        std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
        ASSERT_NE(f, nullptr);
        const QByteArray header = live::HeaderLine();
        std::fwrite(header.constData(), 1, static_cast<std::size_t>(header.size()), f);
        // The rows differ only in time, rate and seq: one line made once, its fields filled in.
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t ms = kStart + i * 250;
            const double rate = i == count / 2 ? 5000.0 : 50.0 + static_cast<double>(i % 100);
            std::fprintf(f, "%s,KV-10231,Pump house,USB COM3,%.0f,2.5,V,1,200,10,%lld,poll,,,\r\n",
                         live::UtcText(At(ms)).toLatin1().constData(), rate,
                         static_cast<long long>(i + 1));
        }
        std::fclose(f);
    }
    // Cancelled at once, the window is left as it was; then opened.
    QSignalSpy loaded(&window, &ReplayWindow::loaded);
    window.Open(path);
    window.CancelOpening();
    ASSERT_TRUE(loaded.wait(60'000));
    EXPECT_FALSE(loaded.front().front().toBool());
    EXPECT_EQ(window.TheRecording(), nullptr);
    ASSERT_TRUE(OpenAndWait(window, path));
    ASSERT_EQ(window.TheRecording()->Size(), static_cast<std::size_t>(count));

    // All of it: thinned to the columns, the one peak kept.
    const auto countPoints = [&] {
        std::size_t n = 0;
        bool peak = false;
        for (const QList<QPointF>& piece : window.RatePieces()) {
            n += static_cast<std::size_t>(piece.size());
            for (const QPointF& p : piece) {
                peak = peak || p.y() == 5000.0;
            }
        }
        return std::make_pair(n, peak);
    };
    const auto all = window.ShownRange();
    EXPECT_LE(all.first, kStart);
    EXPECT_GE(all.second, kStart + (count - 1) * 250);
    auto [points, peak] = countPoints();
    EXPECT_TRUE(peak);
    EXPECT_LE(points, 2U * 1000U + 4U);

    // The wheel zooms in about the pointer; a drag and the keys pan; Home fits all again.
    live::TrendChartView* view = window.ChartView();
    view->setFocus();
    const QPoint middle = view->chart()->plotArea().center().toPoint();
    for (int i = 0; i < 35; ++i) {
        QWheelEvent wheel(middle, view->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    const auto zoomed = window.ShownRange();
    EXPECT_LT(zoomed.second - zoomed.first, (all.second - all.first) / 1000);
    std::tie(points, peak) = countPoints();
    EXPECT_GT(points, 0U);
    QTest::keyClick(view, Qt::Key_Right);
    const auto right = window.ShownRange();
    EXPECT_GT(right.first, zoomed.first);
    EXPECT_EQ(right.second - right.first, zoomed.second - zoomed.first);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(view->viewport(), middle + QPoint(100, 0));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, middle + QPoint(100, 0));
    EXPECT_LT(window.ShownRange().first, right.first);  // dragged to the right: earlier times
    QTest::keyClick(view, Qt::Key_Minus);
    EXPECT_GT(window.ShownRange().second - window.ShownRange().first, right.second - right.first);

    // The range shown, exported as rows and as a picture.
    window.ShowRange(kStart + 1000 * 250, kStart + 1999 * 250);
    QString error;
    const QString part = QString::fromStdString(dir / "part.csv");
    ASSERT_TRUE(window.ExportCsv(part, &error)) << error.toStdString();
    const live::RecordingResult back = live::ReadRecording(part);
    ASSERT_NE(back.recording, nullptr);
    EXPECT_EQ(back.recording->Size(), 1000U);
    EXPECT_EQ(back.recording->ms.front(), kStart + 1000 * 250);
    const QString png = QString::fromStdString(dir / "part.png");
    ASSERT_TRUE(window.ExportPng(png, &error)) << error.toStdString();
    const QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.text(QStringLiteral("Description")).contains(QStringLiteral("KV-10231")));
    EXPECT_TRUE(image.text(QStringLiteral("Description")).contains(QStringLiteral("week.csv")));

    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(window.ShownRange(), all);
}

}  // namespace

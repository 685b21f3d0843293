// SPDX-License-Identifier: GPL-3.0-or-later
// The Live view's trend on a day of synthetic history: each window's line keeps the minimum and
// the maximum of what it thins, the pointer shows the nearest sample, and the chart exports as
// a PNG.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QChartView>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineSeries>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "live/live_view.h"
#include "readings/feed.h"
#include "readings/history.h"
#include "readings/recorder.h"
#include "scratch_dir.h"

namespace {

using live::LiveView;

TEST(LiveViewTrend, EachWindowKeepsTheMinimumAndMaximumItThins) {
    live::Feed feed;
    live::History history;
    live::Recorder recorder(feed);
    const std::int64_t start = 1'800'000'000'000;
    const std::int64_t count = 24 * 3600 * 4;
    std::vector<live::History::Sample> samples;
    const auto append = [&](std::int64_t ms, double value) {
        history.Append(ms, value);
        samples.push_back({ms, value});
    };
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i);
        append(start + i * 250, 50.0 + 20.0 * std::sin(t / 5000.0) + std::fmod(t, 7.0));
    }
    const std::int64_t last = history.LastMs();
    LiveView view(feed, history, recorder, nullptr);
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const struct {
        LiveView::Span span;
        std::int64_t ms;
        double spike;
    } cases[] = {{LiveView::Span::Minute, 60'000, 300.0},
                 {LiveView::Span::TenMinutes, 600'000, -250.0},
                 {LiveView::Span::Hour, 3'600'000, 999.0},
                 {LiveView::Span::All, last - start, -777.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        // A one-sample peak somewhere inside the window, the kind thinning loses.
        append(last, c.spike);
        view.SetSpan(c.span);
        const QList<QPointF> points = view.RatePoints();
        double low = 1e300;
        double high = -1e300;
        // The window drawn: the span asked for (the axis reaches a little beyond it).
        EXPECT_LE(view.DrawnRange().first, history.LastMs() - c.ms);
        EXPECT_EQ(view.DrawnRange().second, history.LastMs());
        for (const live::History::Sample& s : samples) {
            if (s.ms >= view.DrawnRange().first) {
                low = std::min(low, s.value);
                high = std::max(high, s.value);
            }
        }
        const auto has = [&](double v) {
            return std::any_of(points.begin(), points.end(),
                               [&](const QPointF& p) { return p.y() == v; });
        };
        EXPECT_TRUE(has(low)) << low;
        EXPECT_TRUE(has(high)) << high;
        EXPECT_LE(points.size(), 2 * 900);
    }

    // The pointer: the sample nearest to where it is (within the last hour, every sample is
    // kept); before it, a kept sample close by.
    const std::int64_t i = count - 2 * 3600 * 2;
    view.PointAt(static_cast<double>(start + i * 250 + 100));
    const double t = static_cast<double>(i);
    EXPECT_TRUE(view.PointerText().endsWith(
        QString::number(50.0 + 20.0 * std::sin(t / 5000.0) + std::fmod(t, 7.0), 'g', 8)))
        << view.PointerText().toStdString();
    view.PointAt(static_cast<double>(start + 1000));
    EXPECT_FALSE(view.PointerText().isEmpty());

    test_support::ScratchDir dir;
    const QString png = QString::fromStdString(dir / "trend.png");
    ASSERT_TRUE(view.ExportPng(png));
    const QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);

    // What may stand at the chosen path: only a regular file, or a link to one, is written; a
    // FIFO is refused at once, not waited on.
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("trend.png", (dir / "link.png").c_str()), 0);
    const struct {
        const char* name;
        bool written;
        const char* reason;
    } targets[] = {
        {"link.png", true, ""},
        {"fifo.png", false, "FIFO"},
        {"no/such/trend.png", false, "No such file"},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        ASSERT_EQ(::truncate((dir / "trend.png").c_str(), 0), 0);
        QString error;
        EXPECT_EQ(view.ExportPng(QString::fromStdString(dir / target.name), &error),
                  target.written);
        EXPECT_TRUE(error.contains(QLatin1StringView(target.reason))) << error.toStdString();
        EXPECT_EQ(QFileInfo(QString::fromStdString(dir / "trend.png")).size() > 0, target.written);
    }
    EXPECT_TRUE(QFileInfo(QString::fromStdString(dir / "link.png")).isSymLink());
    EXPECT_EQ(QFileInfo(QString::fromStdString(dir / "trend.png")).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions{});
}

TEST(LiveViewTrend, PausedTheLineStandsStillAndResumeCatchesUp) {
    live::Feed feed;
    live::History history;
    live::Recorder recorder(feed);
    for (int i = 0; i < 100; ++i) {
        history.Append(1'000'000 + i * 250, i);
    }
    LiveView view(feed, history, recorder, nullptr);
    view.show();
    view.SetSpan(LiveView::Span::Minute);
    view.SetPaused(true);
    const QList<QPointF> before = view.RatePoints();
    history.Append(1'000'000 + 100 * 250, 100.0);
    feed.PollAnswered({QStringLiteral("100"), {}, {}, {}, {}, {}});
    QTest::qWait(4 * LiveView::kMinRedrawMs);
    EXPECT_EQ(view.RatePoints(), before);
    view.SetPaused(false);
    EXPECT_EQ(view.RatePoints().back(), QPointF(1'000'000 + 100 * 250, 100.0));
}

// A gap in the polls is a gap in the line, another instrument is a trace of its own with its
// start marked, and the axes' ticks stand on round values.
TEST(LiveViewTrend, GapsAreGapsAndAnotherInstrumentIsItsOwnTraceMarkedWhereItBegins) {
    live::Feed feed;
    live::History history;
    live::Recorder recorder(feed);
    const std::int64_t start = 1'800'000'000'000;
    history.StartTrace(start, QStringLiteral("SN20488"), QStringLiteral("KV-20488"));
    std::int64_t t = start;
    const auto run = [&](int count, double base) {
        for (int i = 0; i < count; ++i, t += 250) {
            history.Append(t, base + i % 5);
        }
    };
    run(40, 20.0);
    const std::int64_t gapFrom = t - 250;
    t += 8'000;  // another page shown, nothing polled
    const std::int64_t gapTo = t;
    run(40, 20.0);
    t += 4'000;  // silent, then the window takes the other instrument
    history.StartTrace(t, QStringLiteral("SN10231"), QStringLiteral("KV-10231"));
    const std::int64_t switched = t;
    run(60, 70.0);

    LiveView view(feed, history, recorder, nullptr);
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetSpan(LiveView::Span::Minute);
    const std::vector<LiveView::DrawnPiece> pieces = view.RatePieces();
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_FALSE(pieces[0].current);
    EXPECT_FALSE(pieces[1].current);
    EXPECT_TRUE(pieces[2].current);
    EXPECT_EQ(pieces[0].points.back().x(), static_cast<double>(gapFrom));
    EXPECT_EQ(pieces[1].points.front().x(), static_cast<double>(gapTo));
    EXPECT_EQ(pieces[2].points.front().x(), static_cast<double>(switched));
    for (const LiveView::DrawnPiece& piece : pieces) {
        for (const QPointF& p : piece.points) {
            EXPECT_FALSE(p.x() > static_cast<double>(gapFrom) && p.x() < static_cast<double>(gapTo))
                << "a point inside the gap";
        }
    }
    EXPECT_EQ(view.RatePoints().size(), 60);
    const auto marks = view.SwitchMarks();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].first, static_cast<double>(switched));
    EXPECT_TRUE(marks[0].second.contains(QStringLiteral("KV-10231 (SN10231)")))
        << marks[0].second.toStdString();

    // Ticks: whole ten seconds of local time on a minute, round steps of the rate.
    const std::vector<std::int64_t> times = view.TimeTickMs();
    ASSERT_GE(times.size(), 3u);
    const std::int64_t offset =
        QDateTime::fromMSecsSinceEpoch(times.back()).toLocalTime().offsetFromUtc() * 1000LL;
    for (const std::int64_t ms : times) {
        EXPECT_EQ((ms + offset) % 10'000, 0) << ms;
    }
    const std::vector<double> values = view.ValueTicks();
    ASSERT_GE(values.size(), 3u);
    const double step = values[1] - values[0];
    EXPECT_LE(values.front(), 20.0);
    EXPECT_GE(values.back(), 74.0);
    for (const double v : values) {
        EXPECT_NEAR(v / step, std::round(v / step), 1e-6) << v;
    }
    EXPECT_TRUE(step == 5.0 || step == 10.0 || step == 20.0 || step == 25.0) << step;
}

// While the view cannot be seen, polls do not redraw it; shown again, it catches up at once.
TEST(LiveViewTrend, NothingIsDrawnWhileHiddenAndShownItCatchesUp) {
    live::Feed feed;
    live::History history;
    live::Recorder recorder(feed);
    for (int i = 0; i < 100; ++i) {
        history.Append(1'000'000 + i * 250, i);
    }
    LiveView view(feed, history, recorder, nullptr);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetSpan(LiveView::Span::Minute);
    view.hide();
    const QList<QPointF> before = view.RatePoints();
    for (int i = 100; i < 120; ++i) {
        history.Append(1'000'000 + i * 250, i);
        feed.PollAnswered({QString::number(i), {}, {}, {}, {}, {}});
    }
    QTest::qWait(4 * LiveView::kMinRedrawMs);
    EXPECT_EQ(view.RatePoints(), before);
    view.show();
    EXPECT_EQ(view.RatePoints().back(), QPointF(1'000'000 + 119 * 250, 119.0));
    // Shown, polls redraw it soon, all of them at once.
    history.Append(1'000'000 + 120 * 250, 120.0);
    feed.PollAnswered({QStringLiteral("120"), {}, {}, {}, {}, {}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.RatePoints().back().y() == 120.0; }, 5000));
}

// The exported picture says whose readings, over what time and in what units: on it, and in
// the file's text.
TEST(LiveViewTrend, TheExportedPictureCarriesTheInstrumentTheSpanAndTheUnits) {
    live::Feed feed;
    live::History history;
    live::Recorder recorder(feed);
    feed.InstrumentConnected(
        {QStringLiteral("SN10231"), QStringLiteral("KV-10231"), QStringLiteral("USB COM3")});
    history.StartTrace(1'800'000'000'000, QStringLiteral("SN10231"), QStringLiteral("KV-10231"));
    for (int i = 0; i < 240; ++i) {
        history.Append(1'800'000'000'000 + i * 250, 40.0 + i % 9);
    }
    LiveView view(feed, history, recorder, nullptr);
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    feed.FactorSeen(cmd::Factor::RateScaling, "60.0");
    view.SetSpan(LiveView::Span::Minute);
    test_support::ScratchDir dir;
    const QString png = QString::fromStdString(dir / "stamped.png");
    ASSERT_TRUE(view.ExportPng(png));
    if (const char* keep = std::getenv("LIVE_GRAB_DIR")) {
        QFile::copy(png, QString::fromLocal8Bit(keep) + QStringLiteral("/live-export.png"));
    }
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.height(), view.ChartView()->height());
    const QString text = image.text(QStringLiteral("Description"));
    // A minute's window over less than a minute of readings: from the first one.
    const QString from = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000)
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString to = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000 + 239 * 250)
                           .toLocalTime()
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (const QString& part :
         {QStringLiteral("KV-10231 (SN10231)"), QStringLiteral("USB COM3"), from, to,
          QStringLiteral("local time"), QStringLiteral("Rate Scaling 60.0")}) {
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << " not in " << text.toStdString();
    }
    EXPECT_EQ(image.text(QStringLiteral("Title")), text.section(u'\n', 0, 0));
    // The band above the chart is not blank: the stamp is drawn.
    const QImage band =
        image.copy(0, 0, image.width(), image.height() - view.ChartView()->height());
    bool ink = false;
    for (int y = 0; y < band.height() && !ink; ++y) {
        for (int x = 0; x < band.width() && !ink; ++x) {
            ink = qGray(band.pixel(x, y)) < 128;
        }
    }
    EXPECT_TRUE(ink);
}

}  // namespace

// The live trend zoomed and moved by the operator: the wheel, a drag and the keys, the range
// staying put while readings come, and Home (or Show all) following them again.
TEST(LiveViewTrend, ZoomedAndMovedItStaysThereUntilShownAll) {
    live::Feed feed;
    live::History history;
    live::Recorder recorder(feed);
    const std::int64_t start = 1'800'000'000'000;
    for (int i = 0; i < 4 * 3600; ++i) {
        history.Append(start + i * 250, 50.0 + i % 17);
    }
    LiveView view(feed, history, recorder, nullptr);
    view.resize(900, 500);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.SetSpan(LiveView::Span::All);
    ASSERT_TRUE(view.Following());
    const auto all = view.DrawnRange();

    QChartView* chart = view.ChartView();
    const QPoint middle = chart->chart()->plotArea().center().toPoint();
    for (int i = 0; i < 5; ++i) {
        QWheelEvent wheel(middle, chart->mapToGlobal(middle), {}, QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart->viewport(), &wheel);
    }
    EXPECT_FALSE(view.Following());
    const auto zoomed = view.DrawnRange();
    EXPECT_LT(zoomed.second - zoomed.first, (all.second - all.first) / 2);
    EXPECT_GT(zoomed.first, all.first);
    EXPECT_LT(zoomed.second, all.second);

    // Readings come: the range shown stays.
    history.Append(history.LastMs() + 250, 60.0);
    view.UpdateChart();
    EXPECT_EQ(view.DrawnRange(), zoomed);

    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Left);
    EXPECT_LT(view.DrawnRange().first, zoomed.first);
    const auto left = view.DrawnRange();
    QTest::mousePress(chart->viewport(), Qt::LeftButton, {}, middle);
    QTest::mouseMove(chart->viewport(), middle - QPoint(150, 0));
    QTest::mouseRelease(chart->viewport(), Qt::LeftButton, {}, middle - QPoint(150, 0));
    EXPECT_GT(view.DrawnRange().first, left.first);  // dragged to the left: later times

    QTest::keyClick(chart, Qt::Key_Home);
    EXPECT_TRUE(view.Following());
    EXPECT_EQ(view.DrawnRange().second, history.LastMs());
    EXPECT_EQ(view.DrawnRange().first, all.first);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The Live view's trend on a day of synthetic history: each window's line keeps the minimum and
// the maximum of what it thins, the pointer shows the nearest sample, and the chart exports as
// a PNG.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineSeries>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "live/feed.h"
#include "live/history.h"
#include "live/live_view.h"
#include "live/recorder.h"
#include "scratch_dir.h"

namespace {

using live::LiveView;

TEST(LiveViewTrend, EachWindowKeepsTheMinimumAndMaximumItThins) {
    live::Feed feed;
    live::History history;
    live::Recorder recorder(feed);
    const std::int64_t start = 1'800'000'000'000;
    const std::int64_t count = 24 * 3600 * 4;
    for (std::int64_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i);
        history.Append(start + i * 250, 50.0 + 20.0 * std::sin(t / 5000.0) + std::fmod(t, 7.0));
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
        history.Append(last, c.spike);
        view.SetSpan(c.span);
        const QList<QPointF> points = view.RateSeries()->points();
        double low = 1e300;
        double high = -1e300;
        for (const live::History::Sample& s : history.Samples()) {
            if (s.ms >= history.LastMs() - c.ms) {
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

    // The pointer: the sample nearest to where it is.
    view.PointAt(static_cast<double>(start + 1000 + 100));
    EXPECT_TRUE(view.PointerText().endsWith(
        QString::number(50.0 + 20.0 * std::sin(4.0 / 5000.0) + std::fmod(4.0, 7.0), 'g', 8)))
        << view.PointerText().toStdString();

    test_support::ScratchDir dir;
    const QString png = QString::fromStdString(dir / "trend.png");
    ASSERT_TRUE(view.ExportPng(png));
    const QImage image(png);
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);
    EXPECT_FALSE(view.ExportPng(QString::fromStdString(dir / "no/such/trend.png")));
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
    const QList<QPointF> before = view.RateSeries()->points();
    history.Append(1'000'000 + 100 * 250, 100.0);
    feed.PollAnswered({QStringLiteral("100"), {}, {}, {}, {}, {}});
    EXPECT_EQ(view.RateSeries()->points(), before);
    view.SetPaused(false);
    EXPECT_EQ(view.RateSeries()->points().back(), QPointF(1'000'000 + 100 * 250, 100.0));
}

}  // namespace

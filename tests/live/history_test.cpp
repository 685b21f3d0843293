// SPDX-License-Identifier: GPL-3.0-or-later
// The rate's history and the line drawn from it: a window within the last hour keeps every
// column's minimum and maximum (a short one every sample); a week is held in bounded memory with
// no peak lost; gaps, breaks and another instrument start new pieces of line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "readings/history.h"

namespace {

using live::History;

struct Filled {
    History history;
    std::vector<History::Sample> samples;
    void Add(std::int64_t ms, double value) {
        history.Append(ms, value);
        samples.push_back({ms, value});
    }
};

Filled Noisy(std::int64_t count, std::int64_t stepMs, std::uint32_t seed) {
    Filled f;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(50.0, 10.0);
    for (std::int64_t i = 0; i < count; ++i) {
        f.Add(1'000'000 + i * stepMs, noise(random));
    }
    // A single spike each way, where a thinned line would lose them.
    f.Add(1'000'000 + count * stepMs, 500.0);
    f.Add(1'000'000 + (count + 1) * stepMs, -400.0);
    return f;
}

QList<QPointF> Joined(const std::vector<History::Piece>& pieces) {
    QList<QPointF> points;
    for (const History::Piece& piece : pieces) {
        points.append(piece.points);
    }
    return points;
}

bool Has(const QList<QPointF>& points, std::int64_t ms, double value) {
    return std::any_of(points.begin(), points.end(), [&](const QPointF& p) {
        return p.y() == value && p.x() == static_cast<double>(ms);
    });
}

// For each column of [from, to], the lowest and highest sample must be among the points.
void ExpectEveryColumnKept(const Filled& f, std::int64_t from, std::int64_t to, int columns) {
    const QList<QPointF> points = Joined(f.history.Decimated(from, to, columns));
    ASSERT_FALSE(points.isEmpty());
    EXPECT_LE(points.size(), 2 * columns);
    for (int c = 0; c < columns; ++c) {
        // Column c holds the times t with c <= (t - from) * columns / (to - from) < c + 1.
        const auto edge = [&](std::int64_t k) {
            return from + ((to - from) * k + columns - 1) / columns;
        };
        const std::int64_t begin = edge(c);
        const std::int64_t end = c + 1 == columns ? to + 1 : edge(c + 1);
        double low = 1e300;
        double high = -1e300;
        for (const History::Sample& s : f.samples) {
            if (s.ms >= begin && s.ms < end) {
                low = std::min(low, s.value);
                high = std::max(high, s.value);
            }
        }
        if (low > high) {
            continue;  // an empty column
        }
        const auto has = [&](double v) {
            return std::any_of(points.begin(), points.end(), [&](const QPointF& p) {
                return p.y() == v && p.x() >= static_cast<double>(begin) &&
                       p.x() < static_cast<double>(end);
            });
        };
        EXPECT_TRUE(has(low)) << "column " << c << " lost its minimum " << low;
        EXPECT_TRUE(has(high)) << "column " << c << " lost its maximum " << high;
    }
}

TEST(History, WindowsWithinTheLastHourKeepEachColumnsMinimumAndMaximum) {
    // An hour at four a second, ten minutes, a burst of 5,000 in five seconds, and the last
    // hour of a day: more samples than two per column.
    const struct {
        std::int64_t count;
        std::int64_t stepMs;
        int columns;
    } cases[] = {{14'000, 250, 640}, {2'400, 250, 333}, {5'000, 1, 7}, {345'600, 250, 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const Filled f = Noisy(c.count, c.stepMs, static_cast<std::uint32_t>(c.count));
        const std::int64_t first = std::max(f.history.FirstMs(), f.history.LastMs() - 3'600'000);
        ExpectEveryColumnKept(f, first, f.history.LastMs(), c.columns);
        // A window over part of it, beginning and ending between samples.
        const std::int64_t from = first + (f.history.LastMs() - first) / 3 + 1;
        ExpectEveryColumnKept(f, from, f.history.LastMs() - 1, c.columns);
    }
}

TEST(History, ShortWindowsDrawEverySampleInTheWindow) {
    const Filled f = Noisy(100, 250, 7);
    const QList<QPointF> points =
        Joined(f.history.Decimated(1'000'000 + 2'500, 1'000'000 + 5'000, 800));
    ASSERT_EQ(points.size(), 11);
    EXPECT_EQ(points.front().x(), 1'002'500.0);
    EXPECT_EQ(points.back().x(), 1'005'000.0);
    EXPECT_TRUE(f.history.Decimated(0, 999'999, 800).empty());
    EXPECT_TRUE(History().Decimated(0, 1, 10).empty());
}

// A week at four samples a second, in virtual time: what is held stays within the same bound
// as after an hour, "Everything" keeps every spike and the exact range, and the line is as many
// points as the columns allow.
TEST(History, AWeekIsHeldInBoundedMemoryAndKeepsItsPeaks) {
    History h;
    const std::int64_t start = 1'800'000'000'000;
    const std::int64_t hour = 4 * 3600;
    const std::int64_t week = 7 * 24 * hour;
    std::mt19937 random(11);
    std::uniform_int_distribution<std::int64_t> place(0, week - 1);
    std::vector<std::pair<std::int64_t, double>> spikes;
    for (int i = 0; i < 6; ++i) {
        // Days apart: each is its column's extreme on any screen.
        spikes.emplace_back(i * week / 6 + place(random) % (week / 12),
                            i % 2 == 0 ? 900.0 + i : -900.0 - i);
    }
    std::size_t hourBytes = 0;
    std::size_t spike = 0;
    for (std::int64_t i = 0; i < week; ++i) {
        double value = 50.0 + 20.0 * std::sin(static_cast<double>(i) / 5000.0);
        if (spike < spikes.size() && spikes[spike].first == i) {
            value = spikes[spike++].second;
        }
        h.Append(start + i * 250, value);
        if (i == hour) {
            hourBytes = h.MemoryBytes();
        }
    }
    ASSERT_EQ(spike, spikes.size());
    EXPECT_LE(h.BucketCount(), History::kMaxBuckets);
    EXPECT_LE(h.RecentCount(), static_cast<std::size_t>(History::kRecentMs / 250 + 1));
    EXPECT_LE(h.MemoryBytes(), hourBytes + 2u * 1024 * 1024);
    EXPECT_LE(h.MemoryBytes(), 2u * 1024 * 1024);
    EXPECT_EQ(h.FirstMs(), start);

    for (const int columns : {300, 1000, 2500}) {
        SCOPED_TRACE(columns);
        const std::vector<History::Piece> pieces = h.Decimated(h.FirstMs(), h.LastMs(), columns);
        EXPECT_EQ(pieces.size(), 1u) << "no gap in a week of polls";
        const QList<QPointF> points = Joined(pieces);
        EXPECT_LE(points.size(), 2 * columns);
        for (const auto& [at, value] : spikes) {
            EXPECT_TRUE(Has(points, start + at * 250, value)) << at;
        }
        EXPECT_TRUE(
            std::is_sorted(points.begin(), points.end(),
                           [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); }));
    }
    EXPECT_EQ(h.Range(h.FirstMs(), h.LastMs()), std::make_pair(-905.0, 904.0));
    // Within the last hour, every sample is still there.
    const std::int64_t last = h.LastMs();
    EXPECT_EQ(h.Nearest(last - 1000)->ms, last - 1000);
    // Before it, the pointer finds the nearest kept extreme.
    const auto early = h.Nearest(start + spikes[0].first * 250 + 10);
    ASSERT_TRUE(early.has_value());
    EXPECT_LE(std::llabs(early->ms - (start + spikes[0].first * 250)), h.BucketMs());
}

// What starts a new piece: more than kGapMs without a sample, an explicit break (a silence), and
// another instrument, whose samples are a trace of their own. Across a week the long gaps stay
// gaps; with more gaps than pieces allowed, the widest stay.
TEST(History, GapsBreaksAndInstrumentsStartNewPieces) {
    History h;
    h.StartTrace(0, QStringLiteral("SN1"), QStringLiteral("Pump"));
    std::int64_t t = 1'000'000;
    const auto run = [&](int count) {
        for (int i = 0; i < count; ++i, t += 250) {
            h.Append(t, 10.0 + i % 3);
        }
    };
    run(40);
    t += 1'500;  // a slow answer: no gap
    run(40);
    t += 10'000;  // the page left for ten seconds
    run(40);
    h.Break();  // a silence that the clock alone would not show
    run(40);
    h.StartTrace(t, QStringLiteral("SN2"), QStringLiteral("Fan"));
    run(40);
    const std::vector<History::Piece> pieces = h.Decimated(1'000'000, t, 800);
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].points.size(), 80);
    EXPECT_EQ(pieces[1].points.size(), 40);
    EXPECT_EQ(pieces[2].points.size(), 40);
    EXPECT_EQ(pieces[3].points.size(), 40);
    EXPECT_EQ(pieces[0].trace, pieces[2].trace);
    EXPECT_NE(pieces[3].trace, pieces[2].trace);
    ASSERT_EQ(h.Traces().size(), 2u);
    EXPECT_EQ(h.Traces().back().serial, QStringLiteral("SN2"));
    EXPECT_EQ(h.Traces().back().id, pieces[3].trace);
    // No line across a gap: each piece ends before the next begins.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        EXPECT_LT(pieces[i - 1].points.back().x(), pieces[i].points.front().x());
    }
    // Three pieces allowed: the other instrument keeps its own, the widest gap stays, the
    // break is bridged; with one allowed, the other instrument still has its own.
    const std::vector<History::Piece> few = h.Decimated(1'000'000, t, 800, 3);
    ASSERT_EQ(few.size(), 3u);
    EXPECT_EQ(few[0].points.size(), 80);
    EXPECT_EQ(few[1].points.size(), 80);
    EXPECT_EQ(h.Decimated(1'000'000, t, 800, 1).size(), 2u);

    // A week with a six-hour gap on its third day, and the same instrument: two pieces however
    // coarse the summary has grown.
    History week;
    const std::int64_t quarter = 250;
    std::int64_t at = 0;
    for (std::int64_t i = 0; i < 7 * 24 * 3600 * 4; ++i, at += quarter) {
        if (i == 2 * 24 * 3600 * 4) {
            at += 6 * 3600 * 1000;
        }
        week.Append(at, 1.0);
    }
    const std::vector<History::Piece> two = week.Decimated(week.FirstMs(), week.LastMs(), 1000);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LE(two[0].points.back().x(), 2.0 * 24 * 3600 * 1000);
    EXPECT_GE(two[1].points.front().x(), 2.0 * 24 * 3600 * 1000 + 6 * 3600 * 1000);
}

TEST(History, NearestAndRange) {
    History h;
    for (const auto& [ms, v] : {std::pair{1000, 1.0}, {2000, 5.0}, {3000, -2.0}}) {
        h.Append(ms, v);
    }
    const struct {
        std::int64_t at;
        std::int64_t nearest;
    } cases[] = {{0, 1000}, {1499, 1000}, {1500, 1000}, {1501, 2000}, {9999, 3000}};
    for (const auto& c : cases) {
        EXPECT_EQ(h.Nearest(c.at)->ms, c.nearest) << c.at;
    }
    EXPECT_EQ(h.Range(1500, 3000), std::make_pair(-2.0, 5.0));
    EXPECT_EQ(h.Range(0, 999), std::nullopt);
    // A clock set back keeps the order the searches need.
    h.Append(500, 9.0);
    EXPECT_EQ(h.LastMs(), 3000);
}

}  // namespace

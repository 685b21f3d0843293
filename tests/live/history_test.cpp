// SPDX-License-Identifier: GPL-3.0-or-later
// The rate's history and the line drawn from it: a long window keeps every column's minimum and
// maximum, a short one every sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

#include "live/history.h"

namespace {

using live::History;

History Noisy(std::int64_t count, std::int64_t stepMs, std::uint32_t seed) {
    History h;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(50.0, 10.0);
    for (std::int64_t i = 0; i < count; ++i) {
        h.Append(1'000'000 + i * stepMs, noise(random));
    }
    // A single spike each way, where a thinned line would lose them.
    h.Append(1'000'000 + count * stepMs, 500.0);
    h.Append(1'000'000 + (count + 1) * stepMs, -400.0);
    return h;
}

// For each column of [from, to], the lowest and highest sample must be among the points.
void ExpectEveryColumnKept(const History& h, std::int64_t from, std::int64_t to, int columns) {
    const QList<QPointF> points = h.Decimated(from, to, columns);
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
        for (const History::Sample& s : h.Samples()) {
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

TEST(History, LongWindowsKeepEachColumnsMinimumAndMaximum) {
    // A day at four a second, an hour, ten minutes: more samples than two per column.
    const struct {
        std::int64_t count;
        std::int64_t stepMs;
        int columns;
    } cases[] = {{345'600, 250, 800}, {14'400, 250, 640}, {2'400, 250, 333}, {5'000, 1, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const History h = Noisy(c.count, c.stepMs, static_cast<std::uint32_t>(c.count));
        ExpectEveryColumnKept(h, h.FirstMs(), h.LastMs(), c.columns);
        // A window over part of it, beginning and ending between samples.
        const std::int64_t from = h.FirstMs() + (h.LastMs() - h.FirstMs()) / 3 + 1;
        ExpectEveryColumnKept(h, from, h.LastMs() - 1, c.columns);
    }
}

TEST(History, ShortWindowsDrawEverySampleInTheWindow) {
    const History h = Noisy(100, 250, 7);
    const QList<QPointF> points = h.Decimated(1'000'000 + 2'500, 1'000'000 + 5'000, 800);
    ASSERT_EQ(points.size(), 11);
    EXPECT_EQ(points.front().x(), 1'002'500.0);
    EXPECT_EQ(points.back().x(), 1'005'000.0);
    EXPECT_TRUE(h.Decimated(0, 999'999, 800).isEmpty());
    EXPECT_TRUE(History().Decimated(0, 1, 10).isEmpty());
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

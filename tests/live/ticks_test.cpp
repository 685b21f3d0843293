// SPDX-License-Identifier: GPL-3.0-or-later
// The axes' ticks: round values, as many as fit, on round times of local time.
#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <vector>

#include "readings/ticks.h"

namespace {

TEST(Ticks, ValuesAreRoundAndCoverTheRange) {
    const struct {
        double low;
        double high;
        int maxTicks;
        double step;
        double first;
        double last;
    } cases[] = {
        {47.3, 52.9, 7, 1.0, 47.0, 53.0},
        {0.0, 100.0, 6, 20.0, 0.0, 100.0},
        {-3.2, 7.7, 9, 2.0, -4.0, 8.0},
        {0.012, 0.0171, 8, 0.001, 0.012, 0.018},
        {1234.5, 1234.5, 5, 50.0, 1150.0, 1300.0},
        {-905.0, 904.0, 5, 500.0, -1000.0, 1000.0},
        {12.5, 87.5, 9, 10.0, 10.0, 90.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.low);
        const live::ValueTicks t = live::RoundValueTicks(c.low, c.high, c.maxTicks);
        EXPECT_DOUBLE_EQ(t.step, c.step);
        EXPECT_DOUBLE_EQ(t.low, c.first);
        EXPECT_DOUBLE_EQ(t.high, c.last);
        EXPECT_LE(t.count, c.maxTicks);
        EXPECT_NEAR(t.low + t.step * (t.count - 1), t.high, 1e-9 * std::abs(t.high) + 1e-12);
    }
    // Nothing to go by: still an axis.
    const live::ValueTicks none = live::RoundValueTicks(NAN, INFINITY, 5);
    EXPECT_LT(none.low, none.high);
}

TEST(Ticks, TimesAreRoundInLocalTime) {
    // 2026-03-04 10:17:23.400 UTC.
    const std::int64_t at =
        QDateTime(QDate(2026, 3, 4), QTime(10, 17, 23, 400), Qt::UTC).toMSecsSinceEpoch();
    const struct {
        std::int64_t spanMs;
        int offsetS;
        std::int64_t stepMs;
        const char* format;
        std::int64_t firstUtcMs;  // the first tick, from `at - spanMs`
    } cases[] = {
        // A minute: every 10 s, on the tens of seconds.
        {60'000, 0, 10'000, "HH:mm:ss", at - 60'000 + 6'600},
        // Ten minutes, two hours east: every 2 min.
        {600'000, 7'200, 120'000, "HH:mm", at - 600'000 + 36'600},
        // An hour with a half-hour offset: whole ten minutes of local time, which are whole
        // ten minutes of UTC too.
        {3'600'000, 19'800, 600'000, "HH:mm", at - 3'600'000 + 156'600},
        // Three days, an hour west: every 12 h, at local midnight and noon.
        {3 * 86'400'000LL, -3'600, 43'200'000, "dd.MM HH:mm", 0},
        // A week: every other day at local midnight (daily would be eight).
        {7 * 86'400'000LL, 3'600, 2 * 86'400'000LL, "dd.MM", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spanMs);
        const live::TimeTicks t = live::RoundTimeTicks(at - c.spanMs, at, 7, c.offsetS);
        EXPECT_EQ(t.stepMs, c.stepMs);
        EXPECT_EQ(t.format.toStdString(), c.format);
        ASSERT_FALSE(t.ms.empty());
        ASSERT_LE(t.ms.size(), 7u);
        if (c.firstUtcMs != 0) {
            EXPECT_EQ(t.ms.front(), c.firstUtcMs);
        }
        for (std::size_t i = 0; i < t.ms.size(); ++i) {
            EXPECT_GE(t.ms[i], at - c.spanMs);
            EXPECT_LE(t.ms[i], at);
            // Round in local time: a whole number of steps since the local epoch.
            EXPECT_EQ((t.ms[i] + c.offsetS * 1000LL) % c.stepMs, 0) << i;
            if (i > 0) {
                EXPECT_EQ(t.ms[i] - t.ms[i - 1], c.stepMs);
            }
        }
        // No round time left out at either end.
        EXPECT_LT(t.ms.front() - c.stepMs, at - c.spanMs);
        EXPECT_GT(t.ms.back() + c.stepMs, at);
    }
    EXPECT_TRUE(live::RoundTimeTicks(5, 5, 7, 0).ms.empty());
}

}  // namespace

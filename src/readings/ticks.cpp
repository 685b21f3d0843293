// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings/ticks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace live {

namespace {

// Division in C++ cuts toward zero, so a negative quotient with a remainder goes one lower: -7 / 2
// gives -3, and this gives -4. Times before 1970 need it.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

}  // namespace

ValueTicks RoundValueTicks(double low, double high, int maxTicks) {
    // At least two, since the step below is divided by maxTicks - 1.
    maxTicks = std::max(maxTicks, 2);
    if (!std::isfinite(low) || !std::isfinite(high)) {
        low = 0.0;
        high = 1.0;
    }
    if (high < low) {
        std::swap(low, high);
    }
    // Without a width the logarithm below would have no finite value. A low and high of 100 become
    // 95 and 105; 0 becomes -1 and 1.
    if (high - low < 1e-12 * std::max(1.0, std::abs(high))) {
        // One value: a band around it.
        const double pad = std::max(1.0, std::abs(high) * 0.05);
        low -= pad;
        high += pad;
    }
    // For 0 to 97 and six ticks raw is 19.4 and the magnitude 10. Step 10 would need 11 ticks,
    // step 20 needs six, so the axis runs from 0 to 100.
    const double raw = (high - low) / (maxTicks - 1);
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // The smallest round step that keeps the ticks within the number asked for.
    for (int round = 0; round < 4; ++round, magnitude *= 10.0) {
        for (const double m : {1.0, 2.0, 2.5, 5.0}) {
            const double step = m * magnitude;
            // A value that is a whole step but for rounding counts as one.
            const double first = std::floor(low / step + 1e-9);
            // 0.3 / 0.1 comes out just under 3; the small allowance keeps such an end on its own
            // tick.
            const double last = std::ceil(high / step - 1e-9);
            if (last - first + 1 <= maxTicks) {
                return {first * step, last * step, step, static_cast<int>(last - first) + 1};
            }
        }
    }
    // No round step fits, as with two ticks for -1 to 1, where zero always makes a third: the
    // range is divided evenly as it is.
    return {low, high, (high - low) / (maxTicks - 1), maxTicks};
}

TimeTicks RoundTimeTicks(std::int64_t fromMs, std::int64_t toMs, int maxTicks, int utcOffsetS) {
    TimeTicks ticks;
    maxTicks = std::max(maxTicks, 2);
    if (toMs <= fromMs) {
        return ticks;
    }
    static constexpr std::array<std::int64_t, 20> kSteps = {
        kSecond,     2 * kSecond, 5 * kSecond,  10 * kSecond, 15 * kSecond, 30 * kSecond, kMinute,
        2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,        2 * kHour,
        3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,     7 * kDay};
    const std::int64_t span = toMs - fromMs;
    std::int64_t step = kSteps.back();
    for (const std::int64_t s : kSteps) {
        // The most ticks a span can hold: ten minutes at a step of two gives 5 + 1.
        if (span / s + 1 <= maxTicks) {
            step = s;
            break;
        }
    }
    while (span / step + 1 > maxTicks) {
        step *= 2;  // beyond weeks: whole numbers of weeks
    }
    const std::int64_t offset = static_cast<std::int64_t>(utcOffsetS) * kSecond;
    // Rounded up to a whole step in local time, so that day steps fall on local midnight; the
    // offset comes off again for the UTC result. From 90 s at a step of 60 s, first is 2, the tick
    // at 120 s.
    const std::int64_t first = FloorDiv(fromMs + offset + step - 1, step);
    for (int i = 0; i <= maxTicks && (first + i) * step - offset <= toMs; ++i) {
        ticks.ms.push_back((first + i) * step - offset);
    }
    ticks.stepMs = step;
    ticks.format = step < kMinute ? QStringLiteral("HH:mm:ss")
                   : step >= kDay ? QStringLiteral("dd.MM")
                   : span > kDay  ? QStringLiteral("dd.MM HH:mm")
                                  : QStringLiteral("HH:mm");
    return ticks;
}

}  // namespace live

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace live {

// A value axis on round numbers: [low, high] widened to whole steps of 1, 2, 2.5 or 5 times a
// power of ten, with count ticks from low to high.
struct ValueTicks {
    double low;
    double high;
    double step;
    int count;
};
ValueTicks RoundValueTicks(double low, double high, int maxTicks);

// A time axis on round values of local time (whole seconds, minutes, hours, days) inside
// [fromMs, toMs]: at most maxTicks of them, and the format to label them.
struct TimeTicks {
    std::int64_t stepMs = 0;
    std::vector<std::int64_t> ms;
    QString format;
};
// utcOffsetS: local time's offset from UTC (seconds east).
TimeTicks RoundTimeTicks(std::int64_t fromMs, std::int64_t toMs, int maxTicks, int utcOffsetS);

}  // namespace live

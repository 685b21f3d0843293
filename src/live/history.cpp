// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/history.h"

#include <algorithm>

namespace live {

// Keeps one run of samples in the order of time and answers questions about it: the nearest
// sample, the points to draw for a window, the lowest and highest value in one. Append holds the
// times non-decreasing, which is what lets Lower and Upper find a window by binary search. A
// window runs from Lower(fromMs) up to but not including Upper(toMs), so samples exactly at either
// end belong to it.
void History::Append(std::int64_t ms, double value) {
    // A clock set back must not break the order the searches rely on.
    if (!m_samples.empty() && ms < m_samples.back().ms) {
        ms = m_samples.back().ms;
    }
    m_samples.push_back({ms, value});
}

std::vector<History::Sample>::const_iterator History::Lower(std::int64_t ms) const {
    return std::lower_bound(m_samples.begin(), m_samples.end(), ms,
                            [](const Sample& s, std::int64_t t) { return s.ms < t; });
}

std::vector<History::Sample>::const_iterator History::Upper(std::int64_t ms) const {
    return std::upper_bound(m_samples.begin(), m_samples.end(), ms,
                            [](std::int64_t t, const Sample& s) { return t < s.ms; });
}

std::optional<History::Sample> History::Nearest(std::int64_t ms) const {
    if (m_samples.empty()) {
        return std::nullopt;
    }
    const auto after = Lower(ms);
    if (after == m_samples.begin()) {
        return *after;
    }
    if (after == m_samples.end()) {
        return m_samples.back();
    }
    const auto before = std::prev(after);
    // A tie goes to the earlier sample: between samples at 1000 and 2000, asking for 1500 gives
    // the one at 1000.
    return ms - before->ms <= after->ms - ms ? *before : *after;
}

QList<QPointF> History::Decimated(std::int64_t fromMs, std::int64_t toMs, int columns) const {
    QList<QPointF> points;
    const auto begin = Lower(fromMs);
    const auto end = Upper(toMs);
    // With fromMs beyond toMs, begin can lie after end, hence >= and not ==.
    if (begin >= end || columns < 1) {
        return points;
    }
    const auto count = static_cast<std::size_t>(end - begin);
    const auto point = [](const Sample& s) { return QPointF(static_cast<double>(s.ms), s.value); };
    // The second test keeps span above zero for the division in columnOf; one instant can hold
    // many samples, as Append lets times repeat.
    if (count <= 2 * static_cast<std::size_t>(columns) || toMs <= fromMs) {
        points.reserve(static_cast<qsizetype>(count));
        for (auto it = begin; it != end; ++it) {
            points.append(point(*it));
        }
        return points;
    }
    points.reserve(2 * columns);
    // Columns are equal slices of time; the last one ends at toMs.
    const std::int64_t span = toMs - fromMs;
    // With a span of 1000 ms and 10 columns, 250 ms falls into column 2; toMs itself would give 10
    // and is brought back to 9.
    const auto columnOf = [&](std::int64_t ms) {
        return std::min<std::int64_t>((ms - fromMs) * columns / span, columns - 1);
    };
    auto it = begin;
    while (it != end) {
        const std::int64_t column = columnOf(it->ms);
        auto low = it;
        auto high = it;
        // A column's samples lie side by side, so one pass suffices. The strict comparisons keep
        // the first of equal values: a flat column leaves low == high and yields one point.
        for (++it; it != end && columnOf(it->ms) == column; ++it) {
            if (it->value < low->value) {
                low = it;
            }
            if (it->value > high->value) {
                high = it;
            }
        }
        if (low == high) {
            points.append(point(*low));
        } else if (low < high) {
            points.append(point(*low));
            points.append(point(*high));
        } else {
            points.append(point(*high));
            points.append(point(*low));
        }
    }
    return points;
}

std::optional<std::pair<double, double>> History::Range(std::int64_t fromMs,
                                                        std::int64_t toMs) const {
    const auto begin = Lower(fromMs);
    const auto end = Upper(toMs);
    if (begin >= end) {
        return std::nullopt;
    }
    const auto [low, high] = std::minmax_element(
        begin, end, [](const Sample& a, const Sample& b) { return a.value < b.value; });
    return std::make_pair(low->value, high->value);
}

}  // namespace live

// SPDX-License-Identifier: GPL-3.0-or-later
#include "readings/history.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace live {

namespace {

// Keeps timed samples in two forms: one by one for the recent past, and as time slices with their
// lowest and highest sample for everything still held. Append feeds both, and the summary doubles
// its slice width when it fills up. Readers choose by the start of the asked time: where the
// single samples reach back that far they answer alone, otherwise the slices do. Decimated and
// Range both build on PointsIn. The binary searches need times that never decrease, and dropping a
// trace needs its samples at the front of both stores.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

QPointF ToPoint(std::int64_t ms, double value) {
    return {static_cast<double>(ms), value};
}

}  // namespace

void History::Append(std::int64_t ms, double value) {
    if (m_traces.empty()) {
        // A sample that comes before any StartTrace gets an unnamed trace, as back() below needs
        // one.
        StartTrace(ms, {}, {});
    }
    // A clock set back must not break the order the searches rely on.
    if (!m_recent.empty() && ms < m_recent.back().ms) {
        ms = m_recent.back().ms;
    }
    // Exactly 2'000 ms is no gap yet, 2'001 is.
    const bool gap = !m_recent.empty() && ms - m_recent.back().ms > kGapMs;
    const Point point{ms, value, m_traces.back().id, m_breakPending || gap};
    m_breakPending = false;
    m_recent.push_back(point);
    // The point just added meets neither condition by itself, so the loop ends before m_recent is
    // empty and front() stays valid.
    while (m_recent.size() > kMaxRecent || m_recent.front().ms < ms - kRecentMs) {
        m_recent.pop_front();
        m_recentTrimmed = true;
    }
    AddToSummary(point);
}

void History::StartTrace(std::int64_t ms, const QString& serial, const QString& name) {
    // A trace without a sample is no trace: the new one takes its place.
    if (!m_traces.empty() && (m_recent.empty() || m_recent.back().trace != m_traces.back().id)) {
        // No sample carries this id yet, so it can be used again.
        m_traces.back() = {m_traces.back().id, ms, serial, name};
        return;
    }
    m_traces.push_back({m_traces.empty() ? 0 : m_traces.back().id + 1, ms, serial, name});
    // The change of trace starts a new piece by itself, so a pending break has nothing left to
    // mark.
    m_breakPending = false;
    if (m_traces.size() > kMaxTraces) {
        DropOldestTrace();
    }
}

void History::Clear() {
    m_recent.clear();
    m_recentTrimmed = false;
    m_buckets.clear();
    m_bucketMs = kFirstBucketMs;
    m_traces.clear();
    m_breakPending = false;
}

std::size_t History::MemoryBytes() const {
    // Slices count by capacity, since reserved room is held even while unused. The characters of
    // the traces' texts are not counted.
    return sizeof(*this) + m_recent.size() * sizeof(Point) + m_buckets.capacity() * sizeof(Bucket) +
           m_traces.size() * sizeof(Trace);
}

void History::Widen(Bucket& bucket, std::int64_t lastMs, double low, std::int64_t lowMs,
                    double high, std::int64_t highMs) {
    bucket.lastMs = lastMs;
    // Strict comparisons keep the earliest of equal samples. A flat slice so has lowMs equal to
    // highMs, and PointsIn makes one point of it.
    if (low < bucket.low) {
        bucket.low = low;
        bucket.lowMs = lowMs;
    }
    if (high > bucket.high) {
        bucket.high = high;
        bucket.highMs = highMs;
    }
}

void History::AddToSummary(const Point& point) {
    if (!m_buckets.empty()) {
        Bucket& b = m_buckets.back();
        // Slices lie on a fixed grid, not from the first sample on: at 250 ms, the times 1'000 and
        // 1'249 share slice 4, and 1'250 opens slice 5. FloorDiv keeps the grid even for times
        // below zero.
        if (!point.breakBefore && b.trace == point.trace &&
            FloorDiv(b.firstMs, m_bucketMs) == FloorDiv(point.ms, m_bucketMs)) {
            Widen(b, point.ms, point.value, point.ms, point.value, point.ms);
            return;
        }
    }
    if (m_buckets.empty()) {
        // One more than the limit, because a slice is added before Coarsen brings the number down.
        // The vector then never has to grow.
        m_buckets.reserve(kMaxBuckets + 1);
    }
    m_buckets.push_back({point.ms, point.ms, point.ms, point.ms, point.value, point.value,
                         point.trace, point.breakBefore});
    if (m_buckets.size() > kMaxBuckets) {
        Coarsen();
    }
}

// Starts at 2'049 slices and aims for 1'536 or fewer, so that it does not run again for every new
// slice.
void History::Coarsen() {
    // Each round doubles the width of a slice; a few rounds at most, as breaks and traces add
    // slices of their own.
    for (int round = 0; round < 62 && m_buckets.size() > kMaxBuckets * 3 / 4; ++round) {
        m_bucketMs *= 2;
        std::size_t kept = 0;
        // Merges in place: kept never passes i, so no slice is overwritten before it was read.
        for (std::size_t i = 0; i < m_buckets.size(); ++i) {
            const Bucket& b = m_buckets[i];
            if (kept > 0) {
                Bucket& into = m_buckets[kept - 1];
                // Old slices fit wholly into the doubled ones (4 and 5 at 250 ms become 2 at 500
                // ms), so firstMs is enough to place them. Only the trace keeps slices apart here:
                // a break between two that meet in one wider slice is not kept.
                if (into.trace == b.trace &&
                    FloorDiv(into.firstMs, m_bucketMs) == FloorDiv(b.firstMs, m_bucketMs)) {
                    Widen(into, b.lastMs, b.low, b.lowMs, b.high, b.highMs);
                    continue;
                }
            }
            m_buckets[kept++] = b;
        }
        m_buckets.resize(kept);
    }
}

void History::DropOldestTrace() {
    const std::uint32_t oldest = m_traces.front().id;
    const auto buckets = std::find_if(m_buckets.begin(), m_buckets.end(),
                                      [oldest](const Bucket& b) { return b.trace != oldest; });
    // When every slice is of the oldest trace, the search gives end() and all go.
    m_buckets.erase(m_buckets.begin(), buckets);
    // The summary has lost the same samples, so m_recentTrimmed need not change.
    while (!m_recent.empty() && m_recent.front().trace == oldest) {
        m_recent.pop_front();
    }
    m_traces.pop_front();
}

bool History::RecentCovers(std::int64_t ms) const {
    // Until something was trimmed, m_recent holds every sample, so even a time before the first
    // one is covered.
    return !m_recentTrimmed || (!m_recent.empty() && ms >= m_recent.front().ms);
}

std::vector<History::Point> History::PointsIn(std::int64_t fromMs, std::int64_t toMs) const {
    std::vector<Point> points;
    if (m_recent.empty() || toMs < fromMs) {
        return points;
    }
    // Only the start decides: a window that begins before the first single sample is answered from
    // the slices to its end, which works because the summary takes in the recent samples too.
    if (RecentCovers(fromMs)) {
        auto it = std::lower_bound(m_recent.begin(), m_recent.end(), fromMs,
                                   [](const Point& p, std::int64_t t) { return p.ms < t; });
        const auto end = std::upper_bound(it, m_recent.end(), toMs,
                                          [](std::int64_t t, const Point& p) { return t < p.ms; });
        points.assign(it, end);
        return points;
    }
    auto it = std::lower_bound(m_buckets.begin(), m_buckets.end(), fromMs,
                               [](const Bucket& b, std::int64_t t) { return b.lastMs < t; });
    points.reserve(2 * static_cast<std::size_t>(m_buckets.end() - it));
    for (; it != m_buckets.end() && it->firstMs <= toMs; ++it) {
        bool breakBefore = it->breakBefore;
        if (it != m_buckets.begin()) {
            const Bucket& before = *std::prev(it);
            // A change of trace need not carry the flag, since StartTrace clears a pending break;
            // it is found by comparing neighbours.
            breakBefore =
                breakBefore || before.trace != it->trace || it->firstMs - before.lastMs > kGapMs;
        }
        // The slice's lowest and highest sample, in their order of time.
        const Point low{it->lowMs, it->low, it->trace, false};
        const Point high{it->highMs, it->high, it->trace, false};
        const std::array<Point, 2> pair =
            it->lowMs <= it->highMs ? std::array{low, high} : std::array{high, low};
        const bool one = it->lowMs == it->highMs && it->low == it->high;
        for (std::size_t k = 0; k < (one ? 1U : 2U); ++k) {
            Point p = pair.at(k);
            // A slice at the window's edge may have an extreme outside it. The break goes to
            // whichever point is given first, so it is not lost with the one left out.
            if (p.ms >= fromMs && p.ms <= toMs) {
                p.breakBefore = breakBefore;
                breakBefore = false;
                points.push_back(p);
            }
        }
    }
    return points;
}

std::optional<History::Sample> History::Nearest(std::int64_t ms) const {
    if (m_recent.empty()) {
        return std::nullopt;
    }
    if (RecentCovers(ms)) {
        const auto after =
            std::lower_bound(m_recent.begin(), m_recent.end(), ms,
                             [](const Point& p, std::int64_t t) { return p.ms < t; });
        if (after == m_recent.begin()) {
            return Sample{after->ms, after->value};
        }
        if (after == m_recent.end()) {
            return Sample{m_recent.back().ms, m_recent.back().value};
        }
        const auto before = std::prev(after);
        // A tie goes to the earlier sample: for 1'250 between 1'000 and 1'500, that is 1'000.
        return ms - before->ms <= after->ms - ms ? Sample{before->ms, before->value}
                                                 : Sample{after->ms, after->value};
    }
    const auto at = std::lower_bound(m_buckets.begin(), m_buckets.end(), ms,
                                     [](const Bucket& b, std::int64_t t) { return b.lastMs < t; });
    std::optional<Sample> best;
    const auto consider = [&](std::int64_t t, double value) {
        if (!best || std::llabs(t - ms) < std::llabs(best->ms - ms)) {
            best = Sample{t, value};
        }
    };
    // Looks at the first slice that ends at or after ms and at the one before it, as either may
    // hold the nearer extreme.
    for (auto it = at == m_buckets.begin() ? at : std::prev(at); it != m_buckets.end() && it <= at;
         ++it) {
        consider(it->lowMs, it->low);
        consider(it->highMs, it->high);
    }
    return best;
}

std::vector<History::Piece> History::Decimated(std::int64_t fromMs, std::int64_t toMs, int columns,
                                               std::size_t maxPieces) const {
    std::vector<Piece> pieces;
    if (columns < 1) {
        return pieces;
    }
    const std::vector<Point> points = PointsIn(fromMs, toMs);
    const std::size_t n = points.size();
    const bool thin = n > 2 * static_cast<std::size_t>(columns) && toMs > fromMs;
    // At least 1, so that a window of a single instant does not divide by zero.
    const std::int64_t span = std::max<std::int64_t>(1, toMs - fromMs);
    // Columns are equal slices of time; the last one ends at toMs.
    const auto columnOf = [&](std::int64_t ms) {
        // For 0 to 1'000 in 4 columns, 250 falls into column 1; 1'000 would give 4 and is held at
        // 3.
        return std::min<std::int64_t>((ms - fromMs) * columns / span, columns - 1);
    };
    const auto startsPiece = [&](std::size_t i) {
        return i == 0 || points[i].breakBefore || points[i].trace != points[i - 1].trace;
    };
    for (std::size_t i = 0; i < n;) {
        // True for the first point, so pieces.back() below always exists.
        if (startsPiece(i)) {
            pieces.push_back({points[i].trace, {}});
        }
        QList<QPointF>& out = pieces.back().points;
        if (!thin) {
            out.append(ToPoint(points[i].ms, points[i].value));
            ++i;
            continue;
        }
        const std::int64_t column = columnOf(points[i].ms);
        std::size_t low = i;
        std::size_t high = i;
        std::size_t j = i + 1;
        for (; j < n && !startsPiece(j) && columnOf(points[j].ms) == column; ++j) {
            if (points[j].value < points[low].value) {
                low = j;
            }
            if (points[j].value > points[high].value) {
                high = j;
            }
        }
        // The smaller index is the earlier sample: the values 5, 9, 3, 7 in one column give 9,
        // then 3. A flat column gives one point.
        out.append(ToPoint(points[std::min(low, high)].ms, points[std::min(low, high)].value));
        if (low != high) {
            out.append(ToPoint(points[std::max(low, high)].ms, points[std::max(low, high)].value));
        }
        i = j;
    }
    if (pieces.size() <= std::max<std::size_t>(maxPieces, 1)) {
        return pieces;
    }
    // Too many to draw: the widest gaps stay gaps, another trace always starts its own piece.
    std::vector<std::size_t> order;
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        order.push_back(k);
    }
    const auto width = [&](std::size_t k) {
        // Infinity sorts changes of trace before all gaps in time.
        return pieces[k].trace != pieces[k - 1].trace
                   ? std::numeric_limits<double>::infinity()
                   : pieces[k].points.front().x() - pieces[k - 1].points.back().x();
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return width(a) > width(b); });
    std::vector<bool> keep(pieces.size(), false);
    for (std::size_t r = 0; r < order.size(); ++r) {
        // The first piece needs no gap, so maxPieces of 32 keeps the 31 widest. Changes of trace
        // stay even beyond that.
        keep[order[r]] = r + 1 < maxPieces || pieces[order[r]].trace != pieces[order[r] - 1].trace;
    }
    std::vector<Piece> bridged;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (k == 0 || keep[k]) {
            bridged.push_back(std::move(pieces[k]));
        } else {
            bridged.back().points.append(pieces[k].points);
        }
    }
    return bridged;
}

std::optional<std::pair<double, double>> History::Range(std::int64_t fromMs,
                                                        std::int64_t toMs) const {
    // With slices, an extreme outside the window does not count, even if its slice reaches into
    // it.
    const std::vector<Point> points = PointsIn(fromMs, toMs);
    if (points.empty()) {
        return std::nullopt;
    }
    const auto [low, high] =
        std::minmax_element(points.begin(), points.end(),
                            [](const Point& a, const Point& b) { return a.value < b.value; });
    return std::make_pair(low->value, high->value);
}

}  // namespace live

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace live {

// The rate over time: one sample per answered poll, in the order of time, split into traces (one
// per instrument, in the order they were current) and pieces (a gap in polling ends a piece).
// The last hour is kept sample by sample; everything before only as a summary of at most
// kMaxBuckets slices of time with each slice's lowest and highest sample, the slices growing as
// time goes on. So the memory and the cost of a drawing are the same after a week as after an
// hour, and no peak is lost however long the window.
class History {
public:
    struct Sample {
        std::int64_t ms;  // UTC, milliseconds since the epoch
        double value;
    };
    // The samples of one instrument.
    struct Trace {
        std::uint32_t id;
        std::int64_t startMs;
        QString serial;
        QString name;
    };
    // A line to draw without a break.
    struct Piece {
        std::uint32_t trace;
        QList<QPointF> points;
    };

    // Longer than this between two samples is a gap: polls missed, not a slow answer.
    static constexpr std::int64_t kGapMs = 2'000;
    // Every sample this far back from the last one (the longest window but "Everything").
    static constexpr std::int64_t kRecentMs = 61 * 60'000;
    // A bound on them too, should polls ever come faster than the pages poll.
    static constexpr std::size_t kMaxRecent = 4 * 61 * 60 * 2;
    static constexpr std::size_t kMaxBuckets = 2'048;
    static constexpr std::int64_t kFirstBucketMs = 250;
    // Traces kept; the oldest goes (with its samples) when another instrument comes.
    static constexpr std::size_t kMaxTraces = 8;

    void Append(std::int64_t ms, double value);
    // The next sample starts a new piece: nothing was heard in between.
    void Break() { m_breakPending = true; }
    // The samples from now on are another instrument's.
    void StartTrace(std::int64_t ms, const QString& serial, const QString& name);
    void Clear();

    bool Empty() const { return m_recent.empty(); }
    std::int64_t FirstMs() const { return m_buckets.empty() ? 0 : m_buckets.front().firstMs; }
    std::int64_t LastMs() const { return m_recent.empty() ? 0 : m_recent.back().ms; }
    const std::deque<Trace>& Traces() const { return m_traces; }
    // What is held: samples one by one, slices of the summary and the width of one slice.
    std::size_t RecentCount() const { return m_recent.size(); }
    std::size_t BucketCount() const { return m_buckets.size(); }
    std::int64_t BucketMs() const { return m_bucketMs; }
    std::size_t MemoryBytes() const;

    // The sample nearest in time to ms (before the last hour: the nearest slice's lowest or
    // highest sample).
    std::optional<Sample> Nearest(std::int64_t ms) const;

    // The lines to draw for [fromMs, toMs] across `columns` pixel columns: every sample when no
    // more than two fall into a column on average; otherwise, per column, its minimum and its
    // maximum in their order of time. A gap, a break or another trace starts a new piece; when
    // there would be more than maxPieces, the shortest gaps are bridged.
    std::vector<Piece> Decimated(std::int64_t fromMs, std::int64_t toMs, int columns,
                                 std::size_t maxPieces = 32) const;

    // Lowest and highest value in [fromMs, toMs]; nullopt without samples there.
    std::optional<std::pair<double, double>> Range(std::int64_t fromMs, std::int64_t toMs) const;

private:
    struct Point {
        std::int64_t ms;
        double value;
        std::uint32_t trace;
        bool breakBefore;
    };
    struct Bucket {
        std::int64_t firstMs;
        std::int64_t lastMs;
        std::int64_t lowMs;
        std::int64_t highMs;
        double low;
        double high;
        std::uint32_t trace;
        bool breakBefore;
    };

    // The points a drawing of [fromMs, toMs] is made of, in the order of time.
    std::vector<Point> PointsIn(std::int64_t fromMs, std::int64_t toMs) const;
    bool RecentCovers(std::int64_t ms) const;
    void AddToSummary(const Point& point);
    // A slice takes in a later sample or slice: its end, and its lowest and highest point.
    static void Widen(Bucket& bucket, std::int64_t lastMs, double low, std::int64_t lowMs,
                      double high, std::int64_t highMs);
    void Coarsen();
    void DropOldestTrace();

    std::deque<Point> m_recent;
    bool m_recentTrimmed = false;  // whether samples left m_recent for the summary only
    std::vector<Bucket> m_buckets;
    std::int64_t m_bucketMs = kFirstBucketMs;
    std::deque<Trace> m_traces;
    bool m_breakPending = false;
};

}  // namespace live

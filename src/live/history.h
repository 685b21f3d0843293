// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QPointF>

#include <cstdint>
#include <optional>
#include <vector>

namespace live {

// The rate over time since the instrument was connected: one sample per answered poll, in the
// order of time. 24 hours at four polls a second are about 5.5 MB.
class History {
public:
    struct Sample {
        std::int64_t ms;  // UTC, milliseconds since the epoch
        double value;
    };

    void Append(std::int64_t ms, double value);
    void Clear() { m_samples.clear(); }
    bool Empty() const { return m_samples.empty(); }
    std::size_t Size() const { return m_samples.size(); }
    const std::vector<Sample>& Samples() const { return m_samples; }
    std::int64_t FirstMs() const { return m_samples.empty() ? 0 : m_samples.front().ms; }
    std::int64_t LastMs() const { return m_samples.empty() ? 0 : m_samples.back().ms; }

    // The sample nearest in time to ms.
    std::optional<Sample> Nearest(std::int64_t ms) const;

    // The line to draw for [fromMs, toMs] across `columns` pixel columns: every sample when no
    // more than two fall into a column on average; otherwise, per column, its minimum and its
    // maximum in their order of time, so no peak is lost however long the window.
    QList<QPointF> Decimated(std::int64_t fromMs, std::int64_t toMs, int columns) const;

    // Lowest and highest value in [fromMs, toMs]; nullopt without samples there.
    std::optional<std::pair<double, double>> Range(std::int64_t fromMs, std::int64_t toMs) const;

private:
    std::vector<Sample>::const_iterator Lower(std::int64_t ms) const;
    std::vector<Sample>::const_iterator Upper(std::int64_t ms) const;

    std::vector<Sample> m_samples;
};

}  // namespace live

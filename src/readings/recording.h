// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recording read back: the window's recordings (readings and events) and quorvelctl read --csv
// output (readings only), both in the form of live/schema.h and live/csv.h. The file is read in
// pieces from its descriptor, never whole: a week at four readings a second is some 260 MB of
// text, and only the numbers are kept (some 30 bytes a reading).

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "readings/feed.h"

namespace live {

// What happened during a recording, as its rows tell it (an instrument event), or where the
// recording began and ended (an edge).
struct RecordedEvent {
    enum class Edge { None, Start, Stop };
    std::int64_t ms = 0;  // UTC, milliseconds since the epoch
    Edge edge = Edge::None;
    EventKind kind = EventKind::Connect;  // when no edge
    QString item;
    QString oldValue;
    QString newValue;
};

// An alarm level from a moment on; nullopt: not known from there.
struct AlarmStep {
    std::int64_t fromMs = 0;
    std::optional<double> value;
};

// The readings of a recording, as columns in the order of time.
class Recording {
public:
    // A gap this long or longer without a reading is one in the line; at least, since a
    // recording polled every few seconds (quorvelctl read --interval) has every reading farther
    // apart: then three of its usual intervals.
    static constexpr std::int64_t kMinGapMs = 2'000;

    QString serial;  // of the first row
    QString name;
    QString link;
    bool withEvents = false;  // the window's form: the reading's fields, then the event's

    std::vector<std::int64_t> ms;
    std::vector<double> rate;
    // NaN where the instrument sent no number.
    std::vector<float> analogue;
    std::vector<float> minimum;
    std::vector<float> maximum;
    std::vector<std::uint8_t> unit;  // 0 none, 1 V, 2 mA
    // The readings that start a line of their own (a gap before them), in order; 0 first.
    std::vector<std::uint32_t> pieceStarts;
    std::vector<RecordedEvent> events;  // in the order of the file, Start first and Stop last
    std::vector<AlarmStep> lowAlarm;
    std::vector<AlarmStep> highAlarm;

    std::int64_t rows = 0;                   // rows read, header not counted
    std::int64_t damaged = 0;                // rows skipped as unreadable
    std::vector<std::int64_t> damagedLines;  // the first few of them (line numbers from 1)
    std::int64_t withoutRate = 0;            // readings without a number for the rate: not drawn

    bool Empty() const { return ms.empty(); }
    std::size_t Size() const { return ms.size(); }
    std::int64_t FirstMs() const;
    std::int64_t LastMs() const;
    std::size_t MemoryBytes() const;
    static QString UnitText(std::uint8_t unit);

    // The reading nearest in time to ms; nullopt without readings.
    std::optional<std::size_t> Nearest(std::int64_t ms) const;

    // The line for [fromMs, toMs] across `columns` pixel columns: every reading when no more
    // than two fall into a column, else each column's lowest and highest in their order of time
    // (and the readings just outside, so the line reaches the edges). A gap starts a new piece;
    // beyond maxPieces, the narrowest gaps are bridged.
    std::vector<QList<QPointF>> Decimated(std::int64_t fromMs, std::int64_t toMs, int columns,
                                          std::size_t maxPieces) const;
    // Lowest and highest rate of the readings in [fromMs, toMs].
    std::optional<std::pair<double, double>> Range(std::int64_t fromMs, std::int64_t toMs) const;

    // After the rows: the gaps, the summary the thinning walks, the alarm levels over time.
    void Finish();

private:
    // The lowest and highest reading of [a, b) (a < b), by index.
    std::pair<std::size_t, std::size_t> MinMax(std::size_t a, std::size_t b) const;
    // Blocks of kBlock^(level+1) readings: the index of each one's lowest and highest.
    static constexpr std::size_t kBlock = 64;
    std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> m_levels;

    friend class RecordingBuilder;
    std::vector<std::uint32_t> m_forcedBreaks;  // readings after a silence or a disconnect
};

// How a file was read: the recording, or why not (then recording is null).
struct RecordingResult {
    std::shared_ptr<Recording> recording;
    QString error;
    bool cancelled = false;
};

// Progress: bytes read so far and the file's size.
using ReadProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Reads the file at path by the shared file rules (a regular file only; a FIFO or a device is
// refused, never waited on). A file that is not a recording is refused with what is wrong; a
// damaged row is skipped and counted. cancel, when set, ends the reading soon.
RecordingResult ReadRecording(const QString& path, const std::atomic<bool>* cancel = nullptr,
                              const ReadProgress& progress = {});

// Writes the rows of the recording at source whose time is in [fromMs, toMs] to target as a
// recording of the same form (header included), by the shared file rules for a file chosen in
// a file dialog. False with the reason in *error.
bool ExportRecordingRange(const QString& source, std::int64_t fromMs, std::int64_t toMs,
                          const QString& target, QString* error);

// "2026-12-15T12:34:56.789Z" (or with an offset, or without fractions) to milliseconds since
// the epoch; nullopt for anything else.
std::optional<std::int64_t> ParseUtcMs(std::string_view text);

}  // namespace live

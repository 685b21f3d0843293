// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

#include "live/trend_chart_view.h"
#include "readings/feed.h"

class QCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace live {

class History;
class Recorder;

// The Live view: the current instrument's name and link, a large readout of the rate, the other
// four values, the silence, and the trend of the rate with the alarm levels, over a window of
// time. Non-modal; it shows what the feed brings and never talks to the link itself. The trend is
// drawn only while the view can be seen, at most once per column of time (and no more often
// than kMinRedrawMs): a poll alone costs little. Each instrument has its own trace, where another
// one came is marked on the time axis, and a gap in the readings is a gap in the line.
class LiveView : public QWidget {
    Q_OBJECT
public:
    enum class Span { Minute, TenMinutes, Hour, All };
    static constexpr int kMinRedrawMs = 250;
    static constexpr int kMaxRedrawMs = 5000;
    // More pieces of line than this in one window: the shortest gaps are bridged.
    static constexpr std::size_t kMaxPieces = 32;

    LiveView(Feed& feed, const History& history, Recorder& recorder, QWidget* parent);

    void SetSpan(Span span);
    void SetPaused(bool paused);
    // The operator's zoom about a time and move by some milliseconds: the trend stays on that
    // range, and no longer follows the readings, until Fit (or a window is chosen).
    void ZoomBy(double centre, double factor);
    void PanBy(double dx);
    // Everything since the instrument was connected, following the readings again.
    void Fit();
    bool Following() const { return !m_manual.has_value(); }

    // Redraws the trend from the history now.
    void UpdateChart();
    // Redraws it soon, once for all the polls until then; nothing while the view is not seen.
    void ScheduleRedraw();
    // The chart as a PNG file, with a band above it that says whose readings, when and in what
    // units (also kept as the image's text); false when it could not be written, with the reason
    // in *error. The file rules are those of a backup: only a regular file (or a link to one)
    // is replaced, and never waited on.
    bool ExportPng(const QString& path, QString* error = nullptr);
    QString StampText() const;

    // The alarm levels drawn, when known.
    std::optional<double> LowAlarm() const { return m_lowAlarm; }
    std::optional<double> HighAlarm() const { return m_highAlarm; }
    // The alarm levels as the Factors page (or a read) last saw them; empty: not known.
    void SetAlarm(cmd::Factor factor, const QString& text);

    // The pieces of the rate's line as drawn, in the order of time, with the trace (instrument)
    // each belongs to; and the current instrument's points, all pieces together.
    struct DrawnPiece {
        std::uint32_t trace;
        bool current;
        QList<QPointF> points;
    };
    std::vector<DrawnPiece> RatePieces() const;
    QList<QPointF> RatePoints() const;
    // Where another instrument's trace begins, in the window drawn, and what the mark says.
    std::vector<std::pair<double, QString>> SwitchMarks() const;
    QLineSeries* AlarmSeries(cmd::Factor factor) const;
    // The labels of the axes as drawn: the time axis's tick times and the value axis's ticks.
    std::vector<std::int64_t> TimeTickMs() const { return m_tickMs; }
    std::vector<double> ValueTicks() const;
    // The line under the record button: how the last recording ended, or where it goes.
    QString RecordingText() const;
    // The time of the first and the last reading drawn.
    std::pair<std::int64_t, std::int64_t> DrawnRange() const { return {m_fromMs, m_toMs}; }
    QChartView* ChartView() const { return m_chartView; }
    // What the pointer shows: the time and value of the sample nearest to the x value.
    void PointAt(double x);
    QString PointerText() const;

signals:
    void recordClicked();
    void exportClicked();
    void openRecordingClicked();

private:
    void ShowInstrument(const Instrument& instrument);
    void ShowReading(const Reading& reading);
    void ShowSilence(bool silent, const QDateTime& since);
    void ShowRecording();
    void ShowSwitchedAway(const QString& path, const Instrument& recorded, const Instrument& now);
    std::int64_t SpanMs() const;
    bool Seen() const;
    void SetTimeTicks(std::int64_t fromMs, std::int64_t toMs);
    QLineSeries* PieceSeries(std::size_t index);
    QLineSeries* MarkSeries(std::size_t index);
    QString TraceName(std::uint32_t trace) const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

    Feed& m_feed;
    const History& m_history;
    Recorder& m_recorder;
    Span m_span = Span::Minute;
    bool m_paused = false;
    std::optional<double> m_lowAlarm;
    std::optional<double> m_highAlarm;
    std::optional<QString> m_rateScaling;
    QTimer m_redraw;
    bool m_dirty = false;
    bool m_switchedAway = false;
    std::int64_t m_fromMs = 0;  // the readings drawn: from the first to the last
    std::int64_t m_toMs = 0;
    std::int64_t m_axisFrom = 0;  // the time axis, a little beyond the last reading
    std::int64_t m_axisTo = 0;
    std::optional<Span> m_axisSpan;
    std::optional<std::pair<double, double>> m_manual;
    std::vector<std::int64_t> m_tickMs;
    std::vector<std::uint32_t> m_drawnTraces;

    QLabel* m_instrument = nullptr;
    QLabel* m_silence = nullptr;
    QLabel* m_rateText = nullptr;
    QLabel* m_analogue = nullptr;
    QLabel* m_minimum = nullptr;
    QLabel* m_maximum = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_pointer = nullptr;
    QComboBox* m_spans = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_record = nullptr;
    QLabel* m_recording = nullptr;
    QChart* m_chart = nullptr;
    TrendChartView* m_chartView = nullptr;
    std::vector<QLineSeries*> m_pieces;  // a pool: the series of the pieces drawn, then empty ones
    std::vector<std::uint32_t> m_pieceTraces;
    std::vector<QLineSeries*> m_marks;
    QLineSeries* m_low = nullptr;
    QLineSeries* m_high = nullptr;
    QCategoryAxis* m_time = nullptr;
    QValueAxis* m_values = nullptr;
};

}  // namespace live

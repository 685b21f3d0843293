// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "live/feed.h"

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QValueAxis;

namespace live {

class History;
class Recorder;

// The Live view: the current instrument's name and link, a large readout of the rate, the other
// four values, the silence, and the trend of the rate with the alarm levels, over a window of
// time. Non-modal; it shows what the feed brings and never talks to the link itself.
class LiveView : public QWidget {
    Q_OBJECT
public:
    enum class Span { Minute, TenMinutes, Hour, All };

    LiveView(Feed& feed, const History& history, Recorder& recorder, QWidget* parent);

    void SetSpan(Span span);
    Span CurrentSpan() const { return m_span; }
    void SetPaused(bool paused);
    bool Paused() const { return m_paused; }

    // Redraws the trend from the history (what each answered poll does while not paused).
    void UpdateChart();
    // The chart as a PNG file; false when it could not be written.
    bool ExportPng(const QString& path);

    // The alarm levels drawn, when known.
    std::optional<double> LowAlarm() const { return m_lowAlarm; }
    std::optional<double> HighAlarm() const { return m_highAlarm; }
    // The alarm levels as the Factors page (or a read) last saw them; empty: not known.
    void SetAlarm(cmd::Factor factor, const QString& text);

    QLineSeries* RateSeries() const { return m_rate; }
    QLineSeries* AlarmSeries(cmd::Factor factor) const;
    QChartView* ChartView() const { return m_chartView; }
    // What the pointer shows: the time and value of the sample nearest to the x value.
    void PointAt(double x);
    QString PointerText() const;

signals:
    void recordClicked();
    void exportClicked();

private:
    void ShowInstrument(const Instrument& instrument);
    void ShowReading(const Reading& reading);
    void ShowSilence(bool silent, const QDateTime& since);
    void ShowRecording();
    std::int64_t SpanMs() const;

    Feed& m_feed;
    const History& m_history;
    Recorder& m_recorder;
    Span m_span = Span::Minute;
    bool m_paused = false;
    std::optional<double> m_lowAlarm;
    std::optional<double> m_highAlarm;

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
    QChart* m_chart = nullptr;
    QChartView* m_chartView = nullptr;
    QLineSeries* m_rate = nullptr;
    QLineSeries* m_low = nullptr;
    QLineSeries* m_high = nullptr;
    QDateTimeAxis* m_time = nullptr;
    QValueAxis* m_values = nullptr;
};

}  // namespace live

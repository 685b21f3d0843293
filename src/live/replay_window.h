// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "protocol/command_set.h"
#include "readings/recording.h"

class QCategoryAxis;
class QChart;
class QLabel;
class QLineSeries;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScatterSeries;
class QValueAxis;

namespace live {

class TrendChartView;

// A recording looked at again: the trend of the whole file, the events on the time axis and in
// a list beside it, zoom and pan, a cursor that reads the values out, the alarm levels as they
// were at each moment, and exports of the range shown. The file is read on a thread of its own,
// with its progress shown and a way to cancel; the window never waits for it.
class ReplayWindow : public QMainWindow {
    Q_OBJECT
public:
    // Pieces of line at most; beyond, the narrowest gaps are bridged.
    static constexpr std::size_t kMaxPieces = 64;
    // Narrowest range a zoom goes to.
    static constexpr double kMinWidthMs = 1000;

    explicit ReplayWindow(QWidget* parent = nullptr);
    ~ReplayWindow() override;

    // Starts reading the file; loaded() tells the end.
    void Open(const QString& path);
    bool Loading() const { return m_loader != nullptr; }
    void CancelOpening();
    const QString& Path() const { return m_path; }
    std::shared_ptr<const Recording> TheRecording() const { return m_recording; }
    // What the status line says: the rows skipped, or why a file was refused.
    QString StatusText() const;

    std::pair<std::int64_t, std::int64_t> ShownRange() const { return {m_from, m_to}; }
    void ShowRange(std::int64_t fromMs, std::int64_t toMs);
    void ZoomBy(double centre, double factor);
    void PanBy(double dx);
    void Fit();
    void CentreOn(std::int64_t ms);

    // The rate's line as drawn, piece by piece.
    std::vector<QList<QPointF>> RatePieces() const;
    // The markers shown: time and text.
    std::vector<std::pair<std::int64_t, QString>> Markers() const;
    // What hovering a marker at x shows.
    QString MarkerText(double x) const;
    // An alarm level's line as drawn, piece by piece.
    std::vector<QList<QPointF>> AlarmLines(cmd::Factor factor) const;
    QListWidget* EventList() const { return m_events; }
    TrendChartView* ChartView() const { return m_chartView; }
    void PointAt(double x);
    QString CursorText() const;
    QString StampText() const;

    bool ExportPng(const QString& path, QString* error);
    bool ExportCsv(const QString& path, QString* error);

    // How the operator chooses a file (tests answer it); empty: cancelled.
    enum class FilePurpose { Open, ExportPng, ExportCsv };
    using FileChooser = std::function<QString(FilePurpose purpose, const QString& suggested)>;
    static FileChooser SetFileChooser(FileChooser chooser);

    static QString EventText(const RecordedEvent& event);

signals:
    // The reading of a file ended: ok when it is shown, else refused or cancelled.
    void loaded(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Loaded(const QString& path, const RecordingResult& result);
    void UpdateChart();
    void UpdateTitle();
    void FillEvents();
    QString ChooseFile(FilePurpose purpose, const QString& suggested);
    void ChooseAndOpen();
    void ChooseAndExportPng();
    void ChooseAndExportCsv();
    QLineSeries* Series(std::vector<QLineSeries*>& pool, std::size_t index, const QPen& pen);
    void DrawAlarm(std::vector<QLineSeries*>& pool, const std::vector<AlarmStep>& steps,
                   const QPen& pen, std::optional<std::pair<double, double>>* range);
    std::pair<double, double> Limits() const;
    static std::vector<QList<QPointF>> Drawn(const std::vector<QLineSeries*>& pool);

    std::shared_ptr<const Recording> m_recording;
    QString m_path;
    QString m_status;
    std::int64_t m_from = 0;
    std::int64_t m_to = 0;
    std::vector<std::int64_t> m_tickMs;

    QPointer<QThread> m_loader;
    std::uint64_t m_openings = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    std::shared_ptr<std::atomic<int>> m_permille;
    QTimer m_progressTimer;

    QChart* m_chart = nullptr;
    TrendChartView* m_chartView = nullptr;
    QCategoryAxis* m_time = nullptr;
    QValueAxis* m_values = nullptr;
    std::vector<QLineSeries*> m_pieces;
    std::vector<QLineSeries*> m_low;
    std::vector<QLineSeries*> m_high;
    QLineSeries* m_cursor = nullptr;
    QScatterSeries* m_markers = nullptr;
    QListWidget* m_events = nullptr;
    QLabel* m_readout = nullptr;
    QLabel* m_statusLabel = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

}  // namespace live

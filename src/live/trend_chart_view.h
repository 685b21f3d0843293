// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChartView>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

class QAction;
class QCategoryAxis;
class QKeySequence;
class QMenu;
class QMenuBar;
class QValueAxis;

namespace live {

// A trend the operator moves through: the wheel zooms about the pointer, a drag with the left
// button pans, and the keyboard does both (+ and -, Left and Right, Home or F shows all). What
// is asked is told by signals, in the time axis's units (milliseconds); the owner keeps the
// range. The pointer's place on the time axis is told as it moves.
class TrendChartView : public QChartView {
    Q_OBJECT
public:
    TrendChartView(QChart* chart, QWidget* parent);

    // What the View menu's entries ask: a zoom about the middle, everything.
    void ZoomAboutCentre(double factor);
    void AskFit() { emit fitRequested(); }
    // That menu: Zoom in, Zoom out and Show all, with their keys.
    void AddViewMenu(QMenuBar* menus);

signals:
    void pointed(double x);
    // factor < 1 zooms in.
    void zoomRequested(double centreX, double factor);
    void panRequested(double dx);
    void fitRequested();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double CentreX() const;
    bool m_dragging = false;
    QPointF m_dragFrom;
};

// A trend's chart: the legend below, a time axis for labels at round times and a value axis.
struct TrendChart {
    QChart* chart;
    QCategoryAxis* time;
    QValueAxis* values;
};
TrendChart MakeTrendChart();

// A menu entry with its object name and key.
QAction* AddMenuAction(QMenu* menu, const QString& text, const QKeySequence& key, const char* name);

// A time range after a zoom about centre by factor, or a pan by dx: no narrower than minWidth,
// no wider than [lowest, highest], and inside it.
std::pair<double, double> ZoomedRange(std::pair<double, double> range, double centre, double factor,
                                      double lowest, double highest, double minWidth);
std::pair<double, double> PannedRange(std::pair<double, double> range, double dx, double lowest,
                                      double highest);

QString LocalTimeText(std::int64_t ms, const QString& format);
// "UTC+01:00" of local time at ms.
QString UtcOffsetText(std::int64_t ms);

// The time axis on [fromMs, toMs] labelled at round local times for `columns` pixels; *shown
// keeps the ticks of the last call, so that labels that stay are not made again.
void SetTimeAxis(QCategoryAxis* axis, std::int64_t fromMs, std::int64_t toMs, int columns,
                 std::vector<std::int64_t>* shown);

// The chart as a PNG image with a band of text above it (also kept as the image's text),
// written by the file rules of a backup for a path chosen in a file dialog; false with the
// reason in *error.
bool ExportStampedPng(QWidget* chart, const QString& stamp, const QFont& font, const QString& path,
                      QString* error);

}  // namespace live

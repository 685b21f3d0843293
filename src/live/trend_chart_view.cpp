// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/trend_chart_view.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QKeyEvent>
#include <QLegend>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "platform/private_file.h"
#include "readings/ticks.h"

namespace live {

namespace {

// Lets the user move about a chart over time and hands every move to a receiver. The mouse, wheel
// and key handlers don't touch the axes; they turn pixels into axis values and emit zoom, pan, fit
// or pointing requests. ZoomedRange and PannedRange are plain arithmetic that keeps a new range
// within limits, and SetTimeAxis puts a range on the axis with local-time labels. The chart from
// MakeTrendChart starts with empty axes, and ExportStampedPng writes a picture of a widget under a
// text stamp.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(LiveView)
};

constexpr double kZoomStep = 0.8;  // one notch of the wheel or one key press
constexpr double kPanStep = 0.1;   // of the width, one key press

}  // namespace

TrendChartView::TrendChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent) {
    // Moves must arrive with no button held, or hovering would emit no pointed signal.
    setMouseTracking(true);
    setRenderHint(QPainter::Antialiasing, false);
    setFocusPolicy(Qt::StrongFocus);
    // A rubber band would claim the same left drag that pans here.
    setRubberBand(QChartView::NoRubberBand);
}

void TrendChartView::ZoomAboutCentre(double factor) {
    emit zoomRequested(CentreX(), factor);
}

void TrendChartView::AddViewMenu(QMenuBar* menus) {
    QMenu* view = menus->addMenu(tr("&View"));
    connect(AddMenuAction(view, tr("Zoom &in"), QKeySequence::ZoomIn, "zoomIn"),
            &QAction::triggered, this, [this] { ZoomAboutCentre(kZoomStep); });
    connect(AddMenuAction(view, tr("Zoom &out"), QKeySequence::ZoomOut, "zoomOut"),
            &QAction::triggered, this, [this] { ZoomAboutCentre(1 / kZoomStep); });
    connect(AddMenuAction(view, tr("&Show all"), QKeySequence(Qt::CTRL | Qt::Key_0), "showAll"),
            &QAction::triggered, this, &TrendChartView::AskFit);
}

TrendChart MakeTrendChart() {
    // The chart has no parent yet; the caller must give it to a view, which takes ownership. The
    // axes are children of the chart and go with it.
    TrendChart t{new QChart, nullptr, nullptr};
    t.chart->legend()->setVisible(true);
    t.chart->legend()->setAlignment(Qt::AlignBottom);
    t.chart->setMargins(QMargins(4, 4, 4, 4));
    t.time = new QCategoryAxis(t.chart);
    // Labels sit at a category's end value, not in its middle; SetTimeAxis relies on this to put
    // each one on its tick.
    t.time->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    t.values = new QValueAxis(t.chart);
    t.values->setLabelFormat(QStringLiteral("%.6g"));
    t.chart->addAxis(t.time, Qt::AlignBottom);
    t.chart->addAxis(t.values, Qt::AlignLeft);
    return t;
}

QAction* AddMenuAction(QMenu* menu, const QString& text, const QKeySequence& key,
                       const char* name) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1StringView(name));
    action->setShortcut(key);
    return action;
}

double TrendChartView::CentreX() const {
    return chart()->mapToValue(chart()->plotArea().center()).x();
}

void TrendChartView::mouseMoveEvent(QMouseEvent* event) {
    const QRectF plot = chart()->plotArea();
    if (m_dragging && plot.width() > 0) {
        // Old position minus new, so the picture follows the pointer: dragging right gives a
        // negative dx and shows earlier times.
        const double dx =
            chart()->mapToValue(m_dragFrom).x() - chart()->mapToValue(event->position()).x();
        // Each move reports only the distance since the last one, so the receiver must add up the
        // steps.
        m_dragFrom = event->position();
        if (dx != 0) {
            emit panRequested(dx);
        }
    } else if (plot.contains(event->position())) {
        emit pointed(chart()->mapToValue(event->position()).x());
    }
    QChartView::mouseMoveEvent(event);
}

void TrendChartView::mousePressEvent(QMouseEvent* event) {
    // A press outside the plot, on the legend for instance, starts no drag.
    if (event->button() == Qt::LeftButton && chart()->plotArea().contains(event->position())) {
        m_dragging = true;
        m_dragFrom = event->position();
        setCursor(Qt::ClosedHandCursor);
    }
    QChartView::mousePressEvent(event);
}

void TrendChartView::mouseReleaseEvent(QMouseEvent* event) {
    // The drag ends wherever the button is let go, inside the plot or not.
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        unsetCursor();
    }
    QChartView::mouseReleaseEvent(event);
}

void TrendChartView::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    // A purely horizontal scroll has no vertical delta and is left to the base class.
    if (notches == 0) {
        QChartView::wheelEvent(event);
        return;
    }
    const QRectF plot = chart()->plotArea();
    const QPointF at = plot.contains(event->position()) ? event->position() : plot.center();
    // A notch is 120 units, and fractions from fine wheels work too: two notches forward give 0.8
    // squared, 0.64, and one back gives 1.25.
    emit zoomRequested(chart()->mapToValue(at).x(), std::pow(kZoomStep, notches));
    event->accept();
}

void TrendChartView::keyPressEvent(QKeyEvent* event) {
    // The width shown, in axis units, so a pan key moves a tenth of it: 6000 ms when a minute is
    // shown.
    const double width = chart()->mapToValue(chart()->plotArea().topRight()).x() -
                         chart()->mapToValue(chart()->plotArea().topLeft()).x();
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            emit zoomRequested(CentreX(), kZoomStep);
            break;
        case Qt::Key_Minus:
            emit zoomRequested(CentreX(), 1 / kZoomStep);
            break;
        case Qt::Key_Left:
            emit panRequested(-kPanStep * width);
            break;
        case Qt::Key_Right:
            emit panRequested(kPanStep * width);
            break;
        case Qt::Key_Home:
        case Qt::Key_F:
            emit fitRequested();
            break;
        default:
            QChartView::keyPressEvent(event);
            // Returns before accept(), so the base class decides whether an unknown key travels on
            // to the parent.
            return;
    }
    event->accept();
}

// Keeps the centre at the same share of the width. Range 0 to 1000, centre 250, factor 0.8: the
// width becomes 800, the share is 0.25, so the result is 50 to 850, if the limits allow it.
std::pair<double, double> ZoomedRange(std::pair<double, double> range, double centre, double factor,
                                      double lowest, double highest, double minWidth) {
    const double width = std::max(range.second - range.first, 1e-9);
    // Never below minWidth, as std::clamp needs its lower bound not above its upper one.
    const double most = std::max(highest - lowest, minWidth);
    const double wanted = std::clamp(width * factor, minWidth, most);
    const double share = std::clamp((centre - range.first) / width, 0.0, 1.0);
    const double from = centre - share * wanted;
    // When the limits lie closer together than minWidth, the upper one is raised to make room, and
    // the range starts at lowest.
    return PannedRange({from, from + wanted}, 0, lowest, std::max(highest, lowest + wanted));
}

// Shifts without changing the width, stopping at the limits: 700 to 900 moved by 300 within 0 to
// 1000 gives 800 to 1000. A range wider than the limits starts at lowest.
std::pair<double, double> PannedRange(std::pair<double, double> range, double dx, double lowest,
                                      double highest) {
    const double width = range.second - range.first;
    double from = range.first + dx;
    from = std::max(lowest, std::min(from, highest - width));
    return {from, from + width};
}

// Uses the offset in force at that moment, so times on either side of a clock change are each
// shown correctly.
QString LocalTimeText(std::int64_t ms, const QString& format) {
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(format);
}

QString UtcOffsetText(std::int64_t ms) {
    const int offset = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().offsetFromUtc();
    // The sign is written apart from the digits, since dividing would lose it below one hour:
    // -1800 seconds gives UTC-00:30.
    return QStringLiteral("UTC%1%2:%3")
        .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
        .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// The caller keeps shown between calls, one vector per axis, as the record of the ticks already
// labelled there.
void SetTimeAxis(QCategoryAxis* axis, std::int64_t fromMs, std::int64_t toMs, int columns,
                 std::vector<std::int64_t>* shown) {
    const TimeTicks ticks =
        RoundTimeTicks(fromMs, toMs, std::clamp(columns / 90, 2, 10),
                       QDateTime::fromMSecsSinceEpoch(toMs).toLocalTime().offsetFromUtc());
    axis->setRange(static_cast<double>(fromMs), static_cast<double>(toMs));
    if (ticks.ms == *shown) {
        return;  // the labels stay; only the range moved
    }
    *shown = ticks.ms;
    for (const QString& label : axis->categoriesLabels()) {
        axis->remove(label);
    }
    if (ticks.ms.empty()) {
        return;
    }
    // A category runs from the previous end value to its own, so the first needs a start before
    // its tick; one step back gives it a normal width.
    axis->setStartValue(static_cast<double>(ticks.ms.front() - ticks.stepMs));
    for (const std::int64_t ms : ticks.ms) {
        axis->append(LocalTimeText(ms, ticks.format), static_cast<double>(ms));
    }
}

bool ExportStampedPng(QWidget* chart, const QString& stamp, const QFont& font, const QString& path,
                      QString* error) {
    const QPixmap pixmap = chart->grab();
    const QFontMetrics metrics(font);
    const QStringList lines = stamp.split(u'\n');
    const int pad = 6;
    // In logical pixels: two lines with a spacing of 15 make 12 + 30 = 42.
    const int band = pad * 2 + metrics.lineSpacing() * static_cast<int>(lines.size());
    const qreal ratio = pixmap.devicePixelRatio();
    // The pixmap's size is in device pixels, so the band is scaled to match; at a ratio of 2, a
    // band of 42 takes 84 rows.
    QImage image(pixmap.width(), pixmap.height() + static_cast<int>(band * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    // Must come before painting, so that the painter works in the logical units of pad, band and
    // the font metrics.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter p(&image);
        p.setFont(font);
        p.setPen(Qt::black);
        int y = pad + metrics.ascent();
        for (const QString& line : lines) {
            p.drawText(pad, y, line);
            y += metrics.lineSpacing();
        }
        p.drawPixmap(0, band, pixmap);
    }
    image.setText(QStringLiteral("Title"), lines.value(0));
    image.setText(QStringLiteral("Description"), stamp);
    image.setText(QStringLiteral("Software"), QStringLiteral("Quorvel"));
    QByteArray png;
    // Encoded in memory first, so a failure here leaves the file at path untouched.
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        if (error != nullptr) {
            *error = Texts::tr("the image could not be made");
        }
        return false;
    }
    // Chosen in a file dialog: a link there is followed to the file it names.
    std::string why;
    if (!quorvel::ReplacePrivateFile(
            path.toStdString(),
            std::string_view(png.constData(), static_cast<std::size_t>(png.size())), &why,
            quorvel::Links::kFollow)) {
        if (error != nullptr) {
            *error = QString::fromStdString(why);
        }
        return false;
    }
    return true;
}

}  // namespace live

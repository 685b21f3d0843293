// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/replay_window.h"

#include <QCategoryAxis>
#include <QChart>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QThread>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <utility>

#include "live/trend_chart_view.h"
#include "readings/ticks.h"

namespace live {

namespace {

// Shows a recording read from a file: its rate and alarm levels over time, its events as markers
// and a list, and the readings under the pointer. Open starts a reader thread that shares a cancel
// flag, a progress figure and a result with the window, and Loaded takes over that result on the
// window's own thread. From then on the recording and the time window m_from to m_to are the
// shared state: Fit, ZoomBy, PanBy and CentreOn work out a new window and pass it to ShowRange,
// which redraws through UpdateChart. The exports use the same window, so they cover what is on the
// screen. Until a recording has been loaded, the methods that move or draw the trend return at
// once.
ReplayWindow::FileChooser& Chooser() {
    // Built on first use and shared by all replay windows. While it is empty, ChooseFile shows
    // Qt's own dialogs.
    static ReplayWindow::FileChooser chooser;
    return chooser;
}

// Used both by the constructor and by UpdateChart, so that a piece added later looks like the
// first one.
const QColor kRateColour(0x1f, 0x5f, 0xbf);

// Not-a-number means there is no value and reads as a dash. Ten significant digits keep a rate
// such as 1234567.891 whole.
QString Value(double value) {
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'g', 10);
}

// The other values are kept as floats: their seven digits.
QString Value(float value) {
    // With ten digits the float nearest to 0.1 would read 0.1000000015; with seven it reads 0.1.
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'g', 7);
}

}  // namespace

// Builds the window without a recording. The chart and its axes must exist before the first call
// of Series, which attaches new lines to them, and the chart before the view that shows it.
ReplayWindow::ReplayWindow(QWidget* parent) : QMainWindow(parent, Qt::Window) {
    setObjectName(QStringLiteral("replay"));
    // Closing hides the window and keeps the object, with its recording, so that it can be shown
    // again; its owner decides when it is destroyed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(tr("Recording"));

    const TrendChart trend = MakeTrendChart();
    m_chart = trend.chart;
    m_time = trend.time;
    m_values = trend.values;
    QPen rate(kRateColour);
    rate.setWidth(1);
    // A cosmetic pen keeps its width in pixels whatever the scale of the painter.
    rate.setCosmetic(true);
    // The first series of the pool is made here, before there is data, because it carries the
    // legend's one entry for the rate; Series hides the entries of later pieces.
    Series(m_pieces, 0, rate)->setName(tr("Rate"));
    m_markers = new QScatterSeries(m_chart);
    m_markers->setName(tr("Events"));
    m_markers->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    m_markers->setMarkerSize(9);
    m_markers->setColor(QColor(0x20, 0x20, 0x20));
    m_markers->setBorderColor(Qt::white);
    // A series has to be in the chart before it can be attached to the chart's axes, so the order
    // of these three calls matters.
    m_chart->addSeries(m_markers);
    m_markers->attachAxis(m_time);
    m_markers->attachAxis(m_values);
    // The x of a marker is the event's time in milliseconds, which is how MarkerText finds the
    // events to describe.
    connect(m_markers, &QScatterSeries::hovered, this, [this](const QPointF& point, bool state) {
        if (state) {
            QToolTip::showText(QCursor::pos(), MarkerText(point.x()), m_chartView);
        } else {
            QToolTip::hideText();
        }
    });
    m_cursor = new QLineSeries(m_chart);
    m_cursor->setPen(QPen(QColor(0x60, 0x60, 0x60), 1.0, Qt::DotLine));
    m_chart->addSeries(m_cursor);
    m_cursor->attachAxis(m_time);
    m_cursor->attachAxis(m_values);
    // The cursor is an aid for reading the chart and not data, so it gets no legend entry. The
    // entry exists only once the series has been added, hence the place of this loop.
    for (QLegendMarker* marker : m_chart->legend()->markers(m_cursor)) {
        marker->setVisible(false);
    }

    m_chartView = new TrendChartView(m_chart, this);
    m_chartView->setObjectName(QStringLiteral("trend"));
    m_chartView->setMinimumSize(360, 220);
    connect(m_chartView, &TrendChartView::pointed, this, &ReplayWindow::PointAt);
    connect(m_chartView, &TrendChartView::zoomRequested, this, &ReplayWindow::ZoomBy);
    connect(m_chartView, &TrendChartView::panRequested, this, &ReplayWindow::PanBy);
    connect(m_chartView, &TrendChartView::fitRequested, this, &ReplayWindow::Fit);

    m_readout = new QLabel(this);
    m_readout->setObjectName(QStringLiteral("cursor"));
    m_readout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_events = new QListWidget(this);
    m_events->setObjectName(QStringLiteral("events"));
    m_events->setMinimumWidth(220);
    // A click covers the mouse and activation covers the Enter key; both read the time that
    // FillEvents stored in the item.
    connect(m_events, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { CentreOn(item->data(Qt::UserRole).toLongLong()); });
    connect(m_events, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { CentreOn(item->data(Qt::UserRole).toLongLong()); });

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_chartView, 1);
    leftLayout->addWidget(m_readout);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* eventsName = new QLabel(tr("&Events"), right);
    eventsName->setBuddy(m_events);
    rightLayout->addWidget(eventsName);
    rightLayout->addWidget(m_events, 1);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("status"));
    m_progress = new QProgressBar(this);
    // The range matches the permille that the reader thread stores, so the figure goes into the
    // bar unchanged.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setMaximumWidth(200);
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelOpening"));
    connect(m_cancelButton, &QPushButton::clicked, this, &ReplayWindow::CancelOpening);
    statusBar()->addWidget(m_statusLabel, 1);
    statusBar()->addPermanentWidget(m_progress);
    statusBar()->addPermanentWidget(m_cancelButton);
    m_progress->hide();
    m_cancelButton->hide();
    m_progressTimer.setInterval(100);
    // The reader thread must not touch widgets. It stores its progress in an atomic, and this
    // timer carries the figure to the bar ten times a second while a file is being opened.
    connect(&m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_permille != nullptr) {
            m_progress->setValue(m_permille->load());
        }
    });

    QMenu* file = menuBar()->addMenu(tr("&File"));
    // Serves the entries whose slot is a void method of this class. Close is connected by itself
    // below, since QWidget::close returns a bool and belongs to the base class.
    const auto item = [this, file](const QString& text, const QKeySequence& key, const char* name,
                                   void (ReplayWindow::*slot)()) {
        connect(AddMenuAction(file, text, key, name), &QAction::triggered, this, slot);
    };
    item(tr("&Open recording..."), QKeySequence::Open, "openRecording",
         &ReplayWindow::ChooseAndOpen);
    item(tr("Export &PNG..."), {}, "exportPng", &ReplayWindow::ChooseAndExportPng);
    item(tr("Export &CSV..."), {}, "exportCsv", &ReplayWindow::ChooseAndExportCsv);
    file->addSeparator();
    connect(AddMenuAction(file, tr("&Close"), QKeySequence::Close, "close"), &QAction::triggered,
            this, &QWidget::close);
    m_chartView->AddViewMenu(menuBar());

    resize(1000, 560);
}

// The thread object must not be destroyed while it runs, so the reader is told to stop and waited
// for first. m_loader is null once a reading has been handed over, because the finished handler
// clears it and leaves the deletion to deleteLater.
ReplayWindow::~ReplayWindow() {
    CancelOpening();
    if (m_loader != nullptr) {
        // The reader looks at the flag after each piece of the file: a short wait.
        m_loader->wait();
        delete m_loader;
    }
}

// Returns the chooser that was set before, so that the caller can put it back. Passing an empty
// one brings back the dialogs.
ReplayWindow::FileChooser ReplayWindow::SetFileChooser(FileChooser chooser) {
    return std::exchange(Chooser(), std::move(chooser));
}

// Returns an empty path when the operator cancels. The dialogs start beside the recording on show,
// or in the documents folder when there is none: with /data/run.csv open and run.png suggested,
// the export dialog starts at /data/run.png.
QString ReplayWindow::ChooseFile(FilePurpose purpose, const QString& suggested) {
    if (Chooser()) {
        return Chooser()(purpose, suggested);
    }
    const QString folder = m_path.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : QFileInfo(m_path).absolutePath();
    const QString start = folder.isEmpty() ? suggested : folder + u'/' + suggested;
    switch (purpose) {
        case FilePurpose::Open:
            return QFileDialog::getOpenFileName(this, tr("Open a recording"), folder,
                                                tr("CSV files (*.csv);;All files (*)"));
        case FilePurpose::ExportPng:
            return QFileDialog::getSaveFileName(this, tr("Export the chart"), start,
                                                tr("PNG images (*.png)"));
        // The CSV dialog stands after the switch, so that the function returns a path whatever the
        // value of the purpose.
        case FilePurpose::ExportCsv:
            break;
    }
    return QFileDialog::getSaveFileName(this, tr("Export the rows shown"), start,
                                        tr("CSV files (*.csv)"));
}

void ReplayWindow::ChooseAndOpen() {
    const QString path = ChooseFile(FilePurpose::Open, {});
    if (!path.isEmpty()) {
        Open(path);
    }
}

void ReplayWindow::ChooseAndExportPng() {
    if (m_recording == nullptr) {
        return;
    }
    // The complete base name drops just the last suffix: run.2.csv suggests run.2.png.
    const QString path = ChooseFile(FilePurpose::ExportPng,
                                    QFileInfo(m_path).completeBaseName() + QStringLiteral(".png"));
    QString error;
    if (!path.isEmpty() && !ExportPng(path, &error)) {
        QMessageBox::warning(this, windowTitle(),
                             tr("The chart is not exported: %1\nChoose another file.").arg(error));
    }
}

void ReplayWindow::ChooseAndExportCsv() {
    if (m_recording == nullptr) {
        return;
    }
    // The added "-part" keeps the suggestion apart from the recording's own name: run.csv suggests
    // run-part.csv.
    const QString path = ChooseFile(
        FilePurpose::ExportCsv, QFileInfo(m_path).completeBaseName() + QStringLiteral("-part.csv"));
    QString error;
    if (!path.isEmpty() && !ExportCsv(path, &error)) {
        QMessageBox::warning(this, windowTitle(),
                             tr("The rows are not exported: %1\nChoose another file.").arg(error));
    }
}

// Reads the file on a thread of its own and returns at once, unless an earlier reading has to stop
// first. The present recording stays on show until Loaded has a new one to put in its place.
void ReplayWindow::Open(const QString& path) {
    CancelOpening();
    // At most one reader runs at a time. The wait blocks the window, but the flag set just above
    // makes it short.
    if (m_loader != nullptr) {
        m_loader->wait();  // it goes with its own end, below
    }
    // Each opening gets a fresh flag and progress figure. Using the old flag again would cancel
    // the new reading from the start. Shared ownership keeps them alive for the thread even after
    // the window has moved on to another pair.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_permille = std::make_shared<std::atomic<int>>(0);
    auto result = std::make_shared<RecordingResult>();
    // The thread's function holds copies of the path and the shared pointers and not the window
    // itself, so it touches no member from the wrong thread.
    QThread* loader = QThread::create([path, result, cancel = m_cancel, permille = m_permille] {
        *result =
            ReadRecording(path, cancel.get(), [&permille](std::int64_t done, std::int64_t total) {
                // Clamped to the bar's range: 300 of 1200 done gives 250, and a total of zero
                // gives 0 instead of a division by zero.
                permille->store(
                    total > 0 ? static_cast<int>(std::min<std::int64_t>(1000, done * 1000 / total))
                              : 0);
            });
    });
    m_loader = loader;
    // Told by its number: an earlier reading's end may still be on its way.
    const std::uint64_t opening = ++m_openings;
    // With the window as context the handler runs on the window's thread, after the reader has
    // written its result. It holds the result too, which therefore outlives the thread's function.
    connect(loader, &QThread::finished, this, [this, loader, opening, path, result] {
        loader->deleteLater();
        // If file A was opened as number 1 and file B as number 2 before A's end arrived, A's
        // handler sees 1 against 2. It then only disposes of its own thread and leaves m_loader,
        // which is B's by now, alone.
        if (opening != m_openings) {
            return;
        }
        m_loader = nullptr;
        Loaded(path, *result);
    });
    m_statusLabel->setText(tr("Opening %1...").arg(path));
    m_progress->setValue(0);
    m_progress->show();
    m_cancelButton->show();
    m_progressTimer.start();
    loader->start();
}

// Only raises the flag and does not wait. The end of the reading still arrives through the
// finished handler, which puts the progress bar away and reports the outcome.
void ReplayWindow::CancelOpening() {
    if (m_cancel != nullptr) {
        m_cancel->store(true);
    }
}

// Takes the outcome of a reading on the window's thread. On failure or cancellation the recording,
// path and time window stay as they were and just the status line changes; a cancellation gets no
// message box, since it was asked for.
void ReplayWindow::Loaded(const QString& path, const RecordingResult& result) {
    m_progressTimer.stop();
    m_progress->hide();
    m_cancelButton->hide();
    if (result.recording == nullptr) {
        m_status = result.cancelled ? tr("Opening %1 was cancelled.").arg(path) : result.error;
        m_statusLabel->setText(m_status);
        if (!result.cancelled) {
            // Not modal: the window goes on with what it showed.
            auto* box = new QMessageBox(QMessageBox::Warning, tr("Recording"), result.error,
                                        QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("recordingRefused"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
        }
        emit loaded(false);
        return;
    }
    // Recording and path change together, as the title, the stamp and the CSV export combine the
    // two. The signal comes last, when the chart and the list already show the new recording.
    m_recording = result.recording;
    m_path = path;
    const Recording& r = *m_recording;
    QStringList parts{tr("%n readings", nullptr, static_cast<int>(r.Size()))};
    if (r.damaged > 0) {
        QStringList lines;
        for (const std::int64_t line : r.damagedLines) {
            lines << QString::number(line);
        }
        // The list of row numbers may be shorter than the count of damaged rows: with 12 damaged
        // and 10 listed, the ten numbers are followed by an ellipsis.
        parts << tr("%n damaged rows skipped (rows %1%2)", nullptr, static_cast<int>(r.damaged))
                     .arg(lines.join(QStringLiteral(", ")),
                          r.damaged > static_cast<std::int64_t>(r.damagedLines.size())
                              ? QStringLiteral(", ...")
                              : QString());
    }
    if (r.withoutRate > 0) {
        parts << tr("%n readings without a rate", nullptr, static_cast<int>(r.withoutRate));
    }
    m_status = parts.join(QStringLiteral("; "));
    m_statusLabel->setText(m_status);
    UpdateTitle();
    FillEvents();
    Fit();
    emit loaded(true);
}

QString ReplayWindow::StatusText() const {
    return m_status;
}

// Needs a recording. The four texts go into one arg call, so a percent sign in an instrument or
// file name is not taken for a placeholder.
void ReplayWindow::UpdateTitle() {
    const Recording& r = *m_recording;
    const QString who = r.serial.isEmpty() ? r.name : tr("%1 (%2)").arg(r.name, r.serial);
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    setWindowTitle(tr("%1, %2 to %3 - %4")
                       .arg(who, LocalTimeText(r.FirstMs(), format),
                            LocalTimeText(r.LastMs(), format), QFileInfo(m_path).fileName()));
}

// The edge is looked at before the kind, so the start or end of a recording is named as such
// whatever kind the row has. A change from 1 to 2 reads "Mode: 1 → 2", and "Mode: 2" when the old
// value is empty.
QString ReplayWindow::EventText(const RecordedEvent& e) {
    const auto change = [&e](const QString& what) {
        return e.oldValue.isEmpty() ? tr("%1: %2").arg(what, e.newValue)
                                    : tr("%1: %2 → %3").arg(what, e.oldValue, e.newValue);
    };
    switch (e.edge) {
        case RecordedEvent::Edge::Start:
            return tr("Recording starts");
        case RecordedEvent::Edge::Stop:
            return tr("Recording ends");
        case RecordedEvent::Edge::None:
            break;
    }
    switch (e.kind) {
        case EventKind::Connect:
            return tr("Connected");
        case EventKind::Disconnect:
            return tr("Disconnected");
        case EventKind::Switch:
            return change(tr("Another instrument"));
        case EventKind::Reset:
            return tr("Statistics reset");
        case EventKind::Mode:
            return change(tr("Mode"));
        case EventKind::Sensitivity:
            return change(tr("Sensitivity"));
        case EventKind::Factor:
            // A factor event is named by its own item, since one kind stands for several factors.
            return change(e.item);
        case EventKind::SilenceStart:
            return tr("No answer (silence starts)");
        case EventKind::SilenceEnd:
            return tr("Answering again (silence ends)");
    }
    return {};
}

void ReplayWindow::FillEvents() {
    m_events->clear();
    const Recording& r = *m_recording;
    // Times of day alone would be ambiguous in a recording longer than 24 hours, so the date then
    // takes the place of the milliseconds.
    const QString format = r.LastMs() - r.FirstMs() > 24 * 3600 * 1000
                               ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                               : QStringLiteral("HH:mm:ss.zzz");
    for (const RecordedEvent& e : r.events) {
        auto* item =
            new QListWidgetItem(LocalTimeText(e.ms, format) + QStringLiteral("  ") + EventText(e));
        // The exact time travels with the item, so that a click need not parse the text, which may
        // lack the date or the milliseconds.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(e.ms));
        item->setToolTip(EventText(e));
        m_events->addItem(item);
    }
}

// The widest range that zooming and panning are given; callers must have checked that there is a
// recording.
std::pair<double, double> ReplayWindow::Limits() const {
    const double first = static_cast<double>(m_recording->FirstMs());
    const double last = static_cast<double>(m_recording->LastMs());
    // Some room at either end, so that the first and last marker can be seen.
    const double margin = std::max(500.0, (last - first) / 100);
    return {first - margin, last + margin};
}

void ReplayWindow::ShowRange(std::int64_t fromMs, std::int64_t toMs) {
    m_from = fromMs;
    // Keeps the window at least 1 ms wide, so that the time axis never has an empty or reversed
    // range, even after rounding.
    m_to = std::max(toMs, fromMs + 1);
    UpdateChart();
}

void ReplayWindow::Fit() {
    if (m_recording == nullptr) {
        return;
    }
    const auto [from, to] = Limits();
    ShowRange(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to));
}

void ReplayWindow::ZoomBy(double centre, double factor) {
    if (m_recording == nullptr) {
        return;
    }
    const auto [lowest, highest] = Limits();
    const auto [from, to] = ZoomedRange({static_cast<double>(m_from), static_cast<double>(m_to)},
                                        centre, factor, lowest, highest, kMinWidthMs);
    ShowRange(std::llround(from), std::llround(to));
}

void ReplayWindow::PanBy(double dx) {
    if (m_recording == nullptr) {
        return;
    }
    const auto [lowest, highest] = Limits();
    const auto [from, to] =
        PannedRange({static_cast<double>(m_from), static_cast<double>(m_to)}, dx, lowest, highest);
    ShowRange(std::llround(from), std::llround(to));
}

// Keeps the width and asks for the move that puts the given time in the middle. With a window of
// 10000 to 14000 and an event at 20000, half is 2000 and the move 8000, which gives 18000 to
// 22000.
void ReplayWindow::CentreOn(std::int64_t ms) {
    if (m_recording == nullptr) {
        return;
    }
    const double half = static_cast<double>(m_to - m_from) / 2;
    const auto [lowest, highest] = Limits();
    // The limits are widened just enough for an event near either end to reach the middle. With a
    // highest limit of 20500, the example above would otherwise not fit.
    const auto [from, to] =
        PannedRange({static_cast<double>(m_from), static_cast<double>(m_to)},
                    static_cast<double>(ms) - half - static_cast<double>(m_from),
                    std::min(lowest, static_cast<double>(ms) - half),
                    std::max(highest, static_cast<double>(ms) + half));
    ShowRange(std::llround(from), std::llround(to));
}

// Returns the line at this index and adds lines to the pool until there is one. The chart owns
// them; they are reused from one redraw to the next and never removed. The pen applies only to
// lines made in this call.
QLineSeries* ReplayWindow::Series(std::vector<QLineSeries*>& pool, std::size_t index,
                                  const QPen& pen) {
    while (pool.size() <= index) {
        auto* series = new QLineSeries(m_chart);
        series->setUseOpenGL(false);
        series->setPen(pen);
        m_chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_values);
        pool.push_back(series);
        for (QLegendMarker* marker : m_chart->legend()->markers(series)) {
            // True just for the first line of a pool, so that a trace in many pieces has one
            // legend entry.
            marker->setVisible(pool.size() == 1);
        }
    }
    return pool[index];
}

// Lines are built for the whole recording, but only steps that touch the window widen the range of
// values. Unknown until 1000, then 5, then 8 from 3000, with the last reading at 6000, gives one
// line through (1000, 5), (3000, 5), (3000, 8) and (6000, 8).
void ReplayWindow::DrawAlarm(std::vector<QLineSeries*>& pool, const std::vector<AlarmStep>& steps,
                             const QPen& pen, std::optional<std::pair<double, double>>* range) {
    // A level as it was at each moment: steps where a factor event changed it, nothing where it
    // was not known.
    std::vector<QList<QPointF>> lines;
    const double end = static_cast<double>(m_recording->LastMs());
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const double from = static_cast<double>(steps[k].fromMs);
        // A level holds until the next step; the last one holds to the last reading.
        const double to = k + 1 < steps.size() ? static_cast<double>(steps[k + 1].fromMs) : end;
        if (!steps[k].value) {
            continue;
        }
        const double v = *steps[k].value;
        // A new line begins after a stretch where the level was not known. Otherwise the step
        // joins the line before it, which draws the vertical edge.
        if (k == 0 || !steps[k - 1].value || lines.empty()) {
            lines.emplace_back();
        }
        lines.back() << QPointF(from, v) << QPointF(to, v);
        if (to >= static_cast<double>(m_from) && from <= static_cast<double>(m_to)) {
            *range =
                *range ? std::make_pair(std::min((*range)->first, v), std::max((*range)->second, v))
                       : std::make_pair(v, v);
        }
    }
    // Runs over the longer of the two, so that lines left from an earlier, more broken trace are
    // emptied and do not stay on the chart.
    for (std::size_t i = 0; i < std::max(lines.size(), pool.size()); ++i) {
        QLineSeries* series = Series(pool, i, pen);
        if (i < lines.size()) {
            series->replace(lines[i]);
        } else if (series->count() > 0) {
            series->clear();
        }
    }
}

// Draws the present window from the recording. The order matters: rate and alarm levels settle the
// range of values, the range settles the ticks, and the markers and the cursor are placed by the
// ticks.
void ReplayWindow::UpdateChart() {
    if (m_recording == nullptr) {
        return;
    }
    const Recording& r = *m_recording;
    // The plot area can have no width before the window is laid out, so at least one column is
    // asked for.
    const int columns = std::max(1, static_cast<int>(m_chart->plotArea().width()));
    const std::vector<QList<QPointF>> pieces = r.Decimated(m_from, m_to, columns, kMaxPieces);
    std::optional<std::pair<double, double>> range = r.Range(m_from, m_to);
    QPen rate(kRateColour);
    rate.setWidth(1);
    rate.setCosmetic(true);
    for (std::size_t i = 0; i < std::max(pieces.size(), m_pieces.size()); ++i) {
        QLineSeries* series = Series(m_pieces, i, rate);
        if (i < pieces.size()) {
            series->replace(pieces[i]);
        } else if (series->count() > 0) {
            series->clear();
        }
    }
    QPen low(QColor(0xd0, 0x80, 0x00), 1.5, Qt::DashLine);
    QPen high(QColor(0xc0, 0x00, 0x00), 1.5, Qt::DashLine);
    DrawAlarm(m_low, r.lowAlarm, low, &range);
    DrawAlarm(m_high, r.highAlarm, high, &range);
    // The pool stays empty until a recording with a known level is drawn, and the name goes to the
    // first line, the one with the legend entry.
    if (!m_low.empty()) {
        m_low.front()->setName(tr("Low Alarm"));
    }
    if (!m_high.empty()) {
        m_high.front()->setName(tr("High Alarm"));
    }
    // About one tick per 40 pixels, from 3 to 9: a height of 200 gives 5, 100 gives 3 and 600
    // gives 9. Without any value in the window the axis is made for 0 to 1.
    const ValueTicks ticks =
        RoundValueTicks(range ? range->first : 0.0, range ? range->second : 1.0,
                        std::clamp(static_cast<int>(m_chart->plotArea().height()) / 40, 3, 9));
    m_values->setRange(ticks.low, ticks.high);
    m_values->setTickCount(ticks.count);
    SetTimeAxis(m_time, m_from, m_to, columns, &m_tickMs);

    QList<QPointF> markers;
    for (const RecordedEvent& e : r.events) {
        if (e.ms >= m_from && e.ms <= m_to) {
            markers << QPointF(static_cast<double>(e.ms), ticks.low);
        }
    }
    m_markers->replace(markers);
    // The cursor keeps its time but is stretched again, because the range of values may have
    // changed.
    if (m_cursor->count() > 0) {
        const double x = m_cursor->at(0).x();
        m_cursor->replace({QPointF(x, ticks.low), QPointF(x, ticks.high)});
    }
}

// Leaves out the emptied lines of the pool, so the result holds just what can be seen.
std::vector<QList<QPointF>> ReplayWindow::Drawn(const std::vector<QLineSeries*>& pool) {
    std::vector<QList<QPointF>> lines;
    for (const QLineSeries* series : pool) {
        if (series->count() > 0) {
            lines.push_back(series->points());
        }
    }
    return lines;
}

std::vector<QList<QPointF>> ReplayWindow::RatePieces() const {
    return Drawn(m_pieces);
}

std::vector<QList<QPointF>> ReplayWindow::AlarmLines(cmd::Factor factor) const {
    return Drawn(factor == cmd::Factor::LowAlarm ? m_low : m_high);
}

// Events that share a time have a marker each, and each of those markers gives the texts of all of
// them.
std::vector<std::pair<std::int64_t, QString>> ReplayWindow::Markers() const {
    std::vector<std::pair<std::int64_t, QString>> markers;
    for (const QPointF& p : m_markers->points()) {
        markers.emplace_back(static_cast<std::int64_t>(p.x()), MarkerText(p.x()));
    }
    return markers;
}

QString ReplayWindow::MarkerText(double x) const {
    if (m_recording == nullptr) {
        return {};
    }
    // Every event at the marker's time (several may share one).
    QStringList texts;
    for (const RecordedEvent& e : m_recording->events) {
        // The exact comparison holds because both sides are the same whole number of milliseconds
        // turned into a double, which is exact for times of this size.
        if (static_cast<double>(e.ms) == x) {
            texts << LocalTimeText(e.ms, QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") +
                         EventText(e);
        }
    }
    return texts.join(u'\n');
}

// Reads out the sample nearest to the pointer and not a value in between. The cursor line goes to
// the time of that sample, so line and readout agree.
void ReplayWindow::PointAt(double x) {
    if (m_recording == nullptr) {
        return;
    }
    const Recording& r = *m_recording;
    const std::optional<std::size_t> i = r.Nearest(std::llround(x));
    if (!i) {
        m_readout->clear();
        m_cursor->clear();
        return;
    }
    const QString unit = Recording::UnitText(r.unit[*i]);
    m_readout->setText(tr("%1   Rate %2   Analogue %3   Min. %4   Max. %5")
                           .arg(LocalTimeText(r.ms[*i], QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                                Value(r.rate[*i]),
                                Value(r.analogue[*i]) + (unit.isEmpty() ? QString() : u' ' + unit),
                                Value(r.minimum[*i]), Value(r.maximum[*i])));
    const double t = static_cast<double>(r.ms[*i]);
    m_cursor->replace({QPointF(t, m_values->min()), QPointF(t, m_values->max())});
}

QString ReplayWindow::CursorText() const {
    return m_readout->text();
}

QString ReplayWindow::StampText() const {
    if (m_recording == nullptr) {
        return {};
    }
    const Recording& r = *m_recording;
    const QString who = r.serial.isEmpty() ? r.name : tr("%1 (%2)").arg(r.name, r.serial);
    const QString format = m_to - m_from > 24 * 3600 * 1000 ? QStringLiteral("yyyy-MM-dd HH:mm")
                                                            : QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // The window may reach into the margins beyond the recording, so the stamp is cut back to the
    // first and last reading: after Fit it names those and not the axis ends.
    const std::int64_t from = std::max(m_from, r.FirstMs());
    const std::int64_t to = std::min(m_to, r.LastMs());
    return who + (r.link.isEmpty() ? QString() : QStringLiteral(", ") + r.link) + u'\n' +
           tr("%1 to %2 (local time, %3), recorded in %4")
               .arg(LocalTimeText(from, format), LocalTimeText(to, format), UtcOffsetText(to),
                    QFileInfo(m_path).fileName()) +
           u'\n' +
           tr("Rate and alarm levels in the instrument's units (as scaled by its Rate Scaling)");
}

// The stamp is made at the moment of export, so it names the window that the chart is showing.
bool ReplayWindow::ExportPng(const QString& path, QString* error) {
    return ExportStampedPng(m_chartView, StampText(), font(), path, error);
}

// Hands over the path of the recording with the window's limits, not the points drawn, which were
// thinned to the width of the plot. The reason is written only on failure and only if the caller
// gave a place for it.
bool ReplayWindow::ExportCsv(const QString& path, QString* error) {
    QString why;
    if (m_recording == nullptr || !ExportRecordingRange(m_path, m_from, m_to, path, &why)) {
        if (error != nullptr) {
            *error = why;
        }
        return false;
    }
    return true;
}

// A reading under way is of no use to a hidden window. The window does not wait for the reader
// here; its end is handled as usual, since the object lives on.
void ReplayWindow::closeEvent(QCloseEvent* event) {
    CancelOpening();
    QMainWindow::closeEvent(event);
}

}  // namespace live

// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/live_view.h"

#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "live/trend_chart_view.h"
#include "platform/private_file.h"
#include "readings/history.h"
#include "readings/recorder.h"
#include "readings/ticks.h"

namespace live {

namespace {

// Shows the readings as large figures, draws the trend of the rate with its alarm levels, and
// offers the window, pause, record and export controls. Feed signals change the figures at once,
// while the chart follows through ScheduleRedraw, whose timer ends in UpdateChart; m_dirty
// remembers a drawing put off while the view is hidden, minimized or paused. UpdateChart takes its
// range from m_manual after a zoom or a move, otherwise from an axis that advances in steps, and
// fills series that are kept and reused. Recording, exporting and opening files are passed on as
// signals to the owner.
QLabel* ValueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1StringView(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Plain, so that a name or an error text with a < in it is not taken for markup. The heading
    // alone is switched to rich text, and it escapes what it shows.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A figure that changes with every poll: not selectable, as a selectable label lays its text
// out as a document each time, which costs more than the rest of the view's poll (the recording
// has the figures to copy).
// Its size is fixed, wide enough for `widest`: a label of fixed size that changes its text does
// not make the window lay itself out again.
QLabel* FigureLabel(QWidget* parent, const char* name, const QFont& font,
                    const QString& widest = QStringLiteral("-0000000000.000 mA")) {
    QLabel* label = ValueLabel(parent, name);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFont(font);
    const QFontMetrics metrics(font);
    // Measured with the very font the label is given; a text wider than `widest` is cut off, as
    // the label cannot grow.
    label->setFixedSize(metrics.horizontalAdvance(widest) + 2 * label->margin() + 4,
                        metrics.height() + 2 * label->margin());
    return label;
}

// Gives nothing for a text that is not a number, an empty one included; for an alarm level that
// takes its line off the chart.
std::optional<double> Number(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);  // C locale: a period as decimal point
    return ok ? std::optional<double>(value) : std::nullopt;
}

constexpr std::int64_t kMinuteMs = 60'000;

// The first colour is for the trace of the current instrument, the second for traces of
// instruments before it.
const QColor kRateColour(0x1f, 0x5f, 0xbf);
const QColor kEarlierColour(0x80, 0x80, 0x80);

}  // namespace

LiveView::LiveView(Feed& feed, const History& history, Recorder& recorder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_feed(feed), m_history(history), m_recorder(recorder) {
    setObjectName(QStringLiteral("liveView"));
    setWindowTitle(tr("Live view"));
    // Closing only hides the view, so the owner can show the same object again with its zoom,
    // window and alarm levels kept.
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_instrument = ValueLabel(this, "instrument");
    m_instrument->setTextFormat(Qt::RichText);
    m_silence = ValueLabel(this, "silence");
    m_silence->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    QFont big = font();
    // Three and a half times the window's own font: 9 points become 31.5.
    big.setPointSizeF(big.pointSizeF() * 3.5);
    big.setBold(true);
    m_rateText = FigureLabel(this, "rate", big, QStringLiteral("-00000.000"));
    m_rateText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_analogue = FigureLabel(this, "analogue", font());
    m_minimum = FigureLabel(this, "minimum", font());
    m_maximum = FigureLabel(this, "maximum", font());
    m_total = FigureLabel(this, "total", font());
    m_pointer = ValueLabel(this, "pointer");

    auto* values = new QGridLayout;
    const auto row = [&](int r, const QString& text, QLabel* value) {
        auto* name = new QLabel(text, this);
        name->setBuddy(value);
        values->addWidget(name, r, 0);
        values->addWidget(value, r, 1);
    };
    row(0, tr("Analogue"), m_analogue);
    row(1, tr("Min."), m_minimum);
    row(2, tr("Max."), m_maximum);
    row(3, tr("Total"), m_total);

    auto* top = new QHBoxLayout;
    auto* rateBox = new QVBoxLayout;
    auto* rateName = new QLabel(tr("Rate"), this);
    rateBox->addWidget(rateName);
    rateBox->addWidget(m_rateText);
    top->addLayout(rateBox);
    top->addSpacing(24);
    top->addLayout(values);
    top->addStretch(1);

    const TrendChart trend = MakeTrendChart();
    // The axes are kept because PieceSeries and MarkSeries attach each series they add later to
    // them. They must be set before the first call of PieceSeries below.
    m_chart = trend.chart;
    m_time = trend.time;
    m_values = trend.values;
    m_low = new QLineSeries(m_chart);
    m_low->setName(tr("Low Alarm"));
    m_high = new QLineSeries(m_chart);
    m_high->setName(tr("High Alarm"));
    m_low->setPen(QPen(QColor(0xd0, 0x80, 0x00), 1.5, Qt::DashLine));
    m_high->setPen(QPen(QColor(0xc0, 0x00, 0x00), 1.5, Qt::DashLine));
    PieceSeries(0);  // the rate first in the legend
    for (QLineSeries* s : {m_low, m_high}) {
        s->setUseOpenGL(false);
        m_chart->addSeries(s);
        // Qt attaches an axis only to a series that is already in the chart, so addSeries comes
        // first.
        s->attachAxis(m_time);
        s->attachAxis(m_values);
    }
    m_chartView = new TrendChartView(m_chart, this);
    connect(m_chartView, &TrendChartView::pointed, this, &LiveView::PointAt);
    connect(m_chartView, &TrendChartView::zoomRequested, this, &LiveView::ZoomBy);
    connect(m_chartView, &TrendChartView::panRequested, this, &LiveView::PanBy);
    connect(m_chartView, &TrendChartView::fitRequested, this, &LiveView::Fit);
    m_chartView->setObjectName(QStringLiteral("trend"));
    m_chartView->setMinimumSize(360, 200);

    m_spans = new QComboBox(this);
    m_spans->setObjectName(QStringLiteral("span"));
    m_spans->addItem(tr("1 minute"), static_cast<int>(Span::Minute));
    m_spans->addItem(tr("10 minutes"), static_cast<int>(Span::TenMinutes));
    m_spans->addItem(tr("1 hour"), static_cast<int>(Span::Hour));
    m_spans->addItem(tr("Everything"), static_cast<int>(Span::All));
    // Takes the value of the Span as the index, so the items above have to stand in the order of
    // those values. It comes before the connect below, so that SetSpan does not run in a
    // half-built view.
    m_spans->setCurrentIndex(static_cast<int>(m_span));
    auto* spanName = new QLabel(tr("&Window"), this);
    spanName->setBuddy(m_spans);
    connect(m_spans, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetSpan(static_cast<Span>(m_spans->itemData(index).toInt())); });

    m_pause = new QPushButton(tr("&Pause"), this);
    m_pause->setObjectName(QStringLiteral("pause"));
    m_pause->setCheckable(true);
    // toggled comes for a click as well as for setChecked, so the button and SetPaused stay in
    // step whichever of them changes first.
    connect(m_pause, &QPushButton::toggled, this, &LiveView::SetPaused);
    auto* exportPng = new QPushButton(tr("&Export PNG..."), this);
    exportPng->setObjectName(QStringLiteral("exportPng"));
    connect(exportPng, &QPushButton::clicked, this, &LiveView::exportClicked);
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("record"));
    connect(m_record, &QPushButton::clicked, this, &LiveView::recordClicked);
    m_recording = ValueLabel(this, "recordingState");
    m_recording->setWordWrap(true);

    auto* controls = new QHBoxLayout;
    controls->addWidget(spanName);
    controls->addWidget(m_spans);
    controls->addWidget(m_pause);
    controls->addWidget(exportPng);
    controls->addWidget(m_record);
    controls->addStretch(1);
    controls->addWidget(m_pointer);

    auto* heading = new QHBoxLayout;
    heading->addWidget(m_instrument, 1);
    heading->addWidget(m_silence);

    auto* menus = new QMenuBar(this);
    QMenu* file = menus->addMenu(tr("&File"));
    connect(AddMenuAction(file, tr("&Open recording..."), QKeySequence::Open, "openRecording"),
            &QAction::triggered, this, &LiveView::openRecordingClicked);
    connect(AddMenuAction(file, tr("&Export PNG..."), {}, "exportPngAction"), &QAction::triggered,
            this, &LiveView::exportClicked);
    m_chartView->AddViewMenu(menus);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    layout->addLayout(heading);
    layout->addLayout(top);
    layout->addWidget(m_chartView, 1);
    layout->addLayout(controls);
    layout->addWidget(m_recording);
    resize(760, 520);

    // Single shot: ScheduleRedraw starts it again when the next reading comes, so nothing is drawn
    // while nothing changes.
    m_redraw.setSingleShot(true);
    connect(&m_redraw, &QTimer::timeout, this, &LiveView::UpdateChart);

    connect(&feed, &Feed::instrumentChanged, this, &LiveView::ShowInstrument);
    // LiveControls connected to polled before it built this view, and Qt calls slots in the order
    // of connection: the new sample is in the history before the redraw is scheduled.
    connect(&feed, &Feed::polled, this,
            [this](const QDateTime&, const Reading& reading) { ShowReading(reading); });
    connect(&feed, &Feed::silentChanged, this, &LiveView::ShowSilence);
    connect(&feed, &Feed::factorSeen, this, &LiveView::SetAlarm);
    connect(&recorder, &Recorder::started, this, [this](const QString& path) {
        m_recording->setText(tr("Recording %1 to %2")
                                 .arg(m_recorder.RecordedInstrument().IsNone()
                                          ? tr("the next instrument connected")
                                          : m_recorder.RecordedInstrument().name,
                                      path));
        ShowRecording();
    });
    // Without an error, the flag set by ShowSwitchedAway is read and cleared in one step, so its
    // longer message stays for this one stop. That works because switchedAway is handled before
    // stopped.
    connect(&recorder, &Recorder::stopped, this, [this](const QString& path, const QString& error) {
        if (!error.isEmpty()) {
            m_recording->setText(error);
        } else if (!std::exchange(m_switchedAway, false)) {
            m_recording->setText(tr("Recorded to %1").arg(path));
        }
        ShowRecording();
    });
    connect(&recorder, &Recorder::switchedAway, this, &LiveView::ShowSwitchedAway);

    // The signals tell only of changes, so the state that already holds is shown by hand.
    ShowInstrument(feed.Current());
    ShowSilence(feed.Silent(), feed.LastAnswer());
    ShowRecording();
}

void LiveView::ShowInstrument(const Instrument& instrument) {
    if (instrument.IsNone()) {
        m_instrument->setText(tr("No instrument connected"));
    } else {
        // The names come from outside and this label is rich text, so a < in one would otherwise
        // start a tag.
        m_instrument->setText(tr("<b>%1</b> (%2), %3")
                                  .arg(instrument.name.toHtmlEscaped(),
                                       instrument.serial.toHtmlEscaped(),
                                       instrument.link.toHtmlEscaped()));
    }
    for (QLabel* label : {m_rateText, m_analogue, m_minimum, m_maximum, m_total}) {
        label->clear();
    }
    // Levels and scaling belong to the instrument that was there before. LiveControls queues its
    // fetch of the new levels, so that it runs after this reset and not before it.
    m_lowAlarm.reset();
    m_highAlarm.reset();
    m_rateScaling.reset();
    ScheduleRedraw();
}

void LiveView::ShowReading(const Reading& reading) {
    m_rateText->setText(reading.rate);
    // "4.2" with the unit "mA" shows as "4.2 mA"; without a unit no blank is left at the end.
    m_analogue->setText(reading.unit.isEmpty() ? reading.analogue
                                               : reading.analogue + u' ' + reading.unit);
    m_minimum->setText(reading.minimum);
    m_maximum->setText(reading.maximum);
    m_total->setText(reading.total);
    ScheduleRedraw();
}

void LiveView::ShowSilence(bool silent, const QDateTime& since) {
    if (silent) {
        m_silence->setText(since.isValid()
                               ? tr("No answer since %1")
                                     .arg(since.toLocalTime().toString(QStringLiteral("HH:mm:ss")))
                               : tr("No answer"));
    } else {
        m_silence->clear();
    }
    // Old values must not look live.
    const QString style = silent ? QStringLiteral("color: gray;") : QString();
    for (QLabel* label : {m_rateText, m_analogue, m_minimum, m_maximum, m_total}) {
        label->setStyleSheet(style);
    }
}

void LiveView::ShowSwitchedAway(const QString& path, const Instrument& recorded,
                                const Instrument& now) {
    m_switchedAway = true;  // the line below says more than "Recorded to"
    // Written before the stopped handler runs, which then leaves the line as it is.
    m_recording->setText(
        tr("Recording of %1 (%2) ended at %3: the window now uses %4 (%5). %6 is closed with every "
           "row written; Record starts a new file for %4.")
            .arg(recorded.name, recorded.serial,
                 m_feed.Now().toLocalTime().toString(QStringLiteral("HH:mm:ss")), now.name,
                 now.serial, QFileInfo(path).fileName()));
}

QString LiveView::RecordingText() const {
    return m_recording->text();
}

void LiveView::ShowRecording() {
    m_record->setText(m_recorder.IsRecording() ? tr("&Stop recording") : tr("&Record..."));
    m_record->setToolTip(m_recorder.IsRecording() ? tr("Recording to %1").arg(m_recorder.Path())
                                                  : tr("Record the readings and events to a CSV "
                                                       "file"));
}

void LiveView::SetSpan(Span span) {
    // Choosing a window gives up a range set by zooming or moving.
    m_manual.reset();
    m_span = span;
    const int index = m_spans->findData(static_cast<int>(span));
    // When called from code, setCurrentIndex raises currentIndexChanged and SetSpan runs a second
    // time; there the index already fits, which ends the recursion.
    if (index != m_spans->currentIndex()) {
        m_spans->setCurrentIndex(index);
    }
    if (Seen()) {
        // Drawn even while paused: the pause holds back redraws that the feed causes, not those
        // the operator asks for. ZoomBy and PanBy do the same.
        UpdateChart();
    } else {
        m_dirty = true;
    }
}

void LiveView::ZoomBy(double centre, double factor) {
    // The first zoom starts from the automatic axis range, later ones from the range the last zoom
    // or move left.
    const std::pair<double, double> range = m_manual.value_or(
        std::make_pair(static_cast<double>(m_axisFrom), static_cast<double>(m_axisTo)));
    // Without samples there is no oldest time, so the start of the axis stands in for it.
    const double oldest = static_cast<double>(m_history.Empty() ? m_axisFrom : m_history.FirstMs());
    // The bounds reach from the oldest sample to the end of the axis and are widened to take in
    // the range now shown, which may already lie partly outside them.
    m_manual = ZoomedRange(range, centre, factor, std::min(oldest, range.first),
                           std::max(static_cast<double>(m_axisTo), range.second), 1000.0);
    UpdateChart();
}

void LiveView::PanBy(double dx) {
    const std::pair<double, double> range = m_manual.value_or(
        std::make_pair(static_cast<double>(m_axisFrom), static_cast<double>(m_axisTo)));
    const double oldest = static_cast<double>(m_history.Empty() ? m_axisFrom : m_history.FirstMs());
    // The bounds are those of ZoomBy. The result stays in m_manual, so new samples do not move the
    // window until SetSpan or Fit clears it.
    m_manual = PannedRange(range, dx, std::min(oldest, range.first),
                           std::max(static_cast<double>(m_axisTo), range.second));
    UpdateChart();
}

void LiveView::Fit() {
    m_manual.reset();
    SetSpan(Span::All);
    // SetSpan draws only when the view can be seen and otherwise just marks it dirty; this call
    // draws in either case.
    UpdateChart();
}

void LiveView::SetPaused(bool paused) {
    m_paused = paused;
    // Called by the button and from code. setChecked raises toggled and so runs this once more,
    // with flag and button then equal.
    if (m_pause->isChecked() != paused) {
        m_pause->setChecked(paused);
    }
    m_pause->setText(paused ? tr("&Resume") : tr("&Pause"));
    // Catches up with what arrived during the pause. If the view cannot be seen now, m_dirty
    // leaves the drawing to showEvent or changeEvent.
    if (!paused && Seen()) {
        UpdateChart();
    }
}

std::int64_t LiveView::SpanMs() const {
    switch (m_span) {
        case Span::Minute:
            return kMinuteMs;
        case Span::TenMinutes:
            return 10 * kMinuteMs;
        case Span::Hour:
            return 60 * kMinuteMs;
        case Span::All:
            break;
    }
    // Zero stands for a window without a fixed length; ScheduleRedraw and UpdateChart test for
    // Span::All before they use the result.
    return 0;
}

// Reached from the feed's factorSeen and from LiveControls::TakeKnownAlarms, so the same level may
// arrive more than once.
void LiveView::SetAlarm(cmd::Factor factor, const QString& text) {
    if (factor == cmd::Factor::LowAlarm) {
        m_lowAlarm = Number(text);
    } else if (factor == cmd::Factor::HighAlarm) {
        m_highAlarm = Number(text);
    } else {
        // The scaling moves nothing on the chart and is used only in the text stamped on an
        // export, so no redraw follows. Other factors are ignored.
        if (factor == cmd::Factor::RateScaling) {
            m_rateScaling = text.trimmed();
        }
        return;
    }
    if (Seen() && !m_paused) {
        UpdateChart();
    } else {
        // The new level is already stored; the drawing is made when the view is next seen, resumed
        // or exported.
        m_dirty = true;
    }
}

// Null for a factor that has no line on the chart.
QLineSeries* LiveView::AlarmSeries(cmd::Factor factor) const {
    return factor == cmd::Factor::LowAlarm    ? m_low
           : factor == cmd::Factor::HighAlarm ? m_high
                                              : nullptr;
}

bool LiveView::Seen() const {
    // Qt counts a minimized window as visible, so that state is asked for separately.
    return isVisible() && !isMinimized();
}

void LiveView::ScheduleRedraw() {
    if (m_paused || !Seen()) {
        m_dirty = true;
        return;
    }
    // A running timer is not started afresh: with polls closer together than its interval, it
    // would be put off again and again and never fire.
    if (m_redraw.isActive()) {
        return;
    }
    // Once per column of time is all the eye can see (on the 1-hour window a column is some
    // four seconds); the figures above show every poll meanwhile.
    const int columns = std::max(1, static_cast<int>(m_chart->plotArea().width()));
    const std::int64_t span = m_span == Span::All ? m_toMs - m_fromMs : SpanMs();
    // Ten minutes across 600 pixels make 600000 / 600 = 1000 ms for a column; the result is then
    // held between the two limits.
    m_redraw.start(
        static_cast<int>(std::clamp<std::int64_t>(span / columns, kMinRedrawMs, kMaxRedrawMs)));
}

void LiveView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Draws only when something was missed while the view was hidden; a paused view waits for
    // SetPaused.
    if (m_dirty && !m_paused) {
        UpdateChart();
    }
}

void LiveView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Coming back from the minimized state may bring no show event, so the change of state is
    // watched as well.
    if (event->type() == QEvent::WindowStateChange && m_dirty && !m_paused && Seen()) {
        UpdateChart();
    }
}

// Adds series until `index` exists and returns that one. Series are never taken out of the chart:
// UpdateChart empties those it does not need and fills them again later, so the pool is as large
// as the largest drawing so far.
QLineSeries* LiveView::PieceSeries(std::size_t index) {
    while (m_pieces.size() <= index) {
        auto* series = new QLineSeries(m_chart);
        series->setUseOpenGL(false);
        series->setName(tr("Rate"));
        // A cosmetic pen of one pixel: a wider one is stroked as a polygon, many times the
        // cost of drawing the line.
        QPen pen(kRateColour);
        pen.setWidth(1);
        pen.setCosmetic(true);
        series->setPen(pen);
        m_chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_values);
        m_pieces.push_back(series);
        // Grows in step with m_pieces, so one index serves both; UpdateChart puts in the real
        // trace id.
        m_pieceTraces.push_back(0);
        for (QLegendMarker* marker : m_chart->legend()->markers(series)) {
            // Only the first series starts with a legend entry. UpdateChart then shows one for the
            // first piece of each trace.
            marker->setVisible(m_pieces.size() == 1);
        }
    }
    return m_pieces[index];
}

// A pool like that of PieceSeries, for the upright lines where another instrument's trace begins.
QLineSeries* LiveView::MarkSeries(std::size_t index) {
    while (m_marks.size() <= index) {
        auto* series = new QLineSeries(m_chart);
        series->setUseOpenGL(false);
        series->setPen(QPen(QColor(0x20, 0x20, 0x20), 1.0, Qt::DashDotLine));
        m_chart->addSeries(series);
        series->attachAxis(m_time);
        series->attachAxis(m_values);
        m_marks.push_back(series);
    }
    return m_marks[index];
}

// Gives the name alone when the trace has no serial number, and an empty text for an id that is
// not in the history; the callers check for an empty name.
QString LiveView::TraceName(std::uint32_t trace) const {
    for (const History::Trace& t : m_history.Traces()) {
        if (t.id == trace) {
            return t.serial.isEmpty() ? t.name : tr("%1 (%2)").arg(t.name, t.serial);
        }
    }
    return {};
}

void LiveView::SetTimeTicks(std::int64_t fromMs, std::int64_t toMs) {
    SetTimeAxis(m_time, fromMs, toMs, std::max(1, static_cast<int>(m_chart->plotArea().width())),
                &m_tickMs);
}

// Works in a fixed order: time range, rate pieces, alarm levels, value axis, switch marks. Pieces
// and levels widen `range`, the value axis is made from that, and the marks then reach from its
// low end to its high end.
void LiveView::UpdateChart() {
    // This drawing covers whatever was waiting, so a pending timer and the dirty flag are settled
    // first.
    m_redraw.stop();
    m_dirty = false;
    const std::int64_t last =
        m_history.Empty() ? m_feed.Now().toMSecsSinceEpoch() : m_history.LastMs();
    // With an empty history oldest and last are the same moment, the feed's present time, so the
    // chart still gets a time axis.
    const std::int64_t oldest = m_history.Empty() ? last : m_history.FirstMs();
    // An axis needs some width.
    const std::int64_t width =
        std::max<std::int64_t>(1000, m_span == Span::All ? last - oldest : SpanMs());
    // The time axis moves in steps of a tenth of the window, not with every poll: in between,
    // the axes, their labels and the columns stay as they are, and only the line grows.
    const std::int64_t lead = width / 10;
    // For one minute, lead is 6 s: with the newest sample at 100 s the axis runs from 40 s to 106
    // s and stays until a sample passes 106 s. The third test catches a newest time that has
    // fallen far behind the axis, here below 70 s.
    if (m_axisSpan != m_span || last > m_axisTo || last < m_axisTo - lead - width / 2 ||
        (m_span == Span::All && m_axisFrom != std::min(oldest, last - 1000))) {
        m_axisSpan = m_span;
        m_axisTo = last + lead;
        // Everything starts at the oldest sample, or a second before the newest when the history
        // is shorter than that. The other windows keep their full length left of the newest
        // sample, with the lead added on the right.
        m_axisFrom = m_span == Span::All ? std::min(oldest, last - 1000) : m_axisTo - width - lead;
    }
    // Zoomed or moved by the operator: the range stays where it was put.
    const std::int64_t from = m_manual ? static_cast<std::int64_t>(m_manual->first) : m_axisFrom;
    const std::int64_t to = m_manual ? static_cast<std::int64_t>(m_manual->second) : m_axisTo;
    // The part of the range that can hold samples, without the empty lead on the right. StampText
    // prints it, and ScheduleRedraw takes its pace from it for Everything.
    m_fromMs = std::max(from, oldest);
    m_toMs = m_manual ? std::min(last, to) : last;
    // The plot area may have no width before the first layout, so at least one column is asked
    // for.
    const int columns = std::max(1, static_cast<int>(m_chart->plotArea().width()));
    std::vector<History::Piece> pieces = m_history.Decimated(from, to, columns, kMaxPieces);

    std::optional<std::pair<double, double>> range;
    // Stays empty until the first value comes, so zero is not forced onto the value axis when the
    // readings lie far from it.
    const auto widen = [&range](double value) {
        range = range
                    ? std::make_pair(std::min(range->first, value), std::max(range->second, value))
                    : std::make_pair(value, value);
    };
    const std::uint32_t current = m_history.Traces().empty() ? 0 : m_history.Traces().back().id;
    m_drawnTraces.clear();
    // Runs to the longer of the two counts: first the pieces to draw, then the series left over
    // from a drawing with more pieces, which are emptied.
    for (std::size_t i = 0; i < std::max(pieces.size(), m_pieces.size()); ++i) {
        QLineSeries* series = PieceSeries(i);
        if (i >= pieces.size()) {
            if (series->count() > 0) {
                series->clear();
            }
            for (QLegendMarker* marker : m_chart->legend()->markers(series)) {
                // Index 0 gets here only when there is nothing to draw; its entry then stays, so
                // the legend does not lose the rate.
                marker->setVisible(i == 0);
            }
            continue;
        }
        const History::Piece& piece = pieces[i];
        for (const QPointF& p : piece.points) {
            widen(p.y());
        }
        series->replace(piece.points);
        // Comparing with the last id is enough while the pieces of a trace follow one another:
        // traces 1, 1, 2 give a legend entry to the first and the third piece.
        const bool first = m_drawnTraces.empty() || m_drawnTraces.back() != piece.trace;
        if (first) {
            m_drawnTraces.push_back(piece.trace);
        }
        if (m_pieceTraces[i] != piece.trace || i == 0) {
            m_pieceTraces[i] = piece.trace;
            QPen pen = series->pen();
            pen.setColor(piece.trace == current ? kRateColour : kEarlierColour);
            series->setPen(pen);
        }
        // One legend entry per instrument drawn.
        const QString name = m_history.Traces().size() > 1 && !TraceName(piece.trace).isEmpty()
                                 ? tr("Rate, %1").arg(TraceName(piece.trace))
                                 : tr("Rate");
        if (series->name() != name) {
            series->setName(name);
        }
        for (QLegendMarker* marker : m_chart->legend()->markers(series)) {
            if (marker->isVisible() != first) {
                marker->setVisible(first);
            }
        }
    }

    // A level is drawn as two points across the whole time range. It counts for the value axis
    // too, so an alarm far from the readings is still in sight, at the price of a flatter rate
    // line.
    const auto level = [&](QLineSeries* series, const std::optional<double>& value) {
        if (value) {
            widen(*value);
            series->replace(QList<QPointF>{QPointF(static_cast<double>(from), *value),
                                           QPointF(static_cast<double>(to), *value)});
        } else if (series->count() > 0) {
            series->clear();
        }
    };
    level(m_low, m_lowAlarm);
    level(m_high, m_highAlarm);

    // Without a value the axis runs from about 0 to 1. The tick count asked for is one for each 40
    // pixels of height, from 3 to 9: a height of 240 asks for 6, one of 60 for 3.
    const live::ValueTicks ticks =
        RoundValueTicks(range ? range->first : 0.0, range ? range->second : 1.0,
                        std::clamp(static_cast<int>(m_chart->plotArea().height()) / 40, 3, 9));
    m_values->setRange(ticks.low, ticks.high);
    m_values->setTickCount(ticks.count);
    SetTimeTicks(from, to);

    // Where another instrument's trace begins.
    std::size_t marks = 0;
    for (const History::Trace& t : m_history.Traces()) {
        // The first trace follows no other instrument, so it gets no mark; nor does a switch
        // outside the range drawn.
        if (t.id == m_history.Traces().front().id || t.startMs < from || t.startMs > to) {
            continue;
        }
        // The counter moves only for marks that are drawn, so the pool fills without gaps and the
        // loop below can empty all from there on.
        QLineSeries* mark = MarkSeries(marks++);
        mark->replace(QList<QPointF>{QPointF(static_cast<double>(t.startMs), ticks.low),
                                     QPointF(static_cast<double>(t.startMs), ticks.high)});
        mark->setName(
            tr("%1 from %2")
                .arg(TraceName(t.id), LocalTimeText(t.startMs, QStringLiteral("HH:mm:ss"))));
        for (QLegendMarker* marker : m_chart->legend()->markers(mark)) {
            marker->setVisible(true);
        }
    }
    for (std::size_t i = marks; i < m_marks.size(); ++i) {
        if (m_marks[i]->count() > 0) {
            m_marks[i]->clear();
        }
        for (QLegendMarker* marker : m_chart->legend()->markers(m_marks[i])) {
            marker->setVisible(false);
        }
    }
}

// Reads the series and not the history, so it tells what the chart shows now, which may be behind
// the samples.
std::vector<LiveView::DrawnPiece> LiveView::RatePieces() const {
    std::vector<DrawnPiece> pieces;
    const std::uint32_t current = m_history.Traces().empty() ? 0 : m_history.Traces().back().id;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        // Series kept in the pool but not used in this drawing are empty and left out.
        if (m_pieces[i]->count() > 0) {
            pieces.push_back(
                {m_pieceTraces[i], m_pieceTraces[i] == current, m_pieces[i]->points()});
        }
    }
    return pieces;
}

// The points of the current instrument only, its pieces joined into one list; the gaps between
// them can no longer be told from it.
QList<QPointF> LiveView::RatePoints() const {
    QList<QPointF> points;
    for (const DrawnPiece& piece : RatePieces()) {
        if (piece.current) {
            points.append(piece.points);
        }
    }
    return points;
}

std::vector<std::pair<double, QString>> LiveView::SwitchMarks() const {
    std::vector<std::pair<double, QString>> marks;
    for (const QLineSeries* mark : m_marks) {
        if (mark->count() > 0) {
            // Both points of a mark have the same time, so the first one gives it.
            marks.emplace_back(mark->at(0).x(), mark->name());
        }
    }
    return marks;
}

std::vector<double> LiveView::ValueTicks() const {
    std::vector<double> ticks;
    const int count = m_values->tickCount();
    // Asking for more than one tick in the condition keeps the division by count - 1 away from
    // zero. A range of 0 to 10 with 5 ticks gives 0, 2.5, 5, 7.5 and 10.
    for (int i = 0; i < count && count > 1; ++i) {
        ticks.push_back(m_values->min() + (m_values->max() - m_values->min()) * i / (count - 1));
    }
    return ticks;
}

void LiveView::PointAt(double x) {
    // x is a time on the axis, in milliseconds. The text gives the nearest real sample with its
    // own time, not a value read off the line between two samples.
    const std::optional<History::Sample> s = m_history.Nearest(static_cast<std::int64_t>(x));
    if (!s) {
        m_pointer->clear();
        return;
    }
    m_pointer->setText(
        tr("%1: %2").arg(QDateTime::fromMSecsSinceEpoch(s->ms).toLocalTime().toString(
                             QStringLiteral("HH:mm:ss.zzz")),
                         QString::number(s->value, 'g', 8)));
}

QString LiveView::PointerText() const {
    return m_pointer->text();
}

QString LiveView::StampText() const {
    QStringList who;
    // In the order drawn, so a change from A to B reads "A → B". An instrument that comes back as
    // a new trace is named again.
    for (const std::uint32_t trace : m_drawnTraces) {
        who.append(TraceName(trace));
    }
    // With nothing drawn, or only traces without a name, the instrument connected now stands in.
    if (who.isEmpty() || who.join(QString()).isEmpty()) {
        const Instrument& now = m_feed.Current();
        who = {now.IsNone() ? tr("No instrument") : tr("%1 (%2)").arg(now.name, now.serial)};
    }
    const QString link =
        m_feed.Current().IsNone() ? QString() : QStringLiteral(", ") + m_feed.Current().link;
    // The date takes the place of the seconds only beyond a full day; a span of exactly 24 hours
    // still shows them.
    const QString format = m_toMs - m_fromMs > 24 * 60 * kMinuteMs
                               ? QStringLiteral("yyyy-MM-dd HH:mm")
                               : QStringLiteral("yyyy-MM-dd HH:mm:ss");
    const QString span = tr("%1 to %2 (local time, %3)")
                             .arg(LocalTimeText(m_fromMs, format), LocalTimeText(m_toMs, format),
                                  UtcOffsetText(m_toMs));
    // The scaling is known only after the feed has reported it for the present instrument, as
    // ShowInstrument forgets it; until then the general wording is used.
    const QString units =
        m_rateScaling ? tr("Rate and alarm levels in the instrument's units (Rate Scaling %1)")
                            .arg(*m_rateScaling)
                      : tr("Rate and alarm levels in the instrument's units (as scaled by its Rate "
                           "Scaling)");
    return who.join(QStringLiteral(" → ")) + link + u'\n' + span + u'\n' + units;
}

bool LiveView::ExportPng(const QString& path, QString* error) {
    // StampText uses the span and traces that the last UpdateChart left, and the picture is of
    // that same drawing, so one that is still waiting is made first.
    if (Seen() && m_dirty) {
        UpdateChart();
    }
    return ExportStampedPng(m_chartView, StampText(), font(), path, error);
}

}  // namespace live

// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/live_view.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <functional>
#include <utility>

#include "live/history.h"
#include "live/recorder.h"

namespace live {

namespace {

// Passes the pointer's place on the time axis on.
class TrendView : public QChartView {
public:
    TrendView(QChart* chart, QWidget* parent, std::function<void(double)> pointed)
        : QChartView(chart, parent), m_pointed(std::move(pointed)) {
        setMouseTracking(true);
        setRenderHint(QPainter::Antialiasing, false);
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override {
        if (chart()->plotArea().contains(event->position())) {
            m_pointed(chart()->mapToValue(event->position()).x());
        }
        QChartView::mouseMoveEvent(event);
    }

private:
    std::function<void(double)> m_pointed;
};

QLabel* ValueLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1StringView(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

std::optional<double> Number(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);  // C locale: a period as decimal point
    return ok ? std::optional<double>(value) : std::nullopt;
}

constexpr std::int64_t kMinuteMs = 60'000;

}  // namespace

LiveView::LiveView(Feed& feed, const History& history, Recorder& recorder, QWidget* parent)
    : QWidget(parent, Qt::Window), m_feed(feed), m_history(history), m_recorder(recorder) {
    setObjectName(QStringLiteral("liveView"));
    setWindowTitle(tr("Live view"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_instrument = ValueLabel(this, "instrument");
    m_silence = ValueLabel(this, "silence");
    m_silence->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    m_rateText = ValueLabel(this, "rate");
    QFont big = m_rateText->font();
    big.setPointSizeF(big.pointSizeF() * 3.5);
    big.setBold(true);
    m_rateText->setFont(big);
    m_rateText->setMinimumWidth(QFontMetrics(big).horizontalAdvance(QStringLiteral("00000.000")));
    m_rateText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_analogue = ValueLabel(this, "analogue");
    m_minimum = ValueLabel(this, "minimum");
    m_maximum = ValueLabel(this, "maximum");
    m_total = ValueLabel(this, "total");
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

    m_chart = new QChart;
    m_chart->legend()->setVisible(true);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_rate = new QLineSeries(m_chart);
    m_rate->setName(tr("Rate"));
    m_low = new QLineSeries(m_chart);
    m_low->setName(tr("Low Alarm"));
    m_high = new QLineSeries(m_chart);
    m_high->setName(tr("High Alarm"));
    QPen rate(QColor(0x1f, 0x5f, 0xbf));
    rate.setWidthF(1.5);
    m_rate->setPen(rate);
    m_low->setPen(QPen(QColor(0xd0, 0x80, 0x00), 1.5, Qt::DashLine));
    m_high->setPen(QPen(QColor(0xc0, 0x00, 0x00), 1.5, Qt::DashLine));
    for (QLineSeries* s : {m_rate, m_low, m_high}) {
        s->setUseOpenGL(false);
        m_chart->addSeries(s);
    }
    m_time = new QDateTimeAxis(m_chart);
    m_time->setFormat(QStringLiteral("HH:mm:ss"));
    m_time->setTickCount(7);
    m_values = new QValueAxis(m_chart);
    m_values->setLabelFormat(QStringLiteral("%.6g"));
    m_chart->addAxis(m_time, Qt::AlignBottom);
    m_chart->addAxis(m_values, Qt::AlignLeft);
    for (QLineSeries* s : {m_rate, m_low, m_high}) {
        s->attachAxis(m_time);
        s->attachAxis(m_values);
    }
    m_chartView = new TrendView(m_chart, this, [this](double x) { PointAt(x); });
    m_chartView->setObjectName(QStringLiteral("trend"));
    m_chartView->setMinimumSize(360, 200);

    m_spans = new QComboBox(this);
    m_spans->setObjectName(QStringLiteral("span"));
    m_spans->addItem(tr("1 minute"), static_cast<int>(Span::Minute));
    m_spans->addItem(tr("10 minutes"), static_cast<int>(Span::TenMinutes));
    m_spans->addItem(tr("1 hour"), static_cast<int>(Span::Hour));
    m_spans->addItem(tr("Everything"), static_cast<int>(Span::All));
    m_spans->setCurrentIndex(static_cast<int>(m_span));
    auto* spanName = new QLabel(tr("&Window"), this);
    spanName->setBuddy(m_spans);
    connect(m_spans, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetSpan(static_cast<Span>(m_spans->itemData(index).toInt())); });

    m_pause = new QPushButton(tr("&Pause"), this);
    m_pause->setObjectName(QStringLiteral("pause"));
    m_pause->setCheckable(true);
    connect(m_pause, &QPushButton::toggled, this, &LiveView::SetPaused);
    auto* exportPng = new QPushButton(tr("&Export PNG..."), this);
    exportPng->setObjectName(QStringLiteral("exportPng"));
    connect(exportPng, &QPushButton::clicked, this, &LiveView::exportClicked);
    m_record = new QPushButton(this);
    m_record->setObjectName(QStringLiteral("record"));
    connect(m_record, &QPushButton::clicked, this, &LiveView::recordClicked);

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

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    layout->addLayout(top);
    layout->addWidget(m_chartView, 1);
    layout->addLayout(controls);
    resize(760, 520);

    connect(&feed, &Feed::instrumentChanged, this, &LiveView::ShowInstrument);
    connect(&feed, &Feed::polled, this,
            [this](const QDateTime&, const Reading& reading) { ShowReading(reading); });
    connect(&feed, &Feed::silentChanged, this, &LiveView::ShowSilence);
    connect(&feed, &Feed::factorSeen, this, &LiveView::SetAlarm);
    connect(&recorder, &Recorder::started, this, &LiveView::ShowRecording);
    connect(&recorder, &Recorder::stopped, this, &LiveView::ShowRecording);

    ShowInstrument(feed.Current());
    ShowSilence(feed.Silent(), feed.LastAnswer());
    ShowRecording();
}

void LiveView::ShowInstrument(const Instrument& instrument) {
    if (instrument.IsNone()) {
        m_instrument->setText(tr("No instrument connected"));
    } else {
        m_instrument->setText(tr("<b>%1</b> (%2), %3")
                                  .arg(instrument.name.toHtmlEscaped(),
                                       instrument.serial.toHtmlEscaped(),
                                       instrument.link.toHtmlEscaped()));
    }
    for (QLabel* label : {m_rateText, m_analogue, m_minimum, m_maximum, m_total}) {
        label->clear();
    }
    m_lowAlarm.reset();
    m_highAlarm.reset();
    UpdateChart();
}

void LiveView::ShowReading(const Reading& reading) {
    m_rateText->setText(reading.rate);
    m_analogue->setText(reading.unit.isEmpty() ? reading.analogue
                                               : reading.analogue + u' ' + reading.unit);
    m_minimum->setText(reading.minimum);
    m_maximum->setText(reading.maximum);
    m_total->setText(reading.total);
    if (!m_paused && isVisible()) {
        UpdateChart();
    }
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

void LiveView::ShowRecording() {
    m_record->setText(m_recorder.IsRecording() ? tr("&Stop recording") : tr("&Record..."));
    m_record->setToolTip(m_recorder.IsRecording() ? tr("Recording to %1").arg(m_recorder.Path())
                                                  : tr("Record the readings and events to a CSV "
                                                       "file"));
}

void LiveView::SetSpan(Span span) {
    m_span = span;
    const int index = m_spans->findData(static_cast<int>(span));
    if (index != m_spans->currentIndex()) {
        m_spans->setCurrentIndex(index);
    }
    UpdateChart();
}

void LiveView::SetPaused(bool paused) {
    m_paused = paused;
    if (m_pause->isChecked() != paused) {
        m_pause->setChecked(paused);
    }
    m_pause->setText(paused ? tr("&Resume") : tr("&Pause"));
    if (!paused) {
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
    return 0;
}

void LiveView::SetAlarm(cmd::Factor factor, const QString& text) {
    if (factor == cmd::Factor::LowAlarm) {
        m_lowAlarm = Number(text);
    } else if (factor == cmd::Factor::HighAlarm) {
        m_highAlarm = Number(text);
    } else {
        return;
    }
    UpdateChart();
}

QLineSeries* LiveView::AlarmSeries(cmd::Factor factor) const {
    return factor == cmd::Factor::LowAlarm    ? m_low
           : factor == cmd::Factor::HighAlarm ? m_high
                                              : nullptr;
}

void LiveView::UpdateChart() {
    std::int64_t to = m_history.Empty() ? m_feed.Now().toMSecsSinceEpoch() : m_history.LastMs();
    std::int64_t from = m_span == Span::All ? m_history.FirstMs() : to - SpanMs();
    if (to - from < 1000) {
        from = to - 1000;  // an axis needs some width
    }
    const int columns = std::max(1, static_cast<int>(m_chart->plotArea().width()));
    m_rate->replace(m_history.Decimated(from, to, columns));

    const auto level = [&](QLineSeries* series, const std::optional<double>& value) {
        if (value) {
            series->replace(QList<QPointF>{QPointF(static_cast<double>(from), *value),
                                           QPointF(static_cast<double>(to), *value)});
        } else {
            series->clear();
        }
    };
    level(m_low, m_lowAlarm);
    level(m_high, m_highAlarm);

    std::optional<std::pair<double, double>> range = m_history.Range(from, to);
    for (const std::optional<double>& alarm : {m_lowAlarm, m_highAlarm}) {
        if (alarm) {
            range = range ? std::make_pair(std::min(range->first, *alarm),
                                           std::max(range->second, *alarm))
                          : std::make_pair(*alarm, *alarm);
        }
    }
    double low = range ? range->first : 0.0;
    double high = range ? range->second : 1.0;
    const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::abs(high) * 0.05);
    low -= margin;
    high += margin;
    m_values->setRange(low, high);
    m_time->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(to));
    m_time->setFormat(to - from > 24 * 60 * kMinuteMs ? QStringLiteral("dd.MM HH:mm")
                                                      : QStringLiteral("HH:mm:ss"));
}

void LiveView::PointAt(double x) {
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

bool LiveView::ExportPng(const QString& path) {
    return m_chartView->grab().save(path, "PNG");
}

}  // namespace live

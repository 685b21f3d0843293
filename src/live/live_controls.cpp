// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/live_controls.h"

#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QSizePolicy>
#include <QStandardPaths>
#include <QToolButton>

#include <algorithm>
#include <utility>

#include "config/journal.h"
#include "link/reading_freshness.h"
#include "live/live_poller.h"
#include "live/live_view.h"
#include "live/replay_window.h"
#include "readings/feed.h"
#include "readings/recorder.h"

namespace live {

namespace {

// Ties the Live view to its main window: opens the view on demand, fills the history of the rate,
// starts and stops recordings and reports when one ends by a failure or a change of instrument.
// The feed's signals drive the history: answered polls append to it, silences and instrument
// changes break the line or start a trace. UpdateActivity decides from the view's visibility and
// the recorder's state whether the poller runs, so it has to follow a change of either. Once
// m_bShutDown is set, Open does nothing and the recorder's signals bring up no message box.
LiveControls::FileChooser& Chooser() {
    // Built at the first use and shared by all LiveControls objects; an empty function means that
    // the Qt file dialogs are used.
    static LiveControls::FileChooser chooser;
    return chooser;
}

// A small trend line, drawn in the button's text colour.
QIcon TrendIcon(int size, const QColor& colour) {
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined pixels, so it is cleared before the first stroke.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour);
    // A tenth of the side, but no thinner than 1.5 pixels: a side of 20 gives 2, a side of 10
    // gives 1.5.
    pen.setWidthF(std::max(1.5, size / 10.0));
    p.setPen(pen);
    // The points are fractions of the side, so the drawing keeps its shape at each size.
    const double s = size;
    QPainterPath path(QPointF(0.05 * s, 0.75 * s));
    path.lineTo(0.3 * s, 0.45 * s);
    path.lineTo(0.5 * s, 0.6 * s);
    path.lineTo(0.7 * s, 0.2 * s);
    path.lineTo(0.95 * s, 0.35 * s);
    p.drawPath(path);
    p.drawLine(QPointF(0.05 * s, 0.92 * s), QPointF(0.95 * s, 0.92 * s));
    return QIcon(pixmap);
}

QIcon RecordIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd0, 0x10, 0x10));
    p.drawEllipse(QRectF(0.2 * size, 0.2 * size, 0.6 * size, 0.6 * size));
    return QIcon(pixmap);
}

}  // namespace

// The recorder and the poller are children of this object, so Qt deletes them only after the
// destructor's body has run. The feed is held by reference and must outlive this object.
LiveControls::LiveControls(QWidget* window, Feed& feed)
    : QObject(window),
      m_window(window),
      m_feed(feed),
      m_recorder(new Recorder(feed, this)),
      m_poller(new LivePoller(feed, this)) {
    // The stale flag is handed to the feed, and the feed's silentChanged is what the history here
    // and the view listen to.
    connect(&pages::ReadingFreshness::Get(), &pages::ReadingFreshness::staleChanged, this,
            [&feed](bool stale) { feed.SetSilent(stale); });
    connect(&feed, &Feed::polled, this, [this](const QDateTime& time, const Reading& reading) {
        bool ok = false;
        const double rate = reading.rate.toDouble(&ok);
        // A rate that is not a number, such as an empty text, adds no sample; the view's labels
        // still show the text as it came.
        if (ok) {
            m_history.Append(time.toMSecsSinceEpoch(), rate);
        }
    });
    // A silence is a gap in the line, however short.
    connect(&feed, &Feed::silentChanged, this, [this](bool silent) {
        if (silent) {
            m_history.Break();
        }
    });
    connect(&feed, &Feed::instrumentChanged, this, [this](const Instrument& instrument) {
        // What was drawn of the one before stays, as its own trace; its own link again (or
        // another link of it) only breaks the line.
        const std::deque<History::Trace>& traces = m_history.Traces();
        // Only the latest trace is compared. Instruments A, none, A stay one trace with a break in
        // it, while A, B, A make three. The test for empty also guards back().
        if (!instrument.IsNone() && (traces.empty() || traces.back().serial != instrument.serial)) {
            m_history.StartTrace(m_feed.Now().toMSecsSinceEpoch(), instrument.serial,
                                 instrument.name);
        } else {
            m_history.Break();
        }
        // LiveView::ShowInstrument drops the alarm levels, so an open view needs them again; a
        // hidden one gets them from Open.
        if (!instrument.IsNone() && m_view != nullptr && m_view->isVisible()) {
            // After the view has let go of the old instrument's levels.
            QMetaObject::invokeMethod(this, &LiveControls::TakeKnownAlarms, Qt::QueuedConnection);
        }
    });
    // An instrument connected before this object was built sent its signal too early for the
    // handler above, so its trace is started here.
    if (!feed.Current().IsNone()) {
        m_history.StartTrace(feed.Now().toMSecsSinceEpoch(), feed.Current().serial,
                             feed.Current().name);
    }
    connect(m_recorder, &Recorder::started, this, &LiveControls::ShowRecordingState);
    connect(m_recorder, &Recorder::switchedAway, this,
            [this](const QString& path, const Instrument& recorded, const Instrument& now) {
                if (m_bShutDown) {
                    return;
                }
                // Not modal: this runs inside the switch, which must end.
                auto* box = new QMessageBox(
                    QMessageBox::Information, tr("Live view"),
                    tr("The recording of %1 (%2) has ended: the window now uses %3 (%4).\n\n"
                       "%5 is closed with every row written. To record %3, press Record in the "
                       "Live view.")
                        .arg(recorded.name, recorded.serial, now.name, now.serial, path),
                    QMessageBox::Ok, m_window);
                box->setObjectName(QStringLiteral("recordingSwitched"));
                // Nobody waits for the answer, so the box deletes itself when closed, or goes with
                // m_window, its parent.
                box->setAttribute(Qt::WA_DeleteOnClose);
                box->setModal(false);
                box->show();
            });
    connect(m_recorder, &Recorder::stopped, this, [this](const QString&, const QString& error) {
        ShowRecordingState();
        // The recording may have been the last reason to poll: with the view hidden, this lets the
        // poller stop.
        UpdateActivity();
        if (!error.isEmpty() && !m_bShutDown) {
            // Not modal: this runs inside a poll, which must end.
            auto* box = new QMessageBox(QMessageBox::Warning, tr("Live view"), error,
                                        QMessageBox::Ok, m_window);
            box->setObjectName(QStringLiteral("recordingFailed"));
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setModal(false);
            box->show();
        }
    });

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), window);
    shortcut->setObjectName(QStringLiteral("liveViewKey"));
    // The key works while the main window is the active one, whichever control in it has the
    // focus.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &LiveControls::Open);
}

LiveControls::~LiveControls() {
    m_bShutDown = true;
    // Cut before Stop, so that the recorder's stopped signal no longer reaches the handlers here,
    // which would touch the indicator and the poller while the window is going.
    disconnect(m_recorder, nullptr, this, nullptr);
    m_recorder->Stop();
    // The window that showed the instrument goes: so does the instrument, for the feed.
    m_feed.InstrumentDisconnected();
}

// Hands back the chooser that was set, so that a caller can put it in place again afterwards.
LiveControls::FileChooser LiveControls::SetFileChooser(FileChooser chooser) {
    return std::exchange(Chooser(), std::move(chooser));
}

QToolButton* LiveControls::CreateButton(QWidget* parent, int side) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("liveView"));
    button->setText(tr("Live view"));
    button->setToolTip(tr("Live view: large readout, trend and recording (Ctrl+L)"));
    button->setAccessibleName(tr("Live view"));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Two thirds of the button: a side of 24 gives a glyph of 16 pixels.
    const int glyph = side * 2 / 3;
    button->setIcon(TrendIcon(glyph, parent->palette().color(QPalette::ButtonText)));
    button->setIconSize(QSize(glyph, glyph));
    button->setFixedSize(side, side);
    // A click leaves the keyboard focus where it was in the main window.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, &LiveControls::Open);
    return button;
}

QToolButton* LiveControls::CreateIndicator(QWidget* parent, int side) {
    auto* indicator = new QToolButton(parent);
    indicator->setObjectName(QStringLiteral("recording"));
    indicator->setText(tr("REC"));
    indicator->setAccessibleName(tr("Recording"));
    // A red dot on the corner of the button it is given: it takes no room from the status line,
    // and nothing moves when a recording starts.
    const int badge = std::max(10, side / 2);
    indicator->setToolButtonStyle(Qt::ToolButtonIconOnly);
    indicator->setIcon(RecordIcon(badge));
    indicator->setIconSize(QSize(badge, badge));
    indicator->setFixedSize(badge, badge);
    indicator->setAutoRaise(true);
    indicator->setFocusPolicy(Qt::NoFocus);
    // Placed once, in the top right corner, from the parent's width at this moment: the parent
    // needs its final size before the call. CreateButton fixes the size of its button for this.
    indicator->move(parent->width() - badge, 0);
    connect(indicator, &QToolButton::clicked, this, &LiveControls::Open);
    m_indicator = indicator;
    // Hides the new dot unless a recording already runs. It has to come after m_indicator is set,
    // as it does nothing without one.
    ShowRecordingState();
    return indicator;
}

// Null until Open has built the view, and null again should the view be destroyed, as m_view is a
// QPointer.
LiveView* LiveControls::View() const {
    return m_view;
}

void LiveControls::Open() {
    if (m_bShutDown) {
        return;
    }
    // Built at the first opening and then kept: closing only hides the view, so its state and
    // these connections last until the next opening.
    if (m_view == nullptr) {
        m_view = new LiveView(m_feed, m_history, *m_recorder, m_window);
        connect(m_view, &LiveView::recordClicked, this, &LiveControls::Record);
        connect(m_view, &LiveView::exportClicked, this, &LiveControls::ExportPng);
        connect(m_view, &LiveView::openRecordingClicked, this, &LiveControls::ChooseRecording);
        // The view can also be closed by its own window frame, which does not pass through this
        // class; the filter notices that.
        m_view->installEventFilter(this);
    }
    m_view->show();
    m_view->raise();
    m_view->activateWindow();
    // The view is shown first because UpdateActivity asks whether it is visible, and the levels
    // are taken before UpdateChart so that this drawing has them.
    TakeKnownAlarms();
    UpdateActivity();
    m_view->UpdateChart();
}

bool LiveControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && (event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        // After the event: the view's visibility has changed by then.
        QMetaObject::invokeMethod(this, &LiveControls::UpdateActivity, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

// Levels the journal already knows go straight to the view. If either is missing, the poller is
// asked to read both, and the view gets them through the feed's factorSeen.
void LiveControls::TakeKnownAlarms() {
    if (m_view == nullptr) {
        return;
    }
    const config::Configuration known = config::Journal::Get().Known();
    bool missing = false;
    for (const cmd::Factor factor : {cmd::Factor::LowAlarm, cmd::Factor::HighAlarm}) {
        const std::optional<std::string>& text = known.Factor(factor);
        if (text) {
            m_view->SetAlarm(factor, QString::fromStdString(*text));
        } else {
            missing = true;
        }
    }
    // Without an instrument the wish is not made, as it would stay set in the poller until some
    // link could be used.
    if (missing && !m_feed.Current().IsNone()) {
        m_poller->WantAlarms();
    }
}

// Works the state out anew rather than counting reasons, so calls may repeat. A hidden view with a
// recording still polls, a hidden view without one does not.
void LiveControls::UpdateActivity() {
    m_poller->SetActive(!m_bShutDown &&
                        ((m_view != nullptr && m_view->isVisible()) || m_recorder->IsRecording()));
}

void LiveControls::ShowRecordingState() {
    // Recorder signals can come before CreateIndicator was called or after the button has gone
    // with its parent; the QPointer is null in both cases.
    if (m_indicator == nullptr) {
        return;
    }
    m_indicator->setVisible(m_recorder->IsRecording());
    m_indicator->setToolTip(tr("Recording to %1").arg(m_recorder->Path()));
}

QString LiveControls::ChooseFile(FilePurpose purpose, const QString& suggested) {
    // A chooser that is set replaces all three dialogs. It gets the bare suggested name, without
    // the documents folder.
    if (Chooser()) {
        return Chooser()(purpose, suggested);
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString start = folder.isEmpty() ? suggested : folder + u'/' + suggested;
    QWidget* parent = m_view != nullptr ? static_cast<QWidget*>(m_view) : m_window;
    switch (purpose) {
        case FilePurpose::Record:
            return QFileDialog::getSaveFileName(parent, tr("Record to"), start,
                                                tr("CSV files (*.csv)"));
        case FilePurpose::OpenRecording:
            // Starts in the folder itself, as ChooseRecording has no file name to suggest.
            return QFileDialog::getOpenFileName(parent, tr("Open a recording"), folder,
                                                tr("CSV files (*.csv);;All files (*)"));
        // Handled by the return below the switch, so that the function ends with a value on every
        // path.
        case FilePurpose::ExportPng:
            break;
    }
    return QFileDialog::getSaveFileName(parent, tr("Export the chart"), start,
                                        tr("PNG images (*.png)"));
}

bool LiveControls::StartRecording(const QString& path) {
    QString error;
    if (m_recorder->Start(path, &error)) {
        // The indicator and the view learn of the start from Recorder::started; the poller is told
        // only here.
        UpdateActivity();
        return true;
    }
    QMessageBox::warning(m_view != nullptr ? static_cast<QWidget*>(m_view) : m_window,
                         tr("Live view"), error);
    return false;
}

void LiveControls::StopRecording() {
    // The handler of Recorder::stopped, connected in the constructor, brings the indicator and the
    // poller up to date.
    m_recorder->Stop();
}

// The same button starts and stops: the recorder's state, not the button's, decides which.
void LiveControls::Record() {
    if (m_recorder->IsRecording()) {
        StopRecording();
        return;
    }
    const QString serial = m_feed.Current().serial;
    // Serial AB12 puts "AB12-" before the time in the name; without a serial both it and its dash
    // drop out.
    const QString suggested =
        QStringLiteral("quorvel-%1%2.csv")
            .arg(serial.isEmpty() ? QString() : serial + u'-',
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString path = ChooseFile(FilePurpose::Record, suggested);
    // A file dialog runs an event loop of its own, so Shutdown may have come while it was open; no
    // recording may start after that.
    if (!path.isEmpty() && !m_bShutDown) {
        StartRecording(path);
    }
}

void LiveControls::ExportPng() {
    if (m_view == nullptr) {
        return;
    }
    const QString path = ChooseFile(
        FilePurpose::ExportPng,
        QStringLiteral("quorvel-trend-%1.png")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    QString error;
    if (!path.isEmpty() && !m_view->ExportPng(path, &error)) {
        QMessageBox::warning(m_view, tr("Live view"),
                             tr("The chart is not exported: %1\nChoose another file.").arg(error));
    }
}

void LiveControls::ChooseRecording() {
    const QString path = ChooseFile(FilePurpose::OpenRecording, {});
    if (!path.isEmpty() && !m_bShutDown) {
        OpenRecording(path);
    }
}

// Each call opens another window, which deletes itself when closed: the returned pointer is good
// only as long as the window is open.
ReplayWindow* LiveControls::OpenRecording(const QString& path) {
    auto* window = new ReplayWindow(m_window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->Open(path);
    return window;
}

void LiveControls::Shutdown() {
    // Set first, because Stop leads to the stopped handler: with the flag unset, its
    // UpdateActivity would start the poller again for a view still visible, and an error would
    // open a box.
    m_bShutDown = true;
    m_poller->SetActive(false);
    m_recorder->Stop();
    if (m_view != nullptr) {
        // This only hides the view. The Hide event queues one more UpdateActivity, which finds the
        // flag set and leaves the poller off.
        m_view->close();
    }
}

}  // namespace live

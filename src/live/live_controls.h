// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "readings/history.h"

class QToolButton;
class QWidget;

namespace live {

class Feed;
class LivePoller;
class LiveView;
class Recorder;
class ReplayWindow;

// What the main window has of the Live view: the button that opens it (and its key), the
// recording indicator, the view itself, the recorder, the history of the rate since the
// instrument was connected, and the poller that keeps the readings coming while the view is
// open or a recording runs.
class LiveControls : public QObject {
    Q_OBJECT
public:
    enum class FilePurpose { Record, ExportPng, OpenRecording };
    // The file the operator chooses; empty when cancelled.
    using FileChooser = std::function<QString(FilePurpose purpose, const QString& suggested)>;

    explicit LiveControls(QWidget* window, Feed& feed);
    ~LiveControls() override;

    // The Live view button, `side` pixels high, for the main window's row of small buttons, and
    // the recording indicator, a dot on the corner of that button (its parent).
    QToolButton* CreateButton(QWidget* parent, int side);
    QToolButton* CreateIndicator(QWidget* parent, int side);

    // Opens the Live view (or raises it).
    void Open();
    LiveView* View() const;
    Recorder& TheRecorder() { return *m_recorder; }
    const History& TheHistory() const { return m_history; }
    LivePoller& Poller() { return *m_poller; }

    bool StartRecording(const QString& path);
    // A recording looked at again, in a window of its own beside the view.
    ReplayWindow* OpenRecording(const QString& path);
    void StopRecording();
    // End: the recording stops, nothing polls any more.
    void Shutdown();

    // An empty function restores the file dialog. Returns the previous one.
    static FileChooser SetFileChooser(FileChooser chooser);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Record();
    void ExportPng();
    void ChooseRecording();
    void UpdateActivity();
    void ShowRecordingState();
    void TakeKnownAlarms();
    QString ChooseFile(FilePurpose purpose, const QString& suggested);

    QWidget* m_window;
    Feed& m_feed;
    History m_history;
    Recorder* m_recorder;
    LivePoller* m_poller;
    QPointer<LiveView> m_view;
    QPointer<QToolButton> m_indicator;
    bool m_bShutDown = false;
};

}  // namespace live

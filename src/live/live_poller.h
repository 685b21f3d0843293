// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <string>

class CInstrumentLink;

namespace live {

class Feed;

// Keeps the readings coming while the Live view is open or a recording runs, whichever page is
// shown: at the Readings page's rate it sends the Readings page's poll and reads its frames
// with the page's rules (ACK per reading frame, NAK after a frame when the next does not come).
// While the Readings page is shown it leaves the polling to the page. It also reads the alarm
// levels once when they are wanted and not known.
class LivePoller : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 250;  // the Readings page's rate

    explicit LivePoller(Feed& feed, QObject* parent = nullptr);

    void SetActive(bool active);
    bool IsActive() const { return m_timer.isActive(); }
    // Reads Low Alarm and High Alarm at the next turn.
    void WantAlarms() { m_bAlarmsWanted = true; }

    // The link when this poller may use it now: an instrument is connected, no exchange runs and
    // no handler waits in a loop below this one (the pages take their turns inside handlers, and
    // a hold set by a handler that has returned holds nothing up). Null otherwise.
    static CInstrumentLink* Turn();

    // One tick: what the timer does.
    void Tick();

private:
    void Poll(CInstrumentLink& link);
    void ReadAlarms(CInstrumentLink& link);

    Feed& m_feed;
    QTimer m_timer;
    bool m_bAlarmsWanted = false;
    // The values as the last polls left them, as the Readings page keeps its edits.
    std::string m_rate, m_analogue, m_minimum, m_maximum, m_total;
};

}  // namespace live

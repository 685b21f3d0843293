// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QObject>

#include <cstdint>

namespace pages {

// Whether the readings on screen are still the instrument's own. They go stale when the
// readings have been polled (by the Readings page, or by the Live view's poller while that page
// is hidden) for longer than kStaleAfterMs without a reading frame, and are fresh again with the
// next frame. Every window that shows readings listens here, so they all
// tell the same story.
class ReadingFreshness : public QObject {
    Q_OBJECT

public:
    // About four missed polls at the Readings page's 250 ms.
    static constexpr std::int64_t kStaleAfterMs = 1000;

    static ReadingFreshness& Get();

    // Polling starts: fresh from now on. While it runs already (the page shown again, or the
    // Live view's poller taking over) nothing changes: a silence goes on.
    void Start();
    // A reading frame arrived.
    void FrameReceived();
    // A poll ended, answered or not: decides, by the time since the last frame, whether the
    // readings went stale.
    void PollEnded();
    // Polling stopped (page hidden, instrument gone): nothing on screen is claimed to be live,
    // nor stale.
    void Stop();
    // Whether something polls while the Readings page is hidden (the Live view's poller).
    void SetPolledBehindPages(bool polled) { m_bPolledBehind = polled; }
    // The Readings page was hidden: polling stops, unless something polls behind it.
    void PageHidden();

    bool IsRunning() const { return m_bRunning; }
    bool IsStale() const { return m_bStale; }
    // Wall time of the last reading frame, or of the start when none came since; invalid when
    // polling is stopped.
    QDateTime LastAnswer() const;

signals:
    // stale: the readings are older than kStaleAfterMs; since: when the last answer came.
    void staleChanged(bool stale, const QDateTime& since);

private:
    void SetStale(bool stale);

    bool m_bRunning = false;
    bool m_bPolledBehind = false;
    bool m_bStale = false;
    std::int64_t m_nLastAnswerMs = 0;  // on the link's clock (virtual in tests)
    // Wall time of the last answer in milliseconds since the epoch, 0 for none. Taken per frame
    // inside the exchange, where a local date and time would ask the time zone every time.
    qint64 m_nLastAnswerEpochMs = 0;
};

}  // namespace pages

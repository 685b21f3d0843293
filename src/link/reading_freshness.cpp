// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/reading_freshness.h"

#include "platform/clock.h"

namespace pages {

ReadingFreshness& ReadingFreshness::Get() {
    static ReadingFreshness freshness;
    return freshness;
}

void ReadingFreshness::Start() {
    if (m_bRunning) {
        return;
    }
    m_bRunning = true;
    // Both clocks are stamped together: this one measures the silence, the wall time is only for
    // telling.
    m_nLastAnswerMs = quorvel::NowMs();
    m_nLastAnswerEpochMs = QDateTime::currentMSecsSinceEpoch();
    SetStale(false);
}

void ReadingFreshness::FrameReceived() {
    if (!m_bRunning) {
        Start();
        return;
    }
    m_nLastAnswerMs = quorvel::NowMs();
    m_nLastAnswerEpochMs = QDateTime::currentMSecsSinceEpoch();
    SetStale(false);
}

void ReadingFreshness::PollEnded() {
    // A silence of exactly 1000 ms still counts as fresh, 1001 ms is stale.
    if (m_bRunning && quorvel::NowMs() - m_nLastAnswerMs > kStaleAfterMs) {
        SetStale(true);
    }
}

void ReadingFreshness::Stop() {
    m_bRunning = false;
    // Cleared before SetStale, so a change from stale to fresh is announced with an invalid time
    // instead of the last frame's.
    m_nLastAnswerEpochMs = 0;
    SetStale(false);
}

void ReadingFreshness::PageHidden() {
    if (!m_bPolledBehind) {
        Stop();
    }
}

QDateTime ReadingFreshness::LastAnswer() const {
    return m_nLastAnswerEpochMs != 0 ? QDateTime::fromMSecsSinceEpoch(m_nLastAnswerEpochMs)
                                     : QDateTime();
}

void ReadingFreshness::SetStale(bool stale) {
    if (stale == m_bStale) {
        return;
    }
    // Stored before the signal goes out, so a listener that calls IsStale() sees the new value.
    m_bStale = stale;
    emit staleChanged(stale, LastAnswer());
}

}  // namespace pages

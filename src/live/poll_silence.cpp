// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/poll_silence.h"

#include "live/feed.h"
#include "platform/clock.h"

namespace live {

PollSilence::PollSilence(Feed& feed, QObject* parent)
    : QObject(parent), m_feed(feed), m_lastAnswerMs(quorvel::NowMs()) {
    connect(&feed, &Feed::polled, this, &PollSilence::Answered);
    connect(&feed, &Feed::pollUnanswered, this, &PollSilence::Unanswered);
    // A new instrument gets its own second before it counts as silent.
    connect(&feed, &Feed::instrumentChanged, this, &PollSilence::Answered);
}

void PollSilence::Answered() {
    m_lastAnswerMs = quorvel::NowMs();
}

void PollSilence::Unanswered() {
    if (quorvel::NowMs() - m_lastAnswerMs >= kSilenceMs) {
        m_feed.SetSilent(true);
    }
}

}  // namespace live

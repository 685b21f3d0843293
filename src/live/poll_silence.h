// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <cstdint>

namespace live {

class Feed;

// Decides from the polls whether the current instrument has gone silent: a poll without an
// answer when the last good one is kSilenceMs or more ago starts the silence, the next good one
// ends it (the feed does that itself). Times from the replaceable clock (quorvel::NowMs).
class PollSilence : public QObject {
    Q_OBJECT
public:
    // About a second of missed polls at the Readings page's four polls a second.
    static constexpr std::int64_t kSilenceMs = 1000;

    explicit PollSilence(Feed& feed, QObject* parent = nullptr);

private:
    void Answered();
    void Unanswered();

    Feed& m_feed;
    std::int64_t m_lastAnswerMs;
};

}  // namespace live

// SPDX-License-Identifier: GPL-3.0-or-later
#include "live/window_recorder.h"

#include "config/journal.h"
#include "readings/feed.h"

namespace live {

namespace {

// Hands each notice on to the feed unchanged; the journal goes to the base class in the
// constructor and is not touched here.
class FeedRecorder final : public config::Recorder {
public:
    FeedRecorder(config::Journal& journal, Feed& feed) : Recorder(journal), m_feed(feed) {}

    void FactorSeen(cmd::Factor factor, const std::string& text) override {
        m_feed.FactorSeen(factor, text);
    }
    void FactorWritten(cmd::Factor factor, const std::optional<std::string>& old,
                       const std::string& written) override {
        m_feed.FactorWritten(factor, old, written);
    }
    void ModeWritten(const std::optional<cmd::ModeSetting>& old,
                     const cmd::ModeSetting& written) override {
        m_feed.ModeWritten(old, written);
    }

private:
    Feed& m_feed;
};

}  // namespace

config::Recorder& WindowRecorder() {
    // Built on the first call and kept until the process ends, so every caller shares one recorder
    // tied to the same journal and feed.
    static FeedRecorder recorder(config::Journal::Get(), Feed::Get());
    return recorder;
}

}  // namespace live

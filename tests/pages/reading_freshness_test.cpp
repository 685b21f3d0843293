// SPDX-License-Identifier: GPL-3.0-or-later
// When readings count as stale, in virtual time.

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

#include "fake_serial_line.h"
#include "link/reading_freshness.h"

namespace {

using pages::ReadingFreshness;

// What happens at a virtual time since the start.
enum class Step { Frame, PollEnd, Stop, Start, PageHidden };
// One step of a timeline. Steps run in list order, and two may share a time, as the frame and the
// poll end at 250 do.
struct Event {
    // Measured from the start of the test, not from the previous event.
    std::int64_t atMs;
    Step step;
};

struct Case {
    const char* name;
    std::vector<Event> events;
    // Holds changes, not states: an empty list means no signal at all, and {true, false} means
    // stale once and then recovered.
    std::vector<bool> tells;  // the stale values told, in order
    bool staleAtEnd;
    // Cases that leave it out get false. The two hidden-page cases run the same events and differ
    // in this flag alone, which decides whether hiding the page ends the silence.
    bool polledBehindPages = false;  // the Live view's poller runs
};

class Freshness : public ::testing::TestWithParam<Case> {
protected:
    // ReadingFreshness::Get() hands out one object shared by the tests, so the flag and the
    // running state must be undone here or the next case would inherit them.
    void TearDown() override {
        ReadingFreshness::Get().SetPolledBehindPages(false);
        ReadingFreshness::Get().Stop();
    }
    // As a member it exists before the body calls Start and is destroyed after TearDown has called
    // Stop.
    fakeline::VirtualClock clock_;
};

TEST_P(Freshness, GoesStaleOnlyAfterASecondWithoutFramesAndRecoversWithTheNext) {
    const Case& c = GetParam();
    ReadingFreshness& freshness = ReadingFreshness::Get();
    freshness.Start();
    freshness.SetPolledBehindPages(c.polledBehindPages);
    // Attached after Start, so the list holds what the events themselves cause.
    QSignalSpy spy(&freshness, &ReadingFreshness::staleChanged);
    for (const Event& e : c.events) {
        // Time moves before the step is applied, so a step at 1001 is judged 1001 ms after Start.
        clock_.AdvanceTo(fakeline::VirtualClock::kStartMs + e.atMs);
        switch (e.step) {
            case Step::Frame:
                freshness.FrameReceived();
                break;
            // Staleness is judged here, not by time passing: a silence of 1000 ms is still fresh,
            // 1001 ms is stale. In the case whose first event is a frame at 9000, no poll ended
            // before it, so nothing is told.
            case Step::PollEnd:
                freshness.PollEnded();
                break;
            case Step::Stop:
                freshness.Stop();
                break;
            case Step::Start:
                freshness.Start();
                break;
            case Step::PageHidden:
                freshness.PageHidden();
                break;
        }
    }
    std::vector<bool> told;
    for (const QList<QVariant>& args : spy) {
        told.push_back(args.at(0).toBool());
    }
    // Comparing the whole list also catches repeats: polls ending at 1001, 1250 and 5000 must tell
    // true once.
    EXPECT_EQ(told, c.tells);
    EXPECT_EQ(freshness.IsStale(), c.staleAtEnd);
}

// Stop ends a stale state by telling false, and later poll ends then say nothing. A restart counts
// from its own time, so 3900 - 3000 = 900 ms is fresh. Start while running does not reset the
// count: after a Start at 1600, the poll end at 1700 still finds the old silence.
INSTANTIATE_TEST_SUITE_P(
    Timelines, Freshness,
    ::testing::Values(Case{"AnsweredPollsStayFresh",
                           {{250, Step::Frame}, {250, Step::PollEnd}, {1250, Step::PollEnd}},
                           {},
                           false},
                      Case{"ExactlyTheLimitIsStillFresh", {{1000, Step::PollEnd}}, {}, false},
                      Case{"PastTheLimitIsStaleOnce",
                           {{1001, Step::PollEnd}, {1250, Step::PollEnd}, {5000, Step::PollEnd}},
                           {true},
                           true},
                      Case{"TheNextFrameRestores",
                           {{1500, Step::PollEnd}, {1600, Step::Frame}, {1700, Step::PollEnd}},
                           {true, false},
                           false},
                      Case{"TimeWithoutPollsJudgesNothing", {{9000, Step::Frame}}, {}, false},
                      Case{"StoppingIsNeitherStaleNorLive",
                           {{2000, Step::PollEnd}, {2100, Step::Stop}, {5000, Step::PollEnd}},
                           {true, false},
                           false},
                      Case{"ARestartCountsFromItself",
                           {{2000, Step::Stop}, {3000, Step::Start}, {3900, Step::PollEnd}},
                           {},
                           false},
                      // The page shown again, or another poller taking over, ends no silence.
                      Case{"AStartWhileRunningChangesNothing",
                           {{1500, Step::PollEnd}, {1600, Step::Start}, {1700, Step::PollEnd}},
                           {true},
                           true},
                      Case{"AHiddenPageStopsWhenNothingPollsBehindIt",
                           {{1500, Step::PollEnd}, {1600, Step::PageHidden}, {1700, Step::PollEnd}},
                           {true, false},
                           false},
                      Case{"PollsBehindTheHiddenPageKeepTheSilence",
                           {{1500, Step::PollEnd}, {1600, Step::PageHidden}, {1700, Step::PollEnd}},
                           {true},
                           true,
                           true}),
    [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(FreshnessSince, TellsWhenTheLastAnswerCame) {
    fakeline::VirtualClock clock;
    ReadingFreshness& freshness = ReadingFreshness::Get();
    freshness.Start();
    // The clock has not moved yet, so this answer is dated at the start and must stay the reported
    // one when time goes on.
    freshness.FrameReceived();
    const QDateTime last = freshness.LastAnswer();
    QSignalSpy spy(&freshness, &ReadingFreshness::staleChanged);
    clock.AdvanceTo(fakeline::VirtualClock::kStartMs + 1500);
    freshness.PollEnded();
    // Must stop the test on failure, because at(0) below needs a recorded signal.
    ASSERT_EQ(spy.size(), 1);
    // The signal's second argument is the time of the last answer, not the moment the silence was
    // noticed 1500 ms later.
    EXPECT_EQ(spy.at(0).at(1).toDateTime(), last);
    // This test has no fixture to clean up, so it stops the shared object itself. Stopping also
    // discards the last answer, which then reads as an invalid QDateTime.
    freshness.Stop();
    EXPECT_FALSE(freshness.LastAnswer().isValid());
}

}  // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
// What the feed makes of the publishers' calls: which writes are events, connect against switch,
// and when a silence starts and ends.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <vector>

#include "readings/feed.h"

namespace {

using live::Event;
using live::EventKind;
using live::Feed;

class FeedTest : public ::testing::Test {
protected:
    FeedTest() {
        QObject::connect(&feed, &Feed::eventHappened, &feed,
                         [this](const QDateTime&, const Event& e) { events.push_back(e); });
    }
    std::vector<EventKind> Kinds() const {
        std::vector<EventKind> kinds;
        for (const Event& e : events) {
            kinds.push_back(e.kind);
        }
        return kinds;
    }
    Feed feed;
    std::vector<Event> events;
    const live::Instrument a{QStringLiteral("SN1"), QStringLiteral("Pump"),
                             QStringLiteral("USB COM5")};
    const live::Instrument b{QStringLiteral("SN2"), QStringLiteral("Fan"),
                             QStringLiteral("USB COM6")};
};

TEST_F(FeedTest, ModeWritesAreModeOrSensitivityEvents) {
    const cmd::ModeSetting base{1, 1, 30};
    const struct {
        cmd::ModeSetting written;
        std::vector<EventKind> kinds;
    } cases[] = {
        {{1, 1, 30}, {}},
        {{1, 1, 31}, {EventKind::Sensitivity}},
        {{5, 1, 30}, {EventKind::Mode}},
        {{1, 2, 30}, {EventKind::Mode}},
        {{4, 0, 12}, {EventKind::Mode, EventKind::Sensitivity}},
    };
    for (const auto& c : cases) {
        events.clear();
        feed.ModeWritten(base, c.written);
        EXPECT_EQ(Kinds(), c.kinds)
            << c.written.outputOption << c.written.inputOption << c.written.sensitivity;
    }
    events.clear();
    feed.ModeWritten(base, {5, 2, 29});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].oldValue, QStringLiteral("1 - 5V, Std. sensitivity (I/P A)"));
    EXPECT_EQ(events[0].newValue, QStringLiteral("4 - 20mA, Reed Contact (I/P A)"));
    EXPECT_EQ(events[1].oldValue, QStringLiteral("30"));
    EXPECT_EQ(events[1].newValue, QStringLiteral("29"));
    // Nothing known before: every part counts as written.
    events.clear();
    feed.ModeWritten(std::nullopt, base);
    EXPECT_EQ(Kinds(), (std::vector{EventKind::Mode, EventKind::Sensitivity}));
}

TEST_F(FeedTest, FactorWritesThatChangeNothingAreNoEvents) {
    QSignalSpy seen(&feed, &Feed::factorSeen);
    feed.FactorWritten(cmd::Factor::HighAlarm, std::string("80"), "80");
    EXPECT_TRUE(events.empty());
    feed.FactorWritten(cmd::Factor::HighAlarm, std::string("80"), "90");
    feed.FactorWritten(cmd::Factor::Offset, std::nullopt, "1.5");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].item, QStringLiteral("High Alarm"));
    EXPECT_EQ(events[0].oldValue, QStringLiteral("80"));
    EXPECT_EQ(events[0].newValue, QStringLiteral("90"));
    EXPECT_EQ(events[1].oldValue, QString());
    // Every write tells the alarm lines, changed or not.
    EXPECT_EQ(seen.count(), 3);
}

// The window replaces a lost instrument within one change of the list: told as one switch
// (old -> new), not as a disconnect and a connect; a new link of the same one is no switch.
TEST_F(FeedTest, ASwitchIsToldOnceWhetherDirectOrThroughALossWithinAChange) {
    const live::Instrument aOverWifi{a.serial, a.name, QStringLiteral("Wi-Fi 127.0.0.1")};
    const struct {
        const char* what;
        std::function<void()> steps;
        std::vector<EventKind> kinds;  // after the first connect
        bool switched;
    } cases[] = {
        {"direct", [&] { feed.InstrumentConnected(b); }, {EventKind::Switch}, true},
        {"lost and replaced in a change",
         [&] {
             const Feed::Change change(feed);
             feed.InstrumentDisconnected();
             feed.InstrumentConnected(b);
         },
         {EventKind::Switch},
         true},
        {"lost and nothing in its place",
         [&] {
             const Feed::Change change(feed);
             feed.InstrumentDisconnected();
         },
         {EventKind::Disconnect},
         false},
        {"lost and back on its link",
         [&] {
             const Feed::Change change(feed);
             feed.InstrumentDisconnected();
             feed.InstrumentConnected(a);
         },
         {},
         false},
        {"the same instrument on another link",
         [&] { feed.InstrumentConnected(aOverWifi); },
         {EventKind::Switch},
         false},
        {"lost outside a change, then another",
         [&] {
             feed.InstrumentDisconnected();
             feed.InstrumentConnected(b);
         },
         {EventKind::Disconnect, EventKind::Connect},
         false},
    };
    for (const auto& c : cases) {
        feed.InstrumentDisconnected();
        feed.InstrumentConnected(a);
        events.clear();
        QSignalSpy switched(&feed, &Feed::instrumentSwitched);
        QSignalSpy changed(&feed, &Feed::instrumentChanged);
        c.steps();
        EXPECT_EQ(Kinds(), c.kinds) << c.what;
        ASSERT_EQ(switched.count(), c.switched ? 1 : 0) << c.what;
        if (c.switched) {
            EXPECT_EQ(switched[0][0].value<live::Instrument>(), a) << c.what;
            EXPECT_EQ(switched[0][1].value<live::Instrument>(), b) << c.what;
            // The new instrument is told after the switch: the old one's rows end first.
            EXPECT_EQ(changed.count(), 1) << c.what;
            EXPECT_EQ(feed.Current(), b) << c.what;
        }
    }
}

TEST_F(FeedTest, ConnectSwitchAndDisconnect) {
    QSignalSpy changed(&feed, &Feed::instrumentChanged);
    feed.InstrumentConnected(a);
    feed.InstrumentConnected(a);  // its port opened again: no event
    feed.InstrumentConnected(b);
    feed.InstrumentDisconnected();
    feed.InstrumentDisconnected();
    EXPECT_EQ(Kinds(), (std::vector{EventKind::Connect, EventKind::Switch, EventKind::Disconnect}));
    EXPECT_EQ(events[1].oldValue, QStringLiteral("Pump (SN1)"));
    EXPECT_EQ(events[1].newValue, QStringLiteral("Fan (SN2)"));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(feed.Current().IsNone());
}

// A silence ends with an answer and only then: readings that stop being judged (the page left)
// or an instrument that goes end none, and no "silence end" is told that no answer brought.
TEST_F(FeedTest, SilenceIsToldOnceAndEndsOnlyWithAnAnswer) {
    QSignalSpy told(&feed, &Feed::silentChanged);
    feed.SetSilent(true);  // no instrument: nothing to be silent about
    feed.InstrumentConnected(a);
    const live::Reading r{QStringLiteral("1"), {}, {}, {}, {}, {}};
    feed.PollAnswered(r);
    feed.SetSilent(true);
    feed.SetSilent(true);  // still the same silence
    EXPECT_TRUE(feed.Silent());
    feed.SetSilent(false);  // no longer judged, but nothing came
    EXPECT_FALSE(feed.Silent());
    feed.SetSilent(true);  // judged again: the same silence
    feed.PollAnswered(r);
    EXPECT_FALSE(feed.Silent());
    feed.SetSilent(true);
    feed.InstrumentDisconnected();
    EXPECT_FALSE(feed.Silent());
    feed.InstrumentConnected(a);
    feed.SetSilent(true);
    feed.InstrumentConnected(b);
    EXPECT_FALSE(feed.Silent());
    feed.PollAnswered(r);  // the other one answers: its silence never began
    EXPECT_EQ(Kinds(),
              (std::vector{EventKind::Connect, EventKind::SilenceStart, EventKind::SilenceEnd,
                           EventKind::SilenceStart, EventKind::Disconnect, EventKind::Connect,
                           EventKind::SilenceStart, EventKind::Switch}));
    EXPECT_EQ(told.count(), 8);
}

}  // namespace

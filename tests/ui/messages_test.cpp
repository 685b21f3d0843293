// Message dispatch: posted against sent ordering, pumping inside handlers, other threads,
// synchronous show and hide, timers and the message map's rules.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ui_fixture.h"

namespace {

using namespace uitest;

constexpr UINT WM_A = WM_USER + 1;
constexpr UINT WM_B = WM_USER + 2;
constexpr UINT WM_C = WM_USER + 3;
constexpr UINT WM_NESTED = WM_USER + 4;
constexpr UINT WM_PUMPING = WM_USER + 5;
constexpr UINT WM_NUMBER = WM_USER + 6;
constexpr UINT WM_THROW = WM_USER + 7;

// A page that writes down what reaches it.
class LogPage : public Page {
public:
    LogPage() : Page(res::IDD_READINGS) {
        Map(this)
            .Message(WM_A, [this](WPARAM, LPARAM) -> LRESULT { return Note("A"); })
            .Message(WM_B, [this](WPARAM, LPARAM) -> LRESULT { return Note("B"); })
            .Message(WM_C, [this](WPARAM, LPARAM) -> LRESULT { return Note("C"); })
            .Message(WM_NESTED, &LogPage::OnNested)
            .Message(WM_PUMPING, &LogPage::OnPumping)
            .Message(WM_NUMBER, &LogPage::OnNumber)
            .Message(WM_THROW, &LogPage::OnThrow)
            .ShowWindow(&LogPage::OnShowWindow)
            .Timer(&LogPage::OnTimer);
    }

    // Returns the length of the log, so a SendMessage result tells that the handler ran and in
    // what place: 1 for the first entry.
    LRESULT Note(const std::string& what) {
        log.push_back(what);
        return static_cast<LRESULT>(log.size());
    }

    // Posts B and sends C from inside a handler.
    LRESULT OnNested(WPARAM, LPARAM) {
        Note("nested-begin");
        PostMessage(WM_B);
        SendMessage(WM_C);
        Note("nested-end");
        return 0;
    }

    // Posts B and then waits the way the link's waits do, pumping.
    LRESULT OnPumping(WPARAM, LPARAM) {
        Note("pump-begin");
        PostMessage(WM_B);
        PumpWaitingMessages();
        Note("pump-end");
        return 0;
    }

    // Gives back twice the number, so that a sender can check that the answer is its own: 1000
    // comes back as 2000.
    LRESULT OnNumber(WPARAM w, LPARAM) {
        numbers.push_back(static_cast<int>(w));
        // Stays false once a single message has been handled on a wrong thread.
        onWindowThread = onWindowThread && IsWindowThread();
        return static_cast<LRESULT>(w) * 2;
    }

    LRESULT OnThrow(WPARAM, LPARAM) { throw std::runtime_error("Cannot open DevicesDB.str."); }

    void OnShowWindow(bool bShow, UINT) {
        log.push_back(bShow ? "show" : "hide");
        visibleInHandler.push_back(GetSafeHwnd()->isVisible());
    }

    void OnTimer(UINT_PTR id) {
        ticks.push_back(id);
        if (killInTimer) {
            KillTimer(id);
        }
    }

    std::vector<std::string> log;
    std::vector<int> numbers;
    std::vector<bool> visibleInHandler;
    std::vector<UINT_PTR> ticks;
    bool onWindowThread = true;
    bool killInTimer = false;
};

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(page.Create(&host)); }
    // Lets everything waiting run.
    void Drain() {
        // Handling one event can queue another, so a single round might not be enough.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
        }
    }

    // Declared before page, so that the parent is destroyed after its child.
    Host host;
    LogPage page;
};

TEST_F(MessagesTest, SentMessagesOvertakePostedOnesAndPostedKeepTheirOrder) {
    page.PostMessage(WM_A);
    const LRESULT sent = page.SendMessage(WM_B);
    EXPECT_EQ(sent, 1);  // handled at once, before the posted one
    page.PostMessage(WM_C);
    EXPECT_EQ(page.log, (std::vector<std::string>{"B"}));
    Drain();
    EXPECT_EQ(page.log, (std::vector<std::string>{"B", "A", "C"}));
}

// B is posted and C is sent from inside OnNested. C's entry therefore falls between begin and end,
// while B stays in the queue until the handler has returned.
TEST_F(MessagesTest, InsideAHandlerASentMessageRunsAtOnceAndAPostedOneAfterTheHandler) {
    page.PostMessage(WM_NESTED);
    Drain();
    EXPECT_EQ(page.log, (std::vector<std::string>{"nested-begin", "C", "nested-end", "B"}));
}

TEST_F(MessagesTest, PumpingInsideAHandlerDispatchesWhatWasPostedMeanwhile) {
    page.PostMessage(WM_A);
    page.PostMessage(WM_PUMPING);
    page.PostMessage(WM_C);
    Drain();
    // The pump dispatches C (queued before) and B (queued by the handler) before it returns.
    EXPECT_EQ(page.log, (std::vector<std::string>{"A", "pump-begin", "C", "B", "pump-end"}));
}

// The poster queues 0 to 199 and then sends 1000, which makes 201 numbers. The sent one must not
// overtake the posted ones when it comes from another thread, and its result, 1000 times 2, has to
// travel back to the waiting poster.
TEST_F(MessagesTest, MessagesFromAnotherThreadArriveInOrderOnTheWindowThread) {
    std::atomic<bool> done{false};
    LRESULT sentResult = 0;
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i) {
            page.PostMessage(WM_NUMBER, static_cast<WPARAM>(i));
        }
        // Waits until the window thread has run the handler.
        sentResult = page.SendMessage(WM_NUMBER, 1000);
        done = true;
    });
    // The window thread must pump before it joins: the poster is blocked in SendMessage until the
    // handler has run here, so joining first would hang both threads.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    poster.join();
    Drain();
    ASSERT_EQ(page.numbers.size(), 201u);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(page.numbers[static_cast<std::size_t>(i)], i);
    }
    EXPECT_EQ(page.numbers.back(), 1000);  // queued behind the posted ones
    EXPECT_EQ(sentResult, 2000);
    EXPECT_TRUE(page.onWindowThread);
}

TEST_F(MessagesTest, MessagesToAWindowThatDoesNotExistGoNowhere) {
    // Constructed without a call to Create, so it has no window. Each call reports that through
    // its result, false or 0, and no handler runs.
    LogPage never;
    EXPECT_FALSE(never.PostMessage(WM_A));
    EXPECT_EQ(never.SendMessage(WM_A), 0);
    EXPECT_EQ(never.SetTimer(1, 10), 0u);
    EXPECT_TRUE(never.log.empty());
}

TEST_F(MessagesTest, ShowAndHideCallTheHandlerSynchronouslyOnlyWhenTheStateChanges) {
    // A page starts hidden and creating it told nothing.
    EXPECT_TRUE(page.log.empty());
    EXPECT_FALSE(page.IsWindowVisible());

    // ShowWindow returns whether the page was visible before the call, which is why the four calls
    // here give false, true, true and false.
    EXPECT_FALSE(page.ShowWindow(true));
    ASSERT_EQ(page.log, (std::vector<std::string>{"show"}));
    EXPECT_TRUE(page.ShowWindow(true));  // already shown: nothing
    EXPECT_EQ(page.log.size(), 1u);
    EXPECT_TRUE(page.ShowWindow(false));
    EXPECT_FALSE(page.ShowWindow(false));
    EXPECT_EQ(page.log, (std::vector<std::string>{"show", "hide"}));
    // Shown before the handler runs, hidden after it ran.
    EXPECT_EQ(page.visibleInHandler, (std::vector<bool>{true, true}));
    EXPECT_FALSE(page.IsWindowVisible());
    // Qt's own events later add nothing.
    Drain();
    EXPECT_EQ(page.log.size(), 2u);
}

TEST_F(MessagesTest, SwitchingPagesHidesTheOldOneBeforeTheNewOneIsShown) {
    LogPage other;
    ASSERT_TRUE(other.Create(&host));
    page.ShowWindow(true);
    // Drops the show entry, so that the log holds just what the switch adds.
    page.log.clear();
    page.ShowWindow(false);
    other.ShowWindow(true);
    ASSERT_EQ(page.log, (std::vector<std::string>{"hide"}));
    ASSERT_EQ(other.log, (std::vector<std::string>{"show"}));
    EXPECT_FALSE(page.IsWindowVisible());
    EXPECT_TRUE(other.IsWindowVisible());
}

TEST_F(MessagesTest, SettingARunningTimerAgainReplacesItsInterval) {
    ASSERT_EQ(page.SetTimer(IDT_POLL, 20), IDT_POLL);
    ASSERT_EQ(page.SetTimer(IDT_POLL, 60000), IDT_POLL);
    // Had the 20 ms timer survived, it would tick about fifteen times here.
    for (int i = 0; i < 30; ++i) {
        PumpMessages(10);
    }
    EXPECT_TRUE(page.ticks.empty());

    // And the other way round: the short interval now ticks.
    page.SetTimer(IDT_POLL, 20);
    ASSERT_TRUE(PumpUntil([&] { return page.ticks.size() >= 2; }));
    EXPECT_EQ(page.ticks[0], IDT_POLL);
    // True for a running timer and false for one already stopped, so the second call shows that
    // the first took effect.
    EXPECT_TRUE(page.KillTimer(IDT_POLL));
    EXPECT_FALSE(page.KillTimer(IDT_POLL));
}

TEST_F(MessagesTest, TimersAreKeptApartByIdAndStopWhenKilledInTheirHandler) {
    page.killInTimer = true;
    page.SetTimer(7, 15);
    page.SetTimer(8, 60000);
    ASSERT_TRUE(PumpUntil([&] { return !page.ticks.empty(); }));
    // Timer 7 would tick about six more times in these 100 ms if it had survived KillTimer in its
    // own handler.
    for (int i = 0; i < 10; ++i) {
        PumpMessages(10);
    }
    EXPECT_EQ(page.ticks, (std::vector<UINT_PTR>{7}));
    EXPECT_FALSE(page.KillTimer(7));
    // Still running, since stopping 7 must leave 8 alone.
    EXPECT_TRUE(page.KillTimer(8));
}

// The exception must not leave the dispatcher: its text is shown in a box with the default
// caption, and the message queued behind it is still handled. The recorder has to exist before
// Drain, because a real box would wait there for an operator.
TEST_F(MessagesTest, AHandlerThatThrowsEndsThereAndTheOperatorSeesWhy) {
    MessageBoxRecorder boxes;
    page.PostMessage(WM_THROW);
    page.PostMessage(WM_A);
    Drain();
    ASSERT_EQ(boxes.Count(), 1u);
    const auto box = boxes.Records()[0];
    EXPECT_EQ(box.text, "Cannot open DevicesDB.str.");
    EXPECT_EQ(box.caption, "Quorvel");
    EXPECT_EQ(box.style, MB_OK | MB_ICONERROR);
    EXPECT_EQ(page.log, (std::vector<std::string>{"A"}));  // dispatch goes on
}

// The map's rules: later entries win, ranges, codes, and what nothing took.
class MapPage : public Page {
public:
    // Two entries share the id 1234 to show that the later one is taken. The range entry runs from
    // IDC_OFFSET to IDC_FULLSCALE and passes the id to its handler, so the log shows which control
    // it was.
    MapPage() : Page(res::IDD_FACTORS) {
        Map(this)
            .Clicked(1234, [this] { log.push_back("first"); })
            .Clicked(1234, [this] { log.push_back("second"); })
            .CommandRange(res::IDC_OFFSET, res::IDC_FULLSCALE, EN_KILLFOCUS, &MapPage::OnKillFocus)
            .Command(res::IDC_DP_POSITION, EN_KILLFOCUS, &MapPage::OnDpKillFocus)
            .Command(ID_PAGE_LOAD, BN_CLICKED, &MapPage::OnLoad);
    }
    void OnKillFocus(UINT id) { log.push_back("range " + std::to_string(id)); }
    void OnDpKillFocus() { log.push_back("dp"); }
    void OnLoad() { log.push_back("load"); }
    std::vector<std::string> log;
    int cancels = 0;

protected:
    void OnCancel() override { ++cancels; }
};

// Of the first six messages two must log nothing: EN_SETFOCUS on IDC_LOW_ALARM has the wrong code,
// and IDC_TOTAL_SCALING lies outside the range. The other four give second, range 1009, dp and
// load.
TEST_F(MessagesTest, TheMapPicksTheLastEntryTheRightRangeAndTheRightCode) {
    MapPage map;
    ASSERT_TRUE(map.Create(&host));
    map.SendMessage(WM_COMMAND, MAKEWPARAM(1234, BN_CLICKED));
    map.SendMessage(WM_COMMAND, MAKEWPARAM(res::IDC_LOW_ALARM, EN_KILLFOCUS));
    map.SendMessage(WM_COMMAND, MAKEWPARAM(res::IDC_LOW_ALARM, EN_SETFOCUS));       // other code
    map.SendMessage(WM_COMMAND, MAKEWPARAM(res::IDC_TOTAL_SCALING, EN_KILLFOCUS));  // outside
    map.SendMessage(WM_COMMAND, MAKEWPARAM(res::IDC_DP_POSITION, EN_KILLFOCUS));
    // The bare id leaves 0 in the high word, which is BN_CLICKED, so this matches the entry for
    // the click.
    map.SendMessage(WM_COMMAND, ID_PAGE_LOAD);
    EXPECT_EQ(map.log, (std::vector<std::string>{"second", "range 1009", "dp", "load"}));
    // The close box and the system menu's Close end up in OnCancel.
    map.SendMessage(WM_CLOSE);
    map.SendMessage(WM_SYSCOMMAND, SC_CLOSE);
    EXPECT_EQ(map.cancels, 2);
}

// Sees every WM_COMMAND before the map does.
class SpyPage : public MapPage {
public:
    Control* from = nullptr;
    UINT code = 0;

protected:
    // Looks and then passes every message on; without the call to the base the map would get
    // nothing. The id is checked so that notifications from other controls don't overwrite what
    // was noted.
    LRESULT WindowProc(UINT message, WPARAM w, LPARAM l) override {
        if (message == WM_COMMAND && LOWORD(w) == res::IDC_RATE_SCALING) {
            // For a control's notification the last parameter carries the pointer to the Control
            // that sent it.
            from = ParamPointer<Control>(l);
            code = HIWORD(w);
        }
        return MapPage::WindowProc(message, w, l);
    }
};

TEST_F(MessagesTest, AControlsNotificationNamesTheControlThatSentIt) {
    SpyPage spy;
    ASSERT_TRUE(spy.Create(&host));
    // Setting the text must send EN_CHANGE at once, since nothing pumps events before the checks.
    spy.SetDlgItemText(res::IDC_RATE_SCALING, "1.5");
    ASSERT_NE(spy.from, nullptr);
    EXPECT_EQ(spy.code, EN_CHANGE);
    EXPECT_EQ(spy.from->GetDlgCtrlID(), res::IDC_RATE_SCALING);
    EXPECT_TRUE(spy.from->IsSame(spy.GetDlgItem(res::IDC_RATE_SCALING)));
}

}  // namespace

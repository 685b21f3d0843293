// The link's waits: for a running poll to end, and for a flag another thread raises. Their
// time-outs and wait cursor in virtual time; the waking by another thread in real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fake_serial_line.h"
#include "link/instrument_link.h"
#include "link/settings_file.h"
#include "link_fixtures.h"

namespace {

using quorvel::NowMs;

TEST(WaitWhileBusy, PumpsUntilThePollEndsOrTheTimeRunsOut) {
    struct Case {
        const char* name;
        int clearedOnPump;  // 0: clear from the start, -1: never
        int expected;
    } cases[] = {
        {"already clear", 0, 1},
        {"cleared by a pumped message", 2, 1},
        {"still busy", -1, 0},
    };
    for (const Case& c : cases) {
        fakeline::VirtualClock clock;
        linktest::RecordingUi ui;
        CInstrumentLink link{LinkSettings{}};
        link.m_bBusy = c.clearedOnPump != 0;
        ui.onPump = [&](int call) {
            if (call == c.clearedOnPump) {
                link.m_bBusy = false;
            }
        };
        const std::int64_t start = NowMs();
        EXPECT_EQ(link.WaitWhileBusy(200), c.expected) << c.name;
        if (c.clearedOnPump >= 0) {
            // The waiting messages are pumped before the flag is looked at.
            EXPECT_EQ(ui.pumps, std::max(c.clearedOnPump, 1)) << c.name;
        } else {
            // What is waiting, then 5 ms at a time.
            EXPECT_EQ(NowMs() - start, 200) << c.name;
            EXPECT_EQ(ui.pumps, 1 + 200 / 5) << c.name;
        }
    }
}

TEST(WaitForFlag, ReturnsAsSoonAsTheFlagIsRaised) {
    linktest::RecordingUi ui;
    std::atomic<int> flag{1};
    EXPECT_EQ(WaitForFlag(&flag, 0), 1);  // already set: no wait at all

    flag = 0;
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        quorvel::RaiseFlag(flag);
    });
    EXPECT_EQ(WaitForFlag(&flag, 5000), 1);
    raiser.join();
}

// However long a peer keeps silent, the window runs at least every 10 ms of the wait.
TEST(WaitForFlag, LetsTheWindowRunEveryTenMillisecondsOfALongWait) {
    fakeline::VirtualClock clock;
    linktest::RecordingUi ui;
    std::vector<std::int64_t> pumpedAt;
    ui.onPump = [&](int /*call*/) { pumpedAt.push_back(NowMs()); };
    std::atomic<int> flag{0};
    const std::int64_t start = NowMs();
    EXPECT_EQ(WaitForFlag(&flag, 700), 0);
    EXPECT_EQ(NowMs() - start, 700);
    std::int64_t last = start;
    std::int64_t longest = 0;
    for (const std::int64_t at : pumpedAt) {
        longest = std::max(longest, at - last);
        last = at;
    }
    longest = std::max(longest, NowMs() - last);
    EXPECT_LE(longest, 10) << pumpedAt.size() << " pumps";
}

TEST(WaitForFlag, ShowsTheWaitCursorOnlyForLongWaits) {
    linktest::RecordingUi ui;
    std::atomic<int> flag{0};
    {
        fakeline::VirtualClock clock;
        for (const int timeoutMs : {100, 500, 501, 600}) {
            ui.cursor.clear();
            const std::int64_t start = NowMs();
            EXPECT_EQ(WaitForFlag(&flag, timeoutMs), 0);
            EXPECT_EQ(NowMs() - start, timeoutMs);
            const std::vector<bool> expected =
                timeoutMs > 500 ? std::vector<bool>{true, false} : std::vector<bool>{};
            EXPECT_EQ(ui.cursor, expected) << timeoutMs;
        }
    }

    // Raised while the cursor shows: it goes again.
    ui.cursor.clear();
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(650));
        quorvel::RaiseFlag(flag);
    });
    EXPECT_EQ(WaitForFlag(&flag, 5000), 1);
    raiser.join();
    EXPECT_EQ(ui.cursor, (std::vector<bool>{true, false}));
}

}  // namespace

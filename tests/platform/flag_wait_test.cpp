/*
 * Checks waits on an atomic flag whose deadline is an absolute NowMs time: they return true once
 * the flag is set and false at the deadline, on the real clock and on a virtual one.
 */
#include "platform/flag_wait.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_serial_line.h"
#include "platform/clock.h"

namespace quorvel {
namespace {

TEST(FlagWait, ReturnsAtOnceWhenSetAndTimesOutWhenNot) {
    std::atomic<int> flag{1};
    const std::int64_t start = NowMs();
    EXPECT_TRUE(WaitFlagUntil(flag, start + 60000));
    // Half the 60 s deadline leaves room for a slow machine yet still tells an immediate return
    // from a timeout.
    EXPECT_LT(NowMs() - start, 30000) << "waited for the deadline";

    flag = 0;
    const std::int64_t start2 = NowMs();
    EXPECT_FALSE(WaitFlagUntil(flag, start2 + 60));
    EXPECT_GE(NowMs() - start2, 60);
}

TEST(FlagWait, OnAVirtualClockTheWaitLetsItsTimePass) {
    fakeline::VirtualClock clock;
    std::atomic<int> flag{0};
    EXPECT_FALSE(WaitFlagUntil(flag, NowMs() + 60));
    EXPECT_EQ(clock.ElapsedMs(), 60);
    flag = 1;
    EXPECT_TRUE(WaitFlagUntil(flag, NowMs() + 60));
    // Still 60: a flag already set costs no virtual time.
    EXPECT_EQ(clock.ElapsedMs(), 60);
}

TEST(FlagWait, WakesWhenAnotherThreadRaisesTheFlag) {
    std::atomic<int> flag{0};
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RaiseFlag(flag);
    });
    EXPECT_TRUE(WaitFlagUntil(flag, NowMs() + 5000));
    raiser.join();
}

}  // namespace
}  // namespace quorvel

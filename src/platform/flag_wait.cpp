#include "platform/flag_wait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"

namespace quorvel {
namespace {

std::mutex g_mutex;
std::condition_variable g_raised;

}  // namespace

void RaiseFlag(std::atomic<int>& flag, int value) {
    flag.store(value, std::memory_order_release);
    // Taking the lock orders the store before any waiter's check-then-sleep, so no wake-up is lost.
    { std::lock_guard<std::mutex> lock(g_mutex); }
    g_raised.notify_all();
}

bool WaitFlagUntil(const std::atomic<int>& flag, std::int64_t deadlineMs) {
    if (ClockInstalled()) {
        // A test's clock: its time passes only where something waits, so this wait lets all of it
        // pass at once.
        if (flag.load(std::memory_order_acquire) == 0) {
            SleepMs(deadlineMs - NowMs());
        }
        return flag.load(std::memory_order_acquire) != 0;
    }
    std::unique_lock<std::mutex> lock(g_mutex);
    while (flag.load(std::memory_order_acquire) == 0) {
        const std::int64_t left = deadlineMs - NowMs();
        if (left <= 0) {
            break;
        }
        g_raised.wait_for(lock, std::chrono::milliseconds(left));
    }
    return flag.load(std::memory_order_acquire) != 0;
}

}  // namespace quorvel

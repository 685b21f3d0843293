/*
 * Routes time and sleep calls to an installed clock if there is one, else to the steady clock,
 * through one atomic pointer that each call loads afresh.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace quorvel {
namespace {

std::atomic<Clock*> g_clock{nullptr};

}  // namespace

std::int64_t NowMs() {
    if (Clock* clock = g_clock.load(std::memory_order_acquire)) {
        return clock->NowMs();
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SleepMs(std::int64_t ms) {
    if (Clock* clock = g_clock.load(std::memory_order_acquire)) {
        clock->SleepMs(ms);
        return;
    }
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

std::int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The pointer is not owned: the caller keeps the clock alive until it has been replaced and no
// call is still using it.
Clock* InstallClock(Clock* clock) {
    return g_clock.exchange(clock, std::memory_order_acq_rel);
}

bool ClockInstalled() {
    return g_clock.load(std::memory_order_acquire) != nullptr;
}

}  // namespace quorvel

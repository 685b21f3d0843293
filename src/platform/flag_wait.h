#pragma once

#include <atomic>
#include <cstdint>

namespace quorvel {

// Flags that one thread raises and another waits for. A waiter sleeps instead of spinning and is
// woken as soon as any flag is raised, so a wait costs no CPU and adds no latency.

// Stores value into flag (release) and wakes every waiter.
void RaiseFlag(std::atomic<int>& flag, int value = 1);

// Waits until flag is nonzero (acquire) or the monotonic clock reaches deadlineMs (NowMs()).
// Returns whether the flag is nonzero. On an installed clock (see InstallClock) it lets the time
// up to the deadline pass unless the flag is already raised.
bool WaitFlagUntil(const std::atomic<int>& flag, std::int64_t deadlineMs);

}  // namespace quorvel

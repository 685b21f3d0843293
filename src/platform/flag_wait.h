#pragma once

#include <atomic>
#include <cstdint>

namespace quorvel {

// Flags that one thread raises and another waits for. A waiter sleeps instead of spinning and is
// woken as soon as any flag is raised, so a wait costs no CPU and adds no latency.

// Stores value into flag (release) and wakes every waiter.
void RaiseFlag(std::atomic<int>& flag, int value = 1);

// Waits until flag is nonzero (acquire) or the monotonic clock reaches deadlineMs (NowMs()).
// Returns whether the flag is nonzero.
bool WaitFlagUntil(const std::atomic<int>& flag, std::int64_t deadlineMs);

}  // namespace quorvel

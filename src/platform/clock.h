#pragma once

#include <cstdint>

namespace quorvel {

// The time the link's waits are measured in: elapsed wall time in milliseconds from a monotonic
// clock (never CPU time), or a test's virtual time (see InstallClock).
std::int64_t NowMs();

// Lets ms pass on that clock: sleeps on the monotonic one, advances a virtual one.
void SleepMs(std::int64_t ms);

// Elapsed wall time in microseconds from the monotonic clock, for waits on real descriptors; never
// virtual.
std::int64_t NowUs();

// A clock in place of the monotonic one, for tests whose waits must not depend on the scheduler.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t NowMs() = 0;
    virtual void SleepMs(std::int64_t ms) = 0;
};

// Makes NowMs and SleepMs use clock (null: the monotonic clock again); returns the previous one.
// Install it before any other thread looks at the time.
Clock* InstallClock(Clock* clock);

// Whether a clock is installed in place of the monotonic one.
bool ClockInstalled();

}  // namespace quorvel

#pragma once

#include <cstdint>

namespace quorvel {

// Elapsed wall time in milliseconds from a monotonic clock (never CPU time).
std::int64_t NowMs();

// Elapsed wall time in microseconds, for waits that must not spin.
std::int64_t NowUs();

}  // namespace quorvel

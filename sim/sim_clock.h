#pragma once

#include <chrono>
#include <cstdint>

namespace kestiv {

// Monotonic time; the simulator keeps its own so it needs nothing of the utility's core.
inline std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

inline std::int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace kestiv

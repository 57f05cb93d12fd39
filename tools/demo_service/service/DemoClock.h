#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace demo {

// The service's wall time in seconds since 1970; empty: the system clock. Every part reads this one, so a test that
// sets it sets the whole service's day.
using DemoWallClock = std::function<int64_t()>;
// Seconds on a steady scale (deadlines, nonces, call lengths); empty: the steady clock.
using DemoSteadyClock = std::function<double()>;

inline int64_t demoWallSeconds(const DemoWallClock& clock) {
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

inline double demoSteadySeconds(const DemoSteadyClock& clock) {
    if (clock)
        return clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Real milliseconds since 1970 whatever the wall clock says: a seed that must differ after a restart.
inline int64_t demoSystemMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace demo

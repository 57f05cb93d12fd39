/*
 * Gives the time in seconds, from the machine's clocks or from a value set by hand that only moves
 * forward.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonic() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double ManualClock::now() const {
    return now_.load(std::memory_order_acquire);
}

double ManualClock::monotonic() const {
    return now() - start_;
}

void ManualClock::set(double seconds) {
    // Never backwards, also when two threads set it at once.
    double current = now_.load(std::memory_order_relaxed);
    // A failed exchange reloads current, so the loop ends once the stored time has reached
    // seconds: with 10 stored, set(7) changes nothing.
    while (seconds > current && !now_.compare_exchange_weak(current, seconds, std::memory_order_acq_rel)) {
    }
}

} // namespace platform

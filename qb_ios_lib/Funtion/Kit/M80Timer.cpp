/*
 * Times a block by reading a tick counter before and after it, then converting the difference to
 * seconds through a numerator/denominator time base.
 */
#include "Funtion/Kit/M80Timer.h"

#include <chrono>

M80Timer::TickSource M80Timer::systemTickSource() {
    using Clock = std::chrono::steady_clock;
    using Period = Clock::period;
    // Nanoseconds per tick as a fraction, as the time base is given.
    constexpr auto numerator = Period::num * 1000000000LL / Period::den;
    // A tick shorter than a nanosecond would make the integer division give 0, and every duration
    // with it.
    static_assert(numerator > 0 && numerator <= UINT32_MAX);
    return TickSource{
        [] {
            return std::optional<TimeBase>(TimeBase{static_cast<uint32_t>(numerator), 1});
        },
        [] { return static_cast<uint64_t>(Clock::now().time_since_epoch().count()); },
    };
}

double M80Timer::timeCost(const std::function<void()>& block) {
    return timeCost(block, systemTickSource());
}

double M80Timer::timeCost(const std::function<void()>& block, const TickSource& source) {
    std::optional<TimeBase> base;
    if (source.timeBase)
        base = source.timeBase();
    // A zero denominator is as unreadable as a missing time base.
    if (!base || base->denominator == 0 || !source.ticks)
        return -1.0;
    uint64_t start = source.ticks();
    if (block)
        block();
    uint64_t end = source.ticks();
    // Multiplying before dividing keeps precision: 10 ticks at 125/3 give 1250 / 3 = 416 whole
    // nanoseconds, whereas dividing first would give 410.
    uint64_t nanoseconds = (end - start) * base->numerator / base->denominator;
    return static_cast<double>(nanoseconds) / 1000000000.0;
}

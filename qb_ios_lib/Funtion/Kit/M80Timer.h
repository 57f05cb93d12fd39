#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// A stopwatch for a block, on the machine's monotonic tick counter.
class M80Timer {
public:
    struct TimeBase {
        uint32_t numerator;
        uint32_t denominator;
    };
    // Where ticks and their time base are read; the default reads the system's monotonic clock.
    struct TickSource {
        std::function<std::optional<TimeBase>()> timeBase; // nothing when it cannot be read
        std::function<uint64_t()> ticks;
    };
    static TickSource systemTickSource();

    // Seconds the block took, or -1.0 without running it when the time base cannot be read.
    static double timeCost(const std::function<void()>& block);
    static double timeCost(const std::function<void()>& block, const TickSource& source);
};

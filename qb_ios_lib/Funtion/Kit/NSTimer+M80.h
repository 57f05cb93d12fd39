#pragma once

#include "platform/RunLoop.h"

#include <functional>

// The action object of the block timers: the timer keeps it, and with it the block, while scheduled.
class M80TimerTarget {
public:
    const std::function<void()>& block() const { return block_; }
    void setBlock(std::function<void()> block) { block_ = std::move(block); }
    void onTimerFired(platform::Timer& timer);

private:
    std::function<void()> block_;
};

// A timer running the block, not yet scheduled; the caller adds it to a run loop.
platform::TimerRef m80TimerWithTimeInterval(double interval, std::function<void()> fireBlock, bool repeats);
// The same, already scheduled on the main run loop in its default mode.
platform::TimerRef m80ScheduledTimerWithTimeInterval(double interval, std::function<void()> fireBlock, bool repeats);

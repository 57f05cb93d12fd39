/*
 * Builds timers that run a block through a shared target object, either left unscheduled or added
 * to the main run loop.
 */
#include "Funtion/Kit/NSTimer+M80.h"

#include <memory>

void M80TimerTarget::onTimerFired(platform::Timer&) {
    if (block_)
        block_();
}

platform::TimerRef m80TimerWithTimeInterval(double interval, std::function<void()> fireBlock, bool repeats) {
    auto target = std::make_shared<M80TimerTarget>();
    target->setBlock(std::move(fireBlock));
    // The lambda's copy of target keeps the block alive after this function returns.
    return platform::RunLoop::makeTimer(interval, repeats,
                                        [target](platform::Timer& timer) { target->onTimerFired(timer); });
}

platform::TimerRef m80ScheduledTimerWithTimeInterval(double interval, std::function<void()> fireBlock, bool repeats) {
    auto timer = m80TimerWithTimeInterval(interval, std::move(fireBlock), repeats);
    platform::RunLoop::main().addTimer(timer, platform::RunLoopMode::Default);
    return timer;
}

#pragma once
// Waiting for the network without waiting for a time.

#include "platform/HttpActivity.h"
#include "platform/RunLoop.h"

#include <functional>
#include <string_view>

namespace testing_support {

// Runs the main loop until every request this process sent to a path ending with the suffix has ended: its answer
// handed on, or failed, cancelled or dropped. A reply a fake service holds on purpose keeps it waiting: release it
// first. False when that did not happen within the real-time bound.
inline bool waitForAnswers(std::string_view pathSuffix = "", double realSeconds = 10) {
    return platform::RunLoop::main().runUntil(
        [&] {
            const auto counts = platform::HttpActivity::countsFor(pathSuffix);
            return counts.ended >= counts.sent;
        },
        realSeconds);
}

// Lets what is on its way come (the main loop's posted work and every request's answer), then moves the main loop's
// manual clock on by step, until done holds or maxSteps steps have gone; whether done holds. For what comes back on
// the clock (a toast that fades, an order asked about again later) as well as over the network.
inline bool waitWithClock(const std::function<bool()>& done, double step, int maxSteps) {
    auto& loop = platform::RunLoop::main();
    for (int i = 0; i < maxSteps && !done(); ++i) {
        loop.runUntilIdle();
        waitForAnswers();
        loop.runUntilIdle();
        if (!done())
            loop.advance(step);
    }
    return done();
}

} // namespace testing_support

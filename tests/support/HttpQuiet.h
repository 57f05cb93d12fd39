#pragma once
// Waiting for the network without waiting for a time.

#include "platform/HttpActivity.h"
#include "platform/RunLoop.h"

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

} // namespace testing_support

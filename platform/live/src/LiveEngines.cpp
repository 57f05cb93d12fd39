/*
 * Implements the counting semaphore on a given clock, and gives the engine interfaces their
 * destructors. Signals add to a count under the mutex, and each successful wait takes one away.
 */
#include "platform/live/LiveCaptureEngine.h"
#include "platform/live/LivePlayerEngine.h"

#include <algorithm>
#include <chrono>

namespace platform::live {

LiveCapture::~LiveCapture() = default;
LiveCaptureEngine::~LiveCaptureEngine() = default;
LivePlayer::~LivePlayer() = default;
LivePlayerEngine::~LivePlayerEngine() = default;

void ClockSemaphore::signal() {
    {
        std::lock_guard lock(mutex_);
        ++value_;
    }
    cv_.notify_one();
}

bool ClockSemaphore::waitUntil(double deadline, const Clock& clock) {
    std::unique_lock lock(mutex_);
    if (!clock.isManual()) {
        // A deadline already past becomes a wait of zero, which still takes a signal that is
        // there.
        const double seconds = std::max(0.0, deadline - clock.monotonic());
        const bool signalled =
            cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return value_ > 0; });
        if (signalled)
            --value_;
        return signalled;
    }
    // A manual clock tells nobody when it moves: look at it every millisecond.
    while (value_ <= 0) {
        // Looked at only when no signal is left, so a signal wins over a passed deadline.
        if (clock.monotonic() >= deadline)
            return false;
        // Waiting releases the mutex, which lets signal() in.
        cv_.wait_for(lock, std::chrono::milliseconds(1));
    }
    --value_;
    return true;
}

void ClockSemaphore::drain() {
    std::lock_guard lock(mutex_);
    value_ = 0;
}

long ClockSemaphore::count() const {
    std::lock_guard lock(mutex_);
    return value_;
}

} // namespace platform::live

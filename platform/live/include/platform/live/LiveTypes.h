#pragma once

#include "platform/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace platform::live {

// Why a live engine failed, in English words a person can be shown.
struct LiveError {
    int code = 0;
    std::string message;
};
using LiveErrorRef = std::shared_ptr<const LiveError>;

inline LiveErrorRef makeLiveError(int code, std::string message) {
    return std::make_shared<const LiveError>(LiveError{code, std::move(message)});
}

// The engines' error codes.
inline constexpr int kLiveErrorAddress = -1;    // the address is not one the engine publishes to or plays
inline constexpr int kLiveErrorConnect = -2;    // the server could not be reached, or it refused the stream
inline constexpr int kLiveErrorConnection = -3; // the connection broke while the stream ran
inline constexpr int kLiveErrorSource = -4;     // no camera, microphone or test source could be had
inline constexpr int kLiveErrorEncoder = -5;    // the encoders could not be opened
inline constexpr int kLiveErrorBusy = -6;       // already publishing, or a stop is still under way
inline constexpr int kLiveErrorStream = -7;     // what the server sent is no stream this player plays
inline constexpr int kLiveErrorTimeout = -8;    // nothing arrived for too long

// A counting semaphore whose time-out runs on a given clock: the run loop's, so a test's manual clock decides
// when a wait gives up (the waiting thread looks at it every millisecond) and no test waits in real time.
class ClockSemaphore {
public:
    void signal();
    // True when signalled, false when `seconds` passed on the clock first.
    bool waitFor(double seconds, const Clock& clock) { return waitUntil(clock.monotonic() + seconds, clock); }
    // The same until the clock's monotonic reading `deadline`.
    bool waitUntil(double deadline, const Clock& clock);
    // Forgets every signal not waited for yet.
    void drain();
    long count() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    long value_ = 0;
};

} // namespace platform::live

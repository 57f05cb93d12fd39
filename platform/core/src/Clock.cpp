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
    std::lock_guard lock(mutex_);
    return now_;
}

double ManualClock::monotonic() const {
    std::lock_guard lock(mutex_);
    return now_ - start_;
}

void ManualClock::set(double seconds) {
    std::lock_guard lock(mutex_);
    if (seconds > now_)
        now_ = seconds;
}

} // namespace platform

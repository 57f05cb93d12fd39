#pragma once

#include <atomic>

namespace platform {

// Wall time in seconds since 1970 plus a monotonic reading. Everything timed in the application reads the
// run loop's clock, so tests swap in a ManualClock and never sleep.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;       // seconds since 1970
    virtual double monotonic() const = 0; // seconds, never goes back
    virtual bool isManual() const { return false; }
};

class SystemClock final : public Clock {
public:
    double now() const override;
    double monotonic() const override;
};

// A clock that only moves when told to. RunLoop::advance moves it timer by timer.
class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1700000000.0) : now_(start), start_(start) {}
    double now() const override;
    double monotonic() const override;
    bool isManual() const override { return true; }
    void set(double seconds);
    void advance(double seconds) { set(now() + seconds); }

private:
    // Read on every timer fire: an atomic, not a lock.
    std::atomic<double> now_;
    const double start_;
};

} // namespace platform

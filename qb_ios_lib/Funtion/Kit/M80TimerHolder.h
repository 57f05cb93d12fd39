#pragma once

#include "platform/Responds.h"
#include "platform/RunLoop.h"

#include <memory>

class M80TimerHolder;

class M80TimerHolderDelegate : public platform::Responder {
public:
    virtual void onM80TimerFired(M80TimerHolder& holder) = 0;
};

// Runs one repeating or one-shot timer on the main run loop (default mode) for an owner, and passes each firing
// to a weakly held delegate. The timer holds the holder only weakly and the holder stops its timer when it is
// destroyed, so a holder never fires after its owner has gone.
class M80TimerHolder {
public:
    M80TimerHolder() = default;
    M80TimerHolder(const M80TimerHolder&) = delete;
    M80TimerHolder& operator=(const M80TimerHolder&) = delete;
    ~M80TimerHolder();

    // Replaces a running timer.
    void startTimer(double interval, const std::weak_ptr<M80TimerHolderDelegate>& delegate, bool repeats);
    // Stops the timer and forgets the delegate.
    void stopTimer();
    // The timer's action.
    void onTimer(platform::Timer& timer);

    std::shared_ptr<M80TimerHolderDelegate> timerDelegate() const { return timerDelegate_.lock(); }
    void setTimerDelegate(const std::weak_ptr<M80TimerHolderDelegate>& delegate) { timerDelegate_ = delegate; }
    const platform::TimerRef& timer() const { return timer_; }
    bool repeats() const { return repeats_; }

private:
    platform::TimerRef timer_;
    bool repeats_ = false;
    std::weak_ptr<M80TimerHolderDelegate> timerDelegate_;
    // Watched by the timer's action in place of the holder itself.
    std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

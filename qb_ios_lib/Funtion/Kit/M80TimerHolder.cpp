#include "Funtion/Kit/M80TimerHolder.h"

M80TimerHolder::~M80TimerHolder() {
    stopTimer();
}

void M80TimerHolder::startTimer(double interval, const std::weak_ptr<M80TimerHolderDelegate>& delegate, bool repeats) {
    timerDelegate_ = delegate;
    repeats_ = repeats;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    std::weak_ptr<const char> alive = alive_;
    timer_ = platform::RunLoop::main().scheduleTimer(
        interval, repeats,
        [this, alive](platform::Timer& timer) {
            if (alive.lock())
                onTimer(timer);
        },
        platform::RunLoopMode::Default);
}

void M80TimerHolder::stopTimer() {
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    timerDelegate_.reset();
}

void M80TimerHolder::onTimer(platform::Timer&) {
    // A one-shot timer has ended by itself; dropping it first lets the delegate start a new one that stays held.
    if (!repeats_)
        timer_.reset();
    // The delegate may destroy this holder, so nothing of it is touched after the call.
    if (auto delegate = timerDelegate_.lock())
        if (delegate->respondsToSelector("onM80TimerFired:"))
            delegate->onM80TimerFired(*this);
}

#include "platform/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

void Timer::invalidate() {
    if (!valid_)
        return;
    valid_ = false;
    if (loop_)
        loop_->removeTimer(this);
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
    for (auto& t : timers_)
        t->valid_ = false, t->loop_ = nullptr;
}

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

void RunLoop::resetMain(std::shared_ptr<Clock> clock) { main().reset(std::move(clock)); }

void RunLoop::reset(std::shared_ptr<Clock> clock) {
    auto timers = std::move(timers_);
    timers_.clear();
    for (auto& t : timers)
        t->valid_ = false, t->loop_ = nullptr;
    auto delayed = std::move(delayed_);
    delayed_.clear();
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard lock(postMutex_);
        posted.swap(posted_);
        stopRequested_ = false;
    }
    clock_ = std::move(clock);
    owner_ = std::this_thread::get_id();
    mode_ = RunLoopMode::Default;
    // The dropped work is destroyed here, outside the lock, since it may own objects that post again.
}

void RunLoop::post(std::function<void()> work) {
    if (!work)
        return;
    {
        std::lock_guard lock(postMutex_);
        posted_.push_back(std::move(work));
    }
    postCv_.notify_all();
}

void RunLoop::dispatchAfter(double seconds, std::function<void()> work) {
    if (!work)
        return;
    if (!isCurrent()) {
        post([this, seconds, work = std::move(work)]() mutable { dispatchAfter(seconds, std::move(work)); });
        return;
    }
    // Dispatched blocks run in every mode, as main-queue blocks do.
    scheduleTimer(std::max(0.0, seconds), false, [work = std::move(work)](Timer&) { work(); }, RunLoopMode::Common);
}

TimerRef RunLoop::makeTimer(double interval, bool repeats, std::function<void(Timer&)> action) {
    // A repeating timer with no interval would spin; the platform raises it to a tenth of a millisecond.
    if (repeats && interval <= 0)
        interval = 0.0001;
    return TimerRef(new Timer(nullptr, std::max(0.0, interval), repeats, RunLoopMode::Default, std::move(action)));
}

TimerRef RunLoop::scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> action, RunLoopMode mode) {
    auto timer = makeTimer(interval, repeats, std::move(action));
    addTimer(timer, mode);
    return timer;
}

void RunLoop::addTimer(const TimerRef& timer, RunLoopMode mode) {
    if (!timer || !timer->valid_ || timer->loop_)
        return;
    timer->loop_ = this;
    timer->mode_ = mode;
    timer->fireDate_ = now() + timer->interval_;
    timer->sequence_ = nextSequence_++;
    timers_.push_back(timer);
}

void RunLoop::removeTimer(Timer* timer) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const TimerRef& t) { return t.get() == timer; });
    if (it != timers_.end())
        timers_.erase(it);
    timer->loop_ = nullptr;
}

size_t RunLoop::pendingTimerCount() const { return timers_.size(); }

void RunLoop::performAfterDelayImpl(const void* target, std::string operation, DelayedArgument argument, double delay,
                                    std::function<void()> work) {
    // The call is identified by its timer; the entry leaves the list just before it runs.
    auto timer = makeTimer(std::max(0.0, delay), false, {});
    Timer* raw = timer.get();
    timer->action_ = [this, raw, work = std::move(work)](Timer&) {
        auto it = std::find_if(delayed_.begin(), delayed_.end(), [&](const DelayedCall& c) { return c.timer.get() == raw; });
        if (it != delayed_.end())
            delayed_.erase(it);
        if (work)
            work();
    };
    delayed_.push_back({target, std::move(operation), std::move(argument), timer});
    addTimer(timer, RunLoopMode::Default);
}

void RunLoop::cancelImpl(const void* target, const std::string& operation, const DelayedArgument& argument,
                         bool matchOperation) {
    std::vector<TimerRef> cancelled;
    for (auto it = delayed_.begin(); it != delayed_.end();) {
        if (it->target == target && (!matchOperation || (it->operation == operation && it->argument == argument))) {
            cancelled.push_back(it->timer);
            it = delayed_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : cancelled)
        t->invalidate();
}

void RunLoop::setMode(RunLoopMode mode) { mode_ = mode == RunLoopMode::Common ? RunLoopMode::Default : mode; }

bool RunLoop::eligible(const Timer& timer) const {
    return timer.mode_ == RunLoopMode::Common || timer.mode_ == mode_;
}

bool RunLoop::drainPosted() {
    // Work posted while draining runs in this same pass, after what was there before it.
    bool any = false;
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard lock(postMutex_);
            if (posted_.empty())
                break;
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        any = true;
        work();
    }
    return any;
}

TimerRef RunLoop::nextDueTimer(double limit) {
    TimerRef best;
    for (auto& t : timers_) {
        if (!t->valid_ || !eligible(*t) || t->fireDate_ > limit)
            continue;
        if (!best || t->fireDate_ < best->fireDate_ ||
            (t->fireDate_ == best->fireDate_ && t->sequence_ < best->sequence_))
            best = t;
    }
    return best;
}

void RunLoop::fire(const TimerRef& timer) {
    if (timer->repeats_) {
        // A late repeating timer fires once and resumes on its schedule.
        double next = timer->fireDate_ + timer->interval_;
        double current = now();
        if (next <= current)
            next += std::ceil((current - next) / timer->interval_ + 1e-9) * timer->interval_;
        timer->fireDate_ = next;
        timer->sequence_ = nextSequence_++;
    } else {
        timer->invalidate();
    }
    // Keep the action alive even if the handler drops the last reference to its timer.
    auto keep = timer;
    if (keep->action_)
        keep->action_(*keep);
}

void RunLoop::runUntilIdle() {
    for (;;) {
        bool any = drainPosted();
        if (auto t = nextDueTimer(now())) {
            fire(t);
            continue;
        }
        if (!any)
            break;
    }
}

void RunLoop::advance(double seconds) {
    auto* manual = dynamic_cast<ManualClock*>(clock_.get());
    double target = now() + std::max(0.0, seconds);
    runUntilIdle();
    while (auto t = nextDueTimer(target)) {
        if (manual)
            manual->set(t->fireDate_);
        fire(t);
        runUntilIdle();
    }
    if (manual)
        manual->set(target);
    runUntilIdle();
}

bool RunLoop::runUntil(const std::function<bool()>& done, double realTimeout) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(realTimeout));
    for (;;) {
        runUntilIdle();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        // Short slices: the condition may turn true on another thread without posting anything.
        std::unique_lock lock(postMutex_);
        postCv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2)),
                           [&] { return !posted_.empty(); });
    }
}

void RunLoop::run() {
    for (;;) {
        runUntilIdle();
        std::unique_lock lock(postMutex_);
        if (stopRequested_) {
            stopRequested_ = false;
            return;
        }
        double wait = 1.0;
        for (auto& t : timers_)
            if (t->valid_ && eligible(*t))
                wait = std::min(wait, std::max(0.0, t->fireDate_ - now()));
        postCv_.wait_for(lock, std::chrono::duration<double>(wait),
                         [&] { return !posted_.empty() || stopRequested_; });
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(postMutex_);
        stopRequested_ = true;
    }
    postCv_.notify_all();
}

} // namespace platform

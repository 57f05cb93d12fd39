#include "platform/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace platform {

static_assert(static_cast<size_t>(RunLoopMode::Common) == 2, "one timer heap per mode");

void Timer::invalidate() {
    if (!valid_)
        return;
    valid_ = false;
    if (loop_)
        loop_->removeTimer(this);
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
    for (auto& heap : heaps_)
        for (auto& t : heap)
            t->valid_ = false, t->loop_ = nullptr;
}

RunLoop& RunLoop::main() {
    static RunLoop loop;
    return loop;
}

void RunLoop::resetMain(std::shared_ptr<Clock> clock) { main().reset(std::move(clock)); }

void RunLoop::reset(std::shared_ptr<Clock> clock) {
    std::vector<TimerRef> timers;
    for (auto& heap : heaps_) {
        for (auto& t : heap) {
            t->valid_ = false, t->loop_ = nullptr;
            timers.push_back(std::move(t));
        }
        heap.clear();
    }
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
    heapPush(timer);
}

void RunLoop::removeTimer(Timer* timer) {
    heapRemove(*timer);
    timer->loop_ = nullptr;
}

size_t RunLoop::pendingTimerCount() const {
    size_t count = 0;
    for (const auto& heap : heaps_)
        count += heap.size();
    return count;
}

void RunLoop::heapPush(const TimerRef& timer) {
    auto& heap = heapOf(*timer);
    timer->heapIndex_ = heap.size();
    heap.push_back(timer);
    heapSiftUp(heap, heap.size() - 1);
}

void RunLoop::heapRemove(Timer& timer) {
    auto& heap = heapOf(timer);
    const size_t index = timer.heapIndex_;
    if (index >= heap.size() || heap[index].get() != &timer)
        return; // not scheduled here
    if (index != heap.size() - 1) {
        std::swap(heap[index], heap.back());
        heap[index]->heapIndex_ = index;
    }
    // The removed timer may own the last reference to itself: let it go only once the heap is whole again.
    TimerRef removed = std::move(heap.back());
    heap.pop_back();
    if (index < heap.size() && !heapSiftUp(heap, index))
        heapSiftDown(heap, index);
}

void RunLoop::heapFix(Timer& timer) {
    auto& heap = heapOf(timer);
    if (!heapSiftUp(heap, timer.heapIndex_))
        heapSiftDown(heap, timer.heapIndex_);
}

bool RunLoop::heapSiftUp(std::vector<TimerRef>& heap, size_t index) {
    const size_t start = index;
    while (index > 0) {
        const size_t parent = (index - 1) / 2;
        if (!fireBefore(*heap[index], *heap[parent]))
            break;
        std::swap(heap[index], heap[parent]);
        heap[index]->heapIndex_ = index;
        heap[parent]->heapIndex_ = parent;
        index = parent;
    }
    return index != start;
}

void RunLoop::heapSiftDown(std::vector<TimerRef>& heap, size_t index) {
    for (;;) {
        size_t smallest = index;
        for (size_t child = 2 * index + 1; child <= 2 * index + 2 && child < heap.size(); ++child)
            if (fireBefore(*heap[child], *heap[smallest]))
                smallest = child;
        if (smallest == index)
            return;
        std::swap(heap[index], heap[smallest]);
        heap[index]->heapIndex_ = index;
        heap[smallest]->heapIndex_ = smallest;
        index = smallest;
    }
}

Timer* RunLoop::earliestEligible() const {
    Timer* best = nullptr;
    for (auto mode : {RunLoopMode::Common, mode_}) {
        const auto& heap = heaps_[static_cast<size_t>(mode)];
        if (!heap.empty() && (!best || fireBefore(*heap.front(), *best)))
            best = heap.front().get();
    }
    return best;
}

void RunLoop::performAfterDelayImpl(const void* target, std::string operation, DelayedArgument argument, double delay,
                                    std::function<void()> work) {
    // The call is identified by its timer; the entry leaves the list just before it runs.
    auto timer = makeTimer(std::max(0.0, delay), false, {});
    Timer* raw = timer.get();
    timer->action_ = [this, target, raw, work = std::move(work)](Timer&) {
        auto [first, last] = delayed_.equal_range(target);
        for (auto it = first; it != last; ++it) {
            if (it->second.timer.get() == raw) {
                delayed_.erase(it);
                break;
            }
        }
        if (work)
            work();
    };
    delayed_.emplace(target, DelayedCall{target, std::move(operation), std::move(argument), timer});
    addTimer(timer, RunLoopMode::Default);
}

void RunLoop::cancelImpl(const void* target, const std::string& operation, const DelayedArgument& argument,
                         bool matchOperation) {
    std::vector<TimerRef> cancelled;
    auto [it, last] = delayed_.equal_range(target);
    while (it != last) {
        const auto& call = it->second;
        if (!matchOperation || (call.operation == operation && call.argument == argument)) {
            cancelled.push_back(call.timer);
            it = delayed_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& t : cancelled)
        t->invalidate();
}

void RunLoop::setMode(RunLoopMode mode) { mode_ = mode == RunLoopMode::Common ? RunLoopMode::Default : mode; }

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
    Timer* best = earliestEligible();
    if (!best || best->fireDate_ > limit)
        return nullptr;
    return heapOf(*best)[best->heapIndex_];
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
        heapFix(*timer);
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
        if (const Timer* t = earliestEligible())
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

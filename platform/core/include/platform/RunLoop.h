#pragma once

#include "platform/Clock.h"

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {

// Timers in Default mode wait while the loop runs in Tracking mode (a finger drags a scroll view);
// timers in Common mode fire in every mode.
enum class RunLoopMode { Default, Tracking, Common };

class RunLoop;

class Timer {
public:
    void invalidate();
    bool isValid() const { return valid_; }
    bool repeats() const { return repeats_; }
    double interval() const { return interval_; }
    double fireDate() const { return fireDate_; }
    RunLoopMode mode() const { return mode_; }

private:
    friend class RunLoop;
    Timer(RunLoop* loop, double interval, bool repeats, RunLoopMode mode, std::function<void(Timer&)>&& action)
        : loop_(loop), interval_(interval), repeats_(repeats), mode_(mode), action_(std::move(action)) {}

    RunLoop* loop_;
    double interval_;
    bool repeats_;
    RunLoopMode mode_;
    std::function<void(Timer&)> action_;
    double fireDate_ = 0;
    uint64_t sequence_ = 0;
    bool valid_ = true;
    bool running_ = false; // its action runs: an invalidation keeps the action until it returns
    // The loop's reference while the timer has an entry in its heap (the entries themselves hold plain pointers,
    // so sifting moves them as plain values).
    std::shared_ptr<Timer> heapRef_;
};

using TimerRef = std::shared_ptr<Timer>;

// Identity of a delayed call for cancelling: target, operation name and an argument compared by equality.
class DelayedArgument {
public:
    DelayedArgument() = default;
    template <class T> explicit DelayedArgument(T value) : box_(std::make_shared<Box<T>>(std::move(value))) {}

    bool operator==(const DelayedArgument& other) const {
        if (!box_ || !other.box_)
            return !box_ && !other.box_;
        return box_->equals(*other.box_);
    }
    template <class T> const T* get() const {
        auto* b = dynamic_cast<const Box<T>*>(box_.get());
        return b ? &b->value : nullptr;
    }

private:
    struct Base {
        virtual ~Base() = default;
        virtual bool equals(const Base& other) const = 0;
    };
    template <class T> struct Box final : Base {
        explicit Box(T v) : value(std::move(v)) {}
        bool equals(const Base& other) const override {
            auto* o = dynamic_cast<const Box<T>*>(&other);
            return o && o->value == value;
        }
        T value;
    };
    std::shared_ptr<const Base> box_;
};

// The main run loop: FIFO work posted from any thread, timers in modes, delayed calls, dispatch-after.
// It owns all application state; worker threads hand their results to it with post().
class RunLoop {
public:
    explicit RunLoop(std::shared_ptr<Clock> clock = std::make_shared<SystemClock>());
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    static RunLoop& main();
    // Gives the main loop a new clock, drops its pending timers, delayed calls and posts, and makes the
    // calling thread its owner. Test fixtures call this.
    static void resetMain(std::shared_ptr<Clock> clock);
    void reset(std::shared_ptr<Clock> clock);

    const Clock& clock() const { return *clock_; }
    std::shared_ptr<Clock> sharedClock() const { return clock_; }
    double now() const { return clock_->now(); }

    // Thread-safe; runs on the loop in the order posted.
    void post(std::function<void()> work);
    void dispatchAfter(double seconds, std::function<void()> work);

    TimerRef scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> action,
                           RunLoopMode mode = RunLoopMode::Default);
    // A timer made but not scheduled; addTimer puts it on the loop.
    static TimerRef makeTimer(double interval, bool repeats, std::function<void(Timer&)> action);
    void addTimer(const TimerRef& timer, RunLoopMode mode = RunLoopMode::Default);

    template <class T>
    void performAfterDelay(const void* target, std::string_view operation, T argument, double delay,
                           std::function<void()> work) {
        performAfterDelayImpl(target, std::string(operation), DelayedArgument(std::move(argument)), delay,
                              std::move(work));
    }
    void performAfterDelay(const void* target, std::string_view operation, double delay, std::function<void()> work) {
        performAfterDelayImpl(target, std::string(operation), DelayedArgument(), delay, std::move(work));
    }
    template <class T>
    void cancelPreviousPerformRequests(const void* target, std::string_view operation, const T& argument) {
        cancelImpl(target, std::string(operation), DelayedArgument(argument), true);
    }
    void cancelPreviousPerformRequests(const void* target, std::string_view operation) {
        cancelImpl(target, std::string(operation), DelayedArgument(), true);
    }
    // Every delayed call of the target.
    void cancelPreviousPerformRequests(const void* target) { cancelImpl(target, {}, {}, false); }

    RunLoopMode currentMode() const { return mode_; }
    // Entering Tracking holds back Default timers until the mode returns to Default.
    void setMode(RunLoopMode mode);

    // Test driving (manual clock): fire every due timer in time order up to now + seconds, draining posts
    // after each; runUntilIdle drains posted work and timers already due.
    void advance(double seconds);
    // The same as one instant for the other threads: what they post during the jump runs after it, at its end. A
    // walk's pause of a minute must not have a reply that came in meanwhile taken half-way through, where the
    // rest of the minute fires at once the time-outs of what the reply set off. A nested run that waits (runUntil,
    // run) takes the held posts at once, as it waits for them.
    void advanceAsOneInstant(double seconds);
    void runUntilIdle();
    using RealTime = std::chrono::steady_clock::time_point;
    // runUntilIdle that gives up at `until` of real time: work posted faster than it runs (video frames on a slow
    // machine) cannot hold a host away from its events and drawing.
    void runUntilIdleOr(RealTime until);
    // Runs until done() holds, waiting for posts from other threads at most realTimeout seconds of real time. The
    // timeout holds even while other threads post work faster than it runs. The work already queued when done()
    // is seen to hold runs before the return (a layout pass the last step asked for): on a busy machine the turn
    // that made done() true may have ended early, and the caller sees what it would have seen on an idle one.
    bool runUntil(const std::function<bool()>& done, double realTimeout = 10.0);

    // Application driving (system clock): runs until stop().
    void run();
    void stop();

    // Any thread may ask (the main-loop checks do, and work on other threads may ask while a test resets the loop).
    bool isCurrent() const { return std::this_thread::get_id() == owner_.load(std::memory_order_relaxed); }
    void adoptCurrentThread() { owner_.store(std::this_thread::get_id(), std::memory_order_relaxed); }
    size_t pendingTimerCount() const;
    // When the earliest one-shot timer (a delayed call, a dispatch-after) that may fire in the current mode is
    // due; none when only repeating timers wait. Test drivers wait for these and not for repeating ones.
    std::optional<double> nextOneShotFireDate() const;
    // When the earliest timer that may fire in the current mode is due, repeating ones included.
    std::optional<double> nextFireDate() const;
    // Told, on the posting thread, after each post: a host sleeping outside the loop (a window's event wait)
    // wakes for the work. Set it before other threads post and clear it before the host goes.
    void setPostObserver(std::function<void()> observer);

private:
    friend class Timer;
    struct DelayedCall {
        const void* target;
        std::string operation;
        DelayedArgument argument;
        TimerRef timer;
    };

    void performAfterDelayImpl(const void* target, std::string operation, DelayedArgument argument, double delay,
                               std::function<void()> work);
    void cancelImpl(const void* target, const std::string& operation, const DelayedArgument& argument,
                    bool matchOperation);
    // The heap keeps each timer's date and order beside it, so sifting compares and moves entries without touching
    // the timers. An invalidated timer leaves its entry behind (a cancel costs no sift); entries of invalid timers
    // never stay on top, and are swept out once they are half of a heap.
    struct HeapEntry {
        uint64_t dateKey; // the date as an integer that sorts as the date does (dateKeyOf)
        uint64_t sequence;
        Timer* timer;
        double date() const;
    };
    struct Heap {
        std::vector<HeapEntry> entries;
        size_t invalid = 0; // entries of invalidated timers still in `entries`
    };

    void removeTimer(Timer* timer);
    Heap& heapOf(const Timer& timer) { return heaps_[static_cast<size_t>(timer.mode_)]; }
    void heapPush(TimerRef timer);
    // Takes the top entry out and hands back the heap's reference to its timer.
    TimerRef heapPopTop(Heap& heap);
    // Drops the entries of invalid timers from the top, so the top is always a timer that will fire.
    void heapDropInvalidTops(Heap& heap);
    void heapSweep(Heap& heap);
    // The earliest of the family of children that starts at `first` (cut short at `size`).
    static size_t earliestChild(const HeapEntry* data, size_t first, size_t size);
    static void heapSiftUp(std::vector<HeapEntry>& entries, size_t index);
    static void heapSiftDown(std::vector<HeapEntry>& entries, size_t index);
    // Timers come in bursts of one delay, so the heap is mostly in order and which of two entries goes first is
    // a branch the processor guesses well: a guess lets it fetch the next level before this one is decided.
    static bool fireBefore(const HeapEntry& a, const HeapEntry& b) {
        return a.dateKey < b.dateKey || (a.dateKey == b.dateKey && a.sequence < b.sequence);
    }
    // The earliest entry that may fire in the current mode, or null.
    const HeapEntry* earliestEligible() const;
    // Drains posted work, work posted meanwhile included, stopping early at `until`.
    bool drainPosted(RealTime until = RealTime::max());
    // Runs the work queued at the moment of the call, not what it posts in turn.
    void drainQueuedNow();
    // Fires the earliest eligible timer due by limit; false when there is none.
    bool fireNextDue(double limit, ManualClock* manual);

    std::shared_ptr<Clock> clock_;
    std::function<void()> postObserver_; // guarded by postMutex_
    std::atomic<std::thread::id> owner_;
    RunLoopMode mode_ = RunLoopMode::Default;

    mutable std::mutex postMutex_;
    std::condition_variable postCv_;
    std::deque<std::function<void()>> posted_;
    // advanceAsOneInstant: other threads' posts wait here until the jump ends (both under postMutex_).
    bool holdingOutsidePosts_ = false;
    std::deque<std::function<void()>> heldOutsidePosts_;
    // Ends a hold: the held posts join the queue, in the order they came. Under postMutex_.
    void releaseHeldPostsLocked();
    void advanceTo(double target, bool holdOutside);
    // Lets the loop skip the lock when nothing was posted (checked after every timer fire).
    std::atomic<bool> hasPosted_{false};
    bool stopRequested_ = false;

    // One binary heap per timer mode, earliest (date, then scheduling order) on top, so a fire and a removal
    // cost a logarithm of the pending count and a mode only ever looks at its own tops.
    Heap heaps_[3];
    uint64_t nextSequence_ = 0;
    // By target: a cancel looks only at the target's own calls.
    std::unordered_multimap<const void*, DelayedCall> delayed_;
};

// Shorthands for the main loop.
inline void postToMain(std::function<void()> work) {
    RunLoop::main().post(std::move(work));
}
inline double now() {
    return RunLoop::main().now();
}

} // namespace platform

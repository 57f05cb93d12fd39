#include "platform/RunLoop.h"
#include "platform/LoopWork.h"

#include "platform/MainLoopChecker.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#if defined(__SANITIZE_ADDRESS__)
#define MV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef MV_ADDRESS_SANITIZER
#define MV_ADDRESS_SANITIZER 0
#endif
#if MV_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace platform {

namespace {
thread_local uint64_t t_loopWorkDone = 0;
} // namespace

uint64_t loopWorkDoneOnThisThread() {
    return t_loopWorkDone;
}

static_assert(static_cast<size_t>(RunLoopMode::Common) == 2, "one timer heap per mode");

namespace {
// A four-way heap: half the levels of a binary one, and a family of children is two comparisons deep (earliestChild),
// so a pop among thousands of timers waits on fewer loads one after another.
constexpr size_t kHeapArity = 4;

// A double's bits read as an integer sort as the double does once negative ones have all their bits turned and
// the rest their sign bit. -0 becomes +0 first, so the two stay equal and their order is the scheduling order.
constexpr uint64_t kSignBit = uint64_t{1} << 63;
uint64_t dateKeyOf(double date) {
    const auto bits = std::bit_cast<uint64_t>(date + 0.0);
    return bits ^ ((bits & kSignBit) ? ~uint64_t{0} : kSignBit);
}
double dateOfKey(uint64_t key) {
    return std::bit_cast<double>(key ^ ((key & kSignBit) ? kSignBit : ~uint64_t{0}));
}

// Timers come and go in bursts (a screen or a sync sets hundreds at once) and the allocator's own small caches keep
// only a handful of blocks of a size, so each thread keeps the blocks of timers it freed for the next ones. The
// blocks are poisoned while kept, so the address checker still sees a timer used after its end.
struct FreeTimerBlock {
    FreeTimerBlock* next;
};
struct TimerBlocks {
    static constexpr size_t kKept = 4096;
    FreeTimerBlock* head = nullptr;
    size_t count = 0;
    ~TimerBlocks();
};
// Trivially destructible, so it can still be read after the thread's other locals are gone: a timer freed by a
// static's destructor at exit then goes straight back to the allocator.
thread_local bool t_timerBlocksGone = false;
thread_local TimerBlocks t_timerBlocks;

void poisonBlock(void* block, size_t size) {
#if MV_ADDRESS_SANITIZER
    __asan_poison_memory_region(block, size);
#else
    (void)block, (void)size;
#endif
}
void unpoisonBlock(void* block, size_t size) {
#if MV_ADDRESS_SANITIZER
    __asan_unpoison_memory_region(block, size);
#else
    (void)block, (void)size;
#endif
}

TimerBlocks::~TimerBlocks() {
    t_timerBlocksGone = true;
    while (head) {
        unpoisonBlock(head, sizeof(FreeTimerBlock));
        FreeTimerBlock* next = head->next;
        ::operator delete(head);
        head = next;
    }
}

// Every timer block is of one type (the shared count with the timer inside), so kept blocks fit any new timer.
template <class T> struct TimerAllocator {
    using value_type = T;
    TimerAllocator() = default;
    template <class U> TimerAllocator(const TimerAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        static_assert(sizeof(T) >= sizeof(FreeTimerBlock));
        if (n == 1 && !t_timerBlocksGone && t_timerBlocks.head) {
            auto& blocks = t_timerBlocks;
            FreeTimerBlock* block = blocks.head;
            unpoisonBlock(block, sizeof(T));
            blocks.head = block->next;
            --blocks.count;
            return reinterpret_cast<T*>(block);
        }
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1 && !t_timerBlocksGone && t_timerBlocks.count < TimerBlocks::kKept) {
            auto& blocks = t_timerBlocks;
            auto* block = reinterpret_cast<FreeTimerBlock*>(p);
            block->next = blocks.head;
            blocks.head = block;
            ++blocks.count;
            poisonBlock(p, sizeof(T));
            return;
        }
        ::operator delete(p);
    }
    template <class U> bool operator==(const TimerAllocator<U>&) const noexcept { return true; }
};
} // namespace

double RunLoop::HeapEntry::date() const {
    return dateOfKey(dateKey);
}

void Timer::invalidate() {
    if (!valid_)
        return;
    if (loop_)
        MV_CHECK_LOOP(*loop_);
    valid_ = false;
    if (loop_)
        loop_->removeTimer(this);
}

RunLoop::RunLoop(std::shared_ptr<Clock> clock) : clock_(std::move(clock)), owner_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
    std::vector<TimerRef> timers;
    for (auto& heap : heaps_) {
        for (auto& e : heap.entries) {
            if (e.timer->loop_ == this)
                e.timer->valid_ = false, e.timer->loop_ = nullptr;
            timers.push_back(std::move(e.timer->heapRef_));
        }
        heap.entries.clear();
    }
}

RunLoop& RunLoop::main() {
    // Never destroyed: at exit, the work still queued (a request's reply holding a call session, say) would be
    // destroyed after statics made later than the loop, such as the log's registry, which its destructors use.
    static RunLoop* const loop = new RunLoop;
    return *loop;
}

void RunLoop::resetMain(std::shared_ptr<Clock> clock) {
    main().reset(std::move(clock));
}

void RunLoop::reset(std::shared_ptr<Clock> clock) {
    std::vector<TimerRef> timers;
    for (auto& heap : heaps_) {
        for (auto& e : heap.entries) {
            if (e.timer->loop_ == this)
                e.timer->valid_ = false, e.timer->loop_ = nullptr;
            timers.push_back(std::move(e.timer->heapRef_));
        }
        heap.entries.clear();
        heap.invalid = 0;
    }
    auto delayed = std::move(delayed_);
    delayed_.clear();
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard lock(postMutex_);
        posted.swap(posted_);
        for (auto& work : heldOutsidePosts_)
            posted.push_back(std::move(work));
        heldOutsidePosts_.clear();
        holdingOutsidePosts_ = false;
        hasPosted_.store(false, std::memory_order_relaxed);
        stopRequested_ = false;
    }
    clock_ = std::move(clock);
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    mode_ = RunLoopMode::Default;
    // The dropped work is destroyed here, outside the lock, since it may own objects that post again.
}

void RunLoop::post(std::function<void()> work) {
    if (!work)
        return;
    std::function<void()> observer;
    {
        std::lock_guard lock(postMutex_);
        if (holdingOutsidePosts_ && std::this_thread::get_id() != owner_.load(std::memory_order_relaxed)) {
            heldOutsidePosts_.push_back(std::move(work));
            return;
        }
        posted_.push_back(std::move(work));
        hasPosted_.store(true, std::memory_order_release);
        if (postObserver_)
            observer = postObserver_;
    }
    postCv_.notify_all();
    if (observer)
        observer();
}

void RunLoop::setPostObserver(std::function<void()> observer) {
    std::lock_guard lock(postMutex_);
    postObserver_ = std::move(observer);
}

std::optional<double> RunLoop::nextFireDate() const {
    const HeapEntry* next = earliestEligible();
    if (!next)
        return std::nullopt;
    return next->date();
}

void RunLoop::dispatchAfter(double seconds, std::function<void()> work) {
    if (!work)
        return;
    if (!isCurrent()) {
        post([this, seconds, work = std::move(work)]() mutable { dispatchAfter(seconds, std::move(work)); });
        return;
    }
    // Dispatched blocks run in every mode, as main-queue blocks do.
    scheduleTimer(
        std::max(0.0, seconds), false, [work = std::move(work)](Timer&) { work(); }, RunLoopMode::Common);
}

TimerRef RunLoop::makeTimer(double interval, bool repeats, std::function<void(Timer&)> action) {
    // A repeating timer with no interval would spin; the platform raises it to a tenth of a millisecond. Not a
    // number counts as none: it would spin too, its dates all not a number.
    if (repeats && !(interval > 0))
        interval = 0.0001;
    // One block for the timer and its count; a local class shares this friend's access to the constructor.
    struct Made final : Timer {
        Made(double interval, bool repeats, std::function<void(Timer&)>&& action)
            : Timer(nullptr, interval, repeats, RunLoopMode::Default, std::move(action)) {}
    };
    return std::allocate_shared<Made>(TimerAllocator<Made>(), std::max(0.0, interval), repeats, std::move(action));
}

TimerRef RunLoop::scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> action, RunLoopMode mode) {
    auto timer = makeTimer(interval, repeats, std::move(action));
    addTimer(timer, mode);
    return timer;
}

void RunLoop::addTimer(const TimerRef& timer, RunLoopMode mode) {
    MV_CHECK_LOOP(*this);
    if (!timer || !timer->valid_ || timer->loop_)
        return;
    timer->loop_ = this;
    timer->mode_ = mode;
    timer->fireDate_ = now() + timer->interval_;
    timer->sequence_ = nextSequence_++;
    heapPush(timer);
}

void RunLoop::removeTimer(Timer* timer) {
    Heap& heap = heapOf(*timer);
    timer->loop_ = nullptr;
    ++heap.invalid;
    // Its action may own objects that must go now, as they would with the timer (not while it runs); they go once
    // the heap is whole again, as their destructors may schedule timers.
    std::function<void(Timer&)> action;
    if (!timer->running_)
        action.swap(timer->action_);
    // Its entry stays where it is; only one on top is taken out at once, so the top always fires.
    if (heap.entries.front().timer == timer)
        heapDropInvalidTops(heap);
    else if (heap.invalid > 16 && heap.invalid * 2 > heap.entries.size())
        heapSweep(heap);
}

size_t RunLoop::pendingTimerCount() const {
    size_t count = 0;
    for (const auto& heap : heaps_)
        count += heap.entries.size() - heap.invalid;
    return count;
}

std::optional<double> RunLoop::nextOneShotFireDate() const {
    const HeapEntry* earliest = nullptr;
    for (auto mode : {RunLoopMode::Common, mode_}) {
        for (const auto& entry : heaps_[static_cast<size_t>(mode)].entries)
            if (entry.timer->valid_ && !entry.timer->repeats_ && (!earliest || entry.dateKey < earliest->dateKey))
                earliest = &entry;
        if (mode_ == RunLoopMode::Common)
            break;
    }
    if (!earliest)
        return std::nullopt;
    return earliest->date();
}

// The inner step of every sift, so inlined. In a whole family each pair is decided without a branch (date and order
// as one 128-bit number: a compare and a borrow), as siblings are a toss-up; which pair wins is a branch, which a
// heap filled in bursts of one delay makes easy to guess, so the next level is fetched meanwhile.
[[gnu::always_inline]] inline size_t RunLoop::earliestChild(const HeapEntry* data, size_t first, size_t size) {
    static_assert(kHeapArity == 4);
    if (first + kHeapArity <= size) {
        __extension__ using Order = unsigned __int128;
        auto before = [](const HeapEntry& a, const HeapEntry& b) -> size_t {
            return ((Order(a.dateKey) << 64) | a.sequence) < ((Order(b.dateKey) << 64) | b.sequence);
        };
        const size_t a = first + before(data[first + 1], data[first]);
        const size_t b = first + 2 + before(data[first + 3], data[first + 2]);
        if (fireBefore(data[b], data[a]))
            return b;
        return a;
    }
    size_t child = first;
    for (size_t other = first + 1; other < size; ++other)
        if (fireBefore(data[other], data[child]))
            child = other;
    return child;
}

void RunLoop::heapPush(TimerRef timer) {
    Timer* raw = timer.get();
    auto& entries = heapOf(*raw).entries;
    raw->heapRef_ = std::move(timer);
    entries.push_back(HeapEntry{dateKeyOf(raw->fireDate_), raw->sequence_, raw});
    heapSiftUp(entries, entries.size() - 1);
}

TimerRef RunLoop::heapPopTop(Heap& heap) {
    auto& entries = heap.entries;
    TimerRef top = std::move(entries.front().timer->heapRef_);
    const HeapEntry last = entries.back();
    entries.pop_back();
    const size_t size = entries.size();
    if (size == 0)
        return top;
    // The hole sinks along the earliest child to a leaf and the last entry rises from there: it belongs near the
    // bottom, so this costs about half the comparisons of sinking it from the top.
    HeapEntry* const data = entries.data();
    size_t hole = 0;
    for (size_t first = 1; first < size; first = kHeapArity * hole + 1) {
        const size_t child = earliestChild(data, first, size);
        data[hole] = data[child];
        hole = child;
    }
    while (hole > 0) {
        const size_t parent = (hole - 1) / kHeapArity;
        if (!fireBefore(last, data[parent]))
            break;
        data[hole] = data[parent];
        hole = parent;
    }
    data[hole] = last;
    return top;
}

void RunLoop::heapDropInvalidTops(Heap& heap) {
    // Dropped after the heap is whole again: a last reference may own objects whose destructors schedule timers.
    std::vector<TimerRef> dropped;
    while (!heap.entries.empty() && !heap.entries.front().timer->valid_) {
        dropped.push_back(heapPopTop(heap));
        --heap.invalid;
    }
}

void RunLoop::heapSweep(Heap& heap) {
    std::vector<TimerRef> dropped;
    dropped.reserve(heap.invalid);
    auto& entries = heap.entries;
    size_t kept = 0;
    for (auto& entry : entries) {
        if (entry.timer->valid_)
            entries[kept++] = entry;
        else
            dropped.push_back(std::move(entry.timer->heapRef_));
    }
    entries.resize(kept);
    heap.invalid = 0;
    // Floyd's build: each inner node sinks into place, from the last one up.
    for (size_t i = kept / kHeapArity + 1; i-- > 0;)
        heapSiftDown(entries, i);
}

// Hole-moving sifts: the moving entry is held aside and written once where it lands.
void RunLoop::heapSiftUp(std::vector<HeapEntry>& entries, size_t index) {
    if (index == 0)
        return;
    HeapEntry* const data = entries.data();
    const HeapEntry moving = data[index];
    while (index > 0) {
        const size_t parent = (index - 1) / kHeapArity;
        if (!fireBefore(moving, data[parent]))
            break;
        data[index] = data[parent];
        index = parent;
    }
    data[index] = moving;
}

void RunLoop::heapSiftDown(std::vector<HeapEntry>& entries, size_t index) {
    const size_t size = entries.size();
    if (index >= size)
        return;
    HeapEntry* const data = entries.data();
    const HeapEntry moving = data[index];
    for (size_t first = kHeapArity * index + 1; first < size; first = kHeapArity * index + 1) {
        const size_t child = earliestChild(data, first, size);
        if (!fireBefore(data[child], moving))
            break;
        data[index] = data[child];
        index = child;
    }
    data[index] = moving;
}

const RunLoop::HeapEntry* RunLoop::earliestEligible() const {
    const HeapEntry* best = nullptr;
    for (auto mode : {RunLoopMode::Common, mode_}) {
        const auto& entries = heaps_[static_cast<size_t>(mode)].entries;
        if (!entries.empty() && (!best || fireBefore(entries.front(), *best)))
            best = &entries.front();
    }
    return best;
}

void RunLoop::performAfterDelayImpl(const void* target, std::string operation, DelayedArgument argument, double delay,
                                    std::function<void()> work) {
    MV_CHECK_LOOP(*this);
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
    MV_CHECK_LOOP(*this);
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

void RunLoop::setMode(RunLoopMode mode) {
    MV_CHECK_LOOP(*this);
    mode_ = mode == RunLoopMode::Common ? RunLoopMode::Default : mode;
}

bool RunLoop::drainPosted(RealTime until) {
    // Work posted while draining runs in this same pass, after what was there before it.
    if (!hasPosted_.load(std::memory_order_acquire))
        return false;
    bool any = false;
    const bool bounded = until != RealTime::max();
    while (!(any && bounded && std::chrono::steady_clock::now() >= until)) {
        std::function<void()> work;
        {
            std::lock_guard lock(postMutex_);
            if (posted_.empty()) {
                hasPosted_.store(false, std::memory_order_relaxed);
                break;
            }
            work = std::move(posted_.front());
            posted_.pop_front();
        }
        any = true;
        ++t_loopWorkDone;
        work();
    }
    return any;
}

void RunLoop::drainQueuedNow() {
    size_t queued = 0;
    {
        std::lock_guard lock(postMutex_);
        queued = posted_.size();
    }
    // FIFO: the first `queued` entries are the ones there now; what they post waits for the next turn.
    for (; queued > 0; --queued) {
        std::function<void()> work;
        {
            std::lock_guard lock(postMutex_);
            if (posted_.empty()) {
                hasPosted_.store(false, std::memory_order_relaxed);
                break;
            }
            work = std::move(posted_.front());
            posted_.pop_front();
            if (posted_.empty())
                hasPosted_.store(false, std::memory_order_relaxed);
        }
        ++t_loopWorkDone;
        work();
    }
}

bool RunLoop::fireNextDue(double limit, ManualClock* manual) {
    const HeapEntry* next = earliestEligible();
    if (!next || next->dateKey > dateKeyOf(limit))
        return false;
    Timer& timer = *next->timer;
    Heap& heap = heapOf(timer);
    if (manual && timer.fireDate_ > manual->now())
        manual->set(timer.fireDate_);
    // The heap's reference moves here, so the action stays alive even if the handler drops its timer.
    TimerRef keep = heapPopTop(heap);
    if (timer.repeats_) {
        // A late repeating timer fires once and resumes on its schedule.
        double next = timer.fireDate_ + timer.interval_;
        double current = now();
        if (next <= current)
            next += std::ceil((current - next) / timer.interval_ + 1e-9) * timer.interval_;
        timer.fireDate_ = next;
        timer.sequence_ = nextSequence_++;
        heapPush(keep);
    } else {
        timer.valid_ = false;
        timer.loop_ = nullptr;
    }
    if (heap.invalid > 0)
        heapDropInvalidTops(heap);
    // The next timer to fire lives apart from the heap: start bringing it in while this one's action runs.
    if (const HeapEntry* following = earliestEligible())
        __builtin_prefetch(following->timer, 1);
    ++t_loopWorkDone;
    if (keep->action_) {
        keep->running_ = true;
        keep->action_(*keep);
        keep->running_ = false;
        // A repeating timer that stopped itself: its entry may wait in the heap a while, its action need not.
        if (!keep->valid_ && keep->repeats_) {
            std::function<void(Timer&)> action;
            action.swap(keep->action_);
        }
    }
    return true;
}

void RunLoop::runUntilIdle() {
    MV_CHECK_LOOP(*this);
    runUntilIdleOr(RealTime::max());
}

void RunLoop::runUntilIdleOr(RealTime until) {
    MV_CHECK_LOOP(*this);
    for (;;) {
        bool any = drainPosted(until);
        if (until != RealTime::max() && std::chrono::steady_clock::now() >= until)
            break;
        if (fireNextDue(now(), nullptr))
            continue;
        if (!any)
            break;
    }
}

void RunLoop::advance(double seconds) {
    MV_CHECK_LOOP(*this);
    advanceTo(now() + std::max(0.0, seconds), false);
}

void RunLoop::advanceAsOneInstant(double seconds) {
    MV_CHECK_LOOP(*this);
    advanceTo(now() + std::max(0.0, seconds), true);
}

void RunLoop::advanceTo(double target, bool holdOutside) {
    auto* manual = clock_->isManual() ? static_cast<ManualClock*>(clock_.get()) : nullptr;
    // What came before the jump runs at its start.
    drainPosted();
    if (holdOutside) {
        std::lock_guard lock(postMutex_);
        holdingOutsidePosts_ = true;
    }
    // Posts run before each fire; the earliest timer due by the target is also the earliest due by now, so one
    // pass in time order does what draining to idle between fires would.
    do
        drainPosted();
    while (fireNextDue(target, manual));
    if (manual)
        manual->set(target);
    if (holdOutside) {
        std::lock_guard lock(postMutex_);
        releaseHeldPostsLocked();
    }
    runUntilIdle();
}

void RunLoop::releaseHeldPostsLocked() {
    holdingOutsidePosts_ = false;
    if (heldOutsidePosts_.empty())
        return;
    for (auto& work : heldOutsidePosts_)
        posted_.push_back(std::move(work));
    heldOutsidePosts_.clear();
    hasPosted_.store(true, std::memory_order_release);
}

bool RunLoop::runUntil(const std::function<bool()>& done, double realTimeout) {
    MV_CHECK_LOOP(*this);
    {
        std::lock_guard lock(postMutex_);
        releaseHeldPostsLocked();
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                           std::chrono::duration<double>(realTimeout));
    for (;;) {
        // In slices, so done() is also asked while a stream of posts never lets the loop go idle.
        runUntilIdleOr(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(20)));
        if (done()) {
            drainQueuedNow();
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (!done())
                return false;
            drainQueuedNow();
            return true;
        }
        // Short slices: the condition may turn true on another thread without posting anything.
        std::unique_lock lock(postMutex_);
        postCv_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(2)),
                           [&] { return !posted_.empty(); });
    }
}

void RunLoop::run() {
    MV_CHECK_LOOP(*this);
    {
        std::lock_guard lock(postMutex_);
        releaseHeldPostsLocked();
    }
    for (;;) {
        // In slices, so a stream of posts (video frames on a slow machine) cannot keep stop() from being seen.
        runUntilIdleOr(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
        std::unique_lock lock(postMutex_);
        if (stopRequested_) {
            stopRequested_ = false;
            return;
        }
        double wait = 1.0;
        if (const HeapEntry* next = earliestEligible())
            wait = std::min(wait, std::max(0.0, next->date() - now()));
        postCv_.wait_for(lock, std::chrono::duration<double>(wait), [&] { return !posted_.empty() || stopRequested_; });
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

#include "platform/Dispatch.h"

#include "platform/RunLoop.h"

#include <chrono>
#include <deque>
#include <spdlog/spdlog.h>

namespace platform {

struct DispatchQueue::State {
    // A synchronous caller waiting at its place in the queue; it runs the work itself once granted.
    struct SyncWaiter {
        std::condition_variable cv;
        bool granted = false;
    };
    struct Item {
        std::function<void()> work;
        bool barrier;
        SyncWaiter* waiter = nullptr;
    };
    DispatchQueue::Kind kind;
    int width;
    std::mutex mutex;
    std::condition_variable cv;
    std::condition_variable idleCv;
    std::deque<Item> items;
    std::vector<std::thread> threads;
    int running = 0;
    int idleThreads = 0;
    bool barrierRunning = false;
    bool stopping = false;

    bool mayStart(bool barrier) const {
        if (barrierRunning)
            return false;
        if (kind == Kind::Serial || barrier)
            return running == 0;
        return running < width;
    }
    bool canStart() const { return !items.empty() && mayStart(items.front().barrier); }
    void begin(bool barrier) {
        ++running;
        if (barrier)
            barrierRunning = true;
    }
    // A worker that finishes goes on to the next item itself, so it wakes nobody for it.
    void finish(bool barrier, bool wakeWorker) {
        --running;
        if (barrier)
            barrierRunning = false;
        startReady(wakeWorker);
        if (running == 0 && items.empty())
            idleCv.notify_all();
        // Idle workers of a stopping queue wait for the queue to empty; nothing else would wake them.
        if (stopping && items.empty())
            cv.notify_all();
    }
    // Under the lock: grants the synchronous callers at the front, then wakes one worker for the next item.
    // Waking one at a time keeps an enqueue from stirring every idle thread.
    void startReady(bool wakeWorker = true) {
        while (canStart() && items.front().waiter) {
            Item item = std::move(items.front());
            items.pop_front();
            begin(item.barrier);
            item.waiter->granted = true;
            item.waiter->cv.notify_one(); // under the lock: the waiter's frame outlives this call
        }
        if (wakeWorker && canStart() && idleThreads > 0)
            cv.notify_one();
    }
    static void workerLoop(std::shared_ptr<State> state);
};

namespace {
thread_local const void* tlsCurrentQueue = nullptr;
}

DispatchQueue::DispatchQueue(std::string label, Kind kind, int width)
    : label_(std::move(label)), kind_(kind), state_(std::make_shared<State>()) {
    state_->kind = kind;
    state_->width = kind == Kind::Concurrent ? std::max(1, width) : 1;
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), Kind::Serial, 1));
}

std::shared_ptr<DispatchQueue> DispatchQueue::concurrent(std::string label, int width) {
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(label), Kind::Concurrent, width));
}

std::shared_ptr<DispatchQueue> DispatchQueue::mainQueue() {
    static auto queue = std::shared_ptr<DispatchQueue>(new DispatchQueue("main", Kind::Main, 1));
    return queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global() {
    static auto queue = concurrent("global", 4);
    return queue;
}

DispatchQueue::~DispatchQueue() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        threads.swap(state_->threads);
    }
    state_->cv.notify_all();
    // Workers finish what was queued, then leave. Dropped from inside one of its own items, the queue cannot wait
    // for them: they may be waiting for that very item to end.
    const bool inside = tlsCurrentQueue == state_.get();
    for (auto& t : threads) {
        if (inside || t.get_id() == std::this_thread::get_id())
            t.detach();
        else if (t.joinable())
            t.join();
    }
}

bool DispatchQueue::isCurrent() const {
    if (kind_ == Kind::Main)
        return RunLoop::main().isCurrent();
    return tlsCurrentQueue == state_.get();
}

void DispatchQueue::async(std::function<void()> work) {
    enqueue(std::move(work), false);
}

void DispatchQueue::asyncBarrier(std::function<void()> work) {
    enqueue(std::move(work), kind_ == Kind::Concurrent);
}

void DispatchQueue::enqueue(std::function<void()> work, bool barrier) {
    if (!work)
        return;
    if (kind_ == Kind::Main) {
        RunLoop::main().post(std::move(work));
        return;
    }
    auto& st = *state_;
    std::lock_guard lock(st.mutex);
    st.items.push_back({std::move(work), barrier});
    if (st.idleThreads == 0 && static_cast<int>(st.threads.size()) < st.width)
        st.threads.emplace_back(&State::workerLoop, state_);
    st.startReady();
}

void DispatchQueue::State::workerLoop(std::shared_ptr<State> state) {
    auto& st = *state;
    std::unique_lock lock(st.mutex);
    for (;;) {
        ++st.idleThreads;
        st.cv.wait(lock, [&] { return (st.stopping && st.items.empty()) || st.canStart(); });
        --st.idleThreads;
        if (!st.canStart()) {
            if (st.stopping && st.items.empty())
                return;
            continue;
        }
        if (st.items.front().waiter) {
            st.startReady();
            continue;
        }
        Item item = std::move(st.items.front());
        st.items.pop_front();
        st.begin(item.barrier);
        st.startReady(); // another reader may start beside this one
        lock.unlock();
        tlsCurrentQueue = &st;
        item.work();
        item.work = nullptr;
        tlsCurrentQueue = nullptr;
        lock.lock();
        st.finish(item.barrier, false);
    }
}

// The work runs on the caller's thread once the queue grants it its place: behind everything queued before it,
// alone when exclusive, beside other readers otherwise.
void DispatchQueue::runSync(const std::function<void()>& work, bool barrier) {
    auto state = state_; // the work may drop the queue
    auto& st = *state;
    {
        std::unique_lock lock(st.mutex);
        if (st.items.empty() && st.mayStart(barrier)) {
            st.begin(barrier);
        } else {
            State::SyncWaiter waiter;
            st.items.push_back({nullptr, barrier, &waiter});
            st.startReady();
            waiter.cv.wait(lock, [&] { return waiter.granted; });
        }
    }
    struct Release {
        State& st;
        bool barrier;
        const void* previous;
        ~Release() {
            tlsCurrentQueue = previous;
            std::lock_guard lock(st.mutex);
            st.finish(barrier, true);
        }
    } release{st, barrier, tlsCurrentQueue};
    tlsCurrentQueue = &st;
    work();
}

void DispatchQueue::sync(const std::function<void()>& work) {
    if (!work)
        return;
    if (isCurrent()) {
        spdlog::error("dispatch: sync on the current queue '{}' would deadlock; running in place", label_);
        work();
        return;
    }
    if (kind_ == Kind::Main) {
        DispatchSemaphore done;
        RunLoop::main().post([&] {
            work();
            done.signal();
        });
        done.wait();
        return;
    }
    runSync(work, false);
}

void DispatchQueue::syncBarrier(const std::function<void()>& work) {
    if (!work)
        return;
    if (kind_ != Kind::Concurrent) {
        sync(work);
        return;
    }
    if (isCurrent()) {
        spdlog::error("dispatch: barrier sync on the current queue '{}' would deadlock; running in place", label_);
        work();
        return;
    }
    runSync(work, true);
}

void DispatchQueue::drain() {
    if (kind_ == Kind::Main) {
        RunLoop::main().runUntilIdle();
        return;
    }
    std::unique_lock lock(state_->mutex);
    state_->idleCv.wait(lock, [&] { return state_->running == 0 && state_->items.empty(); });
}

void DispatchSemaphore::signal() {
    // Notified under the lock: a waiter that returns may destroy the semaphore at once.
    std::lock_guard lock(mutex_);
    ++value_;
    cv_.notify_one();
}

void DispatchSemaphore::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return value_ > 0; });
    --value_;
}

bool DispatchSemaphore::waitFor(double seconds) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return value_ > 0; }))
        return false;
    --value_;
    return true;
}

void DispatchGroup::enter() {
    std::lock_guard lock(mutex_);
    ++count_;
}

void DispatchGroup::leave() {
    std::vector<std::pair<DispatchQueueRef, std::function<void()>>> ready;
    {
        std::lock_guard lock(mutex_);
        if (count_ <= 0) {
            spdlog::error("dispatch: group left more often than entered");
            return;
        }
        if (--count_ == 0)
            ready.swap(notifications_);
        cv_.notify_all(); // under the lock, as in the semaphore: a waiter may destroy the group once it returns
    }
    for (auto& [queue, work] : ready)
        queue->async(std::move(work));
}

void DispatchGroup::async(const DispatchQueueRef& queue, std::function<void()> work) {
    enter();
    queue->async([this, work = std::move(work)] {
        work();
        leave();
    });
}

void DispatchGroup::notify(const DispatchQueueRef& queue, std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        if (count_ > 0) {
            notifications_.emplace_back(queue, std::move(work));
            return;
        }
    }
    queue->async(std::move(work));
}

void DispatchGroup::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return count_ == 0; });
}

bool DispatchGroup::waitFor(double seconds) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return count_ == 0; });
}

} // namespace platform

#include "platform/Dispatch.h"

#include "platform/RunLoop.h"

#include <chrono>
#include <deque>
#include <spdlog/spdlog.h>

namespace platform {

struct DispatchQueue::State {
    struct Item {
        std::function<void()> work;
        bool barrier;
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

    bool canStart() const {
        if (items.empty() || barrierRunning)
            return false;
        if (kind == Kind::Serial || items.front().barrier)
            return running == 0;
        return running < width;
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
    // Workers finish what was queued, then leave.
    for (auto& t : threads) {
        if (t.get_id() == std::this_thread::get_id())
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

void DispatchQueue::async(std::function<void()> work) { enqueue(std::move(work), false); }

void DispatchQueue::asyncBarrier(std::function<void()> work) { enqueue(std::move(work), kind_ == Kind::Concurrent); }

void DispatchQueue::enqueue(std::function<void()> work, bool barrier) {
    if (!work)
        return;
    if (kind_ == Kind::Main) {
        RunLoop::main().post(std::move(work));
        return;
    }
    auto& st = *state_;
    std::unique_lock lock(st.mutex);
    st.items.push_back({std::move(work), barrier});
    if (st.idleThreads == 0 && static_cast<int>(st.threads.size()) < st.width)
        st.threads.emplace_back(&State::workerLoop, state_);
    lock.unlock();
    st.cv.notify_all();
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
        Item item = std::move(st.items.front());
        st.items.pop_front();
        bool exclusive = item.barrier || st.kind == Kind::Serial;
        ++st.running;
        if (item.barrier)
            st.barrierRunning = true;
        lock.unlock();
        if (!exclusive)
            st.cv.notify_all(); // another reader may start beside this one
        tlsCurrentQueue = &st;
        item.work();
        item.work = nullptr;
        tlsCurrentQueue = nullptr;
        lock.lock();
        --st.running;
        if (item.barrier)
            st.barrierRunning = false;
        if (st.running == 0 && st.items.empty())
            st.idleCv.notify_all();
        st.cv.notify_all();
    }
}

void DispatchQueue::sync(const std::function<void()>& work) {
    if (!work)
        return;
    if (isCurrent()) {
        spdlog::error("dispatch: sync on the current queue '{}' would deadlock; running in place", label_);
        work();
        return;
    }
    if (kind_ == Kind::Main && !RunLoop::main().isCurrent()) {
        DispatchSemaphore done;
        RunLoop::main().post([&] {
            work();
            done.signal();
        });
        done.wait();
        return;
    }
    DispatchSemaphore done;
    enqueue(
        [&] {
            work();
            done.signal();
        },
        false);
    done.wait();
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
    DispatchSemaphore done;
    enqueue(
        [&] {
            work();
            done.signal();
        },
        true);
    done.wait();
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
    {
        std::lock_guard lock(mutex_);
        ++value_;
    }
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
    }
    cv_.notify_all();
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

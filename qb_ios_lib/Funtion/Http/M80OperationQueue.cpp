/*
 * Feeds operations from a locked deque to one worker thread. The mutex guards the deque and the
 * three flags, and a single condition variable serves both the worker, waiting for work, and
 * callers waiting for the queue to drain. Destruction lets the operation in progress finish, but
 * drops those still pending.
 */
#include "Funtion/Http/M80OperationQueue.h"

#include "Funtion/Http/M80HttpOperation.h"

M80OperationQueue::M80OperationQueue() : worker_([this] { run(); }) {}

M80OperationQueue::~M80OperationQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void M80OperationQueue::addOperation(std::shared_ptr<M80HttpOperation> operation) {
    if (!operation)
        return;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(operation));
    }
    changed_.notify_all();
}

void M80OperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard lock(mutex_);
        suspended_ = suspended;
    }
    // Suspending does not interrupt an operation already started; it only keeps the worker from
    // taking the next one.
    changed_.notify_all();
}

bool M80OperationQueue::isSuspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

size_t M80OperationQueue::operationCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size() + (running_ ? 1 : 0);
}

void M80OperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(mutex_);
    // Also ends when the queue is stopping. With operations pending on a suspended queue it blocks
    // until someone resumes it.
    changed_.wait(lock, [this] { return stopping_ || (pending_.empty() && !running_); });
}

void M80OperationQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || (!suspended_ && !pending_.empty()); });
        if (stopping_)
            return;
        auto operation = std::move(pending_.front());
        pending_.pop_front();
        running_ = true;
        // Unlocked while the operation runs, so that start() or other threads can add operations
        // or change the suspension meanwhile.
        lock.unlock();
        operation->start();
        // Released before the lock is retaken and running_ is cleared, so a destructor triggered
        // here may call the queue, and waiters wake after the worker has let go.
        operation.reset();
        lock.lock();
        running_ = false;
        changed_.notify_all();
    }
}

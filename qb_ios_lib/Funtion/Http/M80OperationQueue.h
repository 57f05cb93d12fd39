#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class M80HttpOperation;

// Runs queued operations one at a time on a thread of its own, in the order added.
class M80OperationQueue {
public:
    M80OperationQueue();
    ~M80OperationQueue();
    M80OperationQueue(const M80OperationQueue&) = delete;
    M80OperationQueue& operator=(const M80OperationQueue&) = delete;

    void addOperation(std::shared_ptr<M80HttpOperation> operation);
    int maxConcurrentOperationCount() const { return 1; }

    // A suspended queue starts nothing until resumed.
    void setSuspended(bool suspended);
    bool isSuspended() const;
    size_t operationCount() const;
    // Blocks until every operation added so far has run (tests; never on the main thread in the app).
    void waitUntilAllOperationsAreFinished();

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<M80HttpOperation>> pending_;
    bool running_ = false;
    bool suspended_ = false;
    bool stopping_ = false;
    std::thread worker_;
};

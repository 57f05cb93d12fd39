#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// A queue of work on threads of its own: serial (one item at a time, in order) or concurrent (items side
// by side, barriers alone). The main queue is the main run loop (see mainQueue()).
class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    enum class Kind { Serial, Concurrent, Main };

    static std::shared_ptr<DispatchQueue> serial(std::string label);
    static std::shared_ptr<DispatchQueue> concurrent(std::string label, int width = 4);
    // Posts to the main run loop; sync from the main thread runs the work in place.
    static std::shared_ptr<DispatchQueue> mainQueue();
    // A shared background queue for work that needs no queue of its own.
    static std::shared_ptr<DispatchQueue> global();

    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return label_; }
    Kind kind() const { return kind_; }

    void async(std::function<void()> work);
    void asyncBarrier(std::function<void()> work);
    // Runs the work on the calling thread once everything queued before it has started (serial queue: has
    // finished), under the queue's exclusion: beside other readers, or alone for a barrier. Waits without a time
    // limit. Calling sync on the queue one is running on would deadlock: it is refused with a log line and the
    // work runs in place instead.
    void sync(const std::function<void()>& work);
    void syncBarrier(const std::function<void()>& work);

    // True when the calling thread runs an item of this queue.
    bool isCurrent() const;
    // Waits until everything queued so far has run (tests).
    void drain();
    // Expires once the queue and every thread it started have gone (tests).
    std::weak_ptr<const void> workersLifetime() const { return state_; }

private:
    DispatchQueue(std::string label, Kind kind, int width);
    void enqueue(std::function<void()> work, bool barrier);
    void runSync(const std::function<void()>& work, bool barrier);
    struct State;

    std::string label_;
    Kind kind_;
    // Workers share the state, so a queue dropped by one of its own items never pulls it from under them.
    std::shared_ptr<State> state_;
};

using DispatchQueueRef = std::shared_ptr<DispatchQueue>;

class DispatchSemaphore {
public:
    explicit DispatchSemaphore(long value = 0) : value_(value) {}
    void signal();
    void wait();
    // False when the time ran out (real seconds).
    bool waitFor(double seconds);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
};

class DispatchGroup {
public:
    void enter();
    void leave();
    void async(const DispatchQueueRef& queue, std::function<void()> work);
    // Runs work on the queue once the group is empty (at once if it already is).
    void notify(const DispatchQueueRef& queue, std::function<void()> work);
    void wait();
    bool waitFor(double seconds);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long count_ = 0;
    std::vector<std::pair<DispatchQueueRef, std::function<void()>>> notifications_;
};

// dispatch_once: runs the work the first time only, also under races.
class DispatchOnce {
public:
    template <class F> void operator()(F&& f) { std::call_once(flag_, std::forward<F>(f)); }

private:
    std::once_flag flag_;
};

} // namespace platform

/*
 * Exercises dispatch queues, groups, semaphores and once-guards with real threads, checking order,
 * exclusion and lifetime. Work items note what they saw in locals captured by reference, and the
 * test body reads these only after it has waited for the items. That wait (sync, drain, a join, a
 * group wait or the main loop) also keeps the locals alive while items still use them. Where the
 * queue is dropped by its own item, nothing is left to drain, so the test runs the main loop until
 * a flag set by the item shows.
 */
#include "platform/Dispatch.h"
#include "support/PlatformTest.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using platform::DispatchQueue;
using testing_support::PlatformTest;

namespace {

class DispatchTest : public PlatformTest {};

TEST_F(DispatchTest, SerialQueueRunsOneItemAtATimeInOrder) {
    auto queue = DispatchQueue::serial("serial");
    // fetch_add answers the count before the add, so anything but 0 means another item was still
    // inside.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    // The vector has no lock and relies on the very exclusion under test.
    std::vector<int> order;
    for (int i = 0; i < 200; ++i)
        queue->async([&, i] {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
    // An empty item behind the 200 others: sync returns only after they have run, so the reads
    // below see the final state.
    queue->sync([] {});
    EXPECT_FALSE(overlapped);
    // Checked before the order, because a shorter list with lost items would still be sorted.
    ASSERT_EQ(order.size(), 200u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST_F(DispatchTest, BarrierRunsAloneBetweenReaders) {
    auto queue = DispatchQueue::concurrent("readers", 4);
    std::atomic<int> readers{0};
    std::atomic<int> maxReaders{0};
    std::atomic<bool> barrierSawReader{false};
    std::atomic<int> readersAfterBarrierStartedEarly{0};
    std::atomic<bool> barrierDone{false};
    // Nobody signals this semaphore, so waitFor on it serves as a pause of up to 50 ms.
    platform::DispatchSemaphore gate;

    auto reader = [&](bool afterBarrier) {
        return [&, afterBarrier] {
            int now = readers.fetch_add(1) + 1;
            int seen = maxReaders.load();
            // Raises the maximum without a lock. A failed exchange reloads seen, so with now at 3
            // and another thread storing 4 first, seen becomes 4 and the loop ends without
            // lowering it.
            while (now > seen && !maxReaders.compare_exchange_weak(seen, now)) {
            }
            // A reader queued behind the barrier that finds barrierDone still false has overtaken
            // it.
            if (afterBarrier && !barrierDone)
                readersAfterBarrierStartedEarly++;
            if (!afterBarrier)
                gate.waitFor(0.05); // hold the early readers together for a moment
            readers.fetch_sub(1);
        };
    };
    for (int i = 0; i < 4; ++i)
        queue->async(reader(false));
    // Stands between the two sets of four readers, so the count is 0 only if the early ones have
    // left and the later ones have not begun.
    queue->asyncBarrier([&] {
        if (readers.load() != 0)
            barrierSawReader = true;
        barrierDone = true;
    });
    for (int i = 0; i < 4; ++i)
        queue->async(reader(true));
    queue->drain();
    EXPECT_FALSE(barrierSawReader);
    EXPECT_EQ(readersAfterBarrierStartedEarly, 0);
    // Without this check a queue that ran its items one by one would pass the test.
    EXPECT_GT(maxReaders.load(), 1); // readers do run side by side
}

TEST_F(DispatchTest, SyncOnOwnQueueRunsInPlaceInsteadOfDeadlocking) {
    auto queue = DispatchQueue::serial("self");
    bool inner = false;
    // The inner call comes from the item that holds the serial queue. Waiting for its turn would
    // mean waiting for itself, so it has to run at once.
    queue->sync([&] { queue->sync([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST_F(DispatchTest, GroupNotifiesOnMainLoopOnceAllLeft) {
    auto queue = DispatchQueue::concurrent("group", 4);
    platform::DispatchGroup group;
    std::atomic<int> done{0};
    bool notified = false;
    for (int i = 0; i < 8; ++i)
        group.async(queue, [&] { done++; });
    // The flag takes the result of the comparison, so a notice sent before all eight items were
    // done leaves it false and the wait below fails.
    group.notify(DispatchQueue::mainQueue(), [&] { notified = done.load() == 8; });
    group.wait();
    // group.wait() covers only the items. The notice goes to the main queue, so the loop has to
    // run for it to arrive.
    EXPECT_TRUE(loop().runUntil([&] { return notified; }));
}

TEST_F(DispatchTest, SemaphoreAndOnce) {
    // The count starts at 1: the first wait takes it, the second times out after a millisecond,
    // and signal puts one back for the last wait.
    platform::DispatchSemaphore sem(1);
    EXPECT_TRUE(sem.waitFor(0));
    EXPECT_FALSE(sem.waitFor(0.001));
    sem.signal();
    sem.wait();

    platform::DispatchOnce once;
    std::atomic<int> runs{0};
    auto queue = DispatchQueue::concurrent("once", 4);
    // Sixteen items on a queue of width 4 compete for the same once, and only one may run the
    // inner block.
    for (int i = 0; i < 16; ++i)
        queue->async([&] { once([&] { runs++; }); });
    queue->drain();
    EXPECT_EQ(runs, 1);
}

// A waiter may destroy its semaphore the moment wait() returns; the signalling thread must be done with it by then.
TEST_F(DispatchTest, SemaphoreMayGoAsSoonAsItsWaitReturns) {
    constexpr int rounds = 2000;
    // A handover slot for one semaphore. The signaller swaps in null as it takes the pointer, so
    // each semaphore is signalled once. The main thread offers the next only after its wait has
    // returned, so an offer is never overwritten.
    std::atomic<platform::DispatchSemaphore*> current{nullptr};
    std::thread signaller([&] {
        for (int i = 0; i < rounds; ++i) {
            platform::DispatchSemaphore* semaphore;
            while (!(semaphore = current.exchange(nullptr)))
                std::this_thread::yield();
            semaphore->signal();
        }
    });
    for (int i = 0; i < rounds; ++i) {
        auto semaphore = std::make_unique<platform::DispatchSemaphore>();
        current = semaphore.get();
        semaphore->wait();
    } // destroyed here, possibly while signal() is still on its way out
    signaller.join();
}

// Synchronous work runs on the caller's thread, after the items queued before it and before those queued after.
TEST_F(DispatchTest, SyncRunsOnTheCallersThreadInItsPlace) {
    struct Case {
        const char* name;
        bool concurrent;
        bool barrier;
    };
    for (auto c : {Case{"serial", false, false}, Case{"barrier", true, true}}) {
        SCOPED_TRACE(c.name);
        auto queue = c.concurrent ? DispatchQueue::concurrent(c.name, 4) : DispatchQueue::serial(c.name);
        platform::DispatchSemaphore gate;
        std::mutex mutex;
        std::vector<std::string> order;
        auto note = [&](std::string what) {
            std::lock_guard lock(mutex);
            order.push_back(std::move(what));
        };
        queue->async([&] {
            gate.wait(); // holds the queue until the sync call is queued behind it
            note("before");
        });
        // The signal has to come from another thread, since this one is about to block in the sync
        // call behind the held item.
        std::thread releaser([&] { gate.signal(); });
        std::thread::id ranOn;
        bool current = false;
        auto work = [&] {
            ranOn = std::this_thread::get_id();
            current = queue->isCurrent();
            // Queued from inside the sync work but before "sync" is noted. If the queue ran it in
            // place or beside the work, "after" could come first in the list.
            queue->async([&] { note("after"); });
            note("sync");
        };
        if (c.barrier)
            queue->syncBarrier(work);
        else
            queue->sync(work);
        releaser.join();
        // The "after" item may still be waiting when sync returns, and it uses locals of this
        // round.
        queue->drain();
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_TRUE(current);
        EXPECT_FALSE(queue->isCurrent());
        EXPECT_EQ(order, (std::vector<std::string>{"before", "sync", "after"}));
    }
}

TEST_F(DispatchTest, SyncReadersRunBesideEachOtherButNotBesideABarrier) {
    auto queue = DispatchQueue::concurrent("sync-readers", 4);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<bool> barrierShared{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Makes every tenth call a barrier, shifted by thread: thread 0 at i = 0, 10, 20
                // and thread 3 at i = 7, 17, 27. Each thread thus makes 20 barrier calls among 180
                // reads.
                if ((i + t) % 10 == 0) {
                    queue->syncBarrier([&] {
                        // Readers and barriers share this counter, so a barrier notices a reader
                        // as well as another barrier.
                        if (inside.fetch_add(1) != 0)
                            barrierShared = true;
                        inside.fetch_sub(1);
                    });
                    continue;
                }
                queue->sync([&] {
                    const int now = inside.fetch_add(1) + 1;
                    int seen = most.load();
                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                    }
                    // Gives other callers a chance to enter while this reader is still counted.
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                });
            }
        });
    for (auto& c : callers)
        c.join();
    EXPECT_FALSE(barrierShared);
    EXPECT_LE(most.load(), 4);
}

TEST_F(DispatchTest, SyncWorkThatThrowsLeavesTheQueueUsable) {
    auto queue = DispatchQueue::serial("throws");
    // The exception has to reach the caller of sync. The checks below show that the queue was
    // released on that path too: later items run and this thread no longer counts as being on the
    // queue.
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("bad"); }), std::runtime_error);
    bool ran = false;
    queue->async([&] { ran = true; });
    queue->drain();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(queue->isCurrent());
}

TEST_F(DispatchTest, QueueDroppedByItsOwnItemFinishesSafely) {
    auto queue = DispatchQueue::serial("dropped");
    std::atomic<bool> ran{false};
    auto* raw = queue.get();
    (void)raw;
    // The item owns the holder and the holder owns the queue. Once the two resets outside are
    // done, this circle alone keeps the queue alive, until the item breaks it.
    auto holder = std::make_shared<std::shared_ptr<DispatchQueue>>(queue);
    queue.reset();
    (*holder)->async([holder, &ran]() mutable {
        ran = true;
        holder->reset(); // the last reference goes inside the queue's own item
    });
    holder.reset();
    EXPECT_TRUE(loop().runUntil([&] { return ran.load(); }));
}

// Dropped inside its own barrier with an item queued behind it: the idle workers, woken by the drop while that item
// still waited, must all leave once it has run.
TEST_F(DispatchTest, QueueDroppedInsideItsOwnBarrierLetsEveryWorkerGo) {
    constexpr int kWidth = 4;
    // The outcome depends on how the threads happen to interleave, so the scene is played twenty
    // times.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        auto queue = DispatchQueue::concurrent("dropped-in-barrier", kWidth);
        std::atomic<int> arrived{0};
        for (int i = 0; i < kWidth; ++i)
            queue->async([&arrived] {
                ++arrived;
                while (arrived.load() < kWidth) // together, so the queue starts a thread for each
                    std::this_thread::yield();
            });
        // Leaves the workers without work before the barrier comes, and ends the use of arrived.
        queue->drain();
        // Taken while the queue can still be asked; afterwards the test holds no reference to it.
        auto lifetime = queue->workersLifetime();
        std::atomic<bool> lastRan{false};
        auto holder = std::make_shared<std::shared_ptr<DispatchQueue>>(std::move(queue));
        (*holder)->asyncBarrier([holder, &lastRan] {
            (*holder)->async([&lastRan] { lastRan = true; });
            // Has to follow the async call above, which still needs the reference to queue its
            // item.
            holder->reset();
        });
        holder.reset();
        ASSERT_TRUE(loop().runUntil([&] { return lastRan.load() && lifetime.expired(); }, 5))
            << "ran: " << lastRan.load() << ", a worker is still waiting";
    }
}

} // namespace

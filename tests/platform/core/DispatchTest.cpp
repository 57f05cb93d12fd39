#include "platform/Dispatch.h"
#include "support/PlatformTest.h"

#include <atomic>
#include <mutex>
#include <vector>

using platform::DispatchQueue;
using testing_support::PlatformTest;

namespace {

class DispatchTest : public PlatformTest {};

TEST_F(DispatchTest, SerialQueueRunsOneItemAtATimeInOrder) {
    auto queue = DispatchQueue::serial("serial");
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<int> order;
    for (int i = 0; i < 200; ++i)
        queue->async([&, i] {
            if (inside.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            inside.fetch_sub(1);
        });
    queue->sync([] {});
    EXPECT_FALSE(overlapped);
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
    platform::DispatchSemaphore gate;

    auto reader = [&](bool afterBarrier) {
        return [&, afterBarrier] {
            int now = readers.fetch_add(1) + 1;
            int seen = maxReaders.load();
            while (now > seen && !maxReaders.compare_exchange_weak(seen, now)) {
            }
            if (afterBarrier && !barrierDone)
                readersAfterBarrierStartedEarly++;
            if (!afterBarrier)
                gate.waitFor(0.05); // hold the early readers together for a moment
            readers.fetch_sub(1);
        };
    };
    for (int i = 0; i < 4; ++i)
        queue->async(reader(false));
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
    EXPECT_GT(maxReaders.load(), 1); // readers do run side by side
}

TEST_F(DispatchTest, SyncOnOwnQueueRunsInPlaceInsteadOfDeadlocking) {
    auto queue = DispatchQueue::serial("self");
    bool inner = false;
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
    group.notify(DispatchQueue::mainQueue(), [&] { notified = done.load() == 8; });
    group.wait();
    EXPECT_TRUE(loop().runUntil([&] { return notified; }));
}

TEST_F(DispatchTest, SemaphoreAndOnce) {
    platform::DispatchSemaphore sem(1);
    EXPECT_TRUE(sem.waitFor(0));
    EXPECT_FALSE(sem.waitFor(0.001));
    sem.signal();
    sem.wait();

    platform::DispatchOnce once;
    std::atomic<int> runs{0};
    auto queue = DispatchQueue::concurrent("once", 4);
    for (int i = 0; i < 16; ++i)
        queue->async([&] { once([&] { runs++; }); });
    queue->drain();
    EXPECT_EQ(runs, 1);
}

TEST_F(DispatchTest, QueueDroppedByItsOwnItemFinishesSafely) {
    auto queue = DispatchQueue::serial("dropped");
    std::atomic<bool> ran{false};
    auto* raw = queue.get();
    (void)raw;
    auto holder = std::make_shared<std::shared_ptr<DispatchQueue>>(queue);
    queue.reset();
    (*holder)->async([holder, &ran]() mutable {
        ran = true;
        holder->reset(); // the last reference goes inside the queue's own item
    });
    holder.reset();
    EXPECT_TRUE(loop().runUntil([&] { return ran.load(); }));
}

} // namespace

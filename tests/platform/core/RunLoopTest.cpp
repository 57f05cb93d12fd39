#include "platform/RunLoop.h"
#include "platform/Dispatch.h"
#include "platform/LoopWork.h"
#include "support/PlatformTest.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using platform::RunLoopMode;
using testing_support::PlatformTest;

namespace {

class RunLoopTest : public PlatformTest {};

TEST_F(RunLoopTest, TimersFireInTimeOrderAndSeeTheirOwnTime) {
    std::vector<std::pair<std::string, double>> fired;
    double start = loop().now();
    auto record = [&](std::string name) {
        return [&, name](platform::Timer&) { fired.emplace_back(name, loop().now() - start); };
    };
    loop().scheduleTimer(3.0, false, record("c"));
    loop().scheduleTimer(1.0, false, record("a"));
    loop().scheduleTimer(2.0, false, record("b"));
    loop().scheduleTimer(1.0, false, record("a2")); // same date: scheduling order
    advance(2.5);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(std::string("a"), 1.0));
    EXPECT_EQ(fired[1], std::make_pair(std::string("a2"), 1.0));
    EXPECT_EQ(fired[2], std::make_pair(std::string("b"), 2.0));
    advance(0.5);
    EXPECT_EQ(fired.size(), 4u);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

// The heap orders dates as integers: dates before 1970, zero and after keep their order, equal ones their scheduling
// order, and the next date reads back exactly.
TEST_F(RunLoopTest, DatesEitherSideOfZeroFireInOrder) {
    platform::RunLoop own(std::make_shared<platform::ManualClock>(-1.5));
    const double delays[] = {2.0, 0.5, 1.5, 0.25, 1.5, 3.0, 1.0, 0.5};
    std::vector<std::pair<int, double>> fired;
    for (int i = 0; i < 8; ++i)
        own.scheduleTimer(delays[i], false, [&, i](platform::Timer&) { fired.emplace_back(i, own.now()); });
    EXPECT_EQ(own.nextFireDate(), -1.25);
    EXPECT_EQ(own.nextOneShotFireDate(), -1.25);
    own.advance(3.0);
    const std::vector<std::pair<int, double>> expected = {{3, -1.25}, {1, -1.0}, {7, -1.0}, {6, -0.5},
                                                          {2, 0.0},   {4, 0.0},  {0, 0.5},  {5, 1.5}};
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(own.pendingTimerCount(), 0u);
}

// Many timers on few distinct dates, some invalidated before they fire and some by other timers while firing:
// they fire by date, equal dates in scheduling order, and an invalidated one never fires.
TEST_F(RunLoopTest, ManyTimersFireInDateThenSchedulingOrder) {
    constexpr int count = 300;
    std::mt19937 random(7);
    const double start = loop().now();
    std::vector<double> delays(count);
    std::vector<platform::TimerRef> timers(count);
    std::vector<int> fired;
    for (int i = 0; i < count; ++i) {
        delays[i] = 0.25 * static_cast<double>(random() % 12); // 0 to 2.75 s: many equal dates
        timers[i] = loop().scheduleTimer(delays[i], false, [&, i](platform::Timer&) {
            fired.push_back(i);
            if (i % 7 == 0 && i + 1 < count)
                timers[i + 1]->invalidate(); // a later-scheduled timer, due now or later
        });
    }
    std::vector<bool> cancelled(count, false);
    for (int i = 0; i < count; i += 5) {
        timers[i]->invalidate();
        cancelled[i] = true;
    }
    advance(3.0);

    // The model: sort by (date, scheduling order), skipping what was invalidated before its turn.
    std::vector<int> byDate(count);
    for (int i = 0; i < count; ++i)
        byDate[i] = i;
    std::stable_sort(byDate.begin(), byDate.end(), [&](int a, int b) { return delays[a] < delays[b]; });
    std::vector<int> expected;
    for (int i : byDate) {
        if (cancelled[i])
            continue;
        expected.push_back(i);
        if (i % 7 == 0 && i + 1 < count)
            cancelled[i + 1] = true;
    }
    EXPECT_EQ(fired, expected);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
    EXPECT_DOUBLE_EQ(loop().now(), start + 3.0);
}

// Cancels at random places of a heap that is part fired and part refilled, round after round: whatever the
// removal moves (down to a leaf and back up past where the cancelled timer stood), the rest fire in order.
TEST_F(RunLoopTest, CancellingAnywhereKeepsTheRestInOrder) {
    std::mt19937 random(11);
    const double start = loop().now();
    struct Scheduled {
        double date;
        int id;
        platform::TimerRef timer;
    };
    std::vector<Scheduled> live; // scheduling order
    std::vector<int> fired;
    std::vector<int> expected;
    int nextId = 0;
    double elapsed = 0;
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 150; ++i) {
            const double delay = 0.125 * static_cast<double>(random() % 40);
            const int id = nextId++;
            live.push_back({elapsed + delay, id, loop().scheduleTimer(delay, false, [&fired, id](platform::Timer&) {
                                fired.push_back(id);
                            })});
        }
        for (int i = 0; i < 50 && !live.empty(); ++i) {
            const size_t at = random() % live.size();
            live[at].timer->invalidate();
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        }
        const double step = 0.125 * static_cast<double>(random() % 24);
        elapsed += step;
        std::stable_sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
        auto due = std::find_if(live.begin(), live.end(), [&](const auto& s) { return s.date > elapsed; });
        for (auto it = live.begin(); it != due; ++it)
            expected.push_back(it->id);
        live.erase(live.begin(), due);
        std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        advance(step);
        ASSERT_EQ(fired, expected) << "round " << round;
        ASSERT_EQ(loop().pendingTimerCount(), live.size());
    }
    EXPECT_DOUBLE_EQ(loop().now(), start + elapsed);
}

// A cancelled timer's entry may stay in the heap for a while; what its action holds goes at once all the same, and
// a repeating timer that stops itself keeps its action until the action returns.
TEST_F(RunLoopTest, AnInvalidatedTimerLetsGoOfWhatItsActionHoldsAtOnce) {
    auto owned = std::make_shared<int>(1);
    std::weak_ptr<int> ownedWatch = owned;
    auto first = loop().scheduleTimer(1.0, false, [](platform::Timer&) {});
    auto later = loop().scheduleTimer(5.0, false, [owned = std::move(owned)](platform::Timer&) {});
    later->invalidate();
    EXPECT_TRUE(ownedWatch.expired());
    EXPECT_EQ(loop().pendingTimerCount(), 1u);

    auto held = std::make_shared<int>(2);
    std::weak_ptr<int> heldWatch = held;
    int seen = 0;
    loop().scheduleTimer(0.5, true, [held = std::move(held), &seen](platform::Timer& timer) {
        timer.invalidate();
        seen = *held; // still its own after stopping
    });
    advance(2.0);
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(heldWatch.expired());
    EXPECT_FALSE(first->isValid());
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

// Timers are made from blocks each thread keeps for reuse: a timer that ends on another thread, or on a thread that
// then ends, and a loop on a thread of its own, neither leak nor share a block (the address checker watches).
TEST_F(RunLoopTest, TimersEndingOnOtherThreadsAndOnThreadsThatEndKeepTheirBlocksApart) {
    std::vector<platform::TimerRef> handedOver;
    for (int i = 0; i < 64; ++i)
        handedOver.push_back(loop().scheduleTimer(1.0 + i, false, [](platform::Timer&) {}));
    std::thread([&] {
        platform::RunLoop own(std::make_shared<platform::ManualClock>());
        int fired = 0;
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < 100; ++i)
                own.scheduleTimer(0.01 * (i % 7), false, [&fired](platform::Timer&) { ++fired; });
            own.advance(1.0);
        }
        EXPECT_EQ(fired, 300);
        handedOver.clear(); // dropped here while the main loop still holds them
    }).join();
    int fired = 0;
    for (int i = 0; i < 200; ++i)
        loop().scheduleTimer(0.5, false, [&fired](platform::Timer&) { ++fired; });
    advance(100.0);
    EXPECT_EQ(fired, 200);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

// A repeating timer takes its next date and a new place in the order each time it fires, so at a shared date it
// comes after timers scheduled or rescheduled before it.
TEST_F(RunLoopTest, RepeatingTimersRejoinTheOrderAfterEachFire) {
    std::string order;
    auto a = loop().scheduleTimer(1.0, true, [&](platform::Timer&) { order += "A"; });
    auto b = loop().scheduleTimer(1.5, true, [&](platform::Timer&) { order += "B"; });
    loop().scheduleTimer(3.0, false, [&](platform::Timer&) { order += "C"; });
    advance(3.0);
    EXPECT_EQ(order, "ABACBA"); // at 3 s: C (first scheduled), B (rescheduled at 1.5 s), A (at 2 s)
    a->invalidate();
    b->invalidate();
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(RunLoopTest, RepeatingTimerFiresEachIntervalUntilInvalidated) {
    int count = 0;
    auto timer = loop().scheduleTimer(0.5, true, [&](platform::Timer& t) {
        if (++count == 4)
            t.invalidate();
    });
    advance(10);
    EXPECT_EQ(count, 4);
    EXPECT_FALSE(timer->isValid());
}

// A repeating timer without a usable interval fires at the floor of a tenth of a millisecond instead of spinning.
TEST_F(RunLoopTest, RepeatingTimerWithoutAnIntervalFiresAtTheFloor) {
    for (double interval : {0.0, -1.0, std::nan("")}) {
        int count = 0;
        auto timer = loop().scheduleTimer(interval, true, [&](platform::Timer&) { ++count; });
        advance(0.001);
        timer->invalidate();
        EXPECT_NEAR(count, 10, 1) << interval;
        EXPECT_EQ(timer->interval(), 0.0001) << interval;
    }
}

TEST_F(RunLoopTest, ModesHoldDefaultTimersWhileTracking) {
    struct Case {
        RunLoopMode timerMode;
        int firedWhileTracking;
        int firedAfter;
    };
    for (auto c : {Case{RunLoopMode::Default, 0, 1}, Case{RunLoopMode::Common, 3, 3}}) {
        int count = 0;
        auto timer = loop().scheduleTimer(
            1.0, true, [&](platform::Timer&) { ++count; }, c.timerMode);
        loop().setMode(RunLoopMode::Tracking);
        advance(3.5);
        EXPECT_EQ(count, c.firedWhileTracking);
        loop().setMode(RunLoopMode::Default);
        // A held-back timer fires once when tracking ends, then keeps its schedule.
        runUntilIdle();
        EXPECT_EQ(count, c.firedAfter);
        advance(0.5);
        EXPECT_EQ(count, c.firedAfter + 1);
        timer->invalidate();
    }
}

TEST_F(RunLoopTest, DelayedCallsCancelByTargetOperationAndEqualArgument) {
    int a = 0, b = 0;
    std::vector<std::string> ran;
    auto save = [&](const void* target, std::string path) {
        loop().cancelPreviousPerformRequests(target, "saveToDisk:", path);
        loop().performAfterDelay(target, "saveToDisk:", path, 1.0, [&ran, path] { ran.push_back(path); });
    };
    for (int i = 0; i < 10; ++i) {
        save(&a, "one.json");
        advance(0.2);
    }
    save(&a, "two.json"); // another argument is not cancelled by the first
    save(&b, "one.json"); // nor another target
    EXPECT_TRUE(ran.empty());
    advance(1.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"one.json", "two.json", "one.json"}));

    loop().performAfterDelay(&a, "next", 1.0, [&] { ran.push_back("next"); });
    loop().cancelPreviousPerformRequests(&a);
    advance(2.0);
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(RunLoopTest, PostsFromManyThreadsKeepEachThreadsOrder) {
    constexpr int threads = 4, perThread = 500;
    std::vector<std::vector<int>> seen(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                platform::postToMain([&seen, t, i] { seen[t].push_back(i); });
        });
    for (auto& w : workers)
        w.join();
    runUntilIdle();
    for (auto& s : seen) {
        ASSERT_EQ(s.size(), size_t(perThread));
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

// A host that sleeps outside the loop learns of every post, from any thread, and of repeating timers' dates.
TEST_F(RunLoopTest, PostObserverHearsEveryPostAndNextFireDateSeesRepeatingTimers) {
    std::atomic<int> heard{0};
    loop().setPostObserver([&heard] { ++heard; });
    std::thread worker([] {
        for (int i = 0; i < 3; ++i)
            platform::postToMain([] {});
    });
    worker.join();
    loop().post([] {});
    EXPECT_EQ(heard.load(), 4);
    loop().setPostObserver({});
    loop().post([] {});
    EXPECT_EQ(heard.load(), 4);
    runUntilIdle();

    auto repeating = loop().scheduleTimer(2.0, true, [](platform::Timer&) {});
    EXPECT_FALSE(loop().nextOneShotFireDate().has_value());
    ASSERT_TRUE(loop().nextFireDate().has_value());
    EXPECT_DOUBLE_EQ(*loop().nextFireDate(), loop().now() + 2.0);
    repeating->invalidate();
    EXPECT_FALSE(loop().nextFireDate().has_value());
}

TEST_F(RunLoopTest, PostedWorkRunsFifoAndDispatchAfterWaitsItsTime) {
    std::string order;
    loop().dispatchAfter(1.0, [&] { order += "d"; });
    loop().post([&] {
        order += "1";
        loop().post([&] { order += "3"; });
    });
    loop().post([&] { order += "2"; });
    runUntilIdle();
    EXPECT_EQ(order, "123");
    advance(0.99);
    EXPECT_EQ(order, "123");
    advance(0.01);
    EXPECT_EQ(order, "123d");
}

// A reply that comes in from another thread while a walk pauses a minute is taken at the minute's end: taken
// half-way, the rest of the minute would fire at once the time-out of the request it sets off.
TEST_F(RunLoopTest, AJumpAsOneInstantTakesOtherThreadsPostsAtItsEnd) {
    for (bool oneInstant : {false, true}) {
        SCOPED_TRACE(oneInstant);
        std::vector<std::pair<std::string, double>> order;
        const double start = loop().now();
        auto note = [&](std::string name) { order.emplace_back(std::move(name), loop().now() - start); };
        loop().scheduleTimer(10.0, false, [&](platform::Timer&) {
            note("timer 10");
            // The reply arrives while the jump is under way; joined here, so it is surely queued by now.
            std::thread([&] {
                loop().post([&] {
                    note("reply");
                    loop().scheduleTimer(30.0, false, [&](platform::Timer&) { note("reply's time-out"); });
                });
            }).join();
            // What the loop's own thread posts runs within the jump as before.
            loop().post([&] { note("own post"); });
        });
        loop().scheduleTimer(20.0, false, [&](platform::Timer&) { note("timer 20"); });
        if (oneInstant)
            loop().advanceAsOneInstant(60);
        else
            loop().advance(60);
        using Step = std::pair<std::string, double>;
        if (oneInstant) {
            EXPECT_EQ(order, (std::vector<Step>{{"timer 10", 10}, {"own post", 10}, {"timer 20", 20}, {"reply", 60}}));
            loop().advance(30);
            EXPECT_EQ(order.back(), (Step{"reply's time-out", 90}));
        } else {
            EXPECT_EQ(
                order,
                (std::vector<Step>{
                    {"timer 10", 10}, {"reply", 10}, {"own post", 10}, {"timer 20", 20}, {"reply's time-out", 40}}));
        }
        EXPECT_EQ(loop().pendingTimerCount(), 0u);
    }

    // A wait inside the jump takes what it waits for.
    std::atomic<bool> replied{false};
    bool seen = false;
    loop().scheduleTimer(5.0, false, [&](platform::Timer&) {
        std::thread([&] { loop().post([&] { replied = true; }); }).join();
        seen = loop().runUntil([&] { return replied.load(); }, 30);
    });
    loop().advanceAsOneInstant(10);
    EXPECT_TRUE(seen);
}

// What waits for the screen looks again only when this moved: it must move with every post and timer run, and
// with nothing else.
TEST_F(RunLoopTest, TheWorkCountMovesWithEveryPostAndTimerRunAndNothingElse) {
    const auto start = platform::loopWorkDoneOnThisThread();
    loop().runUntil([] { return false; }, 0.01);
    loop().runUntilIdle();
    EXPECT_EQ(platform::loopWorkDoneOnThisThread(), start);
    loop().post([] {});
    std::thread([&] { loop().post([] {}); }).join();
    loop().runUntilIdle();
    EXPECT_EQ(platform::loopWorkDoneOnThisThread(), start + 2);
    loop().scheduleTimer(1.0, false, [](platform::Timer&) {});
    advance(0.5);
    EXPECT_EQ(platform::loopWorkDoneOnThisThread(), start + 2);
    advance(0.5);
    EXPECT_EQ(platform::loopWorkDoneOnThisThread(), start + 3);
}

TEST_F(RunLoopTest, RunUntilWaitsForWorkerResults) {
    auto queue = platform::DispatchQueue::serial("worker");
    std::atomic<bool> done{false};
    queue->async([&] { platform::postToMain([&] { done = true; }); });
    EXPECT_TRUE(loop().runUntil([&] { return done.load(); }));
}

// On a busy machine one turn of runUntil can end right after the step that makes its condition true: what that step
// queued (the layout pass after a reload) still runs before the return, as it would have on an idle machine.
TEST_F(RunLoopTest, RunUntilRunsWhatTheLastStepQueued) {
    bool loaded = false, laidOut = false, later = false;
    loop().post([&] {
        // Slower than one of runUntil's turns, as a step is under load.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        loaded = true;
        loop().post([&] {
            laidOut = true;
            loop().post([&] { later = true; });
        });
    });
    EXPECT_TRUE(loop().runUntil([&] { return loaded; }));
    EXPECT_TRUE(laidOut);
    // Only what was queued then: a stream of posts cannot hold the return.
    EXPECT_FALSE(later);
    runUntilIdle();
    EXPECT_TRUE(later);
}

// Work that posts itself again at once, as frames from a camera outrunning a slow main thread do: the loop is never
// idle, yet each real-time driver keeps its word.
TEST_F(RunLoopTest, AnEndlessStreamOfPostsHoldsNoDriverPastItsTime) {
    int runs = 0;
    bool flowing = true;
    std::function<void()> again = [&] {
        ++runs;
        if (flowing)
            loop().post(again);
    };
    loop().post(again);
    EXPECT_FALSE(loop().runUntil([] { return false; }, 0.05));
    const int afterRunUntil = runs;
    EXPECT_GT(afterRunUntil, 0);
    // A condition that turns true inside the stream is seen.
    EXPECT_TRUE(loop().runUntil([&] { return runs >= afterRunUntil + 10; }, 5));
    loop().runUntilIdleOr(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    // run() sees a stop asked from within the stream.
    loop().post([&] { loop().stop(); });
    loop().run();
    EXPECT_GT(runs, afterRunUntil);
    flowing = false;
    runUntilIdle();
}

// Work still queued when the program exits is never destroyed after statics made later than the main loop: the
// log's registry is one, and a queued reply holding a call session logs as the session goes.
bool gLaterStaticGone = false;
struct LaterStatic {
    ~LaterStatic() { gLaterStaticGone = true; }
};
struct UsesLaterStatic {
    ~UsesLaterStatic() {
        if (gLaterStaticGone)
            std::_Exit(3);
    }
};

TEST(RunLoopExitTest, WorkQueuedAtExitOutlivesNoStaticItUses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::RunLoop::main();
            static LaterStatic later;
            platform::RunLoop::main().post([held = std::make_shared<UsesLaterStatic>()] {});
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

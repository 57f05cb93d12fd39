/*
 * Checks an in-memory cache keyed by strings: cost totals, removal hooks, trims by cost, date and
 * age, platform events, and teardown. Calls that take no callback give their result directly,
 * while callbacks, limit trims and events go through the cache's queue, so tests drain that queue
 * or wait on a semaphore before they assert. Entry dates follow the test loop's clock, which
 * advance() moves, so each test sets the age order itself.
 */
#include "Funtion/Cache/WZMemoryCache.h"

#include "CacheTestSupport.h"

#include "platform/Application.h"

#include <gmock/gmock.h>
#include <set>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

class WZMemoryCacheTest : public cache_test::CacheTest {
protected:
    std::set<std::string> keys(const WZMemoryCache::Ref& cache) {
        std::set<std::string> result;
        cache->enumerateObjectsWithBlock(
            [&](const auto&, const std::string& key, const std::any&) { result.insert(key); });
        return result;
    }
    std::vector<std::string> orderedKeys(const WZMemoryCache::Ref& cache) {
        std::vector<std::string> result;
        cache->enumerateObjectsWithBlock(
            [&](const auto&, const std::string& key, const std::any&) { result.push_back(key); });
        return result;
    }
};

TEST_F(WZMemoryCacheTest, StoringAgainReplacesObjectAndCost) {
    auto cache = WZMemoryCache::create();
    EXPECT_FALSE(cache->objectForKey("a").has_value());
    cache->setObject(std::string("one"), "a", 7);
    cache->setObject(std::string("two"), "b", 3);
    EXPECT_EQ(cache->totalCost(), 10u);
    // The old cost must leave the total before the new one joins it: 10 - 7 + 2 = 5, not 12.
    cache->setObject(std::string("uno"), "a", 2);
    EXPECT_EQ(cache->totalCost(), 5u);
    EXPECT_EQ(std::any_cast<std::string>(cache->objectForKey("a")), "uno");
    cache->removeObjectForKey("a");
    EXPECT_EQ(cache->totalCost(), 3u);
    EXPECT_FALSE(cache->objectForKey("a").has_value());
    cache->removeAllObjects();
    EXPECT_EQ(cache->totalCost(), 0u);
    EXPECT_TRUE(keys(cache).empty());
}

TEST_F(WZMemoryCacheTest, MissingArgumentsDoNothing) {
    auto cache = WZMemoryCache::create();
    bool called = false;
    cache->setObject(std::any(), "a", [&](auto&&...) { called = true; });
    cache->setObject(std::string("x"), "", [&](auto&&...) { called = true; });
    cache->objectForKey("", [&](auto&&...) { called = true; });
    cache->queue()->drain();
    EXPECT_FALSE(called);
    EXPECT_TRUE(keys(cache).empty());
}

TEST_F(WZMemoryCacheTest, RemovingAnAbsentKeyStillCallsTheHooks) {
    auto cache = WZMemoryCache::create();
    std::vector<std::string> calls;
    cache->setWillRemoveObjectBlock([&](auto&, const std::string& key, const std::any& object) {
        calls.push_back("will " + key + (object.has_value() ? " with" : " none"));
    });
    // This hook runs after the erase, so it sees no object even for a key that was present; code
    // that needs the old value has to use the will hook.
    cache->setDidRemoveObjectBlock([&](auto&, const std::string& key, const std::any& object) {
        calls.push_back("did " + key + (object.has_value() ? " with" : " none"));
    });
    cache->removeObjectForKey("ghost");
    cache->setObject(1, "real");
    cache->removeObjectForKey("real");
    EXPECT_THAT(calls, ElementsAre("will ghost none", "did ghost none", "will real with", "did real none"));
}

// Entries a(5), b(30), c(10), d(0), stored one second apart in that order.
struct TrimCase {
    const char* name;
    enum { Cost, CostByDate, Date } kind;
    uint64_t cost;
    const char* dateOf; // the trim date is this entry's date; nullptr = the distant past
    std::vector<std::string> kept;
};

class WZMemoryCacheTrimTest : public WZMemoryCacheTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(WZMemoryCacheTrimTest, RemovesInItsOrderUntilWithinTheLimit) {
    const auto& param = GetParam();
    auto cache = WZMemoryCache::create();
    std::map<std::string, double> dates;
    for (auto [key, cost] : std::vector<std::pair<std::string, uint64_t>>{{"a", 5}, {"b", 30}, {"c", 10}, {"d", 0}}) {
        // Read before the store and before the clock moves, so it equals the date the cache gives
        // the entry; the exact-date row depends on that.
        dates[key] = loop().now();
        cache->setObject(key, key, cost);
        advance(1);
    }
    switch (param.kind) {
    case TrimCase::Cost:
        cache->trimToCost(param.cost);
        break;
    case TrimCase::CostByDate:
        cache->trimToCostByDate(param.cost);
        break;
    case TrimCase::Date:
        // WZDistantPast is a special request to empty the cache: compared as a plain date, it
        // would find no older entry and remove nothing.
        cache->trimToDate(param.dateOf ? dates[param.dateOf] : WZDistantPast);
        break;
    }
    EXPECT_THAT(keys(cache), UnorderedElementsAreArray(param.kept));
}

// The four costs add up to 45, and a cost trim stops as soon as the total is within the limit. For
// 20, Cost drops b alone (45 - 30 = 15), while CostByDate drops a (40) and then b (10). For 0, d
// survives since it costs nothing. The date trim removes entries strictly older than the given
// date, so c itself stays.
INSTANTIATE_TEST_SUITE_P(
    Orders, WZMemoryCacheTrimTest,
    ::testing::Values(TrimCase{"CostWithinLimit", TrimCase::Cost, 45, nullptr, {"a", "b", "c", "d"}},
                      TrimCase{"CostCostliestFirst", TrimCase::Cost, 20, nullptr, {"a", "c", "d"}},
                      TrimCase{"CostZeroKeepsFreeEntries", TrimCase::Cost, 0, nullptr, {"d"}},
                      TrimCase{"CostByDateOldestFirst", TrimCase::CostByDate, 20, nullptr, {"c", "d"}},
                      TrimCase{"CostByDateZero", TrimCase::CostByDate, 0, nullptr, {"d"}},
                      TrimCase{"DateRemovesOlder", TrimCase::Date, 0, "c", {"c", "d"}},
                      TrimCase{"DistantPastClears", TrimCase::Date, 0, nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WZMemoryCacheTest, LookupMovesTheEntryToTheBackOfTheDateOrder) {
    auto cache = WZMemoryCache::create();
    for (const char* key : {"a", "b", "c"}) {
        cache->setObject(1, key, 10);
        advance(1);
    }
    EXPECT_TRUE(cache->objectForKey("a").has_value());
    EXPECT_FALSE(cache->objectForKey("zzz").has_value());
    EXPECT_THAT(orderedKeys(cache), ElementsAre("b", "c", "a"));
    // The total is 30, so dropping b alone reaches 20; without the lookup a would have been
    // dropped instead.
    cache->trimToCostByDate(20);
    EXPECT_THAT(orderedKeys(cache), ElementsAre("c", "a"));
}

TEST_F(WZMemoryCacheTest, CostLimitTrimsLeastRecentlyUsedOnStore) {
    auto cache = WZMemoryCache::create();
    cache->setObject(1, "a", 10);
    cache->setObject(1, "b", 10);
    EXPECT_EQ(cache->totalCost(), 20u); // no limit, no trim
    cache->setCostLimit(25);
    EXPECT_EQ(cache->costLimit(), 25u);
    advance(1);
    cache->objectForKey("a"); // b is now the least recently used
    advance(1);
    // This raises the total to 30, above the limit of 25, and removing b brings it back to 20.
    cache->setObject(1, "c", 10);
    cache->queue()->drain(); // the trim is queued after the store
    EXPECT_THAT(orderedKeys(cache), ElementsAre("a", "c"));
    EXPECT_EQ(cache->totalCost(), 20u);
}

// With a limit of 10 the trim repeats every 10 s and removes entries last used more than 10 s
// before it runs. old is used at 1 s, read at 1 s and 12 s, new at 12 s, so the run at 20 s takes
// old and the run at 30 s takes the other two.
TEST_F(WZMemoryCacheTest, AgeLimitTrimsRepeatedlyOnTheClock) {
    auto cache = WZMemoryCache::create();
    cache->setAgeLimit(10);
    EXPECT_EQ(cache->ageLimit(), 10);
    runUntilIdle(); // arms the repeat at 0 s
    advance(1);
    cache->setObject(1, "old");
    cache->setObject(1, "read");
    advance(9); // at 10 s: nothing was used before 0 s
    // The trim runs on the cache's queue and the next repeat is armed from the loop, so both must
    // settle before the clock moves on.
    cache->queue()->drain();
    runUntilIdle();
    EXPECT_EQ(keys(cache).size(), 2u);
    advance(2);
    cache->setObject(1, "new");
    cache->objectForKey("read");
    advance(8); // at 20 s: removes what was last used before 10 s
    cache->queue()->drain();
    runUntilIdle();
    EXPECT_EQ(keys(cache), (std::set<std::string>{"new", "read"}));
    advance(10); // at 30 s: before 20 s
    cache->queue()->drain();
    EXPECT_TRUE(keys(cache).empty());
}

TEST_F(WZMemoryCacheTest, ReleasedCacheStopsItsAgeTrim) {
    auto cache = WZMemoryCache::create();
    cache->setAgeLimit(5);
    cache->queue()->drain();
    runUntilIdle();
    EXPECT_EQ(loop().pendingTimerCount(), 1u);
    cache.reset();
    // Moves to the moment the timer was due: it may still fire once, but with the cache gone it
    // must not be armed again.
    advance(5);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

struct LifeCycleCase {
    const char* name;
    bool memoryWarning;
    bool clearFlag;
};

class WZMemoryCacheLifeCycleTest : public WZMemoryCacheTest, public ::testing::WithParamInterface<LifeCycleCase> {};

TEST_P(WZMemoryCacheLifeCycleTest, ClearsByFlagAndCallsTheHookAfterwards) {
    const auto& param = GetParam();
    auto cache = WZMemoryCache::create();
    cache->setObject(1, "a", 4);
    std::atomic<int> hookCalls{0};
    // Starts at a value neither outcome can give, so a hook that did not run cannot pass as a cost
    // of 0 or 4.
    std::atomic<uint64_t> costAtHook{99};
    auto hook = [&](const WZMemoryCache::Ref& c) {
        costAtHook = c->totalCost(); // on the cache's queue the getter reads in place
        ++hookCalls;
    };
    if (param.memoryWarning) {
        cache->setRemoveAllObjectsOnMemoryWarning(param.clearFlag);
        cache->setDidReceiveMemoryWarningBlock(hook);
        platform::Application::shared().receiveMemoryWarning();
    } else {
        cache->setRemoveAllObjectsOnEnteringBackground(param.clearFlag);
        cache->setDidEnterBackgroundBlock(hook);
        platform::Application::shared().enterBackground();
    }
    cache->queue()->drain();
    EXPECT_EQ(hookCalls, 1);
    // A cost of 0 here shows that the clearing was finished before the hook was called, not merely
    // queued.
    EXPECT_EQ(costAtHook, param.clearFlag ? 0u : 4u);
    EXPECT_EQ(keys(cache).size(), param.clearFlag ? 0u : 1u);
    EXPECT_EQ(cache->totalCost(), param.clearFlag ? 0u : 4u);
}

INSTANTIATE_TEST_SUITE_P(Events, WZMemoryCacheLifeCycleTest,
                         ::testing::Values(LifeCycleCase{"MemoryWarningClears", true, true},
                                           LifeCycleCase{"MemoryWarningKeeps", true, false},
                                           LifeCycleCase{"BackgroundClears", false, true},
                                           LifeCycleCase{"BackgroundKeeps", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WZMemoryCacheTest, SynchronousCallOnTheOwnQueueIsRefused) {
    auto cache = WZMemoryCache::create();
    cache->setObject(1, "a");
    platform::DispatchSemaphore done;
    bool refusedReturnedNothing = false;
    cache->objectForKey("a", [&](const WZMemoryCache::Ref& c, const std::string&, const std::any&) {
        // This runs on the cache's own queue, where a synchronous lookup would wait for itself, so
        // it returns empty instead. The entry is present, which means an empty result is a refusal
        // and not a miss.
        refusedReturnedNothing = !c->objectForKey("a").has_value();
        done.signal();
    });
    done.wait();
    EXPECT_TRUE(refusedReturnedNothing);
}

// The running barrier holds the last reference, so the cache and its queue go on a worker of that queue while
// other work waits behind the barrier; the queued work must still be let go.
TEST_F(WZMemoryCacheTest, LastReferenceDroppedDuringABarrierWithWorkQueued) {
    auto cache = WZMemoryCache::create();
    platform::DispatchSemaphore entered;
    platform::DispatchSemaphore release;
    cache->setWillAddObjectBlock([&](auto&&...) {
        entered.signal();
        release.wait();
    });
    // Passing a block argument, even a null one, selects the asynchronous store; a synchronous one
    // would hold this thread until the hook returned, and the hook waits for a signal sent further
    // down.
    cache->setObject(1, "a", nullptr);
    // Makes sure the barrier is already running, so the lookups below line up behind it and the
    // reset leaves it the last reference.
    entered.wait();
    // Queued behind the barrier; each block is let go once its item has run or been dropped.
    struct Probe {
        platform::DispatchSemaphore* done;
        ~Probe() { done->signal(); }
    };
    platform::DispatchSemaphore dropped;
    constexpr int queued = 3;
    for (int i = 0; i < queued; ++i) {
        // The lambda copies this pointer and the loop's own copy ends with each pass, so the probe
        // then lives exactly as long as the queued block does.
        std::shared_ptr<Probe> probe(new Probe{&dropped});
        cache->objectForKey("a", [probe](auto&&...) {});
    }
    cache.reset();
    release.signal();
    for (int i = 0; i < queued; ++i)
        ASSERT_TRUE(dropped.waitFor(30)) << "the queued work was never let go";
}

TEST_F(WZMemoryCacheTest, QueuedCallbacksAreDroppedOnceTheCacheIsGone) {
    auto cache = WZMemoryCache::create();
    auto queue = cache->queue();
    std::atomic<bool> called{false};
    platform::DispatchSemaphore gate;
    queue->asyncBarrier([&] { gate.wait(); }); // holds the store back until the cache is gone
    cache->setObject(1, "a", [&](auto&&...) { called = true; });
    cache.reset();
    gate.signal();
    // After the drain the store has had its turn, so an unset flag means its callback was dropped
    // and not just late.
    queue->drain();
    EXPECT_FALSE(called);
}

} // namespace

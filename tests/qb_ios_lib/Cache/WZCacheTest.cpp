/*
 * Checks that a cache made of a memory half and a disk half keeps both in step. Writes and
 * removals go to both, reads try memory first and fall back to disk, and a disk hit refills memory
 * afterwards. Some of that follow-up work is queued behind the call that caused it, so tests drain
 * the queue concerned before looking at a half directly.
 */
#include "Funtion/Cache/WZCache.h"

#include "CacheTestSupport.h"

#include "platform/Application.h"
#include "platform/Files.h"

#include <gmock/gmock.h>

namespace {

namespace fs = std::filesystem;

class WZCacheTest : public cache_test::CacheTest {
protected:
    WZCache::Ref makeCache() { return WZCache::create("two", sandboxRoot() / "root"); }
    // Asks the memory half itself. A read through the whole cache would fall back to disk and
    // could refill the very entry being checked.
    static bool inMemory(const WZCache::Ref& cache, const std::string& key) {
        return cache->memoryCache()->objectForKey(key).has_value();
    }
};

TEST_F(WZCacheTest, WriteGoesToBothHalvesAndReadPrefersMemory) {
    auto cache = makeCache();
    ASSERT_TRUE(cache);
    EXPECT_FALSE(WZCache::create(""));
    cache->setRaw("bytes", "k");
    const auto file = cache->diskCache()->cacheURL() / "k";
    EXPECT_EQ(platform::readFile(file), "bytes");
    EXPECT_TRUE(inMemory(cache, "k"));
    EXPECT_EQ(cache->diskByteCount(), cache_test::allocatedSize(file));

    // Memory answers without reading the disk, even after the file went.
    cache->diskCache()->removeObjectForKey("k");
    EXPECT_EQ(cache->rawForKey("k"), "bytes");
}

TEST_F(WZCacheTest, ReadAfterAMemoryWarningComesFromDiskAndRefillsMemory) {
    auto cache = makeCache();
    cache->setRaw("bytes", "k");
    platform::Application::shared().receiveMemoryWarning();
    EXPECT_FALSE(inMemory(cache, "k"));
    EXPECT_EQ(cache->rawForKey("k"), "bytes");
    // The refill may still be queued when the read returns. The cache's own queue is drained first
    // because its work can add to the memory queue.
    cache->queue()->drain();
    cache->memoryCache()->queue()->drain();
    EXPECT_TRUE(inMemory(cache, "k"));
}

TEST_F(WZCacheTest, MissStoresNothingInMemory) {
    auto cache = makeCache();
    EXPECT_FALSE(cache->rawForKey("absent"));
    EXPECT_FALSE(cache->objectForKey("absent").has_value());
    cache->memoryCache()->queue()->drain();
    EXPECT_FALSE(inMemory(cache, "absent"));
}

// A hit in memory must still count as use on disk; otherwise a popular entry would look old there
// and be trimmed by date.
TEST_F(WZCacheTest, MemoryHitSetsTheFileDate) {
    auto cache = makeCache();
    cache->setRaw("bytes", "k");
    advance(3600);
    EXPECT_EQ(cache->rawForKey("k"), "bytes");
    cache_test::CacheTest::drainDisk(); // the touch is queued beside the callback
    EXPECT_DOUBLE_EQ(cache_test::modificationDate(cache->diskCache()->cacheURL() / "k"), loop().now());
}

// The distant past means clear everything. Taken as an ordinary date it would remove nothing, as
// no file is older.
TEST_F(WZCacheTest, DistantPastClearsBothHalves) {
    auto cache = makeCache();
    cache->setRaw("1", "a");
    cache->setRaw("2", "b");
    cache->trimToDate(WZDistantPast);
    EXPECT_FALSE(inMemory(cache, "a"));
    EXPECT_FALSE(cache->rawForKey("b"));
    EXPECT_EQ(cache->diskByteCount(), 0u);
    EXPECT_TRUE(cache_test::storedFiles(cache->diskCache()->cacheURL()).empty());
}

TEST_F(WZCacheTest, RemovalReportsOnceBothHalvesAreDone) {
    auto cache = makeCache();
    cache->setRaw("1", "a");
    std::atomic<int> calls{0};
    platform::DispatchSemaphore done;
    cache->removeObjectForKey("a", [&](const WZCache::Ref& c, const std::string& key, const std::any& object) {
        EXPECT_TRUE(c->queue()->isCurrent());
        EXPECT_EQ(key, "a");
        EXPECT_FALSE(object.has_value());
        ++calls;
        done.signal();
    });
    // Also keeps the locals captured by reference alive until the callback has used them.
    done.wait();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(inMemory(cache, "a"));
    EXPECT_FALSE(fs::exists(cache->diskCache()->cacheURL() / "a"));
}

// A refused key drops the callback as well, so code that waits for one after passing such a key
// would wait forever.
TEST_F(WZCacheTest, RefusedKeysTouchNeitherHalf) {
    auto cache = makeCache();
    std::atomic<int> calls{0};
    for (const std::string key : {"", "..", "x/y"}) {
        cache->setRaw("v", key);
        cache->setRaw("v", key, [&](auto&&...) { ++calls; });
        cache->rawForKey(key, [&](auto&&...) { ++calls; });
        EXPECT_FALSE(cache->rawForKey(key));
    }
    cache->queue()->drain();
    cache_test::CacheTest::drainDisk();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(cache_test::storedFiles(cache->diskCache()->cacheURL()).empty());
}

// Inside a callback the cache's queue is busy with that callback, so waiting on it would deadlock;
// the call returns no value instead. Starting from "untouched" proves that the empty result came
// from the call.
TEST_F(WZCacheTest, SynchronousCallInsideACallbackIsRefused) {
    auto cache = makeCache();
    cache->setRaw("v", "k");
    std::optional<std::string> seen = "untouched";
    platform::DispatchSemaphore done;
    cache->rawForKey("k", [&](const WZCache::Ref& c, const auto&, const auto&) {
        seen = c->rawForKey("k");
        done.signal();
    });
    done.wait();
    EXPECT_FALSE(seen);
}

} // namespace

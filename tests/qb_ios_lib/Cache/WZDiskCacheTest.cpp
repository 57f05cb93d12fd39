/*
 * Checks a file-backed cache by comparing its records of size and order with the real folder. Keys
 * serve directly as file names, modification dates hold the time of last use, and sizes are
 * allocated disk space, so a new cache on an old folder can rebuild its records by scanning. Trims
 * by size, age or date work from those records and send removed files through a trash folder. Disk
 * caches share one queue for their work, so tests drain it before checking asynchronous effects,
 * and the manual clock makes dates exact.
 */
#include "Funtion/Cache/WZDiskCache.h"

#include "CacheTestSupport.h"

#include "platform/Files.h"

#include <gmock/gmock.h>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cache_test::allocatedSize;
using cache_test::modificationDate;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

class WZDiskCacheTest : public cache_test::CacheTest {
protected:
    fs::path root() const { return sandboxRoot() / "disk-root"; }
    WZDiskCache::Ref makeCache(const std::string& name = "test") { return WZDiskCache::create(name, root()); }

    // Lists keys from least to most recently used. The block fills a local by reference, so this
    // relies on the enumeration finishing before it returns.
    static std::vector<std::string> orderedKeys(const WZDiskCache::Ref& cache) {
        std::vector<std::string> keys;
        cache->enumerateObjectsWithBlock(
            [&](const auto&, const std::string& key, const auto&, const auto&) { keys.push_back(key); });
        return keys;
    }
    static std::set<std::string> filesIn(const fs::path& folder) { return cache_test::storedFiles(folder); }
    static constexpr const char* kTemporaryFolder = cache_test::kTemporaryFolder;
    // A missing file adds 0, so tests compare the folder's names as well as this sum.
    static uint64_t sizeSum(const fs::path& folder, const std::vector<std::string>& keys) {
        uint64_t sum = 0;
        for (const auto& key : keys)
            sum += allocatedSize(folder / key);
        return sum;
    }
};

// Sizes are compared as allocated space: with 4096-byte blocks the 1000-byte clip counts as 4096,
// and the 10000-byte one that replaces it as 12288.
TEST_F(WZDiskCacheTest, RawRoundTripKeepsRecordsInStepWithTheFolder) {
    auto cache = makeCache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->cacheURL(), root() / "com.moravin.qb.WZDiskCache.test");
    cache->setRaw(std::string(1000, 'x'), "clip.aac");
    const auto url = cache->cacheURL() / "clip.aac";
    EXPECT_EQ(cache->rawForKey("clip.aac"), std::string(1000, 'x'));
    EXPECT_EQ(cache->fileURLForKey("clip.aac"), url);
    EXPECT_EQ(cache->byteCount(), allocatedSize(url));
    EXPECT_GT(cache->byteCount(), 0u);

    cache->setRaw(std::string(10000, 'y'), "clip.aac"); // the newer size replaces the older
    EXPECT_EQ(cache->byteCount(), allocatedSize(url));
    EXPECT_EQ(cache->rawForKey("clip.aac"), std::string(10000, 'y'));
    EXPECT_FALSE(fs::exists(cache->cacheURL() / "clip.aac.tmp"));

    cache->removeObjectForKey("clip.aac");
    EXPECT_EQ(cache->byteCount(), 0u);
    EXPECT_FALSE(fs::exists(url));
    EXPECT_FALSE(cache->rawForKey("clip.aac"));
    EXPECT_FALSE(cache->fileURLForKey("clip.aac"));
}

// Writes go through a folder no key can name, so one key's write never touches another key's file.
TEST_F(WZDiskCacheTest, WritingAKeyLeavesTheKeyWithATmpSuffixAlone) {
    auto cache = makeCache();
    cache->setRaw(std::string(5000, 't'), "clip.tmp");
    cache->setRaw(std::string(3000, 'c'), "clip");
    cache->setRaw(std::string(7000, 'c'), "clip"); // a second write replaces a file that exists
    EXPECT_EQ(cache->rawForKey("clip.tmp"), std::string(5000, 't'));
    EXPECT_EQ(cache->rawForKey("clip"), std::string(7000, 'c'));
    EXPECT_EQ(filesIn(cache->cacheURL()), (std::set<std::string>{"clip", "clip.tmp"}));
    EXPECT_EQ(cache->byteCount(), sizeSum(cache->cacheURL(), {"clip", "clip.tmp"}));
    EXPECT_TRUE(fs::is_empty(cache->cacheURL() / kTemporaryFolder));
}

// The folder can vanish while the cache is alive, for instance when the system clears caches, so a
// write cannot rely on the one made at creation.
TEST_F(WZDiskCacheTest, WriteAfterTheFolderWasRemovedMakesItAgain) {
    auto cache = makeCache();
    cache->setRaw("one", "a");
    fs::remove_all(cache->cacheURL());
    cache->setRaw("two", "b");
    EXPECT_EQ(cache->rawForKey("b"), "two");
    EXPECT_EQ(filesIn(cache->cacheURL()), (std::set<std::string>{"b"}));
}

TEST_F(WZDiskCacheTest, KeysThatAreNotPlainFileNamesAreRefused) {
    auto cache = makeCache();
    cache->setRaw("inside", "victim");
    // The explicit length keeps the zero byte inside the key; built from the bare literal the
    // string would end at "a" and be a valid name.
    const std::vector<std::string> badKeys = {
        "", ".", "..", "../victim", "a/b", std::string("a\0b", 3), kTemporaryFolder};
    std::atomic<int> callbacks{0};
    for (const auto& key : badKeys) {
        SCOPED_TRACE(key);
        cache->setRaw("bytes", key);
        cache->setRaw("bytes", key, [&](auto&&...) { ++callbacks; });
        cache->rawForKey(key, [&](auto&&...) { ++callbacks; });
        cache->fileURLForKey(key, [&](auto&&...) { ++callbacks; });
        cache->removeObjectForKey(key, [&](auto&&...) { ++callbacks; });
        EXPECT_FALSE(cache->rawForKey(key));
        EXPECT_FALSE(cache->fileURLForKey(key));
        cache->removeObjectForKey(key);
    }
    // Callback forms are asynchronous, so a count of zero means something only once the queues are
    // empty.
    cache_test::CacheTest::drainDisk();
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(filesIn(cache->cacheURL()), (std::set<std::string>{"victim"}));
    EXPECT_EQ(cache->rawForKey("victim"), "inside");
    // "../victim" would have landed beside the cache folder, so the parent is checked too.
    EXPECT_EQ(filesIn(root()), (std::set<std::string>{"com.moravin.qb.WZDiskCache.test"}));
}

// Files a (1000 bytes), b (10000), c (6000), d (14000), written one second apart in that order, so their
// allocated sizes rank d > b > c > a.
struct DiskTrimCase {
    const char* name;
    enum { Size, SizeByDate, Date } kind;
    std::vector<std::string> limitOf; // the limit is the sum of these files' sizes
    const char* dateOf;               // Date: this file's date; nullptr = the distant past
    std::vector<std::string> kept;
};

class WZDiskCacheTrimTest : public WZDiskCacheTest, public ::testing::WithParamInterface<DiskTrimCase> {};

// Both the folder and the byte count must match the kept files, and the trash must end up empty: a
// trim that merely moved files aside would fail.
TEST_P(WZDiskCacheTrimTest, RemovesInItsOrderUntilWithinTheLimit) {
    const auto& param = GetParam();
    auto cache = makeCache();
    std::map<std::string, double> dates;
    for (auto [key, length] :
         std::vector<std::pair<std::string, size_t>>{{"a", 1000}, {"b", 10000}, {"c", 6000}, {"d", 14000}}) {
        // The clock stands still between this line and the write, so the recorded date is exactly
        // the one the file gets.
        dates[key] = loop().now();
        cache->setRaw(std::string(length, 'z'), key);
        advance(1);
    }
    // Built from real allocated sizes, so the cases hold for other block sizes. An empty list
    // gives a limit of 0.
    const uint64_t limit = sizeSum(cache->cacheURL(), param.limitOf);
    switch (param.kind) {
    case DiskTrimCase::Size:
        cache->trimToSize(limit);
        break;
    case DiskTrimCase::SizeByDate:
        cache->trimToSizeByDate(limit);
        break;
    case DiskTrimCase::Date:
        cache->trimToDate(param.dateOf ? dates[param.dateOf] : WZDistantPast);
        break;
    }
    EXPECT_THAT(filesIn(cache->cacheURL()), UnorderedElementsAreArray(param.kept));
    EXPECT_EQ(cache->byteCount(), sizeSum(cache->cacheURL(), param.kept));
    cache_test::CacheTest::drainDisk();
    EXPECT_TRUE(filesIn(WZDiskCache::sharedTrashURL()).empty());
}

// With 4096-byte blocks the files take 4096, 12288, 8192 and 16384 bytes, 40960 together. For a
// limit of 24576, trimming by size removes d and stops exactly at the limit with a, b and c left,
// while trimming by date removes a (36864 left) and then b (24576 left). A file dated exactly at
// the given date stays, which is why c survives its own date.
INSTANTIATE_TEST_SUITE_P(
    Orders, WZDiskCacheTrimTest,
    ::testing::Values(
        DiskTrimCase{"SizeWithinLimit", DiskTrimCase::Size, {"a", "b", "c", "d"}, nullptr, {"a", "b", "c", "d"}},
        DiskTrimCase{"SizeLargestFirst", DiskTrimCase::Size, {"a", "b", "c"}, nullptr, {"a", "b", "c"}},
        DiskTrimCase{"SizeDownToSmallest", DiskTrimCase::Size, {"a"}, nullptr, {"a"}},
        DiskTrimCase{"SizeZeroClears", DiskTrimCase::Size, {}, nullptr, {}},
        DiskTrimCase{"SizeByDateOldestFirst", DiskTrimCase::SizeByDate, {"c", "d"}, nullptr, {"c", "d"}},
        DiskTrimCase{"SizeByDateKeepsNewest", DiskTrimCase::SizeByDate, {"d"}, nullptr, {"d"}},
        DiskTrimCase{"SizeByDateZeroClears", DiskTrimCase::SizeByDate, {}, nullptr, {}},
        DiskTrimCase{"DateRemovesOlder", DiskTrimCase::Date, {}, "c", {"c", "d"}},
        DiskTrimCase{"DistantPastClears", DiskTrimCase::Date, {}, nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The writes happen at 0, 10 and 20 seconds, the read of a at 30 and the URL lookup of b at 40,
// which leaves c as the oldest. Asking for a URL counts as use just like reading.
TEST_F(WZDiskCacheTest, EveryUseSetsTheFileDateAndTheOrder) {
    auto cache = makeCache();
    for (const char* key : {"a", "b", "c"}) {
        cache->setRaw("v", key);
        advance(10);
    }
    const double readAt = loop().now();
    cache->rawForKey("a");
    advance(10);
    cache->fileURLForKey("b");
    // No drain is needed here: the synchronous calls have set the date by the time they return.
    EXPECT_DOUBLE_EQ(modificationDate(cache->cacheURL() / "a"), readAt);
    EXPECT_DOUBLE_EQ(modificationDate(cache->cacheURL() / "b"), loop().now());
    EXPECT_THAT(orderedKeys(cache), ElementsAre("c", "a", "b"));
}

TEST_F(WZDiskCacheTest, ByteLimitTrimsLeastRecentlyUsedAfterAWrite) {
    auto cache = makeCache();
    cache->setRaw(std::string(5000, 'a'), "a");
    advance(1);
    cache->setRaw(std::string(5000, 'b'), "b");
    advance(1);
    const uint64_t one = allocatedSize(cache->cacheURL() / "a");
    // Two files fit exactly, so setting this limit removes nothing; the third write pushes the
    // total over it.
    cache->setByteLimit(2 * one);
    EXPECT_EQ(cache->byteLimit(), 2 * one);
    cache->rawForKey("a"); // b becomes the oldest
    advance(1);
    cache->setRaw(std::string(5000, 'c'), "c");
    cache_test::CacheTest::drainDisk(); // the trim runs after the write
    EXPECT_EQ(filesIn(cache->cacheURL()), (std::set<std::string>{"a", "c"}));
    EXPECT_EQ(cache->byteCount(), 2 * one);

    // Trimming goes from the oldest until the total fits, and d is the newest, so a and c are
    // removed before it. The new file gets no exemption from the limit.
    cache->setRaw(std::string(20000, 'd'), "d"); // alone above the limit: removed with the rest
    cache_test::CacheTest::drainDisk();
    EXPECT_TRUE(filesIn(cache->cacheURL()).empty());
    EXPECT_EQ(cache->byteCount(), 0u);
}

TEST_F(WZDiskCacheTest, ScanAfterRestartSkipsHiddenNamesAndCountsLeftovers) {
    const double now = loop().now();
    {
        auto cache = makeCache();
        cache->setRaw(std::string(3000, 'o'), "old");
        cache->setRaw(std::string(3000, 'n'), "new");
        cache->setRaw("h", ".hidden"); // stored and found while the process lives
        EXPECT_EQ(cache->rawForKey(".hidden"), "h");
    }
    // Work of the released cache has to end before files are planted in its folder, or the two
    // could mix.
    cache_test::CacheTest::drainDisk();
    const fs::path folder = root() / "com.moravin.qb.WZDiskCache.test";
    cache_test::writeFile(folder / "new.tmp", std::string(9000, 't'));                // a key of its own
    cache_test::writeFile(folder / kTemporaryFolder / "new", std::string(9000, 'n')); // an interrupted write
    // Dates are set after the contents, since writing a file resets its modification date.
    cache_test::setModificationDate(folder / "old", now - 300);
    cache_test::setModificationDate(folder / "new.tmp", now - 200);
    cache_test::setModificationDate(folder / "new", now - 100);

    auto cache = makeCache();
    EXPECT_THAT(orderedKeys(cache), ElementsAre("old", "new.tmp", "new"));
    EXPECT_EQ(cache->byteCount(), sizeSum(folder, {"old", "new.tmp", "new"}));
    EXPECT_TRUE(fs::is_empty(folder / kTemporaryFolder)); // the interrupted write is cleared, not counted
    // The cutoff lies between new.tmp at 200 seconds and new at 100 seconds of age. The hidden
    // file survives because the scan gave it no record, so trims and the byte count do not see it.
    cache->trimToDate(now - 150);
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{".hidden", "new"}));
    EXPECT_EQ(cache->byteCount(), allocatedSize(folder / "new"));
}

// The clock starts with last uses at day -8, -3 and -6. The setter removes the first at once, and
// the trim then repeats after one age limit. At day 7 the cutoff is day 0, so "fresh" goes despite
// its name, while "used" stays because it was read on day 2. At day 14 the cutoff is day 7 and
// "used" goes as well.
TEST_F(WZDiskCacheTest, AgeLimitCountsFromLastUseOnTheManualClock) {
    const double now = loop().now();
    const fs::path folder = root() / "com.moravin.qb.WZDiskCache.test";
    for (const char* key : {"stale", "fresh", "used"})
        cache_test::writeFile(folder / key, "v");
    cache_test::setModificationDate(folder / "stale", now - 8 * 86400);
    cache_test::setModificationDate(folder / "fresh", now - 3 * 86400);
    cache_test::setModificationDate(folder / "used", now - 6 * 86400);

    auto cache = makeCache();
    cache->setAgeLimit(7 * 86400);
    EXPECT_EQ(cache->ageLimit(), 7 * 86400); // the first trim ran with the setter
    runUntilIdle();
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"fresh", "used"}));

    advance(2 * 86400);
    EXPECT_TRUE(cache->rawForKey("used")); // read at day 2: kept until day 9
    advance(5 * 86400);                    // the repeat at day 7 trims what was last used before day 0
    cache_test::CacheTest::drainDisk();
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"used"}));
    runUntilIdle();
    advance(7 * 86400); // day 14: before day 7
    cache_test::CacheTest::drainDisk();
    EXPECT_TRUE(filesIn(folder).empty());
    EXPECT_EQ(cache->byteCount(), 0u);
}

// Something outside the cache may delete a file. The failed read must also drop its record, or the
// byte count would go on including space that is no longer taken.
TEST_F(WZDiskCacheTest, VanishedFileIsForgotten) {
    auto cache = makeCache();
    cache->setRaw(std::string(5000, 'v'), "gone");
    cache->setRaw("k", "kept");
    fs::remove(cache->cacheURL() / "gone");
    EXPECT_FALSE(cache->rawForKey("gone"));
    EXPECT_EQ(cache->byteCount(), allocatedSize(cache->cacheURL() / "kept"));
    EXPECT_THAT(orderedKeys(cache), ElementsAre("kept"));
}

// A minimal archiver that can fail both ways: it refuses objects other than strings, and it
// rejects bytes lacking the "TXT:" mark. "hello" is stored as "TXT:hello" and read back from
// offset 4.
WZArchiver textArchiver() {
    WZArchiver archiver;
    archiver.archive = [](const std::any& object) -> std::optional<std::string> {
        // The pointer form of any_cast yields null on a type mismatch instead of throwing.
        if (const auto* text = std::any_cast<std::string>(&object))
            return "TXT:" + *text;
        return std::nullopt;
    };
    archiver.unarchive = [](const std::string& bytes) -> std::any {
        // Searching backwards from position 0 tests just the start of the bytes, so a mark further
        // in does not count.
        if (bytes.rfind("TXT:", 0) != 0)
            return {};
        return bytes.substr(4);
    };
    return archiver;
}

TEST_F(WZDiskCacheTest, ObjectsGoThroughTheArchiverAndCorruptFilesAreDropped) {
    auto cache = makeCache();
    // Without an archiver this object cannot be turned into bytes, so no file is made.
    cache->setObject(std::string("hello"), "no-archiver");
    EXPECT_FALSE(fs::exists(cache->cacheURL() / "no-archiver"));

    cache->setArchiver(textArchiver());
    cache->setObject(std::string("hello"), "note");
    EXPECT_EQ(platform::readFile(cache->cacheURL() / "note"), "TXT:hello");
    EXPECT_EQ(std::any_cast<std::string>(cache->objectForKey("note")), "hello");

    // Doubly optional: the outer level tells whether the callback ran, the inner one whether it
    // was given a file.
    std::optional<WZDiskCache::FileURL> reported;
    platform::DispatchSemaphore done;
    cache->setObject(42, "number", [&](const auto&, const auto&, const auto&, const WZDiskCache::FileURL& url) {
        reported = url;
        done.signal();
    });
    done.wait();
    ASSERT_TRUE(reported);
    EXPECT_FALSE(*reported); // the archiver refused: a failed write reports no file

    // Raw writes bypass the archiver, which is how a file it cannot read gets in. The failed
    // object read then removes both the file and its record.
    cache->setRaw("garbage", "raw");
    EXPECT_FALSE(cache->objectForKey("raw").has_value());
    EXPECT_FALSE(fs::exists(cache->cacheURL() / "raw"));
    EXPECT_THAT(orderedKeys(cache), ElementsAre("note"));
    EXPECT_EQ(cache->byteCount(), allocatedSize(cache->cacheURL() / "note"));
}

// The callback reports completion, not success, and gets the URL the key would have. The
// will-remove block stays silent because there is no stored object to announce.
TEST_F(WZDiskCacheTest, RemovingAKeyWithoutAFileStillCallsBack) {
    auto cache = makeCache();
    std::vector<std::string> hooks;
    cache->setWillRemoveObjectBlock([&](auto&, const std::string& key, auto&, auto&) { hooks.push_back(key); });
    WZDiskCache::FileURL reported;
    platform::DispatchSemaphore done;
    cache->removeObjectForKey("nothing", [&](const auto&, const auto&, const auto&, const WZDiskCache::FileURL& url) {
        reported = url;
        done.signal();
    });
    done.wait();
    EXPECT_EQ(reported, cache->cacheURL() / "nothing");
    EXPECT_TRUE(hooks.empty());
}

// The shared queue makes the limit wider than one instance: a callback of one cache cannot make a
// synchronous call on another without waiting for itself, so the call is refused and gives no
// value.
TEST_F(WZDiskCacheTest, SynchronousCallOnTheSharedQueueIsRefused) {
    auto cache = makeCache();
    auto other = makeCache("other");
    other->setRaw("v", "k");
    std::optional<std::string> seen = "untouched";
    platform::DispatchSemaphore done;
    cache->fileURLForKey("x", [&](auto&&...) {
        seen = other->rawForKey("k"); // any disk cache: they share the queue
        done.signal();
    });
    done.wait();
    EXPECT_FALSE(seen);
}

// Tasks end on the disk queue and on the trash queue, so the record is locked.
class CountingTaskManager : public WZBackgroundTaskManager {
public:
    // Counts and names tasks in one atomic step, so identifiers are unique and start at 1.
    uint64_t beginBackgroundTask() override { return ++begun; }
    void endBackgroundTask(uint64_t identifier) override {
        std::lock_guard lock(mutex);
        ended.push_back(identifier);
    }
    size_t endedCount() {
        std::lock_guard lock(mutex);
        return ended.size();
    }
    std::atomic<uint64_t> begun{0};
    std::mutex mutex;
    std::vector<uint64_t> ended;
};

// Task counts must balance, since a task left open would keep asking the system for background
// time.
TEST_F(WZDiskCacheTest, BackgroundTasksEndForEveryQueuedChange) {
    auto manager = std::make_shared<CountingTaskManager>();
    // Set before the cache does any work, so that begins and ends go to the same manager.
    WZDiskCache::setBackgroundTaskManager(manager);
    auto cache = makeCache();
    cache->setRaw("v", "k");
    cache->removeObjectForKey("k");
    cache->trimToDate(loop().now());
    // Passing a block argument, even a null one, picks the asynchronous form, so this write can
    // still be queued when the cache is released below.
    cache->setRaw("v", "dropped", nullptr);
    cache.reset(); // work queued for a released cache still ends its task
    drainDisk();
    // The manager is shared by the class, so it is taken out again for later tests, and only after
    // the drain so that late ends still reach it.
    WZDiskCache::setBackgroundTaskManager(nullptr);
    // The four changes above need at least one task apiece. More may begin along the way, so the
    // exact test is the balance on the next line.
    EXPECT_GE(manager->begun.load(), 4u);
    EXPECT_EQ(manager->endedCount(), manager->begun.load());
}

} // namespace

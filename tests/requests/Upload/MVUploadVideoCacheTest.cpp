/*
 * Exercises the cache of upload progress records, keyed by source path and stored in info.dat
 * under the library caches folder. Most tests save through one instance and read through a new
 * one, so the answer must have come through the file and not from memory. The others cover damaged
 * or unwritable files, and whether a record still fits the source file it was made from.
 */
#include "Base/QBHttpRequest/Upload/MVUploadVideoCache.h"

#include "support/PlatformTest.h"

#include "platform/Files.h"
#include "platform/Sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MVUploadVideoCacheTest : public testing_support::PlatformTest {
protected:
    fs::path infoFile() const { return platform::Sandbox::libraryCaches() / "info.dat"; }

    fs::path writeSource(const std::string& name, const std::string& bytes) {
        auto path = platform::Sandbox::documents() / name;
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes are written
        // before the path is returned. Opening it also truncates, which lets a test restore a
        // changed file by writing it again.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Sets no file size or sample digest, so a record made here matches no file.
    static MVUploadRecord record(int64_t current, int64_t uploadId, int64_t sectionSize) {
        MVUploadRecord r;
        r.current = current;
        r.uploadId = uploadId;
        r.sectionSize = sectionSize;
        return r;
    }
};

TEST_F(MVUploadVideoCacheTest, RecordsSurviveANewInstance) {
    // With the whole folder gone, saving has to create it as well as the file.
    fs::remove_all(platform::Sandbox::libraryCaches());
    auto source = writeSource("a.mov", std::string(5000, 'v'));
    // The upload id is 2^53 + 1, which a double cannot hold: it would come back ending in 992, and
    // the comparison after reloading would fail.
    auto withIdentity = MVUploadRecord::forFile(source, 5, 9007199254740993LL, 1000);
    ASSERT_TRUE(withIdentity.fileSize);
    ASSERT_TRUE(withIdentity.sampleMd5);
    {
        MVUploadVideoCache cache;
        EXPECT_EQ(cache.infoFilePath(), infoFile());
        cache.saveWithKey(source.string(), withIdentity);
        cache.saveWithKey("/other/b.mov", record(0, 7, 2048));
    }
    ASSERT_TRUE(fs::exists(infoFile()));

    MVUploadVideoCache reloaded;
    EXPECT_EQ(reloaded.read(source.string()), withIdentity);
    EXPECT_EQ(reloaded.read("/other/b.mov"), record(0, 7, 2048));
    EXPECT_FALSE(reloaded.read("/missing.mov"));
    EXPECT_EQ(reloaded.infoDicts().size(), 2u);
}

// The second key is a NUL byte followed by "41". The literal is split because "\041" would be read
// as one character, and the length 3 is given because the NUL would otherwise end the string.
TEST_F(MVUploadVideoCacheTest, KeysThatAreNotUtf8RoundTripAndLaterSavesStillWork) {
    // Paths are bytes: a key that is not UTF-8 (or that looks like an encoded one) must neither make the
    // writer throw nor come back changed.
    const std::vector<std::string> keys = {"/videos/\xff\xfe clip.mp4",
                                           std::string("\0"
                                                       "41",
                                                       3),
                                           "/videos/普通.mp4", "/videos/ascii.mp4"};
    {
        MVUploadVideoCache cache;
        // Each key gets its own numbers, 100 to 103 for the upload ids, so a record returned under
        // the wrong key is noticed.
        for (size_t i = 0; i < keys.size(); ++i)
            cache.saveWithKey(keys[i], record(static_cast<int64_t>(i), 100 + static_cast<int64_t>(i), 4096));
    }
    MVUploadVideoCache reloaded;
    // Two keys that became the same on the way to the file would leave fewer records than keys.
    ASSERT_EQ(reloaded.infoDicts().size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        auto found = reloaded.read(keys[i]);
        ASSERT_TRUE(found) << i;
        EXPECT_EQ(found->uploadId, 100 + static_cast<int64_t>(i));
    }
    // Deleting must find the key that is not UTF-8 again after a reload; a further new instance
    // then sees three of the four records.
    reloaded.deleteInfo(keys[0]);
    EXPECT_EQ(MVUploadVideoCache().infoDicts().size(), keys.size() - 1);
}

TEST_F(MVUploadVideoCacheTest, RemovingAKeyRewritesTheFile) {
    using Remove = std::function<void(MVUploadVideoCache&, const std::string&)>;
    // Saving an empty optional and calling deleteInfo are two ways to remove a record and must
    // have the same effect.
    const std::vector<Remove> removals = {
        [](MVUploadVideoCache& cache, const std::string& key) { cache.saveWithKey(key, std::nullopt); },
        [](MVUploadVideoCache& cache, const std::string& key) { cache.deleteInfo(key); },
    };
    for (size_t i = 0; i < removals.size(); ++i) {
        SCOPED_TRACE(i);
        // Starts each way of removing without earlier records. On the first pass there may be no
        // file, which remove reports by returning false, not by throwing.
        fs::remove(infoFile());
        {
            MVUploadVideoCache cache;
            cache.saveWithKey("/gone.mov", record(3, 11, 1000));
            cache.saveWithKey("/kept.mov", record(1, 12, 1000));
            removals[i](cache, "/gone.mov");
            EXPECT_FALSE(cache.read("/gone.mov"));
        }
        MVUploadVideoCache reloaded;
        EXPECT_FALSE(reloaded.read("/gone.mov"));
        EXPECT_EQ(reloaded.read("/kept.mov"), record(1, 12, 1000));
    }
}

TEST_F(MVUploadVideoCacheTest, DamagedFileGivesNoRecordsAndIsRewrittenOnSave) {
    // From the outside in: an empty file, plain text, JSON cut short, a top level that is not an
    // object, an entry that is not an object, and a field of the wrong type.
    const std::vector<std::string> contents = {
        "",
        "not a property list",
        "{\"/a.mov\": {\"current\": 1",
        "[1, 2, 3]",
        "{\"/a.mov\": \"text\"}",
        "{\"/a.mov\": {\"current\": \"1\", \"uploadId\": 2, \"sectionSize\": 3}}",
    };
    for (const auto& content : contents) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(platform::writeFileAtomically(infoFile(), content));
        MVUploadVideoCache cache;
        EXPECT_TRUE(cache.infoDicts().empty());
        EXPECT_FALSE(cache.read("/a.mov"));

        // The damaged content must not block later saves. The first cache is still alive when the
        // second one loads, so the save itself has to write the file.
        cache.saveWithKey("/b.mov", record(2, 4, 8));
        MVUploadVideoCache reloaded;
        EXPECT_EQ(reloaded.infoDicts().size(), 1u);
        EXPECT_EQ(reloaded.read("/b.mov"), record(2, 4, 8));
    }
}

// Damage is judged entry by entry: the array under the first key is dropped, while the record
// beside it is still read.
TEST_F(MVUploadVideoCacheTest, OneDamagedEntryLeavesTheOthers) {
    ASSERT_TRUE(platform::writeFileAtomically(
        infoFile(), R"({"/bad.mov": [1], "/good.mov": {"current": 2, "uploadId": 3, "sectionSize": 4}})"));
    MVUploadVideoCache cache;
    EXPECT_FALSE(cache.read("/bad.mov"));
    EXPECT_EQ(cache.read("/good.mov"), record(2, 3, 4));
}

TEST_F(MVUploadVideoCacheTest, UnwritableFileKeepsTheRecordsInMemory) {
    // A folder where the file should be: it cannot be read nor replaced.
    fs::create_directories(infoFile());
    MVUploadVideoCache cache;
    EXPECT_TRUE(cache.infoDicts().empty());
    // The write cannot succeed, but the save must not throw, and this instance goes on answering
    // from memory.
    cache.saveWithKey("/a.mov", record(1, 2, 3));
    EXPECT_EQ(cache.read("/a.mov"), record(1, 2, 3));
}

TEST_F(MVUploadVideoCacheTest, RecordMatchesOnlyAnUnchangedSource) {
    const std::string original(3000, 'a');
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
        bool matches;
    };
    // The second case overwrites one byte in place, since opening for both reading and writing
    // does not truncate; the size stays 3000 and only the content gives it away. The third keeps
    // the old bytes and differs by its size, 3001.
    const std::vector<Case> cases = {
        {"unchanged", [](const fs::path&) {}, true},
        {"same size, other first byte",
         [](const fs::path& p) { std::fstream(p, std::ios::in | std::ios::out | std::ios::binary) << 'b'; }, false},
        {"grown", [](const fs::path& p) { std::ofstream(p, std::ios::app | std::ios::binary) << 'a'; }, false},
        {"deleted", [](const fs::path& p) { fs::remove(p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew each time, because the case before may have altered or deleted the file.
        auto source = writeSource("clip.mov", original);
        auto saved = MVUploadRecord::forFile(source, 2, 5, 1000);
        MVUploadVideoCache().saveWithKey(source.string(), saved);

        c.change(source);
        auto reloaded = MVUploadVideoCache().read(source.string());
        // The record is found even when its source is gone; it is matchesFile that turns it down.
        ASSERT_TRUE(reloaded);
        EXPECT_EQ(reloaded->matchesFile(source), c.matches);
    }
}

TEST_F(MVUploadVideoCacheTest, RecordWithoutFileIdentityNeverMatches) {
    auto source = writeSource("clip.mov", "data");
    EXPECT_FALSE(record(1, 2, 3).matchesFile(source));
    // Making a record for a file that does not exist gives one without a digest. It must not match
    // that same absent file, although both sides are equally blank.
    auto missing = MVUploadRecord::forFile(platform::Sandbox::documents() / "none.mov", 0, 1, 10);
    EXPECT_FALSE(missing.sampleMd5);
    EXPECT_FALSE(missing.matchesFile(platform::Sandbox::documents() / "none.mov"));
}

TEST_F(MVUploadVideoCacheTest, SharedInstanceIsOneObject) {
    auto shared = MVUploadVideoCache::sharedUploadVideoInfoCache();
    ASSERT_TRUE(shared);
    // Comparing the pointers shows that both calls return the same object, not two caches with
    // equal content.
    EXPECT_EQ(shared, MVUploadVideoCache::sharedUploadVideoInfoCache());
    EXPECT_EQ(shared->infoFilePath(), infoFile());
}

} // namespace

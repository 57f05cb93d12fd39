/*
 * Checks how voice clips and other keyed data are named, stored and found again through the shared
 * cache. A key and an extension become a file name by hashing, the file lands in the cache's
 * folder under the sandbox, and lookups repeat the same naming to find it. Callback forms report
 * on the main loop, so those tests must run the loop to see a result. The expiry test has to place
 * its files before it first asks for the shared cache, since starting the cache is what clears old
 * clips.
 */
#include "Funtion/Cache/QBLCache.h"
#include "Funtion/Cache/MVCache.h"

#include "CacheTestSupport.h"

#include "platform/Files.h"
#include "platform/Md5.h"
#include "platform/Sandbox.h"

#include <gmock/gmock.h>

namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;

class QBLCacheTest : public cache_test::CacheTest {
protected:
    fs::path voiceFolder() const { return platform::Sandbox::caches() / "com.moravin.qb.WZDiskCache.QBLCache"; }
};

struct NameCase {
    const char* name;
    QBLCache::CacheKey key;
    QBLCache::Extension extension;
    // The text whose MD5 digest names the file, which may be just a part of the key.
    std::string hashedText;
};

class QBLCacheNameTest : public QBLCacheTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(QBLCacheNameTest, NamesTheFileByTheDigestOfTheKeyText) {
    const auto& param = GetParam();
    EXPECT_EQ(QBLCache::cachedFileNameForCacheKey(param.key, param.extension),
              platform::md5Hex(param.hashedText) + param.extension.value_or(""));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QBLCacheNameTest,
    ::testing::Values(NameCase{"PlainHttpByPath", "http://a.example.com:8080/v/1.aac?t=1#x", ".aac", "/v/1.aac"},
                      NameCase{"PlainHttpOtherHost", "http://b.example.org/v/1.aac", ".aac", "/v/1.aac"},
                      NameCase{"PlainHttpEscapesDecoded", "http://h/a%20b/%E4%BD%A0", ".aac", "/a b/\xE4\xBD\xA0"},
                      NameCase{"PlainHttpBadEscapeHashesNothing", "http://h/%FF", ".aac", ""},
                      NameCase{"HttpsWholeText", "https://a.example.com/v/1.aac?t=1", ".aac",
                               "https://a.example.com/v/1.aac?t=1"},
                      NameCase{"UpperCaseSchemeWholeText", "HTTP://a/v", ".aac", "HTTP://a/v"},
                      NameCase{"VoiceKeyWholeText", "1700000000", ".aac", "1700000000"},
                      NameCase{"MissingKey", std::nullopt, ".aac", ""},
                      NameCase{"NoExtension", "1700000000", std::nullopt, "1700000000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QBLCacheTest, DigestIsLowerCaseHex) {
    EXPECT_EQ(QBLCache::cachedFileNameForCacheKey(std::nullopt, std::nullopt), "d41d8cd98f00b204e9800998ecf8427e");
}

// Both accessors hand out one object, so limits or contents changed through either are seen by the
// other. The byte limit is 100 * 1024 * 1024 and the age limit 7 * 86400 seconds.
TEST_F(QBLCacheTest, SharedInstanceIsTheVoiceCacheWithItsLimits) {
    auto file = QBLCache::sharedCache();
    auto voice = MVCache::sharedCache();
    ASSERT_TRUE(voice);
    EXPECT_EQ(file.get(), voice.get());
    EXPECT_EQ(voice->name(), "QBLCache");
    EXPECT_EQ(voice->diskCache()->cacheURL(), voiceFolder());
    EXPECT_EQ(voice->diskCache()->byteLimit(), 104857600u);
    EXPECT_EQ(voice->diskCache()->ageLimit(), 604800.0);
}

TEST_F(QBLCacheTest, VoiceFileRoundTrip) {
    auto voice = MVCache::sharedCache();
    const std::string key = "1700000000";
    EXPECT_FALSE(voice->voiceFileURLWithForCacheKey(key));

    const fs::path recording = sandboxRoot() / "tmp" / "rec.aac";
    cache_test::writeFile(recording, "AAC-bytes");
    // No wait is needed after this call: the clip is in place when it returns, so the lookup below
    // can follow directly.
    voice->setVoiceFile(recording, key);
    const auto url = voice->voiceFileURLWithForCacheKey(key);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->parent_path(), voiceFolder());
    EXPECT_EQ(url->filename().string(), platform::md5Hex(key) + ".aac");
    EXPECT_EQ(platform::readFile(*url), "AAC-bytes");
    EXPECT_EQ(voice->dataForCacheKey(key, ".aac"), "AAC-bytes");
    // The extension is part of the file name, so the same key with another extension is a miss.
    EXPECT_FALSE(voice->dataForCacheKey(key, ".mp3"));
}

TEST_F(QBLCacheTest, MissingSourceFileStoresNothing) {
    auto voice = MVCache::sharedCache();
    voice->setVoiceFile(sandboxRoot() / "no-such.aac", "1");
    bool called = false;
    voice->setFile(sandboxRoot() / "no-such.aac", "1", ".aac", [&](auto&&...) { called = true; });
    // Running the loop and then draining the disk queues gives a stray callback its chance to run
    // before the flag is read. Without this the test would pass merely by looking too early.
    runUntilIdle();
    cache_test::CacheTest::drainDisk();
    EXPECT_FALSE(called);
    EXPECT_FALSE(voice->voiceFileURLWithForCacheKey("1"));
    EXPECT_FALSE(voice->dataForCacheKey("1", ".aac"));
}

TEST_F(QBLCacheTest, AsynchronousBlocksRunOnTheMainLoop) {
    auto cache = QBLCache::sharedCache();
    std::vector<std::string> events;
    cache->setData("data", "http://h/x", ".bin",
                   [&](const WZCache::Ref&, const std::string& name, const std::optional<std::string>& bytes) {
                       EXPECT_TRUE(loop().isCurrent());
                       events.push_back("set " + name + " " + bytes.value_or("none"));
                   });
    // The write must have finished before the lookups are queued, or they could miss. The vector
    // needs no lock because the callbacks come on the loop that this thread runs.
    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 1; }));
    cache->dataForCacheKey("http://other/x", ".bin", [&](const auto&, const auto&, const auto& bytes) {
        events.push_back("data " + bytes.value_or("none"));
    });
    cache->fileURLWithForCacheKey("http://h/x", ".bin",
                                  [&](const auto&, const auto&, const std::any& object, const auto& url) {
                                      events.push_back(std::string("url ") + (object.has_value() ? "object " : "") +
                                                       (url ? url->filename().string() : "none"));
                                  });
    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 3; }));
    const std::string name = platform::md5Hex("/x") + ".bin";
    // The two lookups travel different roads, so their order is open.
    EXPECT_THAT(events, ::testing::UnorderedElementsAre("set " + name + " data", "data data", "url " + name));
}

// One clip lies a second beyond the seven days and the other a minute within them. They are
// written under the names the cache would give them, so it can find them by key.
TEST_F(QBLCacheTest, ClipUnusedForSevenDaysIsGoneAfterTheNextStart) {
    const double now = loop().now();
    const auto stale = voiceFolder() / (platform::md5Hex("1") + ".aac");
    const auto recent = voiceFolder() / (platform::md5Hex("2") + ".aac");
    cache_test::writeFile(stale, "old clip");
    cache_test::writeFile(recent, "new clip");
    cache_test::setModificationDate(stale, now - 604800 - 1);
    cache_test::setModificationDate(recent, now - 604800 + 60);

    auto voice = MVCache::sharedCache();
    EXPECT_FALSE(voice->voiceFileURLWithForCacheKey("1"));
    EXPECT_TRUE(voice->voiceFileURLWithForCacheKey("2"));
    // The expired clip must be gone from the size records as well as from the lookups.
    EXPECT_EQ(voice->diskByteCount(), cache_test::allocatedSize(recent));
}

} // namespace

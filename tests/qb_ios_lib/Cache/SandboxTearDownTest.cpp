#include "Funtion/Cache/WZDiskCache.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

namespace {

using SandboxTearDownTest = testing_support::PlatformTest;

// A write queued just before the test ends lands before the sandbox goes, not after it, where it would make
// the removed folder again and leave it behind in the temporary folder.
TEST_F(SandboxTearDownTest, AQueuedCacheWriteLandsBeforeTheSandboxIsRemoved) {
    for (int round = 0; round < 20; ++round) {
        const auto root = sandboxRoot();
        auto cache = WZDiskCache::create("LateWriter");
        ASSERT_TRUE(cache);
        auto written = std::make_shared<std::atomic<bool>>(false);
        cache->setRaw("bytes", "key", [written](auto&&...) { *written = true; });
        TearDown(); // with the cache still held, as by a fixture's member that outlives it
        cache.reset();
        EXPECT_TRUE(*written) << "round " << round;
        WZDiskCache::sharedQueue()->sync([] {});
        WZDiskCache::sharedTrashQueue()->sync([] {});
        EXPECT_FALSE(std::filesystem::exists(root)) << "round " << round;
        if (HasFailure())
            return;
        SetUp();
    }
}

} // namespace

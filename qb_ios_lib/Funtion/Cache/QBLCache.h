#pragma once

#include "Funtion/Cache/WZCache.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// A file cache for whole files identified by a URL, on the raw form of the two-level cache. A file is stored
// under the MD5 of its URL plus the caller's extension, so it keeps a real extension on disk and can be handed
// to players and uploaders by its file URL. The disk half is bounded to 100 MiB and 7 days without use.
// Blocks of the asynchronous forms run on the main run loop.
class QBLCache : public WZCache {
public:
    // The URL's text as the caller has it; nothing for a missing URL.
    using CacheKey = std::optional<std::string>;
    using Extension = std::optional<std::string>;

    static constexpr uint64_t kDiskByteLimit = 104857600; // 100 MiB of allocated space
    static constexpr double kDiskAgeLimit = 604800.0;     // 7 days

    // The one process-wide file cache, named "QBLCache" (the voice cache is the same object).
    static std::shared_ptr<QBLCache> sharedCache();
    // In the platform's caches directory; nothing when the name is empty.
    static std::shared_ptr<QBLCache> create(const std::string& name);

    // MD5 of the key text (the path for "http://" keys) as 32 lower-case hex digits, then the extension.
    static std::string cachedFileNameForCacheKey(const CacheKey& cacheKey, const Extension& extension);

    // Synchronous forms: return when the work is done.
    void setData(std::string bytes, const CacheKey& cacheKey, const Extension& extension);
    // Nothing is stored when the file cannot be read.
    void setFile(const std::filesystem::path& path, const CacheKey& cacheKey, const Extension& extension);
    std::optional<std::string> dataForCacheKey(const CacheKey& cacheKey, const Extension& extension);
    // Asks the disk alone: a file kept only in memory (its write failed) gives nothing.
    WZDiskCache::FileURL fileURLWithForCacheKey(const CacheKey& cacheKey, const Extension& extension);

    // Asynchronous forms: return at once; a given block runs later on the main run loop.
    void setData(std::string bytes, const CacheKey& cacheKey, const Extension& extension, RawBlock block);
    void setFile(const std::filesystem::path& path, const CacheKey& cacheKey, const Extension& extension,
                 RawBlock block);
    void dataForCacheKey(const CacheKey& cacheKey, const Extension& extension, RawBlock block);
    void fileURLWithForCacheKey(const CacheKey& cacheKey, const Extension& extension, WZDiskCache::ObjectBlock block);

    QBLCache(Passkey key, std::string name, const std::filesystem::path& rootPath);

protected:
    // Sets the disk limits on a newly made cache.
    static void configure(QBLCache& cache);
};

#pragma once

#include "Funtion/Cache/QBLCache.h"

#include <filesystem>
#include <memory>

// The voice-clip cache: recorded clips stored as ".aac" files in the file cache.
class MVCache : public QBLCache {
public:
    static constexpr const char* kVoiceExtension = ".aac";

    // The same object as QBLCache::sharedCache().
    static std::shared_ptr<MVCache> sharedCache();

    // Returns once the clip is in memory and on disk; a missing or unreadable file stores nothing.
    void setVoiceFile(const std::filesystem::path& path, const CacheKey& cacheKey);
    // The stored clip's file, or nothing when it was never stored or has been trimmed.
    WZDiskCache::FileURL voiceFileURLWithForCacheKey(const CacheKey& cacheKey);

    MVCache(Passkey key, std::string name, const std::filesystem::path& rootPath);

private:
    friend class QBLCache;
    static std::shared_ptr<MVCache> create(const std::string& name);
};

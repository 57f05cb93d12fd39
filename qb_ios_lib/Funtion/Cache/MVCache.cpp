/*
 * Stores and finds voice clips by passing each call to the base cache with the ".aac" extension,
 * which becomes part of the stored name, so both directions must use the same one.
 */
#include "Funtion/Cache/MVCache.h"

#include "platform/Sandbox.h"

MVCache::MVCache(Passkey key, std::string name, const std::filesystem::path& rootPath)
    : QBLCache(key, std::move(name), rootPath) {}

std::shared_ptr<MVCache> MVCache::create(const std::string& name) {
    auto cache = make<MVCache>(name, platform::Sandbox::caches());
    if (cache)
        configure(*cache);
    return cache;
}

std::shared_ptr<MVCache> MVCache::sharedCache() {
    // The cast succeeds because the base makes its shared object through create() above.
    return std::dynamic_pointer_cast<MVCache>(QBLCache::sharedCache());
}

void MVCache::setVoiceFile(const std::filesystem::path& path, const CacheKey& cacheKey) {
    setFile(path, cacheKey, std::string(kVoiceExtension));
}

WZDiskCache::FileURL MVCache::voiceFileURLWithForCacheKey(const CacheKey& cacheKey) {
    return fileURLWithForCacheKey(cacheKey, std::string(kVoiceExtension));
}

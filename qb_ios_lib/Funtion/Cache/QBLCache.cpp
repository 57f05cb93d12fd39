#include "Funtion/Cache/QBLCache.h"

#include "Funtion/Cache/MVCache.h"

#include "platform/Dispatch.h"
#include "platform/Files.h"
#include "platform/Hex.h"
#include "platform/Md5.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "platform/Utf8.h"

#include <spdlog/spdlog.h>

namespace {

// The path of an "http://" URL as the platform's URL type gives it: no scheme, host, port, query or fragment,
// percent escapes decoded, a trailing slash dropped. Nothing when the escapes do not decode to UTF-8.
std::optional<std::string> httpPath(std::string_view url) {
    std::string_view rest = url.substr(std::string_view("http://").size());
    const size_t pathStart = rest.find_first_of("/?#");
    if (pathStart == std::string_view::npos || rest[pathStart] != '/')
        return std::string();
    rest = rest.substr(pathStart);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.size() > 1 && rest.back() == '/')
        rest.remove_suffix(1);
    return platform::utf8::percentDecode(rest);
}

// The text that names a key: plain-HTTP keys by their path alone, every other key by its whole text.
std::string keyText(const QBLCache::CacheKey& cacheKey) {
    if (!cacheKey)
        return {};
    if (cacheKey->starts_with("http://"))
        return httpPath(*cacheKey).value_or(std::string());
    return platform::utf8::isValid(*cacheKey) ? *cacheKey : std::string();
}

} // namespace

QBLCache::QBLCache(Passkey key, std::string name, const std::filesystem::path& rootPath)
    : WZCache(key, std::move(name), rootPath) {}

void QBLCache::configure(QBLCache& cache) {
    cache.diskCache()->setByteLimit(kDiskByteLimit);
    cache.diskCache()->setAgeLimit(kDiskAgeLimit);
}

std::shared_ptr<QBLCache> QBLCache::create(const std::string& name) {
    auto cache = make<QBLCache>(name, platform::Sandbox::caches());
    if (cache)
        configure(*cache);
    return cache;
}

std::shared_ptr<QBLCache> QBLCache::sharedCache() {
    // Always made as the voice cache, so MVCache::sharedCache() finds its own class whoever asks first.
    return platform::Shared<QBLCache>::get([] { return MVCache::create("QBLCache"); });
}

std::string QBLCache::cachedFileNameForCacheKey(const CacheKey& cacheKey, const Extension& extension) {
    auto name = platform::md5Hex(keyText(cacheKey));
    if (extension)
        name += *extension;
    return name;
}

// MARK: - synchronous forms

void QBLCache::setData(std::string bytes, const CacheKey& cacheKey, const Extension& extension) {
    setRaw(std::move(bytes), cachedFileNameForCacheKey(cacheKey, extension));
}

void QBLCache::setFile(const std::filesystem::path& path, const CacheKey& cacheKey, const Extension& extension) {
    auto bytes = platform::readFile(path);
    if (!bytes) {
        spdlog::error("QBLCache: cannot read {}", path.string());
        return;
    }
    setData(std::move(*bytes), cacheKey, extension);
}

std::optional<std::string> QBLCache::dataForCacheKey(const CacheKey& cacheKey, const Extension& extension) {
    return rawForKey(cachedFileNameForCacheKey(cacheKey, extension));
}

WZDiskCache::FileURL QBLCache::fileURLWithForCacheKey(const CacheKey& cacheKey, const Extension& extension) {
    return diskCache()->fileURLForKey(cachedFileNameForCacheKey(cacheKey, extension));
}

// MARK: - asynchronous forms

namespace {

// The lower layer always gets a block, so its work runs whether or not the caller asked to hear back.
WZCache::RawBlock onMainQueue(WZCache::RawBlock block) {
    return [block = std::move(block)](const WZCache::Ref& cache, const std::string& key,
                                      const std::optional<std::string>& bytes) {
        if (block)
            platform::DispatchQueue::mainQueue()->async([block, cache, key, bytes] { block(cache, key, bytes); });
    };
}

} // namespace

void QBLCache::setData(std::string bytes, const CacheKey& cacheKey, const Extension& extension, RawBlock block) {
    setRaw(std::move(bytes), cachedFileNameForCacheKey(cacheKey, extension), onMainQueue(std::move(block)));
}

void QBLCache::setFile(const std::filesystem::path& path, const CacheKey& cacheKey, const Extension& extension,
                       RawBlock block) {
    auto bytes = platform::readFile(path);
    if (!bytes) {
        spdlog::error("QBLCache: cannot read {}", path.string());
        return;
    }
    setData(std::move(*bytes), cacheKey, extension, std::move(block));
}

void QBLCache::dataForCacheKey(const CacheKey& cacheKey, const Extension& extension, RawBlock block) {
    rawForKey(cachedFileNameForCacheKey(cacheKey, extension), onMainQueue(std::move(block)));
}

void QBLCache::fileURLWithForCacheKey(const CacheKey& cacheKey, const Extension& extension,
                                      WZDiskCache::ObjectBlock block) {
    diskCache()->fileURLForKey(
        cachedFileNameForCacheKey(cacheKey, extension),
        [block = std::move(block)](const WZDiskCache::Ref& cache, const std::string& key, const std::any& object,
                                   const WZDiskCache::FileURL& fileURL) {
            if (block)
                platform::DispatchQueue::mainQueue()->async(
                    [block, cache, key, object, fileURL] { block(cache, key, object, fileURL); });
        });
}

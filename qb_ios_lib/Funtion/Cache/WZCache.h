#pragma once

#include "Funtion/Cache/WZDiskCache.h"
#include "Funtion/Cache/WZMemoryCache.h"

#include "platform/Dispatch.h"

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// One memory cache in front of one disk cache under one name. Reads try memory first and fall back to disk,
// refilling memory; writes, removals and trims go to both halves and report once both are done. Values come as
// objects (std::any; on disk through the disk half's archiver) or as raw bytes (std::string, held in memory as
// a std::string inside the std::any and on disk unchanged). Keys are file names on disk, so the keys the disk
// half refuses are refused here too. Callbacks run on the cache's own concurrent queue.
class WZCache : public std::enable_shared_from_this<WZCache> {
public:
    using Ref = std::shared_ptr<WZCache>;
    using ObjectBlock = std::function<void(const Ref& cache, const std::string& key, const std::any& object)>;
    using RawBlock =
        std::function<void(const Ref& cache, const std::string& key, const std::optional<std::string>& bytes)>;
    using CacheBlock = std::function<void(const Ref& cache)>;

    // In the platform's caches directory. Nothing when the name is empty.
    static Ref create(const std::string& name);
    static Ref create(const std::string& name, const std::filesystem::path& rootPath);
    // "WZCacheShared"; nothing in the application asks for it.
    static Ref sharedCache();
    virtual ~WZCache();
    WZCache(const WZCache&) = delete;
    WZCache& operator=(const WZCache&) = delete;

    const std::string& name() const { return name_; }
    const platform::DispatchQueueRef& queue() const { return queue_; }
    const WZDiskCache::Ref& diskCache() const { return diskCache_; }
    const WZMemoryCache::Ref& memoryCache() const { return memoryCache_; }
    // The disk half's byte count, read on the disk queue.
    uint64_t diskByteCount() const;
    std::string description() const;

    // Asynchronous forms; an invalid key, an empty object or a missing required block makes them do nothing.
    void objectForKey(const std::string& key, ObjectBlock block);
    void rawForKey(const std::string& key, RawBlock block);
    void setObject(std::any object, const std::string& key, ObjectBlock block);
    void setRaw(std::string bytes, const std::string& key, RawBlock block);
    void removeObjectForKey(const std::string& key, ObjectBlock block);
    void trimToDate(double date, CacheBlock block);
    void removeAllObjects(CacheBlock block);

    // Synchronous twins: wait without a time limit. Refused (logged, nothing done) on any queue of this cache.
    std::any objectForKey(const std::string& key);
    std::optional<std::string> rawForKey(const std::string& key);
    void setObject(std::any object, const std::string& key);
    void setRaw(std::string bytes, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void trimToDate(double date);
    void removeAllObjects();

protected:
    struct Passkey {};

public:
    WZCache(Passkey, std::string name, const std::filesystem::path& rootPath);

protected:
    // A cache of class T (this class or a subclass); nothing when the name is empty.
    template <class T> static std::shared_ptr<T> make(const std::string& name, const std::filesystem::path& rootPath) {
        if (name.empty())
            return nullptr;
        return std::make_shared<T>(Passkey{}, name, rootPath);
    }

private:
    bool refuseSynchronousCall(const char* operation) const;
    // Runs done on the cache's queue, with the cache, once both halves have called back.
    template <class Halves> void onBoth(Halves halves, std::function<void(const Ref&)> done);

    const std::string name_;
    platform::DispatchQueueRef queue_;
    WZDiskCache::Ref diskCache_;
    WZMemoryCache::Ref memoryCache_;
};

#pragma once

#include "Funtion/Cache/WZCacheSupport.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

// Objects in memory by key, with optional cost and age limits; emptied on memory warnings and on entering the
// background. Values are std::any: a shared_ptr to a model, or the bytes (std::string) of a file; an empty
// std::any means "none". Lookups run side by side on the cache's concurrent queue, every change runs alone as a
// barrier. Callbacks of changes run on that queue after the change. The synchronous forms run on the caller's
// thread as barriers of that queue.
class WZMemoryCache : public std::enable_shared_from_this<WZMemoryCache> {
public:
    using Ref = std::shared_ptr<WZMemoryCache>;
    using ObjectBlock = std::function<void(const Ref& cache, const std::string& key, const std::any& object)>;
    using CacheBlock = std::function<void(const Ref& cache)>;

    static Ref create();
    // One process-wide memory cache; nothing in the application asks for it.
    static Ref sharedCache();
    ~WZMemoryCache();
    WZMemoryCache(const WZMemoryCache&) = delete;
    WZMemoryCache& operator=(const WZMemoryCache&) = delete;

    // Asynchronous forms. An empty key, an empty object or a missing required block makes them do nothing.
    void objectForKey(const std::string& key, ObjectBlock block);
    void setObject(std::any object, const std::string& key, ObjectBlock block);
    void setObject(std::any object, const std::string& key, uint64_t cost, ObjectBlock block);
    void removeObjectForKey(const std::string& key, ObjectBlock block);
    void trimToDate(double date, CacheBlock block);
    void trimToCost(uint64_t cost, CacheBlock block);
    void trimToCostByDate(uint64_t cost, CacheBlock block);
    void removeAllObjects(CacheBlock block);
    void enumerateObjectsWithBlock(ObjectBlock block, CacheBlock completionBlock);

    // Synchronous twins: wait without a time limit. Refused (logged, nothing done) on the cache's own queue.
    std::any objectForKey(const std::string& key);
    void setObject(std::any object, const std::string& key);
    void setObject(std::any object, const std::string& key, uint64_t cost);
    void removeObjectForKey(const std::string& key);
    void trimToDate(double date);
    void trimToCost(uint64_t cost);
    void trimToCostByDate(uint64_t cost);
    void removeAllObjects();
    void enumerateObjectsWithBlock(ObjectBlock block);

    uint64_t totalCost() const;
    uint64_t costLimit() const;
    void setCostLimit(uint64_t costLimit);
    // Seconds; 0 = no limit. Each change starts a repeating trim every ageLimit seconds.
    double ageLimit() const;
    void setAgeLimit(double ageLimit);

    bool removeAllObjectsOnMemoryWarning() const { return removeAllObjectsOnMemoryWarning_; }
    void setRemoveAllObjectsOnMemoryWarning(bool value) { removeAllObjectsOnMemoryWarning_ = value; }
    bool removeAllObjectsOnEnteringBackground() const { return removeAllObjectsOnEnteringBackground_; }
    void setRemoveAllObjectsOnEnteringBackground(bool value) { removeAllObjectsOnEnteringBackground_ = value; }

    // Hooks run inside the barrier of the change; they must not call the synchronous forms of this cache.
    void setWillAddObjectBlock(ObjectBlock block);
    void setDidAddObjectBlock(ObjectBlock block);
    void setWillRemoveObjectBlock(ObjectBlock block);
    void setDidRemoveObjectBlock(ObjectBlock block);
    void setWillRemoveAllObjectsBlock(CacheBlock block);
    void setDidRemoveAllObjectsBlock(CacheBlock block);
    void setDidReceiveMemoryWarningBlock(CacheBlock block);
    void setDidEnterBackgroundBlock(CacheBlock block);
    ObjectBlock willAddObjectBlock() const;
    ObjectBlock didAddObjectBlock() const;
    ObjectBlock willRemoveObjectBlock() const;
    ObjectBlock didRemoveObjectBlock() const;
    CacheBlock willRemoveAllObjectsBlock() const;
    CacheBlock didRemoveAllObjectsBlock() const;
    CacheBlock didReceiveMemoryWarningBlock() const;
    CacheBlock didEnterBackgroundBlock() const;

    const platform::DispatchQueueRef& queue() const { return queue_; }
    std::string description() const;

    void handleMemoryWarning();
    void handleApplicationBackgrounding();

private:
    struct Passkey {};

public:
    explicit WZMemoryCache(Passkey);

private:
    struct Entry {
        std::any object;
        double date = 0;
        uint64_t cost = 0;
        uint64_t use = 0; // orders uses that share one clock reading
    };

    // Queued work holds the cache weakly and does nothing once it is gone.
    void barrier(std::function<void(const Ref&)> work);
    void read(std::function<void(const Ref&)> work);
    // The change as a barrier, then the caller's block as a read.
    void changeThenReport(std::function<void(const Ref&)> change, CacheBlock block);
    // The synchronous forms: the work runs on the caller's thread as a barrier of the queue.
    template <class F> void barrierNow(F&& work);
    template <class T> T readValue(const T& field) const;
    bool refuseSynchronousCall(const char* operation) const;

    // Inside barriers.
    void storeObject(const Ref& self, const std::string& key, std::any object, uint64_t cost, double date);
    void removeObjectAndExecuteBlocksForKey(const Ref& self, const std::string& key);
    void removeAll(const Ref& self);
    // Every entry, least recently used first.
    void walk(const Ref& self, const ObjectBlock& block);
    void trimMemoryToDate(const Ref& self, double date);
    void trimToCostLimit(const Ref& self, uint64_t limit);
    void trimToCostLimitByDate(const Ref& self, uint64_t limit);
    void trimToAgeLimitRecursively(const Ref& self);
    void handleLifeCycleEvent(bool clear, CacheBlock WZMemoryCache::*hook);

    platform::DispatchQueueRef queue_;
    std::unordered_map<std::string, Entry> entries_;
    uint64_t totalCost_ = 0;
    uint64_t costLimit_ = 0;
    double ageLimit_ = 0;
    uint64_t nextUse_ = 0;
    std::atomic<bool> removeAllObjectsOnMemoryWarning_{true};
    std::atomic<bool> removeAllObjectsOnEnteringBackground_{true};

    ObjectBlock willAddObjectBlock_;
    ObjectBlock didAddObjectBlock_;
    ObjectBlock willRemoveObjectBlock_;
    ObjectBlock didRemoveObjectBlock_;
    CacheBlock willRemoveAllObjectsBlock_;
    CacheBlock didRemoveAllObjectsBlock_;
    CacheBlock didReceiveMemoryWarningBlock_;
    CacheBlock didEnterBackgroundBlock_;

    platform::NotificationToken memoryWarningToken_;
    platform::NotificationToken backgroundToken_;
};

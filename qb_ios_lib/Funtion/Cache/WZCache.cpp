/*
 * Puts a memory cache in front of a disk cache and makes the two answer as one. A read goes from
 * the cache's queue to the memory half and, on a miss, to the disk half, whose find is handed back
 * to memory before the answer returns to the cache's queue. A change goes to both halves at once
 * through onBoth, which reports after the second has called back. The synchronous forms start the
 * asynchronous ones and block on a semaphore, so they must not run on the queues those callbacks
 * need.
 */
#include "Funtion/Cache/WZCache.h"

#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>

namespace {

const std::string& cacheLabel() {
    // append rather than +: GCC 12 warns of an overflow, which cannot happen, in the moved temporary.
    static const std::string label = std::string(WZCacheLabelPrefix).append("WZCache");
    return label;
}

using Leave = std::function<void()>;

} // namespace

// Members are initialised in their declared order, so name_ is set before the disk half is made
// from it; the parameter has been moved from by then.
WZCache::WZCache(Passkey, std::string name, const std::filesystem::path& rootPath)
    : name_(std::move(name)),
      queue_(platform::DispatchQueue::concurrent(cacheLabel() + "." + wzcache_detail::addressText(this))),
      diskCache_(WZDiskCache::create(name_, rootPath)), memoryCache_(WZMemoryCache::create()) {}

WZCache::~WZCache() = default;

WZCache::Ref WZCache::create(const std::string& name) {
    return create(name, platform::Sandbox::caches());
}

WZCache::Ref WZCache::create(const std::string& name, const std::filesystem::path& rootPath) {
    return make<WZCache>(name, rootPath);
}

WZCache::Ref WZCache::sharedCache() {
    return platform::Shared<WZCache>::get([] { return create("WZCacheShared"); });
}

std::string WZCache::description() const {
    return cacheLabel() + "." + name_ + "." + wzcache_detail::addressText(this);
}

// Reads directly when already on the disk queue, because a sync call from a serial queue to itself
// would never return.
uint64_t WZCache::diskByteCount() const {
    if (WZDiskCache::sharedQueue()->isCurrent())
        return diskCache_->byteCount();
    uint64_t count = 0;
    WZDiskCache::sharedQueue()->sync([&] { count = diskCache_->byteCount(); });
    return count;
}

// True when the caller runs on the queue of this cache, of its memory half or of the disk. A wait
// there would hold a thread the callback may need; on the serial disk queue the awaited work could
// never start.
bool WZCache::refuseSynchronousCall(const char* operation) const {
    if (!queue_->isCurrent() && !memoryCache_->queue()->isCurrent() && !WZDiskCache::sharedQueue()->isCurrent())
        return false;
    spdlog::error("{}: synchronous {} on one of the cache's queues refused", description(), operation);
    return true;
}

// halves starts the operation on both halves, each with the Leave as its callback. Without done
// the Leave is empty and tests false, so the callers pass null blocks and no group is made. With
// done, each half must call Leave exactly once: a missing call would keep done from ever running.
template <class Halves> void WZCache::onBoth(Halves halves, std::function<void(const Ref&)> done) {
    if (!done) {
        halves(Leave());
        return;
    }
    // Entered once for each half before either starts, so a half that calls back at once finds an
    // enter to match its leave.
    auto group = std::make_shared<platform::DispatchGroup>();
    group->enter();
    group->enter();
    halves(Leave([group] { group->leave(); }));
    group->notify(queue_,
                  platform::weakCall(weak_from_this(), [done = std::move(done)](const Ref& self) { done(self); }));
}

namespace {
// A read's answer goes back on the cache's own queue, and only while the cache lives.
template <class Block, class Value>
void answerOnQueue(WZCache& cache, const std::string& key, const Block& block, Value value) {
    cache.queue()->async(platform::weakCall(
        cache.weak_from_this(),
        [key, block, value = std::move(value)](const std::shared_ptr<WZCache>& self) { block(self, key, value); }));
}
} // namespace

// MARK: - reads

void WZCache::objectForKey(const std::string& key, ObjectBlock block) {
    if (!WZDiskCache::isValidKey(key) || !block)
        return;
    // Each hop holds the cache weakly and locks it again, so a pending read does not keep the
    // cache alive. If the cache goes between two hops, the read ends there and block is not
    // called.
    queue_->async([weak = weak_from_this(), key, block = std::move(block)] {
        auto self = weak.lock();
        if (!self)
            return;
        self->memoryCache_->objectForKey(
            key, [weak, block](const auto&, const std::string& key, const std::any& object) {
                auto self = weak.lock();
                if (!self)
                    return;
                if (object.has_value()) {
                    // Keeps the file's date in step with the use, so the disk's age limit counts from this read.
                    self->diskCache_->fileURLForKey(key, [](const auto&, const auto&, const auto&, const auto&) {});
                    answerOnQueue(*self, key, block, object);
                    return;
                }
                self->diskCache_->objectForKey(
                    key, [weak, block](const auto&, const std::string& key, const std::any& object, const auto&) {
                        auto self = weak.lock();
                        if (!self)
                            return;
                        // An empty object is a miss on disk too: block still gets it, but memory
                        // is left alone. The answer does not wait for the refill.
                        if (object.has_value())
                            self->memoryCache_->setObject(object, key, nullptr);
                        answerOnQueue(*self, key, block, object);
                    });
            });
    });
}

void WZCache::rawForKey(const std::string& key, RawBlock block) {
    if (!WZDiskCache::isValidKey(key) || !block)
        return;
    queue_->async([weak = weak_from_this(), key, block = std::move(block)] {
        auto self = weak.lock();
        if (!self)
            return;
        self->memoryCache_->objectForKey(key, [weak, block](const auto&, const std::string& key,
                                                            const std::any& object) {
            auto self = weak.lock();
            if (!self)
                return;
            // The pointer form of any_cast gives null instead of throwing, both for an empty any
            // and for an entry of another type. So only an entry held as a std::string, the form
            // setRaw and the refill below use, is answered from memory.
            if (const auto* bytes = std::any_cast<std::string>(&object)) {
                self->diskCache_->fileURLForKey(key, [](const auto&, const auto&, const auto&, const auto&) {});
                answerOnQueue(*self, key, block, std::optional<std::string>(*bytes));
                return;
            }
            // An object entry in memory has no bytes; its archive on disk does, but must not replace the object.
            const bool refill = !object.has_value();
            self->diskCache_->rawForKey(key,
                                        [weak, block, refill](const auto&, const std::string& key,
                                                              const std::optional<std::string>& bytes, const auto&) {
                                            auto self = weak.lock();
                                            if (!self)
                                                return;
                                            // With a decoded object in memory and its archive on
                                            // disk, refill is false: block gets the archive's
                                            // bytes and memory keeps the object. With nothing in
                                            // memory the bytes are stored as a std::string, which
                                            // a later raw read can find above.
                                            if (bytes && refill)
                                                self->memoryCache_->setObject(std::any(*bytes), key, nullptr);
                                            answerOnQueue(*self, key, block, bytes);
                                        });
        });
    });
}

// MARK: - changes

void WZCache::setObject(std::any object, const std::string& key, ObjectBlock block) {
    if (!WZDiskCache::isValidKey(key) || !object.has_value())
        return;
    // The callback carries its own copy of the object and reports that copy once both halves are
    // done. The leave lambdas drop the halves' own results, so block cannot tell from its
    // arguments whether the disk write succeeded.
    std::function<void(const Ref&)> done;
    if (block)
        done = [block = std::move(block), key, object](const Ref& self) { block(self, key, object); };
    onBoth(
        [&](const Leave& leave) {
            memoryCache_->setObject(
                object, key,
                leave ? WZMemoryCache::ObjectBlock([leave](const auto&, const auto&, const auto&) { leave(); })
                      : nullptr);
            diskCache_->setObject(object, key,
                                  leave ? WZDiskCache::ObjectBlock(
                                              [leave](const auto&, const auto&, const auto&, const auto&) { leave(); })
                                        : nullptr);
        },
        std::move(done));
}

void WZCache::setRaw(std::string bytes, const std::string& key, RawBlock block) {
    if (!WZDiskCache::isValidKey(key))
        return;
    std::function<void(const Ref&)> done;
    if (block)
        done = [block = std::move(block), key, bytes](const Ref& self) { block(self, key, bytes); };
    onBoth(
        [&](const Leave& leave) {
            memoryCache_->setObject(
                std::any(bytes), key,
                leave ? WZMemoryCache::ObjectBlock([leave](const auto&, const auto&, const auto&) { leave(); })
                      : nullptr);
            // Moves bytes away, so it has to stay after the memory half, which is given a copy
            // above.
            diskCache_->setRaw(
                std::move(bytes), key,
                leave ? WZDiskCache::RawBlock([leave](const auto&, const auto&, const auto&, const auto&) { leave(); })
                      : nullptr);
        },
        std::move(done));
}

void WZCache::removeObjectForKey(const std::string& key, ObjectBlock block) {
    if (!WZDiskCache::isValidKey(key))
        return;
    std::function<void(const Ref&)> done;
    if (block)
        done = [block = std::move(block), key](const Ref& self) { block(self, key, std::any()); };
    onBoth(
        [&](const Leave& leave) {
            memoryCache_->removeObjectForKey(
                key, leave ? WZMemoryCache::ObjectBlock([leave](const auto&, const auto&, const auto&) { leave(); })
                           : nullptr);
            diskCache_->removeObjectForKey(
                key, leave ? WZDiskCache::ObjectBlock(
                                 [leave](const auto&, const auto&, const auto&, const auto&) { leave(); })
                           : nullptr);
        },
        std::move(done));
}

// The disk half removes files last used strictly before the date, in seconds; at or below
// WZDistantPast it clears everything instead.
void WZCache::trimToDate(double date, CacheBlock block) {
    onBoth(
        [&](const Leave& leave) {
            memoryCache_->trimToDate(date,
                                     leave ? WZMemoryCache::CacheBlock([leave](const auto&) { leave(); }) : nullptr);
            diskCache_->trimToDate(date, leave ? WZDiskCache::CacheBlock([leave](const auto&) { leave(); }) : nullptr);
        },
        std::move(block));
}

void WZCache::removeAllObjects(CacheBlock block) {
    onBoth(
        [&](const Leave& leave) {
            memoryCache_->removeAllObjects(leave ? WZMemoryCache::CacheBlock([leave](const auto&) { leave(); })
                                                 : nullptr);
            diskCache_->removeAllObjects(leave ? WZDiskCache::CacheBlock([leave](const auto&) { leave(); }) : nullptr);
        },
        std::move(block));
}

// MARK: - synchronous forms

std::any WZCache::objectForKey(const std::string& key) {
    // The key is checked here as well as in the asynchronous form: that form drops a bad key
    // without calling back, and the wait below would never end.
    if (!WZDiskCache::isValidKey(key) || refuseSynchronousCall("objectForKey"))
        return {};
    std::any result;
    platform::DispatchSemaphore done;
    // Passing a block selects the asynchronous overload. The lambda may refer to these locals
    // because the function does not return before the signal, and result is assigned first so that
    // the woken caller sees it.
    objectForKey(key, [&](const Ref&, const std::string&, const std::any& object) {
        result = object;
        done.signal();
    });
    done.wait();
    return result;
}

std::optional<std::string> WZCache::rawForKey(const std::string& key) {
    if (!WZDiskCache::isValidKey(key) || refuseSynchronousCall("rawForKey"))
        return std::nullopt;
    std::optional<std::string> result;
    platform::DispatchSemaphore done;
    rawForKey(key, [&](const Ref&, const std::string&, const std::optional<std::string>& bytes) {
        result = bytes;
        done.signal();
    });
    done.wait();
    return result;
}

void WZCache::setObject(std::any object, const std::string& key) {
    if (!WZDiskCache::isValidKey(key) || !object.has_value() || refuseSynchronousCall("setObject"))
        return;
    // The extra argument signal selects the asynchronous overload; without it this function would
    // call itself. The checks above cover the cases in which that overload returns without calling
    // signal.
    wzcache_detail::waitForCallback([&](auto signal) { setObject(std::move(object), key, signal); });
}

void WZCache::setRaw(std::string bytes, const std::string& key) {
    if (!WZDiskCache::isValidKey(key) || refuseSynchronousCall("setRaw"))
        return;
    wzcache_detail::waitForCallback([&](auto signal) { setRaw(std::move(bytes), key, signal); });
}

void WZCache::removeObjectForKey(const std::string& key) {
    if (!WZDiskCache::isValidKey(key) || refuseSynchronousCall("removeObjectForKey"))
        return;
    wzcache_detail::waitForCallback([&](auto signal) { removeObjectForKey(key, signal); });
}

void WZCache::trimToDate(double date) {
    if (refuseSynchronousCall("trimToDate"))
        return;
    wzcache_detail::waitForCallback([&](auto signal) { trimToDate(date, signal); });
}

void WZCache::removeAllObjects() {
    if (refuseSynchronousCall("removeAllObjects"))
        return;
    wzcache_detail::waitForCallback([&](auto signal) { removeAllObjects(signal); });
}

/*
 * Keeps objects in memory by string key, bounded by a total cost and an age limit that evict the
 * least recently used entries first. Entries, cost total, limits and hooks are one shared state
 * guarded by a concurrent queue private to each cache: changes run as barriers, alone, while
 * lookups and completion callbacks run as ordinary blocks that may overlap. Asynchronous calls
 * queue their work and return; synchronous ones run it on the caller's thread under a barrier and
 * are refused on the cache's own queue. Both forms end in the same routines at the bottom, which
 * expect to be inside a barrier.
 */
#include "Funtion/Cache/WZMemoryCache.h"

#include "platform/Application.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>
#include <spdlog/spdlog.h>
#include <vector>

namespace {

// The clock behind each entry's date and the age limit. Public calls read it before queuing their
// work, so a date tells when the caller asked, not when the queue got round to it.
double memoryCacheNow() {
    return platform::RunLoop::main().now();
}

const std::string& memoryLabel() {
    static const std::string label = std::string(WZCacheLabelPrefix) + "WZMemoryCache";
    return label;
}

} // namespace

WZMemoryCache::WZMemoryCache(Passkey)
    : queue_(platform::DispatchQueue::concurrent(memoryLabel() + "." + wzcache_detail::addressText(this))) {}

// Observers are registered here and not in the constructor, because a weak reference exists only
// once a shared_ptr owns the cache. The notification center is given weak references, so being
// registered does not keep the cache alive.
WZMemoryCache::Ref WZMemoryCache::create() {
    auto cache = std::make_shared<WZMemoryCache>(Passkey{});
    std::weak_ptr<WZMemoryCache> weak = cache;
    auto& center = platform::NotificationCenter::defaultCenter();
    cache->memoryWarningToken_ = center.addObserver(
        platform::Application::DidReceiveMemoryWarningNotification, nullptr,
        platform::weakCall(weak, [](WZMemoryCache& self, const auto&) { self.handleMemoryWarning(); }));
    cache->backgroundToken_ = center.addObserver(
        platform::Application::DidEnterBackgroundNotification, nullptr,
        platform::weakCall(weak, [](WZMemoryCache& self, const auto&) { self.handleApplicationBackgrounding(); }));
    return cache;
}

WZMemoryCache::Ref WZMemoryCache::sharedCache() {
    return platform::Shared<WZMemoryCache>::get([] { return create(); });
}

WZMemoryCache::~WZMemoryCache() = default;

std::string WZMemoryCache::description() const {
    return memoryLabel() + "." + wzcache_detail::addressText(this);
}

// MARK: - queue helpers

void WZMemoryCache::barrier(std::function<void(const Ref&)> work) {
    // The asynchronous way in for changes: the work waits for blocks already running and holds
    // back later ones. The queued block has only a weak reference, so pending work does not
    // prolong the cache's life.
    queue_->asyncBarrier(
        platform::weakCall(weak_from_this(), [work = std::move(work)](const Ref& self) { work(self); }));
}

// Ordinary blocks may run side by side, so work passed here must not change the entries, the cost
// total, the limits or the hooks; it queues a barrier for that, as the lookup does.
void WZMemoryCache::read(std::function<void(const Ref&)> work) {
    queue_->async(platform::weakCall(weak_from_this(), [work = std::move(work)](const Ref& self) { work(self); }));
}

// The callback is queued from inside the barrier, so it runs after the change but also behind work
// that was already waiting. It may therefore see a state later than the one its own change left.
// Running it as an ordinary block lets lookups go on meanwhile.
void WZMemoryCache::changeThenReport(std::function<void(const Ref&)> change, CacheBlock block) {
    barrier([change = std::move(change), block = std::move(block)](const Ref& self) mutable {
        change(self);
        if (block)
            self->read(std::move(block));
    });
}

// Waits until the work is done, which is why the callers can capture locals by reference. Each
// caller must first pass refuseSynchronousCall, since waiting for a barrier from inside the same
// queue would never end. The strong reference keeps the cache alive for the duration.
template <class F> void WZMemoryCache::barrierNow(F&& work) {
    const Ref self = shared_from_this();
    queue_->syncBarrier([&] { work(self); });
}

// Returns a copy made under the queue, so the caller can use the value, a hook for example,
// without holding up the cache.
template <class T> T WZMemoryCache::readValue(const T& field) const {
    if (queue_->isCurrent())
        return field; // already inside this cache's work; a sync call here would never return
    T value{};
    queue_->sync([&] { value = field; });
    return value;
}

// True means the caller must give up at once. The synchronous lookup then returns an empty object,
// which looks the same as a miss.
bool WZMemoryCache::refuseSynchronousCall(const char* operation) const {
    if (!queue_->isCurrent())
        return false;
    spdlog::error("{}: synchronous {} on the cache's own queue refused", description(), operation);
    return true;
}

// MARK: - asynchronous operations

void WZMemoryCache::objectForKey(const std::string& key, ObjectBlock block) {
    // Without a callback the lookup is skipped altogether, so it does not count as a use either.
    if (key.empty() || !block)
        return;
    const double now = memoryCacheNow();
    read([key, now, block = std::move(block)](const Ref& self) {
        auto it = self->entries_.find(key);
        std::any object;
        if (it != self->entries_.end()) {
            object = it->second.object;
            // Recording the use changes the entry, which an ordinary block may not do, so it goes
            // to a barrier of its own. The key is looked up again there because the entry may have
            // been removed or replaced in between.
            self->barrier([key, now](const Ref& cache) {
                auto found = cache->entries_.find(key);
                if (found != cache->entries_.end()) {
                    found->second.date = now;
                    found->second.use = cache->nextUse_++;
                }
            });
        }
        // A miss is reported too, with an empty object.
        block(self, key, object);
    });
}

void WZMemoryCache::setObject(std::any object, const std::string& key, ObjectBlock block) {
    setObject(std::move(object), key, 0, std::move(block));
}

void WZMemoryCache::setObject(std::any object, const std::string& key, uint64_t cost, ObjectBlock block) {
    // An empty object is refused because lookups use it to mean "not found".
    if (key.empty() || !object.has_value())
        return;
    const double now = memoryCacheNow();
    barrier([key, now, cost, object = std::move(object), block = std::move(block)](const Ref& self) mutable {
        // The object is copied here, not moved, because the callback below still needs it.
        self->storeObject(self, key, object, cost, now);
        // The trim is a barrier of its own, queued before the callback. With a limit set, the
        // callback therefore runs after the trim and receives the object even if the trim has
        // already evicted it.
        if (self->costLimit_ != 0)
            self->trimToCostByDate(self->costLimit_, nullptr);
        if (block)
            self->read([key, object = std::move(object), block = std::move(block)](const Ref& cache) {
                block(cache, key, object);
            });
    });
}

void WZMemoryCache::removeObjectForKey(const std::string& key, ObjectBlock block) {
    if (key.empty())
        return;
    barrier([key, block = std::move(block)](const Ref& self) mutable {
        self->removeObjectAndExecuteBlocksForKey(self, key);
        if (block)
            self->read([key, block = std::move(block)](const Ref& cache) { block(cache, key, std::any()); });
    });
}

void WZMemoryCache::trimToDate(double date, CacheBlock block) {
    // The distant past is a request to clear the cache. Left to the date comparison it would do
    // the opposite, as only entries older than the given date are removed.
    if (date <= WZDistantPast) {
        removeAllObjects(std::move(block));
        return;
    }
    changeThenReport([date](const Ref& self) { self->trimMemoryToDate(self, date); }, std::move(block));
}

void WZMemoryCache::trimToCost(uint64_t cost, CacheBlock block) {
    changeThenReport([cost](const Ref& self) { self->trimToCostLimit(self, cost); }, std::move(block));
}

void WZMemoryCache::trimToCostByDate(uint64_t cost, CacheBlock block) {
    changeThenReport([cost](const Ref& self) { self->trimToCostLimitByDate(self, cost); }, std::move(block));
}

void WZMemoryCache::removeAllObjects(CacheBlock block) {
    changeThenReport([](const Ref& self) { self->removeAll(self); }, std::move(block));
}

void WZMemoryCache::enumerateObjectsWithBlock(ObjectBlock block, CacheBlock completionBlock) {
    if (!block)
        return;
    // The walk holds the barrier throughout, so the set of entries cannot change under the
    // caller's block. Changes the block asks for asynchronously wait until the walk is over.
    barrier([block = std::move(block), completionBlock = std::move(completionBlock)](const Ref& self) mutable {
        self->walk(self, block);
        if (completionBlock)
            self->read(std::move(completionBlock));
    });
}

// MARK: - synchronous operations
// They run on the caller's thread under the queue's barrier, in their place among the queued work.

std::any WZMemoryCache::objectForKey(const std::string& key) {
    if (key.empty() || refuseSynchronousCall("objectForKey"))
        return {};
    const double now = memoryCacheNow();
    std::any result;
    // A barrier, not a read: the lookup also records the use.
    barrierNow([&](const Ref&) {
        auto it = entries_.find(key);
        if (it == entries_.end())
            return;
        result = it->second.object;
        it->second.date = now;
        it->second.use = nextUse_++;
    });
    return result;
}

void WZMemoryCache::setObject(std::any object, const std::string& key) {
    setObject(std::move(object), key, 0);
}

void WZMemoryCache::setObject(std::any object, const std::string& key, uint64_t cost) {
    if (key.empty() || !object.has_value() || refuseSynchronousCall("setObject"))
        return;
    const double now = memoryCacheNow();
    barrierNow([&](const Ref& self) {
        storeObject(self, key, std::move(object), cost, now);
        if (costLimit_ != 0)
            trimToCostByDate(costLimit_, nullptr); // queued after the store, as the asynchronous form does
    });
}

void WZMemoryCache::removeObjectForKey(const std::string& key) {
    if (key.empty() || refuseSynchronousCall("removeObjectForKey"))
        return;
    barrierNow([&](const Ref& self) { removeObjectAndExecuteBlocksForKey(self, key); });
}

void WZMemoryCache::trimToDate(double date) {
    // Checked before the refusal test because removeAllObjects makes that test itself.
    if (date <= WZDistantPast) {
        removeAllObjects();
        return;
    }
    if (refuseSynchronousCall("trimToDate"))
        return;
    barrierNow([&](const Ref& self) { trimMemoryToDate(self, date); });
}

void WZMemoryCache::trimToCost(uint64_t cost) {
    if (refuseSynchronousCall("trimToCost"))
        return;
    barrierNow([&](const Ref& self) { trimToCostLimit(self, cost); });
}

void WZMemoryCache::trimToCostByDate(uint64_t cost) {
    if (refuseSynchronousCall("trimToCostByDate"))
        return;
    barrierNow([&](const Ref& self) { trimToCostLimitByDate(self, cost); });
}

void WZMemoryCache::removeAllObjects() {
    if (refuseSynchronousCall("removeAllObjects"))
        return;
    barrierNow([&](const Ref& self) { removeAll(self); });
}

void WZMemoryCache::enumerateObjectsWithBlock(ObjectBlock block) {
    if (!block || refuseSynchronousCall("enumerateObjectsWithBlock"))
        return;
    barrierNow([&](const Ref& self) { walk(self, block); });
}

// MARK: - limits and hooks

uint64_t WZMemoryCache::totalCost() const {
    return readValue(totalCost_);
}
uint64_t WZMemoryCache::costLimit() const {
    return readValue(costLimit_);
}
double WZMemoryCache::ageLimit() const {
    return readValue(ageLimit_);
}

void WZMemoryCache::setCostLimit(uint64_t costLimit) {
    // Limit and trim share one barrier, so no other work sees the new limit with the cache still
    // above it. A limit of 0 means unlimited and trims nothing.
    barrier([costLimit](const Ref& self) {
        self->costLimit_ = costLimit;
        if (costLimit != 0)
            self->trimToCostLimitByDate(self, costLimit);
    });
}

void WZMemoryCache::setAgeLimit(double ageLimit) {
    barrier([ageLimit](const Ref& self) {
        self->ageLimit_ = ageLimit;
        self->trimToAgeLimitRecursively(self);
    });
}

// Defines the setter and getter of one hook; Name is also pasted with an underscore to form the
// field. The setter only queues the change, so a getter called afterwards from outside the queue
// waits for it, while one called from inside a running hook still returns the old block.
#define WZ_MEMORY_HOOK(Type, Name, Setter)                                                                             \
    void WZMemoryCache::Setter(Type block) {                                                                           \
        barrier([block = std::move(block)](const Ref& self) mutable { self->Name##_ = std::move(block); });            \
    }                                                                                                                  \
    WZMemoryCache::Type WZMemoryCache::Name() const {                                                                  \
        return readValue(Name##_);                                                                                     \
    }

WZ_MEMORY_HOOK(ObjectBlock, willAddObjectBlock, setWillAddObjectBlock)
WZ_MEMORY_HOOK(ObjectBlock, didAddObjectBlock, setDidAddObjectBlock)
WZ_MEMORY_HOOK(ObjectBlock, willRemoveObjectBlock, setWillRemoveObjectBlock)
WZ_MEMORY_HOOK(ObjectBlock, didRemoveObjectBlock, setDidRemoveObjectBlock)
WZ_MEMORY_HOOK(CacheBlock, willRemoveAllObjectsBlock, setWillRemoveAllObjectsBlock)
WZ_MEMORY_HOOK(CacheBlock, didRemoveAllObjectsBlock, setDidRemoveAllObjectsBlock)
WZ_MEMORY_HOOK(CacheBlock, didReceiveMemoryWarningBlock, setDidReceiveMemoryWarningBlock)
WZ_MEMORY_HOOK(CacheBlock, didEnterBackgroundBlock, setDidEnterBackgroundBlock)

#undef WZ_MEMORY_HOOK

// MARK: - life-cycle events

void WZMemoryCache::handleMemoryWarning() {
    handleLifeCycleEvent(removeAllObjectsOnMemoryWarning_, &WZMemoryCache::didReceiveMemoryWarningBlock_);
}

void WZMemoryCache::handleApplicationBackgrounding() {
    handleLifeCycleEvent(removeAllObjectsOnEnteringBackground_, &WZMemoryCache::didEnterBackgroundBlock_);
}

// The hook is passed as a pointer to member so that the field is read on the queue when the block
// runs, not on the thread that delivers the notification.
void WZMemoryCache::handleLifeCycleEvent(bool clear, CacheBlock WZMemoryCache::*hook) {
    if (clear)
        removeAllObjects(nullptr);
    // An ordinary block queued after the clear barrier, so the hook sees the emptied cache.
    read([hook](const Ref& self) {
        if (auto block = self.get()->*hook)
            block(self);
    });
}

// MARK: - work inside barriers

void WZMemoryCache::walk(const Ref& self, const ObjectBlock& block) {
    // Least recently used first. Pointers to the entries are enough because the barrier keeps the
    // map unchanged until the walk ends, and they spare copying every object.
    std::vector<std::pair<std::string, const Entry*>> ordered;
    ordered.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        ordered.emplace_back(key, &entry);
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second->date, a.second->use) < std::tie(b.second->date, b.second->use);
    });
    for (const auto& [key, entry] : ordered)
        block(self, key, entry->object);
}

// Must run inside a barrier. The first hook runs before the map is touched, the second once the
// entry and the cost total agree again.
void WZMemoryCache::storeObject(const Ref& self, const std::string& key, std::any object, uint64_t cost, double date) {
    if (willAddObjectBlock_)
        willAddObjectBlock_(self, key, object);
    auto& entry = entries_[key];
    // Taking off the old cost first keeps the total right when a key is replaced: with a total of
    // 10, replacing a cost of 5 by 2 gives 5, then 7.
    totalCost_ -= entry.cost; // 0 for a new entry
    entry.object = object;
    entry.date = date;
    // Breaks ties between entries with the same date: of two stored at one clock reading with uses
    // 7 and 8, the one with 7 is evicted first.
    entry.use = nextUse_++;
    entry.cost = cost;
    totalCost_ += cost;
    if (didAddObjectBlock_)
        didAddObjectBlock_(self, key, object);
}

// The hooks run for an unknown key as well, with an empty object. The iterator stays valid across
// the first hook because synchronous changes are refused on this queue and asynchronous ones wait
// for the barrier.
void WZMemoryCache::removeObjectAndExecuteBlocksForKey(const Ref& self, const std::string& key) {
    auto it = entries_.find(key);
    std::any object = it != entries_.end() ? it->second.object : std::any();
    if (willRemoveObjectBlock_)
        willRemoveObjectBlock_(self, key, object);
    if (it != entries_.end()) {
        totalCost_ -= it->second.cost;
        entries_.erase(it);
    }
    if (didRemoveObjectBlock_)
        didRemoveObjectBlock_(self, key, std::any());
}

// Only the two "all objects" hooks run here; the per-object removal hooks are not called for the
// entries dropped.
void WZMemoryCache::removeAll(const Ref& self) {
    if (willRemoveAllObjectsBlock_)
        willRemoveAllObjectsBlock_(self);
    entries_.clear();
    totalCost_ = 0;
    if (didRemoveAllObjectsBlock_)
        didRemoveAllObjectsBlock_(self);
}

void WZMemoryCache::trimMemoryToDate(const Ref& self, double date) {
    // Keys are copied out before anything is removed, since erasing while iterating over the map
    // would invalidate the iterator. The tuple order sorts by date, then by use.
    std::vector<std::tuple<double, uint64_t, std::string>> ordered;
    ordered.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        ordered.emplace_back(entry.date, entry.use, key);
    std::sort(ordered.begin(), ordered.end());
    for (const auto& [entryDate, use, key] : ordered) {
        // The list is in date order, so the first entry that is not older ends the search. An
        // entry dated exactly at the limit stays.
        if (!(entryDate < date))
            break;
        removeObjectAndExecuteBlocksForKey(self, key);
    }
}

// Ignores how recently entries were used, except between equal costs. With costs 5, 3 and 3 and a
// limit of 6, the total of 11 falls to 6 once the 5 is gone, and both others stay. Entries of cost
// 0 come last and survive even a limit of 0.
void WZMemoryCache::trimToCostLimit(const Ref& self, uint64_t limit) {
    if (totalCost_ <= limit)
        return;
    std::vector<std::tuple<uint64_t, uint64_t, std::string>> ordered;
    ordered.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        ordered.emplace_back(entry.cost, entry.use, key);
    // Costliest first; among equal costs the least recently used first.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        if (std::get<0>(a) != std::get<0>(b))
            return std::get<0>(a) > std::get<0>(b);
        return std::get<1>(a) < std::get<1>(b);
    });
    for (const auto& item : ordered) {
        removeObjectAndExecuteBlocksForKey(self, std::get<2>(item));
        if (totalCost_ <= limit)
            break;
    }
}

// Evicts by last use whatever the cost, so a cheap old entry goes before a costly recent one. With
// costs 1, 4 and 3 from oldest to newest and a limit of 4, the total drops from 8 to 7 to 3,
// leaving only the newest.
void WZMemoryCache::trimToCostLimitByDate(const Ref& self, uint64_t limit) {
    if (totalCost_ <= limit)
        return;
    std::vector<std::tuple<double, uint64_t, std::string>> ordered;
    ordered.reserve(entries_.size());
    for (const auto& [key, entry] : entries_)
        ordered.emplace_back(entry.date, entry.use, key);
    std::sort(ordered.begin(), ordered.end());
    for (const auto& item : ordered) {
        removeObjectAndExecuteBlocksForKey(self, std::get<2>(item));
        if (totalCost_ <= limit)
            break;
    }
}

void WZMemoryCache::trimToAgeLimitRecursively(const Ref& self) {
    // A limit of 0 means no age limit; it also ends the repetition, because a timer that fires
    // after the change returns here without starting another.
    if (ageLimit_ == 0)
        return;
    // With a limit of 60 seconds at time 1000, entries last used before 940 are removed.
    trimMemoryToDate(self, memoryCacheNow() - ageLimit_);
    std::weak_ptr<WZMemoryCache> weak = self;
    // The timer fires on the main run loop, so it goes back through a barrier before touching the
    // entries. The interval equals the limit, so an unused entry can outlive it by nearly one more
    // interval before the next pass removes it.
    platform::RunLoop::main().dispatchAfter(ageLimit_, platform::weakCall(weak, [](WZMemoryCache& cache) {
                                                cache.barrier([](const Ref& me) { me->trimToAgeLimitRecursively(me); });
                                            }));
}

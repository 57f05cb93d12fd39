/*
 * Delivers named notifications to registered observers on the main run loop's thread. A post from
 * another thread is queued on that loop, while one made on it runs the handlers before returning.
 * Delivery collects the matching entries under the mutex and calls them after releasing it, so
 * handlers may add or remove observers or post again. Tokens and the center share each entry, and
 * its removed flag silences one that was already collected.
 */
#include "platform/NotificationCenter.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace platform {

// center is a plain pointer, so the center must outlive the tokens made from it. A null owner
// marks an entry registered through a token.
struct NotificationToken::Entry {
    NotificationCenter* center;
    const void* owner;
    std::string name;
    const void* object;
    NotificationCenter::Handler handler;
    // Atomic because tokens and delivery read it without holding the center's mutex.
    std::atomic<bool> removed{false};
};

void NotificationToken::remove() {
    if (!entry_)
        return;
    // The token is emptied first, so a second call returns early.
    auto entry = std::move(entry_);
    entry_.reset();
    // Only the one who turns the flag on erases the entry; after removeObserver or reset it is
    // already set and the center is left alone.
    if (!entry->removed.exchange(true))
        entry->center->removeEntry(entry);
}

bool NotificationToken::active() const {
    return entry_ && !entry_->removed;
}

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: shared instances made before it (their holders are older statics) go after it at exit,
    // and their tokens still remove themselves from it.
    static auto* center = new NotificationCenter;
    return *center;
}

NotificationToken NotificationCenter::addObserver(std::string name, const void* object, Handler handler) {
    MV_CHECK_MAIN_LOOP();
    auto entry = std::make_shared<NotificationToken::Entry>();
    entry->center = this;
    entry->owner = nullptr;
    entry->name = std::move(name);
    entry->object = object;
    entry->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
    return NotificationToken(entry);
}

// No token is returned here: the observer's address is the handle, and removeObserver needs the
// same one.
void NotificationCenter::addObserver(const void* observer, std::string name, const void* object, Handler handler) {
    MV_CHECK_MAIN_LOOP();
    auto entry = std::make_shared<NotificationToken::Entry>();
    entry->center = this;
    entry->owner = observer;
    entry->name = std::move(name);
    entry->object = object;
    entry->handler = std::move(handler);
    std::lock_guard lock(mutex_);
    entries_.push_back(entry);
}

void NotificationCenter::removeObserver(const void* observer) {
    MV_CHECK_MAIN_LOOP();
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& e) {
        // A null observer matches nothing; otherwise it would drop all entries held through
        // tokens, whose owner is null.
        if (e->owner != observer || observer == nullptr)
            return false;
        // Erasing alone would not stop a delivery that has already collected this entry; the flag
        // does.
        e->removed = true;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer, const std::string& name) {
    MV_CHECK_MAIN_LOOP();
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto& e) {
        if (e->owner != observer || observer == nullptr || e->name != name)
            return false;
        e->removed = true;
        return true;
    });
}

// No main loop check, so a token can be removed on another thread. The caller has already set the
// flag.
void NotificationCenter::removeEntry(const std::shared_ptr<NotificationToken::Entry>& entry) {
    std::lock_guard lock(mutex_);
    std::erase(entries_, entry);
}

void NotificationCenter::post(std::string name, std::shared_ptr<void> object, UserInfo userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

void NotificationCenter::post(Notification notification) {
    auto& loop = RunLoop::main();
    if (!loop.isCurrent()) {
        loop.post([this, n = std::move(notification)] { deliver(n); });
        return;
    }
    deliver(notification);
}

void NotificationCenter::deliver(const Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    // A name has few observers as a rule: they wait in place, and only a crowd costs an allocation.
    constexpr size_t kInPlace = 8;
    std::array<std::shared_ptr<NotificationToken::Entry>, kInPlace> inPlace;
    std::vector<std::shared_ptr<NotificationToken::Entry>> more;
    size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        for (auto& e : entries_) {
            // An empty name matches all notifications and a null object matches any sender.
            if ((e->name.empty() || e->name == notification.name) &&
                (!e->object || e->object == notification.object.get())) {
                // With ten matches, eight go in the array and two in the vector, which keeps the
                // order of registration.
                if (count < kInPlace)
                    inPlace[count] = e;
                else
                    more.push_back(e);
                ++count;
            }
        }
    }
    // Each entry is checked again just before its call: one removed by an earlier handler stays silent.
    auto call = [&notification](const std::shared_ptr<NotificationToken::Entry>& e) {
        if (!e->removed && e->handler)
            e->handler(notification);
    };
    for (size_t i = 0; i < std::min(count, kInPlace); ++i)
        call(inPlace[i]);
    for (const auto& e : more)
        call(e);
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

void NotificationCenter::reset() {
    std::lock_guard lock(mutex_);
    // Flagged before the list is cleared, so tokens still held report inactive and do not call
    // back into the center.
    for (auto& e : entries_)
        e->removed = true;
    entries_.clear();
}

} // namespace platform

/*
 * Keeps JSON values by key and tells registered observers when they change. setValueForKey() wraps
 * the store in willChange(), which saves the old value and sends the prior notices, and
 * didChange(), which takes that value back and sends the notices after the change. Registrations
 * are found by the first key of their key path, and the rest of the path is then looked up inside
 * the old and new values. Notices are sent synchronously, so an observer may call back into the
 * object while a change is being announced.
 */
#include "platform/KeyValueObserving.h"

#include <algorithm>

namespace platform {

namespace {

std::string firstComponent(const std::string& keyPath) {
    return keyPath.substr(0, keyPath.find('.'));
}

// The value at the rest of a key path, below the value of its first key.
std::optional<nlohmann::json> descend(const std::optional<nlohmann::json>& keyValue, const std::string& keyPath) {
    // For "a.b.c", keyValue is the value of "a"; the loop looks up "b" in it, then "c" in that. A
    // missing member or a step into something that is not an object gives no value.
    auto dot = keyPath.find('.');
    if (dot == std::string::npos || !keyValue)
        return keyValue;
    const nlohmann::json* current = &*keyValue;
    size_t start = dot + 1;
    for (;;) {
        size_t end = keyPath.find('.', start);
        std::string member = keyPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!current->is_object())
            return std::nullopt;
        auto it = current->find(member);
        if (it == current->end())
            return std::nullopt;
        current = &*it;
        if (end == std::string::npos)
            return *current;
        start = end + 1;
    }
}

} // namespace

void KeyValueObservable::addObserver(KeyValueObserver& observer, const std::string& keyPath, unsigned options,
                                     void* context) {
    auto registration = std::make_shared<Registration>(
        Registration{&observer, observer.alive_, keyPath, firstComponent(keyPath), options, context});
    // Registered before the initial notice, so an observer can already remove itself while
    // handling it. The local reference keeps the registration alive through that call.
    registrations_.push_back(registration);
    if (options & KeyValueObservingOptionInitial) {
        KeyValueChange change;
        if (options & KeyValueObservingOptionNew)
            change.newValue = valueForKeyPath(keyPath);
        deliver(registration, this, change);
    }
}

void KeyValueObservable::removeObserver(KeyValueObserver& observer, const std::string& keyPath) {
    removeMatching(observer, keyPath, false, nullptr);
}

void KeyValueObservable::removeObserver(KeyValueObserver& observer, const std::string& keyPath, void* context) {
    removeMatching(observer, keyPath, true, context);
}

void KeyValueObservable::removeMatching(KeyValueObserver& observer, const std::string& keyPath, bool matchContext,
                                        void* context) {
    // Searched from the newest back, and one call removes one registration: an observer added
    // twice for the same path must be removed twice.
    for (auto it = registrations_.rbegin(); it != registrations_.rend(); ++it) {
        auto& r = **it;
        // The address alone is not enough: a new observer may sit where a destroyed one was, and
        // the alive token tells them apart.
        if (r.observer == &observer && r.alive.lock() == observer.alive_ && r.keyPath == keyPath &&
            (!matchContext || r.context == context)) {
            // A round of notices under way holds its own references to registrations, so erasing
            // from the list would not stop it; deliver() checks this flag.
            r.removed = true;
            registrations_.erase(std::next(it).base());
            return;
        }
    }
}

size_t KeyValueObservable::observationCount() const {
    // Registrations of destroyed observers stay in the list until observing() next runs, so they
    // are left out here.
    return static_cast<size_t>(std::count_if(registrations_.begin(), registrations_.end(),
                                             [](const RegistrationRef& r) { return !r->alive.expired(); }));
}

std::optional<nlohmann::json> KeyValueObservable::valueForKey(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::optional<nlohmann::json> KeyValueObservable::valueForKeyPath(const std::string& keyPath) const {
    return descend(valueForKey(firstComponent(keyPath)), keyPath);
}

void KeyValueObservable::setValueForKey(std::optional<nlohmann::json> value, const std::string& key) {
    willChange(key);
    // No value removes the key, while a JSON null is stored like any other value.
    if (value)
        values_[key] = std::move(*value);
    else
        values_.erase(key);
    didChange(key);
}

std::vector<KeyValueObservable::RegistrationRef> KeyValueObservable::observing(const std::string& key) {
    // Observers that went away without unregistering are dropped here.
    std::erase_if(registrations_, [](const RegistrationRef& r) { return r->alive.expired(); });
    // Shared references are copied out, so observers can add or remove registrations during the
    // caller's loop without disturbing it.
    std::vector<RegistrationRef> found;
    for (auto& r : registrations_)
        if (r->key == key)
            found.push_back(r);
    return found;
}

void KeyValueObservable::deliver(const RegistrationRef& registration, KeyValueObservable* object,
                                 const KeyValueChange& change) {
    // An observer removed or destroyed by an earlier notice of the same change is not called.
    auto alive = registration->alive.lock();
    if (!alive || registration->removed)
        return;
    registration->observer->observeValueForKeyPath(registration->keyPath, object, change, registration->context);
}

void KeyValueObservable::willChange(const std::string& key) {
    auto old = valueForKey(key);
    // A stack for each key, because an observer may set the same key again while being told of a
    // change: the inner didChange() takes the inner old value and leaves the outer one in place.
    pending_[key].push_back(old);
    for (auto& r : observing(key)) {
        if (!(r->options & KeyValueObservingOptionPrior))
            continue;
        KeyValueChange change;
        change.isPrior = true;
        if (r->options & KeyValueObservingOptionOld)
            change.oldValue = descend(old, r->keyPath);
        deliver(r, this, change);
    }
}

void KeyValueObservable::didChange(const std::string& key) {
    std::optional<nlohmann::json> old;
    auto it = pending_.find(key);
    // Without a matching willChange() there is no saved value, and the notices carry no old value.
    if (it != pending_.end() && !it->second.empty()) {
        old = std::move(it->second.back());
        it->second.pop_back();
        if (it->second.empty())
            pending_.erase(it);
    }
    // Read once before the loop, so one round reports the same value throughout, even if an
    // observer sets the key again.
    auto current = valueForKey(key);
    for (auto& r : observing(key)) {
        KeyValueChange change;
        if (r->options & KeyValueObservingOptionOld)
            change.oldValue = descend(old, r->keyPath);
        if (r->options & KeyValueObservingOptionNew)
            change.newValue = descend(current, r->keyPath);
        deliver(r, this, change);
    }
}

} // namespace platform

#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// Option bits, numbered as the platform numbers them.
enum KeyValueObservingOptions : unsigned {
    KeyValueObservingOptionNew = 1,
    KeyValueObservingOptionOld = 2,
    KeyValueObservingOptionInitial = 4,
    KeyValueObservingOptionPrior = 8,
};

// One change as an observer sees it. A value is absent when it was not asked for or did not exist.
struct KeyValueChange {
    std::optional<nlohmann::json> oldValue;
    std::optional<nlohmann::json> newValue;
    bool isPrior = false; // sent before the change, for observers that asked for Prior
};

class KeyValueObservable;

class KeyValueObserver {
public:
    KeyValueObserver() = default;
    KeyValueObserver(const KeyValueObserver&) = delete;
    KeyValueObserver& operator=(const KeyValueObserver&) = delete;
    virtual ~KeyValueObserver() = default;

    virtual void observeValueForKeyPath(const std::string& keyPath, KeyValueObservable* object,
                                        const KeyValueChange& change, void* context) = 0;

private:
    friend class KeyValueObservable;
    // Registrations watch this token, so an observer that forgot to unregister is skipped, never called.
    std::shared_ptr<const char> alive_ = std::make_shared<const char>('\0');
};

// An object with observable keys. Values are JSON; a key path "a.b" reads key "a" and then member "b" of its
// value, and is told of every change of key "a". Observers are not owned. Notices are sent synchronously on
// the thread that made the change; no locks.
class KeyValueObservable {
public:
    KeyValueObservable() = default;
    KeyValueObservable(const KeyValueObservable&) = delete;
    KeyValueObservable& operator=(const KeyValueObservable&) = delete;
    virtual ~KeyValueObservable() = default;

    void addObserver(KeyValueObserver& observer, const std::string& keyPath, unsigned options, void* context = nullptr);
    // Each removes the latest matching registration; removing one that does not exist does nothing.
    void removeObserver(KeyValueObserver& observer, const std::string& keyPath);
    void removeObserver(KeyValueObserver& observer, const std::string& keyPath, void* context);
    size_t observationCount() const;

    // Subclasses that keep a key in a field of their own override valueForKey for it and wrap their setter
    // in willChange/didChange.
    virtual std::optional<nlohmann::json> valueForKey(const std::string& key) const;
    std::optional<nlohmann::json> valueForKeyPath(const std::string& keyPath) const;
    // Stores the value (nothing removes the key) and tells the observers.
    virtual void setValueForKey(std::optional<nlohmann::json> value, const std::string& key);

    void willChange(const std::string& key);
    void didChange(const std::string& key);

private:
    struct Registration {
        KeyValueObserver* observer;
        std::weak_ptr<const char> alive;
        std::string keyPath;
        std::string key; // first component of keyPath
        unsigned options;
        void* context;
        bool removed = false;
    };
    using RegistrationRef = std::shared_ptr<Registration>;

    std::vector<RegistrationRef> observing(const std::string& key);
    static void deliver(const RegistrationRef& registration, KeyValueObservable* object, const KeyValueChange& change);
    void removeMatching(KeyValueObserver& observer, const std::string& keyPath, bool matchContext, void* context);

    std::unordered_map<std::string, nlohmann::json> values_;
    std::vector<RegistrationRef> registrations_;
    // Old values of keys between willChange and didChange; a stack per key so changes may nest.
    std::unordered_map<std::string, std::vector<std::optional<nlohmann::json>>> pending_;
};

} // namespace platform

#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

using UserInfo = std::map<std::string, std::any>;

// Reads a user-info value of an exact type; nothing when absent or of another type.
template <class T> const T* userInfoValue(const UserInfo& info, const std::string& key) {
    auto it = info.find(key);
    return it == info.end() ? nullptr : std::any_cast<T>(&it->second);
}

struct Notification {
    std::string name;
    std::shared_ptr<void> object; // may be empty
    UserInfo userInfo;
};

class NotificationCenter;

// Owns one registration; destroying or resetting it removes the observer.
class NotificationToken {
public:
    NotificationToken() = default;
    NotificationToken(NotificationToken&&) noexcept = default;
    NotificationToken& operator=(NotificationToken&& other) noexcept {
        if (this != &other) {
            remove();
            entry_ = std::move(other.entry_);
        }
        return *this;
    }
    ~NotificationToken() { remove(); }
    void remove();
    bool active() const;

private:
    friend class NotificationCenter;
    struct Entry;
    explicit NotificationToken(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
};

// Named notifications, delivered on the main run loop in registration order. Posting on the main thread
// delivers at once; posting from another thread delivers on the main loop's next turn.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    using Handler = std::function<void(const Notification&)>;
    // An empty name observes every notification; a non-null object observes only notifications posted with
    // that object (compared by identity).
    [[nodiscard]] NotificationToken addObserver(std::string name, const void* object, Handler handler);
    // Registration owned by an observer object: removeObserver(observer) ends all of its registrations.
    void addObserver(const void* observer, std::string name, const void* object, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const std::string& name);

    void post(std::string name, std::shared_ptr<void> object = nullptr, UserInfo userInfo = {});
    void post(Notification notification);

    size_t observerCount() const;
    // Drops every registration (test fixtures).
    void reset();

private:
    friend class NotificationToken;
    void deliver(const Notification& notification);
    void removeEntry(const std::shared_ptr<NotificationToken::Entry>& entry);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<NotificationToken::Entry>> entries_;
};

} // namespace platform

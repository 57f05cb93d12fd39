#pragma once

#include "platform/NotificationCenter.h"

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace testing_support {

// Records the notifications of the given names on the default centre, in delivery order, until it goes.
// An empty name records every notification. The optional hook runs after each one is recorded, for tests that
// interleave notifications with other events.
class NotificationRecorder {
public:
    using Hook = std::function<void(const platform::Notification&)>;

    explicit NotificationRecorder(std::initializer_list<std::string> names, Hook hook = {});
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    const std::vector<platform::Notification>& notifications() const { return notifications_; }
    std::vector<platform::Notification> named(const std::string& name) const;
    std::vector<std::string> names() const;
    size_t count(const std::string& name) const;
    bool empty() const { return notifications_.empty(); }
    size_t size() const { return notifications_.size(); }
    const platform::Notification& operator[](size_t index) const { return notifications_.at(index); }
    void clear() { notifications_.clear(); }
    // Stops observing; what was recorded stays.
    void stop() { tokens_.clear(); }

private:
    std::vector<platform::Notification> notifications_;
    std::vector<platform::NotificationToken> tokens_;
    Hook hook_;
};

} // namespace testing_support

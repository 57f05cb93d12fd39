/*
 * Registers one observer per listed name on the default centre, and all of them append to a single
 * vector, so notifications of different names keep their relative order of delivery. The lookups
 * scan that vector afresh on each call and return copies or counts.
 */
#include "support/NotificationRecorder.h"

#include <algorithm>

namespace testing_support {

// Each observer captures this, so the tokens must not outlive the object.
NotificationRecorder::NotificationRecorder(std::initializer_list<std::string> names, Hook hook)
    : hook_(std::move(hook)) {
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const auto& name : names)
        tokens_.push_back(center.addObserver(name, nullptr, [this](const platform::Notification& n) {
            // Recording comes first so that a hook querying the recorder already finds the
            // notification that triggered it.
            notifications_.push_back(n);
            if (hook_)
                hook_(n);
        }));
}

std::vector<platform::Notification> NotificationRecorder::named(const std::string& name) const {
    std::vector<platform::Notification> out;
    for (const auto& n : notifications_)
        if (n.name == name)
            out.push_back(n);
    return out;
}

std::vector<std::string> NotificationRecorder::names() const {
    std::vector<std::string> out;
    for (const auto& n : notifications_)
        out.push_back(n.name);
    return out;
}

size_t NotificationRecorder::count(const std::string& name) const {
    return static_cast<size_t>(std::count_if(notifications_.begin(), notifications_.end(),
                                             [&](const platform::Notification& n) { return n.name == name; }));
}

} // namespace testing_support

/*
 * Keeps a shared list of strings in memory and announces each replacement by raising a change
 * count and posting a notification.
 */
#include "ui/Pasteboard.h"

#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"

namespace ui {

Pasteboard& Pasteboard::general() {
    return *platform::Shared<Pasteboard>::get();
}

std::optional<std::string> Pasteboard::string() const {
    if (strings_.empty())
        return std::nullopt;
    return strings_.front();
}

void Pasteboard::setString(const std::string& string) {
    strings_ = {string};
    changed();
}

void Pasteboard::setStrings(std::vector<std::string> strings) {
    strings_ = std::move(strings);
    changed();
}

// Callers store the strings first, and the count goes up before the post, so observers find both
// already updated.
void Pasteboard::changed() {
    ++changeCount_;
    platform::NotificationCenter::defaultCenter().post(kPasteboardChangedNotification,
                                                       platform::Shared<Pasteboard>::get());
}

} // namespace ui

/*
 * Takes screen texts from the shared string table. Only the title's word is looked up; brackets
 * and number are appended.
 */
#include "People/MVFollowScreenTexts.h"

#include "platform/StringTable.h"

std::string follow_screen::localized(const std::string& text) {
    return platform::StringTable::shared().localizedString(text);
}

std::string follow_screen::followerTitleWithCount(int64_t count) {
    return localized("粉丝") + "(" + std::to_string(count) + ")";
}

/*
 * Joins the localized word and the count, zero included: "粉丝(0)".
 */
#include "PeopleUI/MVFollowScreenTexts.h"

#include "platform/Localized.h"

std::string follow_screen::followerTitleWithCount(int64_t count) {
    return localized("粉丝") + "(" + std::to_string(count) + ")";
}

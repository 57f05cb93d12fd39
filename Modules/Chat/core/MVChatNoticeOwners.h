#pragma once

#include "Chat/MVChatHooks.h"
#include "Chat/MVChatMessage.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

// The owners of what travels inside the chat sync besides conversations (their kinds in MVChatHooks.h). They sit
// above the chat core and install themselves when they start; until then a stand-in takes nothing and counts
// nothing. Main run loop only; dropped between tests with the shared instances.
class MVChatNoticeOwners {
public:
    static MVChatReviewNoticeOwner& review();
    static MVChatPodcastNoticeOwner& podcast();
    static MVChatBadgeNoticeOwner& badge();
    static MVChatGroupOwner& group();

    // An empty pointer puts the stand-in back.
    static void setReviewOwner(std::shared_ptr<MVChatReviewNoticeOwner> owner);
    static void setPodcastOwner(std::shared_ptr<MVChatPodcastNoticeOwner> owner);
    static void setBadgeOwner(std::shared_ptr<MVChatBadgeNoticeOwner> owner);
    static void setGroupOwner(std::shared_ptr<MVChatGroupOwner> owner);
};

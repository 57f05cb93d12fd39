#pragma once

#include "Chat/MVChatMessage.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>

// The owners of what travels inside the chat sync besides conversations. They sit above the chat core and
// install themselves when they start; until then a stand-in takes nothing and counts nothing. Main run loop
// only; dropped between tests with the shared instances.

// Comment notices (podcast, note, program and live comments).
class MVChatReviewNoticeOwner {
public:
    virtual ~MVChatReviewNoticeOwner() = default;
    // Whether the notice was taken.
    virtual bool addItemWithChatMessage(const MVChatMessage& message, bool isRead) = 0;
    virtual int64_t unreadCount() const = 0;
};

// Notices of new audio posts by followed teachers.
class MVChatPodcastNoticeOwner {
public:
    virtual ~MVChatPodcastNoticeOwner() = default;
    virtual void itemHasNewWithChatMessage(const MVChatMessage& message, bool isRead) = 0;
    virtual int64_t unreadCount() const = 0;
};

// Notices of achievement badges earned: the badge queue, which shows their pop-up, takes the unread ones.
class MVChatBadgeNoticeOwner {
public:
    virtual ~MVChatBadgeNoticeOwner() = default;
    // The notice's content, the badge as the service sends it.
    virtual void addItemWithChatMessageContent(const std::string& content) = 0;
};

// The chat groups: control messages, my membership, pending join requests.
class MVChatGroupOwner {
public:
    virtual ~MVChatGroupOwner() = default;
    virtual void handleControlMessage(const std::shared_ptr<MVChatMessage>& message) = 0;
    virtual void setChatGroupMembershipWithDialogId(int64_t dialogId, bool isMember) = 0;
    // Loads the stored detail and fetches it for a group seen the first time.
    virtual void getChatGroupDetailWithDialogId(int64_t dialogId) = 0;
    virtual int64_t chatGroupAskCount() const = 0;
    // Values an older chat file kept; each is taken over only while the owner holds none.
    virtual void transferChatGroupDialogIds(const nlohmann::json& dialogIds) = 0;
    virtual void transferChatGroupAskList(const nlohmann::json& askList) = 0;
};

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

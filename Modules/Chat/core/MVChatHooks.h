#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class MVChatMessage;

// What the chat core asks of the features above it, which install it: the owners of what travels inside the chat
// sync besides conversations (MVChatNoticeOwners), the chat groups' details (MVChatGroupDetailSource) and the
// live room's row heights (MVChatSessionLiveGroup). The core's short messages and waits go through the shell's
// notices (Base/Services/QBNotice.h).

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

// What a conversation entry shows of a chat group.
struct MVChatGroupDetailSummary {
    int64_t dialogId = 0;
    std::string name;
    std::string avatarThumbUrl;
};

// Never fails: a group with no stored detail answers a blank one.
using MVChatGroupDetailHandler = std::function<MVChatGroupDetailSummary(int64_t dialogId)>;
// A group detail kept by an older version inside a conversation entry, in its property form.
using MVChatGroupTransferHandler = std::function<void(const nlohmann::json& detail)>;

// Measures one row of a live room's chat for the list; the live room's row class installs its own.
using MVChatLiveRowHeightMeasure = std::function<double(const MVChatMessage&)>;

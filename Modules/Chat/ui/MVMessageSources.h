#pragma once

#include "ChatGroup/MVChatGroupNotifications.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// What the messages tab reads of the inboxes that sit above the chat core: comment notices, followed
// teachers' audio posts and join requests to my groups. Each owner installs its source when it starts; until
// then a stand-in that holds nothing answers. Main run loop only; dropped between tests with the shared
// instances.

inline constexpr char kMVReviewManagerDataChangedNotification[] = "MVReviewManagerDataChangedNotification";
inline constexpr char kMVPodcastHasNewManagerDataChangedNotification[] =
    "MVPodcastHasNewManagerDataChangedNotification";

// The comment notices, newest first, and the pin of their row.
class MVMessageReviewSource {
public:
    struct Notice {
        std::string nickname;
        std::string text;
        int64_t createdTime = 0;
    };

    virtual ~MVMessageReviewSource() = default;
    virtual std::optional<Notice> newestNotice() const = 0;
    virtual int64_t unReadCount() const = 0;
    virtual int64_t upTime() const = 0;
    virtual bool isUp() const = 0;
    virtual void clearUnReadCount() = 0;
    virtual void deleteAll() = 0;
    virtual void up() = 0;
    virtual void unUp() = 0;
};

// The followed teachers' new audio posts.
class MVMessagePodcastSource {
public:
    virtual ~MVMessagePodcastSource() = default;
    virtual int64_t unReadCount() const = 0;
    // The newest post's line; empty when there is none.
    virtual std::string content() const = 0;
    virtual int64_t time() const = 0;
    virtual void clearUnReadCount() = 0;
};

// The chat groups: the details the rows show and the pending join requests.
class MVMessageGroupSource {
public:
    struct Detail {
        // Empty until the detail has arrived.
        std::string groupId;
        // 2 a normal group, 11 a check-in group.
        int64_t chatType = 0;
        bool quiet = false;
    };
    struct Ask {
        std::string nickname;
        std::string groupName;
        int64_t askTime = 0;
    };

    virtual ~MVMessageGroupSource() = default;
    virtual Detail detailWithDialogId(int64_t dialogId) const = 0;
    virtual std::optional<Ask> firstAsk() const = 0;
    virtual int64_t askCount() const = 0;
};

class MVMessageSources {
public:
    static MVMessageReviewSource& review();
    static MVMessagePodcastSource& podcast();
    static MVMessageGroupSource& group();

    // An empty pointer puts the stand-in back.
    static void setReviewSource(std::shared_ptr<MVMessageReviewSource> source);
    static void setPodcastSource(std::shared_ptr<MVMessagePodcastSource> source);
    static void setGroupSource(std::shared_ptr<MVMessageGroupSource> source);
};

#pragma once

#include "Push/Xpns/MVPushMessage.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <memory>

// Each carries the MVPushMessage as its object and no userInfo.
inline constexpr char kMVXpnsManagerDidReceivePushMessageForCallNotification[] =
    "MVXpnsManagerDidReceivePushMessageForCallNotification";
inline constexpr char kMVXpnsManagerDidReceivePushMessageForChatNotification[] =
    "MVXpnsManagerDidReceivePushMessageForChatNotification";
inline constexpr char kMVXpnsManagerDidReceivePushMessageForAccountNotification[] =
    "MVXpnsManagerDidReceivePushMessageForAccountNotification";

// Hands every notice of the push connection meant for the signed-in account to its owner by code range.
// Main run loop only.
class MVXpnsManager : public std::enable_shared_from_this<MVXpnsManager> {
public:
    // Codes above this are dropped.
    static constexpr int64_t kMaxNoticeType = 1000000;

    static std::shared_ptr<MVXpnsManager> sharedManager();
    // A dispatcher of its own, observing as the shared one does.
    static std::shared_ptr<MVXpnsManager> create();

    void receiveNotice(const platform::Notification& notification);

private:
    MVXpnsManager() = default;

    platform::NotificationToken noticeToken_;
};

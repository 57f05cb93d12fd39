#pragma once

// The group manager's notifications, all posted on the main run loop. The updated notification
// (kMVChatGroupManagerChatGroupUpdatedNotification) is the chat core's, whose object its observers read.

// After any change of memberships, details, do-not-disturb flags or join requests; no object.
inline constexpr char kMVChatGroupManagerChangedNotification[] = "MVChatGroupManagerChangedNotification";
// After the join-request list changed; no object.
inline constexpr char kMVChatGroupManagerAskChangedNotification[] = "MVChatGroupManagerAskChangedNotification";
// After a group was created; object: the new group's MVChatGroupDetailModel.
inline constexpr char kMVChatGroupManagerChatGroupCreatedNotification[] =
    "MVChatGroupManagerChatGroupCreatedNotification";

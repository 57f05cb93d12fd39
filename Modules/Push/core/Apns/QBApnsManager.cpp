/*
 * Registers for remote notifications, keeps the device token in memory and in the user defaults,
 * and turns payloads into posted notifications. make calls init right after construction, so the
 * first request for the shared instance is also what registers. A payload found in the launch
 * options takes the same path as one passed in directly: both end in handlerNotification.
 */
#include "Push/Apns/QBApnsManager.h"

#include "platform/Application.h"
#include "platform/Hex.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/RemoteNotifications.h"
#include "platform/SharedInstances.h"
#include "platform/UserDefaults.h"

std::shared_ptr<QBApnsManager> QBApnsManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBApnsManager>::get([] { return make<QBApnsManager>(); });
}

void QBApnsManager::init() {
    auto& remote = platform::RemoteNotifications::shared();
    const uint32_t types =
        platform::UserNotificationTypeAlert | platform::UserNotificationTypeBadge | platform::UserNotificationTypeSound;
    // With settings support, the kinds of alert and the remote registration are two separate
    // calls; the older call takes both at once.
    if (remote.supportsUserNotificationSettings()) {
        remote.registerUserNotificationSettings(types);
        remote.registerForRemoteNotifications();
    } else {
        remote.registerForRemoteNotificationTypes(types);
    }
}

void QBApnsManager::didFinishLaunchingWithOptions(const nlohmann::json& launchOptions) {
    MV_CHECK_MAIN_LOOP();
    if (!launchOptions.is_object())
        return;
    auto it = launchOptions.find(platform::RemoteNotifications::LaunchOptionsRemoteNotificationKey);
    if (it == launchOptions.end())
        return;
    // If no instance exists yet, this creates it, and so registers, before the payload is posted.
    sharedManager()->handlerNotification(*it);
}

void QBApnsManager::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenBytes) {
    MV_CHECK_MAIN_LOOP();
    pushToken_ = stringWithDeviceToken(tokenBytes);
    platform::UserDefaults::standard().setString(kQBApnsDeviceTokenKey, pushToken_);
}

std::string QBApnsManager::stringWithDeviceToken(const std::string& tokenBytes) {
    MV_CHECK_MAIN_LOOP();
    return platform::hexEncode(tokenBytes);
}

std::string QBApnsManager::pushToken() {
    MV_CHECK_MAIN_LOOP();
    // The stored token is read only while memory holds none. An empty result is not remembered, so
    // the user defaults are asked again on the next call.
    if (pushToken_.empty())
        pushToken_ = platform::UserDefaults::standard().stringForKey(kQBApnsDeviceTokenKey).value_or("");
    return pushToken_;
}

void QBApnsManager::handlerNotification(const std::optional<nlohmann::json>& payload) {
    MV_CHECK_MAIN_LOOP();
    // Only a dictionary can travel as a userInfo.
    if (!payload || !payload->is_object())
        return;
    // Only the top level is split: {"aps": {...}, "id": 7} gives two entries, and the object under
    // "aps" stays whole. An empty object is still posted, with an empty info.
    platform::UserInfo info;
    for (const auto& item : payload->items())
        info.emplace(item.key(), item.value());
    platform::NotificationCenter::defaultCenter().post(kQBApnsManagerDidReceiveRemoteNotification, nullptr,
                                                       std::move(info));
}

void QBApnsManager::clearApplicationIconBadgeNumber() {
    MV_CHECK_MAIN_LOOP();
    // Going through 1 makes the phone drop the badge even when the number was already 0.
    auto& application = platform::Application::shared();
    application.setApplicationIconBadgeNumber(1);
    application.setApplicationIconBadgeNumber(0);
}

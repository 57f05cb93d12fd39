/*
 * Keeps a record of what the application asks of notifications and hands incoming tokens and
 * payloads to the handlers set for them, all on the main loop. Registering only stores a mask or
 * raises a count, and a handler runs inside the deliver call itself.
 */
#include "platform/RemoteNotifications.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

namespace platform {

RemoteNotifications& RemoteNotifications::shared() {
    MV_CHECK_MAIN_LOOP();
    return *Shared<RemoteNotifications>::get();
}

void RemoteNotifications::registerUserNotificationSettings(uint32_t types) {
    MV_CHECK_MAIN_LOOP();
    registeredTypes_ = types;
}

void RemoteNotifications::registerForRemoteNotifications() {
    MV_CHECK_MAIN_LOOP();
    ++remoteRegistrations_;
}

void RemoteNotifications::registerForRemoteNotificationTypes(uint32_t types) {
    MV_CHECK_MAIN_LOOP();
    // Replaces the earlier mask rather than adding to it: 3 and then 4 leaves 4.
    registeredTypes_ = types;
    ++remoteRegistrations_;
}

void RemoteNotifications::scheduleLocalNotification(LocalNotification notification) {
    MV_CHECK_MAIN_LOOP();
    scheduled_.push_back(std::move(notification));
}

void RemoteNotifications::deliverDeviceToken(const std::string& tokenBytes) {
    MV_CHECK_MAIN_LOOP();
    // A copy, so a handler that replaces itself keeps running to its end.
    auto handler = tokenHandler_;
    if (handler)
        handler(tokenBytes);
}

void RemoteNotifications::deliverRemoteNotification(const nlohmann::json& payload) {
    MV_CHECK_MAIN_LOOP();
    // Copied as the token handler is; with none set, the payload is dropped.
    auto handler = payloadHandler_;
    if (handler)
        handler(payload);
}

} // namespace platform

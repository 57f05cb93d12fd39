/*
 * Turns a push message into a local notification when the application is in the background. A
 * message must pass the body test and the state test before anything is built, and the finished
 * notification goes straight to the system's scheduler, so nothing is stored here.
 */
#include "Push/Apns/MVLocalNotificationManager.h"

#include "platform/Application.h"
#include "platform/Calendar.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"

std::shared_ptr<MVLocalNotificationManager> MVLocalNotificationManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVLocalNotificationManager>::get();
}

void MVLocalNotificationManager::dealApsMessage(const std::shared_ptr<MVApsMessage>& aps) {
    MV_CHECK_MAIN_LOOP();
    if (!aps || !aps->body || aps->body->empty())
        return;
    // Inactive is turned away as well as active: only the full background state posts a
    // notification.
    if (platform::Application::shared().applicationState() != platform::ApplicationState::Background)
        return;
    platform::LocalNotification notification;
    // The fire date is the current time, so the notification is due at once, and the zero interval
    // below keeps it from repeating.
    notification.fireDate = platform::RunLoop::main().now();
    notification.repeatInterval = 0;
    notification.timeZone = platform::Calendar::timeZoneIdentifier();
    notification.soundName = aps->soundName;
    notification.alertBody = aps->body;
    notification.alertAction = kActionText;
    notification.hasAction = true;
    notification.applicationIconBadgeNumber = aps->badge;
    notification.userInfo = {{"key", "value"}};
    // The notification is moved into the call, so it must not be read after this line.
    platform::RemoteNotifications::shared().scheduleLocalNotification(std::move(notification));
}

void MVLocalNotificationManager::didReceiveLocalNotification(const platform::LocalNotification& /*notification*/) {
    MV_CHECK_MAIN_LOOP();
    // The notification only brings the application forward; the pending call is picked up on activation.
}

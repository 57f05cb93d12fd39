#pragma once

#include "Push/Xpns/MVPushMessage.h"

#include "platform/RemoteNotifications.h"

#include <memory>

// Shows a notice's alert part as an immediate local notification while the application is in the
// background (in the foreground the screens show the event themselves).
class MVLocalNotificationManager {
public:
    // The action text of the notifications it schedules.
    static inline const std::string kActionText = "打开";

    static std::shared_ptr<MVLocalNotificationManager> sharedManager();

    void dealApsMessage(const std::shared_ptr<MVApsMessage>& aps);
    void didReceiveLocalNotification(const platform::LocalNotification& notification);
};

/*
 * Turns raw notices of the push connection into MVPushMessage objects and passes them on inside
 * the application. The observer set up in create() feeds receiveNotice(), which parses the
 * dictionary, drops what is not for the signed-in account and then picks a route by code. A user
 * status goes straight to its handler; account, chat and call notices are posted again under a
 * name of their own, with the parsed message as the object.
 */
#include "Push/Xpns/MVXpnsManager.h"

#include "Push/MVPushHooks.h"
#include "Push/PushService/QBPushService.h"

#include "Base/Services/QBAccountService.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

std::shared_ptr<MVXpnsManager> MVXpnsManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVXpnsManager>::get([] { return create(); });
}

std::shared_ptr<MVXpnsManager> MVXpnsManager::create() {
    MV_CHECK_MAIN_LOOP();
    std::shared_ptr<MVXpnsManager> manager(new MVXpnsManager());
    // The observer gets a weak reference, because the manager owns the token and a strong one
    // would form a cycle.
    std::weak_ptr<MVXpnsManager> weak = manager;
    manager->noticeToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kPushServiceReceivedNoticeMessageNotification, nullptr,
        platform::weakCall(weak, [](MVXpnsManager& self, const platform::Notification& notification) {
            self.receiveNotice(notification);
        }));
    return manager;
}

void MVXpnsManager::receiveNotice(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    static const nlohmann::json empty = nlohmann::json::object();
    const auto* raw = platform::userInfoValue<nlohmann::json>(notification.userInfo, "data");
    // Anything but a dictionary reads as an empty one. Read in place: the notice is not copied.
    const nlohmann::json& notice = raw && raw->is_object() ? *raw : empty;
    auto message = MVPushMessage::modelFromResponseJSONDictionary(notice);
    if (!message)
        return;
    // Notices that outlived a sign-out or an account switch are not ours.
    if (message->mid == 0 || message->mid != QBAccountService::shared()->mid())
        return;
    const int64_t type = message->type;
    if (type > kMaxNoticeType)
        return;
    // Code 5011 lies outside the ranges below, so without this branch it would reach nobody.
    if (type == MVPushMessageTypeSetUserStatus) {
        if (auto handler = MVTeacherStatusHandler::shared())
            handler->handlePushMessageSetStatus(message->data);
        return;
    }
    // Both ends of each range are excluded: 2001 goes to chat, while 2000 and 5001 leave the name
    // null and nothing is posted.
    const char* name = nullptr;
    if (type > 3000 && type < 4000)
        name = kMVXpnsManagerDidReceivePushMessageForAccountNotification;
    else if (type > 2000 && type < 3000)
        name = kMVXpnsManagerDidReceivePushMessageForChatNotification;
    else if (type > 1000 && type < 2000)
        name = kMVXpnsManagerDidReceivePushMessageForCallNotification;
    if (name)
        platform::NotificationCenter::defaultCenter().post(name, message);
}

/*
 * Keeps the push service's record of this device in step with the signed-in account, and turns a
 * received notice into a page. init subscribes to the application, account and push notifications,
 * and everything else runs from those callbacks. The client id arrives with one of the bind
 * notifications and is stored, so later binds and the unbinding at sign-out can send it. A
 * received notice is turned into JSON, checked against the current account and then dispatched by
 * its type.
 */
#include "Push/Apns/MVApnsManager.h"

#include "Push/Apns/MVPushPageServices.h"
#include "Push/PushService/QBPushConfig.h"
#include "Push/PushService/QBPushService.h"
#include "Push/Xpns/MVPushMessage.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Base/Services/QBAccountService.h"
#include "Base/Services/QBAppConfigService.h"

#include "platform/Application.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>

namespace {

// Keeps just the entries whose value is stored as JSON. The pointer form of any_cast yields null
// for other types instead of throwing, so those entries are skipped. With nothing to keep, the
// result is an empty object, not a JSON null.
nlohmann::json jsonFromUserInfo(const platform::UserInfo& info) {
    nlohmann::json payload = nlohmann::json::object();
    for (const auto& [key, value] : info)
        if (const auto* json = std::any_cast<nlohmann::json>(&value))
            payload[key] = *json;
    return payload;
}

void logFailure(const char* what, const QBError& error) {
    spdlog::warn("{} failed: {} ({})", what, error.errMessage.value_or(""), error.errorCode);
}

} // namespace

std::shared_ptr<MVApnsManager> MVApnsManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    // The instance sits in the slot of the base class, so code that asks for the shared
    // QBApnsManager gets this same object. The cast back is needed because that slot's type is the
    // base.
    return std::dynamic_pointer_cast<MVApnsManager>(
        platform::Shared<QBApnsManager>::get([] { return std::shared_ptr<QBApnsManager>(make<MVApnsManager>()); }));
}

void MVApnsManager::init() {
    QBApnsManager::init();
    observe(platform::Application::DidBecomeActiveNotification,
            [](MVApnsManager& self, const platform::Notification&) { self.appDidBecomeActive(); });
    // Posted while the old token is still valid, so the unbinding is still accepted.
    observe(kNotificationAccountUserWillSignOut,
            [](MVApnsManager& self, const platform::Notification&) { self.unbind(); });
    // Sign-in, a new account token and a new client id all end in the same bind request, which is
    // built from the current values each time.
    for (const char* name : {kNotificationAccountAccountDidSignIn, kNotificationAccountTokenDidUpdate,
                             kPushServiceRequestedClientIdNotification})
        observe(name, [](MVApnsManager& self, const platform::Notification& n) { self.bindWithClientID(n); });
    observe(kQBApnsManagerDidReceiveRemoteNotification,
            [](MVApnsManager& self, const platform::Notification& n) { self.didReceiveRemoteNotification(n); });
}

// The observer holds the manager weakly, so a subscription doesn't keep it alive. A shared pointer
// must already own the object when this runs, which is why subscribing belongs in init and not in
// the constructor. The operation is a plain function pointer, so the lambdas passed in can't
// capture and get the manager as self.
void MVApnsManager::observe(const std::string& name, Operation operation) {
    auto weak = weakFrom(this);
    tokens_.push_back(platform::NotificationCenter::defaultCenter().addObserver(
        name, nullptr,
        platform::weakCall(weak, [operation](MVApnsManager& self, const platform::Notification& notification) {
            operation(self, notification);
        })));
}

void MVApnsManager::appDidBecomeActive() {
    MV_CHECK_MAIN_LOOP();
    clearApplicationIconBadgeNumber();
}

const char* MVApnsManager::pushEnvironment() {
    MV_CHECK_MAIN_LOOP();
    const auto config = QBAppConfigService::shared();
    // The teacher test comes first and wins if both tests are true; the student environment is
    // what remains when neither is.
    return config->isTeacher() ? kMVPushEnvTeacher : config->isKidsApp() ? kMVPushEnvKids : kMVPushEnvStudent;
}

void MVApnsManager::bindWithClientID(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    // A notification without a client id leaves the stored one as it is, so a bind after a token
    // update still sends the id received earlier.
    if (!notification.userInfo.empty()) {
        if (const auto* clientId = platform::userInfoValue<std::string>(notification.userInfo, "clientId"))
            clientId_ = *clientId;
    }
    const char* env = pushEnvironment();
    nlohmann::json parameters = {
        {"itoken", pushToken()},
        {"installId", QBPushConfig::installId()},
        {"errno", QBPushService::sharedInstance()->lastError()},
        {"env", env},
    };
    // Until a client id has arrived the key is left out altogether, rather than sent empty.
    if (clientId_)
        parameters["clientid"] = *clientId_;
    // A failure is only logged, with no retry here; the next of the three bind notifications sends
    // the request again.
    MVHttpRequest::postWithSuffix("push/bind", parameters, nullptr,
                                  [](const QBError& error) { logFailure("push/bind", error); });
}

// The stored client id survives the unbinding, so the bind at the next sign-in can include it
// without waiting for a new one.
void MVApnsManager::unbind() {
    MV_CHECK_MAIN_LOOP();
    nlohmann::json parameters = {{"itoken", pushToken()}};
    if (clientId_)
        parameters["clientid"] = *clientId_;
    MVHttpRequest::postWithSuffix("push/unbind", parameters, nullptr,
                                  [](const QBError& error) { logFailure("push/unbind", error); });
}

void MVApnsManager::didReceiveRemoteNotification(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    // Only a tap (inactive) or a delivery in the background opens a page; while active the user is busy.
    if (platform::Application::shared().applicationState() == platform::ApplicationState::Active)
        return;
    if (notification.userInfo.empty())
        return;
    auto message = MVPushMessage::modelFromResponseJSONDictionary(jsonFromUserInfo(notification.userInfo));
    // A notice is for one account: one addressed to mid 7 is dropped while mid 9 is signed in.
    // Zero is refused on its own, so a message without a recipient can't match an account mid that
    // is also zero.
    if (!message || message->mid == 0 || message->mid != QBAccountService::shared()->mid())
        return;
    const auto config = QBAppConfigService::shared();
    // The jump and analytics services may be null and are tested separately below, so the absence
    // of one doesn't stop the other.
    const auto jump = MVJumpService::shared();
    const auto analytics = MVAnalyticsService::shared();
    switch (message->type) {
    case MVPushMessageTypePodcastPublished:
        // Podcasts open in any edition, so there is no edition test here and both the student and
        // the teacher event are sent.
        if (jump)
            jump->jumpPodcastDetailWithPodcastId(int64ValueForKey(message->data, "lid"));
        if (analytics) {
            analytics->studentEvent("s_push_event", "s_tag_播客推送点击");
            analytics->teacherEvent("t_push_event", "t_tag_播客推送点击");
        }
        break;
    case MVPushMessageTypeTeacherOnline:
        // In another edition this leaves the switch before the jump and the event, so neither
        // happens.
        if (!config->isStudent())
            break;
        if (jump)
            jump->jumpTeacherDetailWithTeacherId(int64ValueForKey(message->data, "teacher_id"));
        if (analytics)
            analytics->studentEvent("s_push_event", "s_tag_老师上线通知点击");
        break;
    case MVPushMessageTypeFollowedByStudent:
        // The follower page belongs to the teacher edition; elsewhere the notice opens nothing and
        // counts no event.
        if (!config->isTeacher())
            break;
        if (jump)
            jump->jumpMyFollowersForTeacher();
        if (analytics)
            analytics->teacherEvent("t_push_event", "t_tag_学生关注通知点击");
        break;
    // An unknown type is ignored, so a new type needs its own case before it can open a page.
    default:
        break;
    }
}

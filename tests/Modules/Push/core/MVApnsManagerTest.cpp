#include "Push/Apns/MVApnsManager.h"
#include "Push/Apns/MVLocalNotificationManager.h"
#include "Push/Apns/MVPushPageServices.h"
#include "Push/Apns/QBApnsManager.h"
#include "Push/PushService/QBPushConfig.h"
#include "Push/PushService/QBPushService.h"

#include "Base/Services/QBAccountNotifications.h"

#include "support/FakeService.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "platform/RemoteNotifications.h"
#include "platform/Settings.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::FakeService;

namespace {

// The account id the fake service is signed in with. tap() uses it by default, so a payload counts
// as ours unless a test passes another mid.
constexpr int64_t kMid = 77;
const std::string kBindPath = "/mrapi/push/bind";
const std::string kUnbindPath = "/mrapi/push/unbind";

// Flattens each jump into one string, such as "podcast:12", so that a test can compare target, id
// and order with a single vector equality.
class RecordingJumps : public MVJumpService {
public:
    void jumpTeacherDetailWithTeacherId(int64_t id) override { calls.push_back("teacher:" + std::to_string(id)); }
    void jumpMyFollowersForTeacher() override { calls.push_back("followers"); }
    void jumpPodcastDetailWithPodcastId(int64_t id) override { calls.push_back("podcast:" + std::to_string(id)); }
    std::vector<std::string> calls;
};

// The leading "s" or "t" is added here and tells which entry point was used. It matters for
// notices that log to both: one tap on a 6001 notice leaves an "s" entry followed by a "t" entry.
class RecordingAnalytics : public MVAnalyticsService {
public:
    void studentEvent(const std::string& event, const std::string& tag) override {
        calls.push_back("s " + event + " " + tag);
    }
    void teacherEvent(const std::string& event, const std::string& tag) override {
        calls.push_back("t " + event + " " + tag);
    }
    std::vector<std::string> calls;
};

class MVApnsManagerTest : public testing_support::PlatformTest {
protected:
    // The order counts: the service must exist before its port can go into the settings, and the
    // account, edition and hooks are in place before the manager is built.
    void SetUp() override {
        PlatformTest::SetUp();
        api = std::make_unique<FakeService>();
        auto& settings = platform::Settings::shared();
        settings.set("api_host", "127.0.0.1:" + std::to_string(api->port()));
        settings.set("api_scheme", "http");
        settings.set("allow_plain_http", true);
        // Both paths answer with a plain envelope by default, so only a test about failure has to
        // set another reply.
        api->on(kBindPath, FakeReply::envelope());
        api->on(kUnbindPath, FakeReply::envelope());
        account = testing_support::FakeAccountService::install(kMid);
        config = testing_support::FakeAppConfigService::install();
        jumps = std::make_shared<RecordingJumps>();
        analytics = std::make_shared<RecordingAnalytics>();
        MVJumpService::install(jumps);
        MVAnalyticsService::install(analytics);
        // Asking for the shared instance builds it, and that alone registers with the platform
        // once; RegistersForAlertBadgeAndSound counts on this.
        manager = MVApnsManager::sharedManager();
        // What the application delegate does with the phone's callbacks.
        auto& remote = platform::RemoteNotifications::shared();
        // The handlers capture nothing and look the shared manager up on each call, so they also
        // reach an instance created after a reset.
        remote.setDeviceTokenHandler([](const std::string& bytes) {
            QBApnsManager::sharedManager()->didRegisterForRemoteNotificationsWithDeviceToken(bytes);
        });
        remote.setRemoteNotificationHandler(
            [](const json& payload) { QBApnsManager::sharedManager()->handlerNotification(payload); });
    }

    // The fixture gives up its own reference and the service before the base teardown runs, so
    // neither is kept alive by the test beyond that point.
    void TearDown() override {
        manager.reset();
        api.reset();
        PlatformTest::TearDown();
    }

    // Posts with no sender object. With the default empty info it acts as a trigger that carries
    // no userInfo.
    static void post(const std::string& name, platform::UserInfo info = {}) {
        platform::NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
    }
    // The body of the n-th request to the path, once it has arrived.
    json bodyOf(const std::string& path, size_t n = 0) {
        // Waits until more than n requests have come in, so n = 0 means the first one. A non-fatal
        // check is used because gtest's ASSERT macros cannot return from a function with a result;
        // the size is therefore tested again before indexing.
        EXPECT_TRUE(loop().runUntil([&] { return api->requestsTo(path).size() > n; })) << path;
        auto requests = api->requestsTo(path);
        if (requests.size() <= n || !requests[n].json)
            return json();
        // A request that is missing or has no JSON gives a null json instead. Calling value() on
        // that throws, so the test fails there rather than comparing defaults.
        return *requests[n].json;
    }
    // Puts the routing keys type, mid and data beside the aps part, at the top level of the
    // payload. Passing a different mid makes it a notice for someone else.
    static json tap(int64_t type, json data, int64_t mid = kMid) {
        return {{"type", type}, {"mid", mid}, {"data", std::move(data)}, {"aps", {{"alert", {{"body", "b"}}}}}};
    }

    std::unique_ptr<FakeService> api;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<testing_support::FakeAppConfigService> config;
    std::shared_ptr<RecordingJumps> jumps;
    std::shared_ptr<RecordingAnalytics> analytics;
    std::shared_ptr<MVApnsManager> manager;
};

} // namespace

TEST_F(MVApnsManagerTest, RegistersForAlertBadgeAndSound) {
    ASSERT_TRUE(manager);
    EXPECT_EQ(QBApnsManager::sharedManager(), manager);
    // A reference to the live singleton, so the checks after the second registration see its new
    // state and not a copy from before.
    const auto& remote = platform::RemoteNotifications::shared();
    const uint32_t all =
        platform::UserNotificationTypeAlert | platform::UserNotificationTypeBadge | platform::UserNotificationTypeSound;
    EXPECT_EQ(remote.registeredTypes(), all);
    EXPECT_EQ(remote.remoteRegistrationCount(), 1);

    // Older systems get the one-call registration with the same types.
    platform::Shared<QBApnsManager>::reset();
    platform::RemoteNotifications::shared().setSupportsUserNotificationSettings(false);
    // The shared slot was emptied just above, so this call builds a second manager, and its
    // registration takes the count from 1 to 2. Without the reset the existing instance would come
    // back and nothing would be registered.
    ASSERT_TRUE(MVApnsManager::sharedManager());
    EXPECT_EQ(remote.registeredTypes(), all);
    EXPECT_EQ(remote.remoteRegistrationCount(), 2);
}

// Each token byte becomes two lower-case hex digits with leading zeros kept: 0x0a gives "0a", so
// four bytes give eight characters.
TEST_F(MVApnsManagerTest, DeviceTokenIsKeptAsHexAndStoredButNotBound) {
    platform::RemoteNotifications::shared().deliverDeviceToken(std::string("\x0a\x1b\x2c\x3d", 4));
    EXPECT_EQ(manager->pushToken(), "0a1b2c3d");
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(kQBApnsDeviceTokenKey), "0a1b2c3d");
    // The explicit length 3 is needed because the first byte is zero; built from the bare literal,
    // the string would end there and be empty.
    EXPECT_EQ(QBApnsManager::stringWithDeviceToken(std::string("\x00\xff\x10", 3)), "00ff10");
    EXPECT_EQ(QBApnsManager::stringWithDeviceToken(""), "");
    // Gives a request that might have been queued the chance to go out, so that the count of zero
    // means no bind was started and not merely that it was still waiting.
    runUntilIdle();
    EXPECT_EQ(api->requestCount(), 0u);

    // A later launch starts from the stored text.
    platform::Shared<QBApnsManager>::reset();
    // This instance has had no token callback of its own, so the text can only come from the user
    // defaults.
    EXPECT_EQ(MVApnsManager::sharedManager()->pushToken(), "0a1b2c3d");
}

// Follows one session from sign-in to sign-out. Each trigger's request is awaited before the next
// is posted, so the index given to bodyOf matches the trigger: 0 sign-in, 1 client id, 2 token
// update, 3 client id of the wrong kind.
TEST_F(MVApnsManagerTest, BindsOnEveryTriggerAndUnbindsAtSignOut) {
    // Before any token or client id: an empty token and no client id key.
    QBPushService::sharedInstance()->setLastError(QBPushServiceErrorReadTimeout);
    post(kNotificationAccountAccountDidSignIn);
    json first = bodyOf(kBindPath, 0);
    // The fallback "?" differs from the expected empty text, so a body without the key fails. The
    // same goes for -99 as the fallback of errno.
    EXPECT_EQ(first.value("itoken", "?"), "");
    EXPECT_FALSE(first.contains("clientid"));
    EXPECT_EQ(first.value("installId", ""), QBPushConfig::installId());
    // The error set on the push service before the trigger travels with the bind.
    EXPECT_EQ(first.value("errno", -99), QBPushServiceErrorReadTimeout);
    // The fixture picks no edition, and the bind then names the student one.
    EXPECT_EQ(first.value("env", ""), kMVPushEnvStudent);

    // Delivering the token sends nothing by itself, as the test before this one shows, so request
    // 1 belongs to the client id posted next.
    platform::RemoteNotifications::shared().deliverDeviceToken(std::string("\xab\xcd", 2));
    post(kPushServiceRequestedClientIdNotification, {{"clientId", std::string("C")}});
    json second = bodyOf(kBindPath, 1);
    EXPECT_EQ(second.value("clientid", ""), "C");
    EXPECT_EQ(second.value("itoken", ""), "abcd");
    EXPECT_EQ(manager->clientId(), "C");

    // Triggers without a userInfo keep the client id learnt before.
    post(kNotificationAccountTokenDidUpdate);
    EXPECT_EQ(bodyOf(kBindPath, 2).value("clientid", ""), "C");
    // The client id here is a number and not a string. The trigger still binds, but the value is
    // ignored and "C" stays in force.
    post(kPushServiceRequestedClientIdNotification, {{"clientId", 5}});
    EXPECT_EQ(bodyOf(kBindPath, 3).value("clientid", ""), "C");

    // Unbinding goes to its own path, so the index starts again at 0. It carries the same token
    // and client id that were bound.
    post(kNotificationAccountUserWillSignOut);
    json unbind = bodyOf(kUnbindPath, 0);
    EXPECT_EQ(unbind.value("itoken", ""), "abcd");
    EXPECT_EQ(unbind.value("clientid", ""), "C");
}

TEST_F(MVApnsManagerTest, BindingNamesTheEdition) {
    struct Case {
        // A pointer to the setter lets the table name the edition to switch to, so one loop body
        // serves the three cases.
        void (testing_support::FakeAppConfigService::*edition)();
        std::string env;
    };
    const std::vector<Case> cases = {
        {&testing_support::FakeAppConfigService::setTeacherEdition, kMVPushEnvTeacher},
        {&testing_support::FakeAppConfigService::setKidsEdition, kMVPushEnvKids},
        {&testing_support::FakeAppConfigService::setStudentEdition, kMVPushEnvStudent},
    };
    // Each pass posts one sign-in and so causes one bind, which makes i both the case and the
    // request index. One manager serves all passes, so the edition has to be read at bind time and
    // not when the manager was built.
    for (size_t i = 0; i < cases.size(); ++i) {
        ((*config).*cases[i].edition)();
        post(kNotificationAccountAccountDidSignIn);
        EXPECT_EQ(bodyOf(kBindPath, i).value("env", ""), cases[i].env);
    }
}

TEST_F(MVApnsManagerTest, AFailedBindingLeavesTheNextTriggerToBindAgain) {
    api->on(kBindPath, FakeReply::envelope({}, -1, "no"));
    post(kNotificationAccountAccountDidSignIn);
    // Called only to wait for the request; the body is of no interest here.
    bodyOf(kBindPath, 0);
    api->on(kBindPath, FakeReply::envelope());
    post(kNotificationAccountTokenDidUpdate);
    EXPECT_EQ(bodyOf(kBindPath, 1).value("env", ""), kMVPushEnvStudent);
    runUntilIdle();
    // Exactly two requests, one for each trigger: the failed bind starts no retry of its own.
    EXPECT_EQ(api->requestsTo(kBindPath).size(), 2u);
}

TEST_F(MVApnsManagerTest, TappedNoticesOpenTheirPageByEdition) {
    enum Edition { Student, Kids, Teacher };
    struct Case {
        Edition edition;
        json payload;
        std::vector<std::string> jumps;
        std::vector<std::string> events;
    };
    // A 6001 notice opens the podcast in the student and teacher cases and logs both events;
    // without a lid the id is 0. A 5002 notice opens the teacher page except in the teacher
    // edition, and a 5001 notice opens the followers only there. For instance, teacher_id 31 gives
    // "teacher:31" and one student event in the student edition, but nothing in the teacher
    // edition.
    const std::vector<Case> cases = {
        {Student,
         tap(6001, {{"lid", 12}}),
         {"podcast:12"},
         {"s s_push_event s_tag_播客推送点击", "t t_push_event t_tag_播客推送点击"}},
        {Teacher,
         tap(6001, json::object()),
         {"podcast:0"},
         {"s s_push_event s_tag_播客推送点击", "t t_push_event t_tag_播客推送点击"}},
        {Student, tap(5002, {{"teacher_id", 31}}), {"teacher:31"}, {"s s_push_event s_tag_老师上线通知点击"}},
        {Kids, tap(5002, {{"teacher_id", 32}}), {"teacher:32"}, {"s s_push_event s_tag_老师上线通知点击"}},
        {Teacher, tap(5002, {{"teacher_id", 31}}), {}, {}},
        {Teacher, tap(5001, json::object()), {"followers"}, {"t t_push_event t_tag_学生关注通知点击"}},
        {Student, tap(5001, json::object()), {}, {}},
        {Kids, tap(5001, json::object()), {}, {}},
        // Another account's, no account's, and unknown codes.
        {Student, tap(6001, {{"lid", 12}}, kMid + 1), {}, {}},
        {Student, tap(6001, {{"lid", 12}}, 0), {}, {}},
        {Student, tap(2001, json::object()), {}, {}},
        // Ids of the wrong kind read as 0; the page itself refuses them.
        {Student, tap(5002, {{"teacher_id", "31"}}), {"teacher:0"}, {"s s_push_event s_tag_老师上线通知点击"}},
    };
    // Notices that arrive while the application is active open nothing, so it must be inactive
    // before the table runs.
    platform::Application::shared().resignActive();
    for (const auto& c : cases) {
        // The recorders live as long as the fixture, so what the previous case left behind has to
        // go first.
        jumps->calls.clear();
        analytics->calls.clear();
        if (c.edition == Teacher)
            config->setTeacherEdition();
        else if (c.edition == Kids)
            config->setKidsEdition();
        else
            config->setStudentEdition();
        platform::RemoteNotifications::shared().deliverRemoteNotification(c.payload);
        // The loop is not run between delivery and check: the jump must have happened by the time
        // the delivery returns.
        EXPECT_EQ(jumps->calls, c.jumps) << c.payload.dump();
        EXPECT_EQ(analytics->calls, c.events) << c.payload.dump();
    }
}

// The active state is the one the test begins in. The table test covers the inactive state, and
// the second half here covers the background.
TEST_F(MVApnsManagerTest, NoticesArrivingWhileActiveOpenNothing) {
    platform::RemoteNotifications::shared().deliverRemoteNotification(tap(6001, {{"lid", 12}}));
    EXPECT_TRUE(jumps->calls.empty());
    EXPECT_TRUE(analytics->calls.empty());

    // In the background they do.
    platform::Application::shared().enterBackground();
    platform::RemoteNotifications::shared().deliverRemoteNotification(tap(6001, {{"lid", 12}}));
    EXPECT_EQ(jumps->calls, std::vector<std::string>{"podcast:12"});
}

// Forwarding is separate from opening pages: the payload below carries mid 1, not the signed-in
// account, and is still posted.
TEST_F(MVApnsManagerTest, PayloadsAreForwardedAsNotifications) {
    // Declared before the observer token, so it is destroyed after it; the callback writes into it
    // by reference.
    std::vector<platform::Notification> received;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        kQBApnsManagerDidReceiveRemoteNotification, nullptr,
        [&](const platform::Notification& n) { received.push_back(n); });

    manager->handlerNotification(std::nullopt);
    // A payload has to be an object, since its top-level keys become the userInfo. A missing
    // payload and an array are both dropped without a post.
    manager->handlerNotification(json::array({1}));
    EXPECT_TRUE(received.empty());

    QBApnsManager::didFinishLaunchingWithOptions(json::object());
    // Launching from a tapped notice hands the payload over in the launch options, and it takes
    // the same way out as one received later. The empty options above add nothing, so one
    // notification is expected in total.
    QBApnsManager::didFinishLaunchingWithOptions(
        {{platform::RemoteNotifications::LaunchOptionsRemoteNotificationKey, {{"type", 6001}, {"mid", 1}}}});
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(received[0].object);
    const auto* type = platform::userInfoValue<json>(received[0].userInfo, "type");
    ASSERT_TRUE(type);
    EXPECT_EQ(*type, 6001);
}

// The application has to leave the active state first, so that becoming active is a real change.
// The test itself makes no call on the manager.
TEST_F(MVApnsManagerTest, BecomingActiveClearsTheBadge) {
    auto& application = platform::Application::shared();
    application.setApplicationIconBadgeNumber(5);
    application.resignActive();
    application.becomeActive();
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0);
}

// Goes through the three application states with the same message: active and inactive schedule
// nothing, background does. In the background a message without a body and a null message are
// still skipped.
TEST_F(MVApnsManagerTest, LocalNotificationOnlyInTheBackgroundWithABody) {
    auto aps = MVApsMessage::modelFromResponseJSONDictionary({{"badge", 2}, {"alert", {{"body", "B"}}}});
    ASSERT_TRUE(aps);
    auto local = MVLocalNotificationManager::sharedManager();
    auto& application = platform::Application::shared();
    // Refers to the live list, so the notices scheduled further down show up in it without asking
    // again.
    const auto& scheduled = platform::RemoteNotifications::shared().scheduledLocalNotifications();

    local->dealApsMessage(aps);
    application.resignActive();
    local->dealApsMessage(aps);
    EXPECT_TRUE(scheduled.empty());

    application.enterBackground();
    // A badge without an alert part leaves the body unset, and that is what keeps this message
    // from being shown.
    auto silent = MVApsMessage::modelFromResponseJSONDictionary({{"badge", 1}});
    local->dealApsMessage(silent);
    local->dealApsMessage(nullptr);
    EXPECT_TRUE(scheduled.empty());

    local->dealApsMessage(aps);
    ASSERT_EQ(scheduled.size(), 1u);
    // Refers into the live list, so it is read only before the second notice is added.
    const auto& n = scheduled[0];
    EXPECT_EQ(n.fireDate, loop().now());
    EXPECT_EQ(n.repeatInterval, 0);
    EXPECT_EQ(n.alertBody, "B");
    EXPECT_EQ(n.applicationIconBadgeNumber, 2);
    EXPECT_EQ(n.alertAction, "打开");
    EXPECT_TRUE(n.hasAction);
    EXPECT_EQ(n.soundName, platform::RemoteNotifications::DefaultSoundName);
    // This pair does not come from the message, which held only a badge and an alert.
    EXPECT_EQ(n.userInfo, json({{"key", "value"}}));

    // The call manager clears the sound for an incoming call's notice.
    aps->soundName.reset();
    local->dealApsMessage(aps);
    // The same message object schedules a second notice; repeats are not merged. The absent sound
    // is carried over as absent and not replaced by the default.
    ASSERT_EQ(scheduled.size(), 2u);
    EXPECT_FALSE(scheduled[1].soundName);
}

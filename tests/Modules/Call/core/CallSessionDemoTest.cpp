// Two phones in one process call each other through the demo service: each signed in with its own demo account,
// each with its own push connection and its own engine over one test hub, on the manual clock. The student calls
// Lily, she answers, both talk and tick, the student hangs up, and both settle with the order the service made.

#include "CallDevice.h"

#include "Call/MVCallRequest.h"
#include "Call/MVCallSession.h"
#include "Call/MVRtcAgoraKit.h"

#include "Account/MVAccountManager.h"
#include "People/MVUserModel.h"
#include "Push/PushService/QBPushService.h"
#include "Push/PushService/QBPushSocket.h"

#include "DemoAccounts.h"
#include "DemoService.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"
#include "support/TestRtcEngine.h"

#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"
#include "platform/net/TcpSocket.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using call_devices::CallDevice;
using nlohmann::json;

namespace call_session_demo {

constexpr char kDemoSignSalt[] = "Pw7Jq2Lx9Nc4Rt6Vz1Hd";
constexpr char kDemoCallSalt[] = "975310";

class CallSessionDemoTest : public testing_support::PlatformTest {
public:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        auto& settings = platform::Settings::shared();
        settings.set(MVCallRequest::kCallKeySaltSetting, kDemoCallSalt);
        demo::DemoServiceOptions options;
        options.callKeySalt = kDemoCallSalt;
        // The service times its rooms on the phones' clock, which the test moves.
        options.clock = [clock = loop().sharedClock()] { return clock->now(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kDemoSignSalt, std::move(options));
        settings.set("push_ca_file", service->caFile().string());

        hub = testing_support::TestRtcHub::create();
        MVRtcAgoraKit::setEngineFactory(std::make_shared<testing_support::TestRtcEngineFactory>(hub, "process"));
        student = std::make_shared<CallDevice>("student", 0, false, hub);
        teacher = std::make_shared<CallDevice>("teacher", 0, true, hub);
        signIn(*student, demo::DemoAccounts::kDemoPhone, 1);
        signIn(*teacher, demo::DemoAccounts::kDemoTeacherPhone, 2);
        // The student's phone is the process's own account; the teacher's is swapped in for its requests.
        auto account = MVAccountManager::sharedManager();
        account->setMid(student->mid);
        account->setToken(student->token);
        account->setPasswordHash(student->passwordHash);

        // Each notice reaches the phone of the account it is for, as its own push connection would hand it on.
        noticeToken = platform::NotificationCenter::defaultCenter().addObserver(
            kPushServiceReceivedNoticeMessageNotification, nullptr, [this](const platform::Notification& note) {
                const auto* notice = platform::userInfoValue<json>(note.userInfo, "data");
                if (!notice)
                    return;
                for (const auto& device : {student, teacher})
                    if (device && notice->value("mid", int64_t{0}) == device->mid)
                        device->receive(*notice);
            });
        connectPush(*student);
        connectPush(*teacher);
    }

    void TearDown() override {
        for (const auto& device : {student, teacher}) {
            device->current.reset();
            device->last.reset();
            device->screen.reset();
            device->dropHandles();
        }
        noticeToken.remove();
        for (const auto& push : pushes)
            push->close();
        pushes.clear();
        settle();
        student.reset();
        teacher.reset();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    void settle() {
        for (int round = 0; round < 4; ++round) {
            for (const auto& device : {student, teacher})
                if (device && device->engine())
                    device->engine()->thread()->drain();
            if (queue)
                queue->drain();
            runUntilIdle();
        }
    }

    void waitFor(const std::function<bool()>& done, const char* what) {
        EXPECT_TRUE(loop().runUntil(done)) << "waiting for " << what;
    }

    // The manual clock moves only once the phones' requests have been answered and their push connections'
    // writes (acknowledgements, heartbeats) have gone out: the time-outs of both run on it, and a write timed out
    // by the jump would drop the connection and with it the next notice.
    void advance(double seconds) {
        waitFor(
            [&] {
                for (const auto& push : pushes)
                    if (auto socket = push->pushSocket();
                        socket && socket->asyncSocket() && socket->asyncSocket()->pendingWriteCount() > 0)
                        return false;
                std::map<std::string, size_t> sentPaths;
                for (const auto& device : {student, teacher}) {
                    if (!device->repliesHandled())
                        return false;
                    for (const auto& path : device->sent)
                        ++sentPaths["/mrapi/" + path];
                }
                for (const auto& entry : service->requestLog())
                    if (auto it = sentPaths.find(entry.value("path", std::string()));
                        it != sentPaths.end() && it->second)
                        --it->second;
                return std::all_of(sentPaths.begin(), sentPaths.end(), [](const auto& e) { return e.second == 0; });
            },
            "the requests on their way");
        PlatformTest::advance(seconds);
    }

    // A signed request as one phone's account; answers the reply's data.
    std::optional<json> post(const CallDevice& device, const std::string& suffix, const json& parameters) {
        bool done = false;
        std::optional<json> data;
        {
            CallDevice::Scope scope(device);
            MVHttpRequest::postWithSuffix(
                suffix, parameters,
                [&](const json& reply, const std::optional<std::string>&) {
                    data = reply;
                    done = true;
                },
                [&](const QBError& error) {
                    ADD_FAILURE() << suffix << ": " << error.errMessage.value_or("");
                    done = true;
                });
        }
        waitFor([&] { return done; }, suffix.c_str());
        return data;
    }

    // Signed in from the phone itself: the service keeps the sign-in under that phone's device.
    void signIn(CallDevice& device, const char* phone, int cate) {
        const auto who = [&] {
            CallDevice::Scope scope(device);
            return testing_support::demoAccountOf(phone, cate);
        }();
        ASSERT_GT(who.mid, 0) << phone;
        device.mid = who.mid;
        device.token = who.token;
        device.passwordHash = demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword);
    }

    // The phone's own push connection, bound to its account.
    void connectPush(const CallDevice& device) {
        testing_support::NotificationRecorder ids{kPushServiceRequestedClientIdNotification};
        auto push = QBPushService::create();
        push->start();
        waitFor([&] { return push->isReady() || push->hasPendingStart(); }, "the push connection");
        ASSERT_TRUE(push->isReady()) << "push error " << push->lastError();
        ASSERT_EQ(ids.size(), 1u);
        const auto* clientId = platform::userInfoValue<std::string>(ids[0].userInfo, "clientId");
        ASSERT_TRUE(clientId);
        ASSERT_TRUE(post(device, "push/bind", {{"clientid", *clientId}, {"itoken", ""}}));
        pushes.push_back(push);
    }

    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::TestRtcHub> hub;
    std::shared_ptr<CallDevice> student;
    std::shared_ptr<CallDevice> teacher;
    std::vector<std::shared_ptr<QBPushService>> pushes;
    platform::NotificationToken noticeToken;
    platform::DispatchQueueRef queue;
};

TEST_F(CallSessionDemoTest, TwoPhonesCallTalkTickAndSettleThroughTheDemoService) {
    auto lily = MVUserModel::create();
    lily->mid = teacher->mid;
    lily->name = "Lily";
    auto calling = student->newSession();
    calling->callerStartFreeTalkCallWithUser(lily, 1.5);
    waitFor([&] { return teacher->current && teacher->current->status() == MVCallStatusRinging; }, "Lily's ringing");
    auto ringing = teacher->current;
    ASSERT_TRUE(calling->room());
    EXPECT_EQ(ringing->room()->roomId, calling->room()->roomId);
    EXPECT_EQ(ringing->peerUser()->mid, student->mid);
    // The caller comes with the picture the service keeps for her, at an address the phone can load.
    ASSERT_TRUE(ringing->peerUser()->avatarThumbUrl);
    EXPECT_EQ(ringing->peerUser()->avatarThumbUrl->rfind("https://", 0), 0u) << *ringing->peerUser()->avatarThumbUrl;
    EXPECT_TRUE(ringing->peerUser()->avatarThumbUrl->ends_with("/files/demo_student.png"))
        << *ringing->peerUser()->avatarThumbUrl;
    EXPECT_EQ(calling->status(), MVCallStatusDialing);
    queue = std::dynamic_pointer_cast<MVRtcAgoraKit>(calling->rtcKit())->queue();

    ringing->calleeAnswerWithEnableVideo(false);
    waitFor([&] { return calling->status() == MVCallStatusTalking && ringing->status() == MVCallStatusTalking; },
            "both phones talking");
    EXPECT_EQ(student->statusPath(), (std::vector<int64_t>{1, 3, 4}));
    EXPECT_EQ(teacher->statusPath(), (std::vector<int64_t>{2, 3, 4}));
    EXPECT_EQ(hub->members(std::to_string(calling->room()->roomId)).size(), 2u);

    advance(30);
    EXPECT_EQ(calling->tick(), 1);
    EXPECT_EQ(ringing->tick(), 1);
    advance(30);
    EXPECT_EQ(calling->tick(), 2);
    EXPECT_EQ(ringing->lastReportElapse(), 60);
    advance(1);

    student->journal.clear();
    teacher->journal.clear();
    calling->hangUp();
    waitFor([&] { return student->count("present MVStudentRateController") == 1; }, "the student's rating");
    waitFor([&] { return teacher->count("present MVTeacherRateController") == 1; }, "Lily's rating");
    EXPECT_FALSE(student->current);
    EXPECT_FALSE(teacher->current);
    EXPECT_EQ(student->statusPath(), (std::vector<int64_t>{1, 3, 4, 0}));
    EXPECT_EQ(teacher->statusPath(), (std::vector<int64_t>{2, 3, 4, 0}));
    EXPECT_EQ(calling->info().code, MVCallCloseCodeHangUp);
    EXPECT_EQ(ringing->info().code, MVCallCloseCodePeerEnded);
    EXPECT_EQ(teacher->count("toast 对方已挂断"), 1u);
    EXPECT_EQ(student->count("busy off"), 1u);
    EXPECT_EQ(teacher->count("busy off"), 1u);
    EXPECT_EQ(teacher->count("update profile"), 1u);

    EXPECT_EQ(student->sent, (std::vector<std::string>{"rtc/call", "rtc/peerin", "rtc/roomtick", "rtc/roomtick",
                                                       "rtc/roomtick", "rtc/roomclose", "order/getorderinfobyroomid"}));
    EXPECT_EQ(teacher->sent,
              (std::vector<std::string>{"rtc/ringack", "rtc/answer", "rtc/peerin", "rtc/roomtick", "rtc/roomtick",
                                        "rtc/roomtick", "rtc/roomclose", "order/getorderinfobyroomid"}));
    // Every step of the call went through at the service.
    for (const auto& entry : service->requestLog()) {
        const auto path = entry.value("path", std::string());
        if (path.find("/rtc/") != std::string::npos || path.find("/order/") != std::string::npos)
            EXPECT_EQ(entry.value("ret", 0), 1) << path;
    }

    // Both see the one order the service made: 61 s, two started minutes.
    ASSERT_EQ(student->screens.size(), 1u);
    const json& rating = student->screens[0].second;
    EXPECT_EQ(rating.value("duration", 0), 61);
    EXPECT_GT(rating.value("order_id", 0), 0);
    EXPECT_GT(rating.value("payment", 0.0), 0.0);
    EXPECT_EQ(rating["user"].value("mid", int64_t{0}), teacher->mid);
    ASSERT_TRUE(rating.contains("check_in_share"));
    EXPECT_EQ(rating["check_in_share"]["teacher"].value("mid", int64_t{0}), teacher->mid);
    EXPECT_EQ(rating["check_in_share"]["student"].value("mid", int64_t{0}), student->mid);
    ASSERT_EQ(teacher->screens.size(), 1u);
    EXPECT_EQ(teacher->screens[0].second.value("payment", 0.0), rating.value("payment", -1.0));
    EXPECT_EQ(teacher->screens[0].second["user"].value("mid", int64_t{0}), student->mid);

    // A talk under two minutes sends each side's engine log a second later.
    advance(1);
    const auto logs = state.path() / "call-logs";
    const auto room = std::to_string(calling->room()->roomId);
    waitFor(
        [&] {
            return std::filesystem::exists(logs / (std::to_string(student->mid) + "_" + room + "_1_0.log")) &&
                   std::filesystem::exists(logs / (std::to_string(teacher->mid) + "_" + room + "_2_0.log"));
        },
        "both engine logs");
    settle();
    EXPECT_FALSE(hub->members(room).size());
}

} // namespace call_session_demo

// The call manager on two phones in one process against the fake service: the checks before an outgoing call and
// the peer's status, the refusals of incoming calls, the notices of the running room, the status notification, the
// engines report and the end of a call at sign-out.

#include "CallDevice.h"

#include "Call/MVCallManager.h"
#include "Call/MVCallRequest.h"
#include "Call/MVCallSession.h"
#include "Call/MVRtcAgoraKit.h"

#include "Account/MVAccountManager.h"
#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseInfoModel.h"
#include "People/MVUserModel.h"

#include "Base/Services/QBAccountNotifications.h"
#include "support/FakeService.h"
#include "support/PlatformTest.h"
#include "support/TestRtcEngine.h"

#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

using call_devices::CallDevice;
using nlohmann::json;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::TestRtcHub;

namespace call_manager_fake {

// Drives a student's and a teacher's call manager with start calls, push notices and account
// notifications, then compares the outcome with what was expected. The evidence comes from three
// places: request bodies logged by the fake service, the journal each device keeps, and the status
// changes collected by observers. Replies and engine work arrive later, so a test waits for a
// known event with waitFor, then calls quiet, and only then checks that something did not happen.
// SetUp has the service and settings ready before it makes the managers, and TearDown closes the
// sessions before it drops the devices and the service.
constexpr int64_t kStudent = 100001;
constexpr int64_t kTeacher = 3100;
constexpr int64_t kOtherStudent = 100002;
constexpr int64_t kRoom = 88;

std::string api(const std::string& suffix) {
    return "/mrapi/" + suffix;
}

std::shared_ptr<MVUserModel> person(int64_t mid, const std::string& name) {
    auto user = MVUserModel::create();
    user->mid = mid;
    user->name = name;
    return user;
}

// Has the shape of the service's reply to a call, which is also the core of an incoming notice, so
// one builder serves both. The defaults describe the student calling the teacher in room 88; a
// test changes one argument to make a room that is foreign, new or invalid.
json roomData(int64_t caller = kStudent, int64_t callee = kTeacher, int64_t id = kRoom) {
    return {{"room", {{"id", id}, {"caller", caller}, {"callee", callee}, {"key", "r00m-key"}}},
            {"sdk", {{"stype", "agora"}, {"ver", "4.0"}}}};
}

// The notice's data is the room with two keys added beside it. By default data.room.caller is the
// number 100001 while data.caller is an object with that id and a name. The addressee in mid stays
// the teacher unless given, so a room naming another callee still arrives at the teacher's phone.
json incomingNotice(json room = roomData(), int64_t to = kTeacher) {
    json data = room;
    // Looks before reading because value() throws on JSON that is not an object. A room without a
    // caller gives id 0.
    const int64_t caller = room.is_object() && room.contains("room") ? room["room"].value("caller", int64_t{0}) : 0;
    data["caller"] = {{"id", caller}, {"name", "Amy"}};
    data["calltype"] = 1;
    return {{"type", 1001}, {"mid", to}, {"data", data}};
}

class CallManagerTest : public testing_support::PlatformTest {
public:
    using PlatformTest::loop;

    // The order matters. The service must listen before its port can be read, and the settings,
    // the certificate file and the canned replies must be in place before makeManagers, because
    // each manager reports its engines as soon as it is created.
    void SetUp() override {
        PlatformTest::SetUp();
        // Fixes the network state, so the result does not depend on the machine that runs the
        // test.
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        service = std::make_unique<FakeService>(FakeService::Transport::Tls);
        auto& settings = platform::Settings::shared();
        settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
        settings.set("api_scheme", "https");
        settings.set(MVCallRequest::kCallKeySaltSetting, "135791");
        // The service speaks TLS with a certificate of the test's own authority, which the shared
        // client must be told of or the handshake fails. TearDown sets it back to empty.
        platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
        hub = TestRtcHub::create();
        // Both devices get the same hub, and the factory is replaced on each SetUp so that engines
        // made for this row do not join the hub of the one before.
        MVRtcAgoraKit::setEngineFactory(std::make_shared<testing_support::TestRtcEngineFactory>(hub, "process"));
        student = std::make_shared<CallDevice>("student", kStudent, false, hub);
        student->token = "student-token";
        teacher = std::make_shared<CallDevice>("teacher", kTeacher, true, hub);
        teacher->token = "teacher-token";
        // There is one shared account manager for the process, and it holds the student. The
        // teacher's identity comes from the device alone, and the requests are told apart by the
        // account id in their body.
        auto account = MVAccountManager::sharedManager();
        account->setMid(kStudent);
        account->setToken(student->token);

        // Adds a top-level flag beside the room and sdk sections, which is where the call reply
        // carries it.
        json callReply = roomData();
        callReply["peer_video"] = true;
        service->on(api("rtc/call"), FakeReply::envelope(callReply));
        for (const char* path : {"rtc/ringack", "rtc/answer", "rtc/peerin", "rtc/roomclose", "rtc/clientsupport"})
            service->on(api(path), FakeReply::envelope());
        // These defaults let a call run undisturbed: the tick does not ask for a close and the
        // peer's status is 1, the value on which a call is dialed. A test that needs another
        // answer registers its own for the same path.
        service->on(api("rtc/roomtick"), FakeReply::envelope({{"close", false}}));
        service->on(api("rtc/roomstate"), FakeReply::envelope({{"info", {{"state", 1}, {"openvideo", false}}}}));
        service->on(api("status/getuserstatus"), FakeReply::envelope({{"status", 1}}));
        service->on(api("order/getorderinfobyroomid"),
                    FakeReply::envelope({{"order_id", 0}, {"duration", 0}, {"payment", 0}}));
        makeManagers();
    }

    // Creates both managers and then watches each device's own notification centre, so a change on
    // one phone is never written to the other's list.
    void makeManagers() {
        // The lists are cleared because eachRow runs SetUp again on the same fixture object, where
        // the previous row's changes would still be found.
        studentStatuses.clear();
        teacherStatuses.clear();
        studentManager = MVCallManager::create(student);
        teacherManager = MVCallManager::create(teacher);
        for (const auto& device : {student, teacher}) {
            // The observer captures this pointer by value. It stays valid because it points to a
            // member of the fixture, not to a local of the loop.
            auto* statuses = &(device == student ? studentStatuses : teacherStatuses);
            tokens.push_back(device->center.addObserver(
                kMVCallManagerCallStatusChangedNotification, nullptr, [statuses](const platform::Notification& note) {
                    const auto* from = platform::userInfoValue<int64_t>(note.userInfo, "old");
                    const auto* to = platform::userInfoValue<int64_t>(note.userInfo, "new");
                    // A missing key is recorded as -1, which is no status used here, so a
                    // notification without its values fails the comparison instead of passing for
                    // idle, which is 0.
                    statuses->emplace_back(from ? *from : -1, to ? *to : -1);
                }));
        }
    }

    // Runs after each test and also between the rows of eachRow, so it must leave the fixture
    // ready for another SetUp. Sessions are closed first, then the work they left behind is
    // drained, and only then are managers, devices and service released.
    void TearDown() override {
        // Goes first, so that the status changes caused by closing the sessions below are not
        // collected.
        tokens.clear();
        for (const auto& manager : {studentManager, teacherManager})
            if (manager && manager->session())
                manager->session()->closeWithoutSettlement();
        for (const auto& device : {student, teacher}) {
            // Screens and request handles held by the device are let go before draining, so they
            // do not outlive the managers through it.
            device->screen.reset();
            device->dropHandles();
        }
        // Must come while the devices still exist, since settle reaches the engine threads through
        // them.
        settle();
        studentManager.reset();
        teacherManager.reset();
        student.reset();
        teacher.reset();
        // By now the devices and managers are null, so this call drains only the remembered kit
        // queue and the main loop, where releasing them may have left work.
        settle();
        service.reset();
        // The client and the settings are shared by the whole process; what is left in them would
        // reach the next test.
        platform::HttpClient::shared()->setCaFile({});
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Work passes from the engine's thread to the kit's queue and from there to the main loop, and
    // handling it may start more on an earlier stage. One pass in that order is therefore not
    // enough. Four rounds are a fixed limit, not a proof that nothing is left.
    void settle() {
        for (int round = 0; round < 4; ++round) {
            for (const auto& device : {student, teacher})
                if (device && device->engine())
                    device->engine()->thread()->drain();
            // The queue is kept in a member because the session may end while the loop runs; later
            // rounds can then still drain it. A session without a kit, or with one of another
            // class, leaves the remembered queue as it was.
            for (const auto& manager : {studentManager, teacherManager})
                if (manager && manager->session())
                    if (auto kit = std::dynamic_pointer_cast<MVRtcAgoraKit>(manager->session()->rtcKit()))
                        queue = kit->queue();
            if (queue)
                queue->drain();
            runUntilIdle();
        }
    }

    // Gives each row a fresh fixture inside a single test. With three rows, gtest's own SetUp
    // serves the first, TearDown and SetUp run before the second and the third, and gtest's
    // TearDown ends the last. The type_identity_t keeps the second parameter out of deduction, so
    // Row and N come from the array and a plain lambda converts to the function type.
    template <class Row, size_t N>
    void eachRow(const Row (&rows)[N], const std::type_identity_t<std::function<void(const Row&)>>& run) {
        for (size_t i = 0; i < N; ++i) {
            if (i > 0) {
                TearDown();
                SetUp();
            }
            SCOPED_TRACE(i);
            // A failed ASSERT inside the lambda returns from that row only, and the remaining rows
            // still run.
            run(rows[i]);
        }
    }

    // Records a failure when the condition does not come true but does not stop the test. Code
    // after it must therefore expect that the awaited thing may be missing.
    void waitFor(const std::function<bool()>& done, const char* what) {
        EXPECT_TRUE(loop().runUntil(done)) << "waiting for " << what;
    }

    // Both phones talk to one service, so its log mixes them; h_m in the body is the account that
    // sent the request. Requests without a JSON body are skipped. The result holds copies in the
    // order of the log.
    std::vector<json> bodiesTo(const std::string& suffix, int64_t mid) const {
        std::vector<json> bodies;
        for (const auto& request : service->requestsTo(api(suffix)))
            if (request.json && request.json->value("h_m", int64_t{0}) == mid)
                bodies.push_back(*request.json);
        return bodies;
    }

    // Every request a phone sent has reached the service and every reply with a handle was handed on.
    void quiet() {
        // Looks at both ends: the devices must have handled their replies, and the service must
        // have logged at least as many requests per path as the two phones sent together. After
        // creation, for instance, rtc/clientsupport counts 2, one from each phone. It covers only
        // requests already sent and does not drain the engine threads, which is what settle is
        // for.
        waitFor(
            [&] {
                std::map<std::string, size_t> sentPaths;
                for (const auto& device : {student, teacher}) {
                    if (!device->repliesHandled())
                        return false;
                    for (const auto& path : device->sent)
                        ++sentPaths[path];
                }
                for (const auto& [path, count] : sentPaths)
                    if (service->requestsTo(api(path)).size() < count)
                        return false;
                return true;
            },
            "the requests on their way");
    }

    // The journal lines past the session's own (screens, ringing, busy flag).
    static std::vector<std::string> managerLines(const CallDevice& device) {
        // A line is kept when it starts with one of the prefixes; rfind with position 0 can match
        // only at the start. The order of the journal is preserved, so comparing the result also
        // checks the sequence.
        std::vector<std::string> lines;
        for (const auto& line : device.journal)
            if (line.rfind("toast", 0) == 0 || line.rfind("alert", 0) == 0 || line.rfind("hub", 0) == 0 ||
                line.rfind("microphone", 0) == 0 || line.rfind("event", 0) == 0 || line.rfind("present", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    std::unique_ptr<FakeService> service;
    std::shared_ptr<TestRtcHub> hub;
    std::shared_ptr<CallDevice> student;
    std::shared_ptr<CallDevice> teacher;
    std::shared_ptr<MVCallManager> studentManager;
    std::shared_ptr<MVCallManager> teacherManager;
    // Pairs of old and new status as the manager posts them: 0 is idle, 1 dialing, 2 ringing and 3
    // connecting. A call that rings and is then dropped reads {0, 2}, {2, 0}.
    std::vector<std::pair<int64_t, int64_t>> studentStatuses;
    std::vector<std::pair<int64_t, int64_t>> teacherStatuses;
    // Holds the observers for as long as a test needs them; cleared at the start of TearDown.
    std::vector<platform::NotificationToken> tokens;
    // The last kit queue that settle saw, kept beyond the session it came from.
    platform::DispatchQueueRef queue;
};

// Each check of an outgoing call in its order: what it shows, whether it asks the peer's status, what finish gets
// and whether a call is dialed.
TEST_F(CallManagerTest, OutgoingChecksStopInOrderAndTheFinishGetsThePeersStatus) {
    enum class Start { freeTalk, course, evaluation };
    struct Row {
        const char* name;
        Start start;
        // Price for a minute. The balance must cover three of them, so at 1.5 the limit is 4.5: a
        // balance of 4.49 is stopped and 4.5 passes.
        double price;
        double balance;
        bool watchingLive;
        // The status of the calling phone itself. With 1 the call goes on; 2 and 3 stop it without
        // showing anything.
        int64_t ownStatus;
        bool microphone;
        // The service's answer to the status request: a status, or a failure (ret 0) with this message.
        std::optional<int64_t> peerStatus;
        // The expected journal lines in order. The test also reads from them whether the peer's
        // status should have been requested.
        std::vector<std::string> shown;
        // What finish should receive; empty means it must not be called at all, which includes a
        // status request that fails.
        std::optional<int64_t> finish;
        bool dials;
    };
    // What a call leaves behind once it passes the local checks: the microphone is granted, then
    // the hub is on while the status request runs and off when its answer is in.
    const std::string statusHub[] = {"microphone granted", "hub on", "hub off"};
    auto withHub = [&](std::vector<std::string> more) {
        std::vector<std::string> lines(std::begin(statusHub), std::end(statusHub));
        lines.insert(lines.end(), more.begin(), more.end());
        return lines;
    };
    // The rows follow the checks from first to last. The evaluation row needs 2 times 3, so 5.99
    // is too little, while the course row passes with a balance of 0 because a course call is not
    // measured against it. An unknown peer status such as 7 is handed to finish but shows nothing
    // and dials nothing.
    const Row rows[] = {
        {"live open", Start::freeTalk, 1.5, 100, true, 1, true, 1, {"toast 您正在观看直播，不能呼叫"}, {}, false},
        {"under three minutes",
         Start::freeTalk,
         1.5,
         4.49,
         false,
         1,
         true,
         1,
         {"alert 可通话时间不足3分钟，请充值 [取消|立即充值]", "event s_teacher_detail_page s_tag_充值提示弹出"},
         {},
         false},
        {"evaluation under three minutes",
         Start::evaluation,
         2,
         5.99,
         false,
         1,
         true,
         1,
         {"alert 可通话时间不足3分钟，请充值 [取消|立即充值]", "event s_teacher_detail_page s_tag_充值提示弹出"},
         {},
         false},
        {"exactly three minutes", Start::freeTalk, 1.5, 4.5, false, 1, true, 1, withHub({}), 1, true},
        {"course call on no balance", Start::course, 0, 0, false, 1, true, 1, withHub({}), 1, true},
        {"own status busy", Start::freeTalk, 1.5, 100, false, 2, true, 1, {}, {}, false},
        {"own status offline", Start::freeTalk, 1.5, 100, false, 3, true, 1, {}, {}, false},
        {"microphone refused", Start::freeTalk, 1.5, 100, false, 1, false, 1, {"microphone refused"}, {}, false},
        {"peer offline", Start::freeTalk, 1.5, 100, false, 1, true, 3, withHub({"toast 对方不在线，请稍后再试"}), 3,
         false},
        {"peer busy", Start::evaluation, 1.5, 100, false, 1, true, 2, withHub({"toast 对方正在通话，请稍后再试"}), 2,
         false},
        {"peer status unknown", Start::freeTalk, 1.5, 100, false, 1, true, 7, withHub({}), 7, false},
        {"status request fails",
         Start::freeTalk,
         1.5,
         100,
         false,
         1,
         true,
         std::nullopt,
         withHub({"toast 查询失败"}),
         {},
         false},
    };
    eachRow(rows, [&](const Row& row) {
        SCOPED_TRACE(row.name);
        // Registered here rather than in SetUp, which has just put back the default status 1 for
        // this row.
        if (row.peerStatus)
            service->on(api("status/getuserstatus"), FakeReply::envelope({{"status", *row.peerStatus}}));
        else
            service->on(api("status/getuserstatus"), FakeReply::envelope({}, 0, "查询失败"));
        student->balance = row.balance;
        student->watchingLive = row.watchingLive;
        student->ownStatusValue = row.ownStatus;
        student->microphone = row.microphone;
        std::vector<int64_t> finished;
        auto finish = [&](int64_t status) { finished.push_back(status); };
        auto lily = person(kTeacher, "Lily");
        // Used by the course start only; the other two ways of starting take the price instead.
        auto deal = MVCourseDealInfoModel::create();
        deal->dealId = 7001;
        deal->ownerId = kTeacher;
        deal->buyerId = kStudent;
        deal->left = 600;
        deal->courseInfo = MVCourseInfoModel::create();
        switch (row.start) {
        case Start::freeTalk:
            studentManager->startFreeTalkCallToUser(lily, row.price, finish);
            break;
        case Start::course:
            studentManager->startCourseCallToUser(lily, deal, finish);
            break;
        case Start::evaluation:
            studentManager->startEvaluationCallToUser(lily, row.price, finish);
            break;
        }
        // True for the rows built by withHub. The size is tested first because the row with the
        // live broadcast has a single line, where index 1 would be out of range.
        const bool asks = row.shown.size() >= 3 && row.shown[1] == "hub on";
        // "hub off" is written when the status answer has been handled, so waiting for it puts the
        // checks below after that point.
        if (asks)
            waitFor([&] { return student->count("hub off") == 1; }, "the peer's status");
        if (row.dials)
            waitFor([&] { return !bodiesTo("rtc/call", kStudent).empty(); }, "the call");
        // Gives a wrongly sent request time to show up; without it the checks for zero requests
        // could pass too early.
        quiet();
        EXPECT_EQ(managerLines(*student), row.shown);
        EXPECT_EQ(bodiesTo("status/getuserstatus", kStudent).size(), asks ? 1u : 0u);
        if (asks)
            EXPECT_EQ(bodiesTo("status/getuserstatus", kStudent)[0].value("user_id", int64_t{0}), kTeacher);
        EXPECT_EQ(finished, row.finish ? std::vector<int64_t>{*row.finish} : std::vector<int64_t>{});
        // Asserts rather than expects, because the lines below dereference the session.
        ASSERT_EQ(studentManager->session() != nullptr, row.dials);
        if (row.dials) {
            // Two types are enough here: neither evaluation row gets as far as dialing, and type 4
            // has its own test.
            const int64_t callType = row.start == Start::course ? MVCallTypeCourse : MVCallTypeFreeTalk;
            EXPECT_EQ(studentManager->session()->callType(), callType);
            EXPECT_EQ(bodiesTo("rtc/call", kStudent).at(0).value("calltype", int64_t{0}), callType);
            EXPECT_EQ(studentManager->status(), MVCallStatusDialing);
            EXPECT_TRUE(studentManager->isCalling());
            // A single change, from idle to dialing, and no step in between.
            EXPECT_EQ(studentStatuses, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}}));
        } else {
            EXPECT_TRUE(bodiesTo("rtc/call", kStudent).empty());
            EXPECT_FALSE(studentManager->isCalling());
        }
    });
}

// One minute costs 1 and the balance is 1, short of the 3 that are needed, so the alert appears.
// Its OK action is kept by the device and run by hand, which shows that the screen is presented
// first and the tap is logged after it.
TEST_F(CallManagerTest, TheTopUpAlertsOkPresentsTheRechargeScreen) {
    student->balance = 1;
    studentManager->startFreeTalkCallToUser(person(kTeacher, "Lily"), 1, nullptr);
    // Stops here if no alert was shown, since calling an empty function would throw.
    ASSERT_TRUE(student->alertOk);
    student->alertOk();
    EXPECT_EQ(managerLines(*student), (std::vector<std::string>{"alert 可通话时间不足3分钟，请充值 [取消|立即充值]",
                                                                "event s_teacher_detail_page s_tag_充值提示弹出",
                                                                "present MVRechargeController",
                                                                "event s_teacher_detail_page s_tag_点击立即充值"}));
    ASSERT_EQ(student->screens.size(), 1u);
    EXPECT_EQ(student->screens[0].second, json({{"showDismissButton", true}}));
}

// An evaluation call dials with its own type.
TEST_F(CallManagerTest, AnEvaluationCallDialsTypeFour) {
    studentManager->startEvaluationCallToUser(person(kTeacher, "Lily"), 1, nullptr);
    // The call leaves only after the peer's status has been answered, so it cannot be checked
    // right after the start.
    waitFor([&] { return !bodiesTo("rtc/call", kStudent).empty(); }, "the call");
    EXPECT_EQ(bodiesTo("rtc/call", kStudent)[0].value("calltype", int64_t{0}), MVCallTypeEvaluation);
    EXPECT_EQ(studentManager->session()->callType(), MVCallTypeEvaluation);
}

// A call that rang while the peer's status was on its way goes on: no second session and no finish.
TEST_F(CallManagerTest, ASessionMadeWhileTheStatusWasOnItsWayGetsNoSecondSessionAndNoFinish) {
    // The held reply keeps the status request open for as long as the test wants, so the incoming
    // notice is sure to arrive in between.
    service->on(api("status/getuserstatus"), FakeReply::envelope({{"status", 1}}).heldUntilReleased());
    int finished = 0;
    // Here the teacher is the one who calls, and the student's notice reaches the same manager.
    teacherManager->startFreeTalkCallToUser(person(kStudent, "Amy"), 1, [&](int64_t) { ++finished; });
    waitFor([&] { return !service->requestsTo(api("status/getuserstatus")).empty(); }, "the status request");
    teacherManager->receivePushMessage(
        *MVPushMessage::modelFromResponseJSONDictionary(incomingNotice(roomData(kStudent, kTeacher))));
    // Kept to compare the object itself later; a new session of the same kind would not be equal
    // to it.
    auto ringing = teacherManager->session();
    ASSERT_TRUE(ringing);
    service->releaseHeld();
    waitFor([&] { return teacher->count("hub off") == 1; }, "the status reply");
    quiet();
    EXPECT_EQ(teacherManager->session(), ringing);
    // The session that survives is the incoming one, not one dialed by the start call above.
    EXPECT_FALSE(ringing->isCaller());
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(bodiesTo("rtc/call", kTeacher).empty());
}

// An answer for an account that has since signed out starts nothing.
TEST_F(CallManagerTest, AStatusAnswerAfterAChangeOfAccountDialsNothing) {
    // Held back so that the account can change between the request and its answer.
    service->on(api("status/getuserstatus"), FakeReply::envelope({{"status", 1}}).heldUntilReleased());
    int finished = 0;
    studentManager->startFreeTalkCallToUser(person(kTeacher, "Lily"), 1, [&](int64_t) { ++finished; });
    waitFor([&] { return !service->requestsTo(api("status/getuserstatus")).empty(); }, "the status request");
    // Only the device's account id changes and no sign-out is posted. What stops the call is
    // therefore the check made when the answer arrives, not the handling of a sign-out.
    student->mid = kOtherStudent;
    service->releaseHeld();
    waitFor([&] { return student->count("hub off") == 1; }, "the status reply");
    quiet();
    EXPECT_FALSE(studentManager->session());
    EXPECT_EQ(finished, 0);
    // Asks for requests from whichever account, because a call sent by mistake might carry the new
    // id and slip past bodiesTo.
    EXPECT_TRUE(service->requestsTo(api("rtc/call")).empty());
}

// Incoming calls the manager cannot take: a close report with the code for the notice's room, nothing shown, no
// session made and the running call, if any, untouched.
TEST_F(CallManagerTest, IncomingCallsItCannotTakeAreRefusedWithTheirCode) {
    struct Row {
        const char* name;
        json notice;
        int64_t ownStatus;
        // A call from this caller runs already (0: none).
        int64_t runningPeer;
        // The code in the close report: 3 for a room or engine entry that is missing or zero, 4
        // for wrong users, 6 when the own status is offline and 2 when busy with another caller.
        int64_t code;
    };
    // Removes one key from one section of an otherwise valid room, so a row can fail for that
    // reason alone.
    auto without = [](const char* section, const char* key) {
        json room = roomData();
        room[section].erase(key);
        return incomingNotice(room);
    };
    // In the busy row both the caller and the room differ from the running call. With the same
    // caller it would be a repeat or a replacement, which the next test covers.
    const Row rows[] = {
        {"no room id", without("room", "id"), 1, 0, 3},
        {"room id zero", incomingNotice(roomData(kStudent, kTeacher, 0)), 1, 0, 3},
        {"no engine version", without("sdk", "ver"), 1, 0, 3},
        {"no engine type", without("sdk", "stype"), 1, 0, 3},
        {"no caller", incomingNotice(roomData(0, kTeacher)), 1, 0, 4},
        {"no callee", incomingNotice(roomData(kStudent, 0)), 1, 0, 4},
        {"another callee", incomingNotice(roomData(kStudent, kTeacher + 1)), 1, 0, 4},
        {"teacher offline", incomingNotice(), 3, 0, 6},
        {"busy with another caller", incomingNotice(roomData(kStudent, kTeacher, kRoom + 1)), 2, kOtherStudent, 2},
    };
    eachRow(rows, [&](const Row& row) {
        SCOPED_TRACE(row.name);
        std::shared_ptr<MVCallSession> running;
        if (row.runningPeer) {
            teacher->deliver(incomingNotice(roomData(row.runningPeer, kTeacher)));
            running = teacherManager->session();
            ASSERT_TRUE(running);
            waitFor([&] { return running->status() == MVCallStatusRinging; }, "the running call ringing");
        }
        // Set only now, so that the running call above could ring under the device's default
        // status.
        teacher->ownStatusValue = row.ownStatus;
        teacher->busyFollowsCalls = false;
        // Copies taken before the notice, so that lines of the running call do not count and only
        // a change made by the refusal shows.
        const auto journalBefore = teacher->journal;
        const auto statusesBefore = teacherStatuses;
        teacher->deliver(row.notice);
        waitFor([&] { return service->requestsTo(api("rtc/roomclose")).size() == 1; }, "the refusal");
        quiet();
        auto reports = bodiesTo("rtc/roomclose", kTeacher);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0]["closeinfo"], json({{"code", row.code}, {"cate", 1}}));
        EXPECT_EQ(reports[0].value("elapse", int64_t{-1}), 0);
        // A notice without a room id is reported as room 0. The other default, -1, makes a report
        // that lacks the key fail instead of matching that 0.
        EXPECT_EQ(reports[0].value("roomid", int64_t{-1}), row.notice["data"]["room"].value("id", int64_t{0}));
        EXPECT_EQ(teacher->journal, journalBefore);
        EXPECT_EQ(teacherStatuses, statusesBefore);
        // Without a running call this compares with null, so it also proves that the refused
        // notice left no session behind.
        EXPECT_EQ(teacherManager->session(), running);
        if (running)
            EXPECT_EQ(running->status(), MVCallStatusRinging);
    });
}

// The same notice twice rings once; the current peer calling again from a new room closes the old room as replaced
// and rings the new one.
TEST_F(CallManagerTest, ARepeatIsDroppedAndTheSameCallerWithANewRoomReplacesTheOldCall) {
    // The first notice rings in room 88. The same one again must change nothing, and a notice from
    // the same caller with room 93 must replace the call.
    teacher->deliver(incomingNotice());
    auto first = teacherManager->session();
    ASSERT_TRUE(first);
    waitFor([&] { return first->status() == MVCallStatusRinging; }, "ringing");
    teacher->deliver(incomingNotice());
    // Counts are taken after the traffic has ended, so a second ring acknowledgement would be
    // seen.
    quiet();
    EXPECT_EQ(teacherManager->session(), first);
    EXPECT_EQ(teacher->count("ring vibrating"), 1u);
    EXPECT_EQ(bodiesTo("rtc/ringack", kTeacher).size(), 1u);

    teacher->deliver(incomingNotice(roomData(kStudent, kTeacher, kRoom + 5)));
    auto second = teacherManager->session();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_TRUE(first->isEnded());
    // The replaced call's view must be off the screen, or it would lie under or over the new one.
    EXPECT_EQ(std::dynamic_pointer_cast<ui::ViewController>(first->callController())->view()->superview(), nullptr);
    waitFor([&] { return second->status() == MVCallStatusRinging; }, "the new room ringing");
    quiet();
    auto reports = bodiesTo("rtc/roomclose", kTeacher);
    // Exactly one report: the replaced room is closed, and the repeated notice was dropped without
    // a refusal.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["closeinfo"], json({{"code", 5}, {"cate", 1}}));
    EXPECT_EQ(reports[0].value("roomid", int64_t{0}), kRoom);
    // The old call only rang, so its elapsed time is 0.
    EXPECT_EQ(reports[0].value("elapse", int64_t{-1}), 0);
    EXPECT_EQ(second->room()->roomId, kRoom + 5);
    // The old session reaches idle before the new one rings. A reversed order would leave
    // observers with idle as the last word while a call is ringing.
    EXPECT_EQ(teacherStatuses, (std::vector<std::pair<int64_t, int64_t>>{{0, 2}, {2, 0}, {0, 2}}));
}

// Notices of the running room reach its session; those of another room, and all without a session, are dropped.
TEST_F(CallManagerTest, InCallNoticesGoToTheSessionOfTheirRoomOnly) {
    studentManager->startFreeTalkCallToUser(person(kTeacher, "Lily"), 1, nullptr);
    // The caller learns its room from the reply to rtc/call. Until then a notice could not be
    // matched by room id, so the test waits for it.
    waitFor([&] { return studentManager->session() && studentManager->session()->room(); }, "the call's room");
    auto dialing = studentManager->session();
    // Neither a notice for room 89 nor one whose room is a string may move the call on.
    student->deliver({{"type", 1004}, {"mid", kStudent}, {"data", {{"room", {{"id", kRoom + 1}}}}}});
    student->deliver({{"type", 1004}, {"mid", kStudent}, {"data", {{"room", "not a room"}}}});
    EXPECT_EQ(dialing->status(), MVCallStatusDialing);
    // The same type of notice with the right room takes the call from dialing to connecting.
    student->deliver({{"type", 1004}, {"mid", kStudent}, {"data", {{"room", {{"id", kRoom}}}, {"openvideo", false}}}});
    EXPECT_EQ(dialing->status(), MVCallStatusConnecting);
    // The peer refuses: the session ends and the manager lets it go, having posted the last change to idle.
    student->deliver({{"type", 1003}, {"mid", kStudent}, {"data", {{"room", {{"id", kRoom}}}}}});
    EXPECT_EQ(dialing->status(), MVCallStatusIdle);
    EXPECT_FALSE(studentManager->session());
    EXPECT_EQ(studentStatuses, (std::vector<std::pair<int64_t, int64_t>>{{0, 1}, {1, 3}, {3, 0}}));
    // Without a session nothing happens.
    student->deliver({{"type", 1004}, {"mid", kStudent}, {"data", {{"room", {{"id", kRoom}}}}}});
    // Still the three changes from above, so the late notice posted nothing.
    EXPECT_EQ(studentStatuses.size(), 3u);
}

// The engines go to the service when the manager is made and at each sign-in; a sign-out refuses a ringing call
// with 100 and hangs up any other with 104.
TEST_F(CallManagerTest, EnginesAreReportedAtCreationAndSignInAndSignOutEndsTheCall) {
    // The reports sent when SetUp made the managers must be in before they are counted.
    quiet();
    ASSERT_EQ(bodiesTo("rtc/clientsupport", kStudent).size(), 1u);
    EXPECT_EQ(bodiesTo("rtc/clientsupport", kTeacher).size(), 1u);
    EXPECT_TRUE(bodiesTo("rtc/clientsupport", kStudent)[0].contains("endpoint"));
    // Posted on the student's own centre, so only that phone's manager hears it, and its count
    // goes from 1 to 2.
    student->center.post(kNotificationAccountUserDidSignIn);
    quiet();
    EXPECT_EQ(bodiesTo("rtc/clientsupport", kStudent).size(), 2u);

    teacher->deliver(incomingNotice());
    // The close code depends on the state at sign-out, so ringing has to be reached first;
    // otherwise 100 would not be what is tested.
    waitFor([&] { return teacherManager->status() == MVCallStatusRinging; }, "ringing");
    teacher->center.post(kNotificationAccountAccountWillSignOut);
    // Checked without waiting: the session is gone when the post returns, and only the report to
    // the service follows later.
    EXPECT_FALSE(teacherManager->session());
    studentManager->startFreeTalkCallToUser(person(kTeacher, "Lily"), 1, nullptr);
    waitFor([&] { return studentManager->status() == MVCallStatusDialing; }, "dialing");
    student->center.post(kNotificationAccountAccountWillSignOut);
    EXPECT_FALSE(studentManager->session());
    quiet();
    // quiet covers requests already sent, so the report itself is waited for before its body is
    // read.
    waitFor([&] { return !bodiesTo("rtc/roomclose", kStudent).empty(); }, "the student's close report");
    EXPECT_EQ(bodiesTo("rtc/roomclose", kTeacher).at(0)["closeinfo"], json({{"code", 100}, {"cate", 1}}));
    EXPECT_EQ(bodiesTo("rtc/roomclose", kStudent).at(0)["closeinfo"], json({{"code", 104}, {"cate", 1}}));
    // Signing out without a call does nothing.
    student->center.post(kNotificationAccountAccountWillSignOut);
    // Reached without a session, where the notification must not fail on the missing call.
    EXPECT_FALSE(studentManager->session());
}

// An incoming notice asking for a local notification hands on its alert without sound.
TEST_F(CallManagerTest, AnIncomingNoticeAskingForALocalNotificationShowsItSilently) {
    // The flag asks for the local notification and the alert's body supplies its text.
    json notice = incomingNotice();
    notice["ios_xpns_notify"] = true;
    notice["aps"] = {{"alert", {{"body", "Amy邀请你通话"}}}, {"sound", "ring.caf"}};
    auto message = MVPushMessage::modelFromResponseJSONDictionary(notice);
    ASSERT_TRUE(message && message->showLocalNotification && message->aps);
    // Gives the alert a sound, so that there is one to leave out.
    message->aps->soundName = "ring.caf";
    teacherManager->receivePushMessage(*message);
    EXPECT_EQ(teacher->count("local notification Amy邀请你通话"), 1u);
    // The notification comes in addition to the call: the session is made as for other incoming
    // notices.
    EXPECT_TRUE(teacherManager->session());
}

} // namespace call_manager_fake

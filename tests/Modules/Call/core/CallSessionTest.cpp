// The call session against the fake service and the test engine, two phones in one process on the manual clock:
// the status machine and its timers, the ticks, the joins, the notices of its own room, the ways a call fails and
// ends, the settlement by edition and call type, and the engine log sent after a bad call.

#include "CallDevice.h"

#include "Call/MVCallRequest.h"
#include "Call/MVCallSession.h"
#include "Call/MVRtcAgoraKit.h"

#include "Account/MVAccountManager.h"
#include "Base/Services/QBNotice.h"
#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseInfoModel.h"
#include "People/MVProfileManager.h"
#include "People/MVUserModel.h"

#include "support/FakeService.h"
#include "support/PlatformTest.h"
#include "support/TestRtcEngine.h"

#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/kits/Permissions.h"
#include "platform/net/HttpClient.h"
#include "ui/ViewController.h"
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using call_devices::CallDevice;
using nlohmann::json;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::TestRtcHub;

namespace call_session_fake {

// Places calls between two simulated phones and checks what each one shows, sends and reports,
// from dialing through to the rating screen. The fixture starts a TLS fake service with default
// replies and gives both CallDevice objects one engine hub; the tests then play the service's
// notices into a phone by hand, since the fake service only answers requests. HTTP replies and
// engine events arrive in real time while the session timers follow the manual clock, so tests
// alternate between waiting for a condition and advancing the clock. Table tests rebuild the whole
// fixture between rows. The last tests replace the devices' recording context with the
// application's own one and a recording presenter.
constexpr int64_t kStudent = 100001;
constexpr int64_t kTeacher = 3100;
constexpr int64_t kRoom = 88;

// The phones record request paths without this prefix while the service files them with it, so a
// path taken from a device's sent list has to pass through here before the two can be compared.
std::string api(const std::string& suffix) {
    return "/mrapi/" + suffix;
}

// Serves both as the reply to rtc/call and as the body of an incoming notice. The arguments let a
// test name a caller or callee that does not match the phone, which is how the mismatch rows of
// the failure table are made.
json roomData(int64_t caller = kStudent, int64_t callee = kTeacher, int64_t id = kRoom) {
    return {{"room", {{"id", id}, {"caller", caller}, {"callee", callee}, {"key", "r00m-key"}}},
            {"sdk", {{"stype", "agora"}, {"ver", "4.0"}}}};
}

std::shared_ptr<MVUserModel> person(int64_t mid, const std::string& name) {
    auto user = MVUserModel::create();
    user->mid = mid;
    user->name = name;
    return user;
}

// Holds one call's surroundings. By default the student's phone is the caller and the teacher's
// the callee; dial(), ring() and connect() bring them to a given stage, and the tests read the
// outcome from the devices' journals, status paths and sent lists and from the bodies the service
// received.
class CallSessionTest : public testing_support::PlatformTest {
public:
    // The rows of the tables drive the fixture from outside its members.
    using PlatformTest::loop;
    using PlatformTest::runUntilIdle;

    // The manual clock moves only once the requests on their way have been answered: a request's time-out runs on
    // the same clock.
    void advance(double seconds) {
        quiet();
        PlatformTest::advance(seconds);
    }

    // Every request the phones sent has reached the service, and every reply with a handle was handed on.
    void quiet() {
        waitFor(
            [&] {
                // The service keeps one log for both phones, so the sent paths are added up over
                // both before the comparison. With two phones having sent one rtc/roomtick each,
                // the service must show at least two. Fewer means a request is still on its way.
                std::map<std::string, size_t> sentPaths;
                for (const auto& device : {caller, callee}) {
                    if (!device)
                        continue;
                    // A request that has reached the service is not enough: its reply may still
                    // start or stop a timer, and the clock must not move before that.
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

    // The service comes first because its port goes into the api_host setting, and both phones are
    // built on the hub that the engine factory uses. The replies registered at the end describe a
    // call that goes well; a test overrides single paths before the step that needs another
    // answer.
    void SetUp() override {
        PlatformTest::SetUp();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        service = std::make_unique<FakeService>(FakeService::Transport::Tls);
        auto& settings = platform::Settings::shared();
        settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
        settings.set("api_scheme", "https");
        settings.set(MVCallRequest::kCallKeySaltSetting, "135791");
        // The fake service presents a certificate of the test PKI, so the client has to be given
        // that authority or the TLS handshake fails. The client is shared by the process, which is
        // why TearDown takes the setting back.
        platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
        hub = TestRtcHub::create();
        MVRtcAgoraKit::setEngineFactory(std::make_shared<testing_support::TestRtcEngineFactory>(hub, "process"));
        caller = std::make_shared<CallDevice>("student", kStudent, false, hub);
        caller->token = "student-token";
        callee = std::make_shared<CallDevice>("teacher", kTeacher, true, hub);
        callee->token = "teacher-token";
        // The caller's account is the process's own; the callee's is swapped in for its requests.
        auto account = MVAccountManager::sharedManager();
        account->setMid(kStudent);
        account->setToken(caller->token);

        json callReply = roomData();
        callReply["peer_video"] = true;
        service->on(api("rtc/call"), FakeReply::envelope(callReply));
        for (const char* path : {"rtc/ringack", "rtc/answer", "rtc/peerin", "rtc/roomclose", "rtc/openvideo",
                                 "rtc/closevideo", "rtc/whiteboard/set", "upload/file"})
            service->on(api(path), FakeReply::envelope());
        // A tick answered with close true ends the call, so the default has to say false for any
        // test that talks past a tick.
        service->on(api("rtc/roomtick"), FakeReply::envelope({{"close", false}}));
        // State 1 leaves a dialing session dialing. The polling test answers with state 3 instead,
        // which moves the caller on to connecting.
        service->on(api("rtc/roomstate"), FakeReply::envelope({{"info", {{"state", 1}, {"openvideo", false}}}}));
        // With no order and nothing to pay, the settlement stops at a hint. A test that wants a
        // rating screen has to register an order with an id and a payment.
        service->on(api("order/getorderinfobyroomid"),
                    FakeReply::envelope({{"order_id", 0}, {"duration", 0}, {"payment", 0}}));
    }

    void TearDown() override {
        // The phones stand in for the manager that holds their sessions; the sessions hold their phones.
        for (const auto& device : {caller, callee}) {
            if (!device)
                continue;
            // Session and phone hold each other through shared pointers, so neither would be freed
            // by resetting the fixture's members alone. Dropping the phone's sessions, screen and
            // request handles breaks the cycle.
            device->current.reset();
            device->last.reset();
            device->screen.reset();
            device->dropHandles();
        }
        // Settled twice: first so that work queued by the dropped sessions runs while the phones
        // still exist, then again for what the release of the phones sets off. The service is
        // stopped after both.
        settle();
        caller.reset();
        callee.reset();
        settle();
        service.reset();
        platform::HttpClient::shared()->setCaFile({});
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Lets the adapters' queue, the engines' threads and the main run loop hand work to one another.
    void settle() {
        // One pass is not enough because work goes round: an engine's thread posts to the
        // adapters' queue, that queue posts to the main loop, and the main loop may give the
        // engine new work. Each round drains them in that order, and four rounds let such chains
        // run out.
        for (int round = 0; round < 4; ++round) {
            for (const auto& device : {caller, callee}) {
                if (!device)
                    continue;
                if (device->last)
                    if (auto kit = std::dynamic_pointer_cast<MVRtcAgoraKit>(device->last->rtcKit()))
                        queue = kit->queue();
                if (device->engine())
                    device->engine()->thread()->drain();
            }
            if (queue)
                queue->drain();
            runUntilIdle();
        }
    }

    // Runs a table's rows each on a fresh fixture.
    template <class Row, size_t N> void eachRow(const Row (&rows)[N], const std::function<void(const Row&)>& run) {
        for (size_t i = 0; i < N; ++i) {
            // The test framework has already run SetUp for the first row and will run TearDown
            // after the last, so only the gaps between rows are filled here. With three rows that
            // makes two rebuilds. The fixture object stays the same but its service, hub and
            // phones are new, so a row must reach them through the fixture and not keep them from
            // an earlier row.
            if (i > 0) {
                TearDown();
                SetUp();
            }
            run(rows[i]);
        }
    }

    void waitFor(const std::function<bool()>& done, const char* what) {
        // A wait that runs out is recorded as a failure but does not stop the test, so code after
        // it still runs and has to cope with the thing not having arrived.
        EXPECT_TRUE(loop().runUntil(done)) << "waiting for " << what;
    }

    // The bodies of one path the service received from one account, in order.
    std::vector<json> bodiesTo(const std::string& suffix, int64_t mid) const {
        std::vector<json> bodies;
        // Both phones share one service, so requests are told apart by the account id in h_m. A
        // request without a JSON body, or without that field, matches neither phone.
        for (const auto& request : service->requestsTo(api(suffix)))
            if (request.json && request.json->value("h_m", int64_t{0}) == mid)
                bodies.push_back(*request.json);
        return bodies;
    }

    // The close report an account sent, once the service has it.
    json closeReportOf(int64_t mid) {
        waitFor([&] { return !bodiesTo("rtc/roomclose", mid).empty(); }, "the close report");
        auto bodies = bodiesTo("rtc/roomclose", mid);
        // Checks on each call that exactly one report came from this account, so asking for the
        // report also guards against a call being closed twice. The empty object keeps a failed
        // wait from reading past the end of the list.
        EXPECT_EQ(bodies.size(), 1u);
        return bodies.empty() ? json::object() : bodies.back();
    }

    // The outer caller object describes the person and sits beside the room, which has a caller id
    // of its own. The notice stays addressed to the teacher even when the given room names another
    // callee, so the phone accepts delivery and the session has to find the mismatch itself.
    json incomingNotice(int64_t callType = 1, json room = roomData()) const {
        json data = room;
        data["caller"] = {{"id", kStudent}, {"name", "Amy"}};
        data["calltype"] = callType;
        data["peer_video"] = true;
        data["openvideo"] = false;
        data["wifi"] = true;
        return {{"type", 1001}, {"mid", kTeacher}, {"data", data}};
    }

    static json notice(int64_t type, int64_t to, json more = json::object(), int64_t room = kRoom) {
        json data = {{"room", {{"id", room}}}};
        // A test that passes {} for the extra fields hands over JSON null, not an empty object,
        // and update throws for anything but an object. The extra keys land beside room inside
        // data.
        if (more.is_object())
            data.update(more);
        return {{"type", type}, {"mid", to}, {"data", data}};
    }

    // The student calls the teacher; answers when the room has come back.
    std::shared_ptr<MVCallSession> dial(int64_t callType = 1) {
        auto session = caller->newSession();
        // A course call starts from a purchase, which also supplies the course for the rating
        // screen; the other types are started by their number.
        if (callType == MVCallTypeCourse)
            session->callerStartCourseCallWithUser(person(kTeacher, "Lily"), purchase());
        else
            session->callerStartCallWithUser(person(kTeacher, "Lily"), callType, 1.5, nullptr);
        // Being ended also finishes the wait, since a refused call never gets a room and the
        // failure rows use this helper too.
        waitFor([&] { return session->room() != nullptr || session->isEnded(); }, "the call's room");
        return session;
    }

    // The teacher's phone rings.
    std::shared_ptr<MVCallSession> ring(int64_t callType = 1) {
        callee->receive(incomingNotice(callType));
        // Taken before the wait because the phone lets go of its current session when the call
        // ends, and a refused ring ends it during that wait.
        auto session = callee->current;
        EXPECT_TRUE(session);
        waitFor([&] { return session->status() == MVCallStatusRinging || session->isEnded(); }, "ringing");
        return session;
    }

    // A whole call up to talking on both phones.
    void connect(int64_t callType = 1) {
        // The order matters: the caller must have its room before the notice of the answer
        // arrives, because notices are matched by room id, and the teacher must be ringing before
        // answering. No 1005 is sent here; each side learns of the other's join through the
        // engines on the shared hub.
        auto dialing = dial(callType);
        auto ringing = ring(callType);
        ringing->calleeAnswerWithEnableVideo(false);
        caller->receive(notice(1004, kStudent, {{"openvideo", false}}));
        waitFor([&] { return dialing->status() == MVCallStatusTalking && ringing->status() == MVCallStatusTalking; },
                "both phones talking");
    }

    static std::shared_ptr<MVCourseDealInfoModel> purchase() {
        // Returns a new object with the same contents each time. The settlement table relies on
        // that: it compares the course shown on the rating screen with the course of a second
        // purchase built for the comparison.
        auto deal = MVCourseDealInfoModel::create();
        deal->dealId = 7001;
        deal->ownerId = kTeacher;
        deal->buyerId = kStudent;
        deal->courseId = 5001;
        deal->left = 1200;
        deal->courseInfo = MVCourseInfoModel::create();
        deal->courseInfo->courseId = 5001;
        return deal;
    }

    std::unique_ptr<FakeService> service;
    std::shared_ptr<TestRtcHub> hub;
    // The phone that dials, whoever owns it. The settlement table puts the teacher's phone here
    // for its row in which the teacher calls.
    std::shared_ptr<CallDevice> caller;
    std::shared_ptr<CallDevice> callee;
    // The adapters' queue last seen by settle(), empty until a session has had a kit.
    platform::DispatchQueueRef queue;
};

TEST_F(CallSessionTest, ACallRingsConnectsTicksEveryThirtySecondsAndSettlesOnBothPhones) {
    connect();
    // Read from last and not from current, because current is emptied by the end of the call while
    // the checks below still need the session.
    auto dialing = caller->last;
    auto ringing = callee->last;
    // In these paths 0 is idle, 1 dialing, 2 ringing, 3 connecting, 4 talking and 5 reconnecting.
    // The two sides differ only in their first step.
    EXPECT_EQ(caller->statusPath(), (std::vector<int64_t>{1, 3, 4}));
    EXPECT_EQ(callee->statusPath(), (std::vector<int64_t>{2, 3, 4}));
    EXPECT_EQ(caller->journal, (std::vector<std::string>{"show call", "screen: shown", "ring", "busy on",
                                                         "stop ringing", "screen: connecting", "screen: connected"}));
    EXPECT_EQ(callee->journal, (std::vector<std::string>{"show call", "screen: shown", "ring vibrating", "busy on",
                                                         "stop ringing", "screen: connecting", "screen: connected"}));
    EXPECT_TRUE(dialing->isMeConnected() && dialing->isPeerConnected());
    EXPECT_EQ(ringing->peerUser()->mid, kStudent);
    EXPECT_TRUE(ringing->isPeerSupportVideo());
    EXPECT_TRUE(ringing->isPeerInWifi());
    EXPECT_EQ(caller->screen->view()->superview(), caller->window);
    // Answering again outside ringing does nothing.
    ringing->calleeAnswerWithEnableVideo(true);
    EXPECT_FALSE(ringing->isMyEnableVideo());
    EXPECT_EQ(callee->statusPath(), (std::vector<int64_t>{2, 3, 4}));

    // The ticks: sn 0 on connecting, then one at each 30 s of talk.
    advance(29.5);
    // The clock stands at 29.5 s of talk, so only the tick sent on connecting has gone out. The
    // next half second reaches 30 and raises the counter to 1, and another 30 s raises it to 2 at
    // 60.
    EXPECT_EQ(dialing->tick(), 0);
    advance(0.5);
    EXPECT_EQ(dialing->tick(), 1);
    EXPECT_EQ(dialing->lastReportElapse(), 30);
    advance(30);
    EXPECT_EQ(ringing->tick(), 2);
    waitFor([&] { return bodiesTo("rtc/roomtick", kTeacher).size() == 3; }, "the teacher's ticks");
    waitFor([&] { return bodiesTo("rtc/roomtick", kStudent).size() == 3; }, "the student's ticks");
    for (int64_t mid : {kStudent, kTeacher}) {
        auto ticks = bodiesTo("rtc/roomtick", mid);
        ASSERT_EQ(ticks.size(), 3u);
        for (int64_t sn = 0; sn < 3; ++sn) {
            EXPECT_EQ(ticks[sn].value("sn", int64_t{-1}), sn);
            EXPECT_EQ(ticks[sn].value("elapse", int64_t{-1}), sn * 30);
            EXPECT_EQ(ticks[sn].value("roomid", int64_t{0}), kRoom);
        }
    }
    EXPECT_EQ(caller->times.front(), 0);
    EXPECT_EQ(caller->times.back(), 60);
    // The values run from 0 to 60, which fits one entry at the start and one each half second: 60
    // / 0.5 + 1 = 121.
    EXPECT_EQ(caller->times.size(), 121u);

    service->on(api("order/getorderinfobyroomid"),
                FakeReply::envelope({{"order_id", 9}, {"duration", 61}, {"payment", 3.0}, {"discount", "九折"}}));
    // Brings the talk to 61 s, past the tick at 60 but short of the next, so the close report has
    // to carry the elapsed time itself and not that of the last tick.
    advance(1);
    caller->journal.clear();
    dialing->hangUp();
    // The service would tell the other phone that the call ended; the fake one does not, so the
    // test does it. The prompt is the text the phone then shows as a toast.
    callee->receive(notice(1003, kTeacher, {{"prompt", "对方已挂断"}}));
    EXPECT_EQ(dialing->status(), MVCallStatusIdle);
    EXPECT_EQ(ringing->status(), MVCallStatusIdle);
    EXPECT_FALSE(caller->current);
    EXPECT_FALSE(callee->current);
    // The side that hung up reports 104, the side that was told about it reports 101. Both belong
    // to category 1.
    EXPECT_EQ(closeReportOf(kStudent)["closeinfo"], json({{"code", 104}, {"cate", 1}}));
    EXPECT_EQ(closeReportOf(kStudent).value("elapse", 0), 61);
    EXPECT_EQ(closeReportOf(kTeacher)["closeinfo"], json({{"code", 101}, {"cate", 1}}));
    waitFor([&] { return caller->count("present MVStudentRateController") == 1; }, "the student's rating");
    waitFor([&] { return callee->count("present MVTeacherRateController") == 1; }, "the teacher's rating");
    // The journal was cleared just before the hang-up, so this is the whole ending in order: the
    // ringing, screen and busy mark are dealt with at once, the spinner covers the wait for the
    // service, and the rating screen comes after the spinner is gone.
    EXPECT_EQ(caller->journal,
              (std::vector<std::string>{"stop ringing", "screen: hidden", "busy off", "hub on", "hub off",
                                        "update profile", "present MVStudentRateController",
                                        "event s_evaluate_page s_tag_页面进入_通话完成后（通话完成后的评分页面）"}));
    EXPECT_EQ(callee->count("toast 对方已挂断"), 1u);
    EXPECT_EQ(caller->screen->view()->superview(), nullptr);
    EXPECT_EQ(caller->sent, (std::vector<std::string>{"rtc/call", "rtc/peerin", "rtc/roomtick", "rtc/roomtick",
                                                      "rtc/roomtick", "rtc/roomclose", "order/getorderinfobyroomid"}));
    EXPECT_EQ(callee->sent,
              (std::vector<std::string>{"rtc/ringack", "rtc/answer", "rtc/peerin", "rtc/roomtick", "rtc/roomtick",
                                        "rtc/roomtick", "rtc/roomclose", "order/getorderinfobyroomid"}));
    EXPECT_EQ(caller->statusPath(), (std::vector<int64_t>{1, 3, 4, 0}));
    EXPECT_EQ(callee->statusPath(), (std::vector<int64_t>{2, 3, 4, 0}));
    // The order is asked for by side: the teacher's phone sends 2, the student's 1.
    EXPECT_EQ(bodiesTo("order/getorderinfobyroomid", kTeacher).at(0).value("cate", 0), 2);
    EXPECT_EQ(callee->screens.back().second, json({{"user", ringing->peerUser()->propertyJSONDictionary().value()},
                                                   {"payment", 3.0},
                                                   {"discount", "九折"}}));
}

// The failure table: how each way of failing ends, with which close code and category, after which requests.
TEST_F(CallSessionTest, EachWayACallFailsEndsWithItsCodeAndItsRequests) {
    struct Row {
        const char* name;
        // Runs the call until it ended on the side that is checked; answers that side.
        std::function<std::shared_ptr<CallDevice>(CallSessionTest&)> play;
        int64_t code;
        // 2 marks an end caused by the engine, 1 the rows ended by a user, the service or one of
        // the session's own time limits. It is checked together with the code because 106 occurs
        // under both.
        int64_t cate;
        std::vector<std::string> sent;
        // A line the phone showed, or nothing.
        std::string shown;
        // Seconds of talk the close report must carry. It stays 0 for the rows that never get as
        // far as talking.
        int64_t elapse = 0;
    };
    const Row rows[] = {
        {"no answer within 60 s of dialing",
         [](CallSessionTest& t) {
             auto session = t.dial();
             // Twelve steps of 5 s make the 60 s. A poll goes out at 5, 10 and so on up to 55,
             // which gives the eleven rtc/roomstate entries below; at 60 the call ends instead of
             // polling again. Waiting for each reply matters because a poll still open would make
             // the session skip the next one.
             for (int i = 0; i < 12; ++i) {
                 t.advance(5);
                 t.waitFor([&] { return !session->queryCallStatusRequest(); }, "the poll's reply");
             }
             return t.caller;
         },
         202,
         1,
         {"rtc/call", "rtc/roomstate", "rtc/roomstate", "rtc/roomstate", "rtc/roomstate", "rtc/roomstate",
          "rtc/roomstate", "rtc/roomstate", "rtc/roomstate", "rtc/roomstate", "rtc/roomstate", "rtc/roomstate",
          "rtc/roomclose"},
         "toast 对方无应答"},
        {"ringing for 60 s",
         [](CallSessionTest& t) {
             t.ring();
             t.advance(60);
             return t.callee;
         },
         202,
         1,
         {"rtc/ringack", "rtc/roomclose"},
         "toast 应答超时"},
        {"connecting for 60 s",
         [](CallSessionTest& t) {
             t.dial();
             t.caller->receive(notice(1004, kStudent));
             // The peer never joins in this row, so the session stays in connecting. Waiting for
             // this side's own join makes sure rtc/peerin has been sent before the 60 s start to
             // run.
             t.waitFor([&] { return t.caller->last->isMeConnected(); }, "the caller's join");
             t.advance(60);
             return t.caller;
         },
         203,
         1,
         {"rtc/call", "rtc/peerin", "rtc/roomclose"},
         "toast 连接超时"},
        {"connecting for 60 s after the engine warned of a lost connection",
         [](CallSessionTest& t) {
             t.dial();
             t.caller->receive(notice(1004, kStudent));
             t.waitFor([&] { return t.caller->last->isMeConnected(); }, "the caller's join");
             // While connecting, a lost connection does not change the status; it only leaves 106
             // and category 2 in the session's report. The time-out that follows keeps them, so
             // this row ends with 106 where the row above ends with 203, though both show the same
             // toast.
             t.caller->engine()->interrupt();
             t.waitFor([&] { return t.caller->last->info().cate == 2; }, "the warning");
             t.advance(60);
             return t.caller;
         },
         106,
         2,
         {"rtc/call", "rtc/peerin", "rtc/roomclose"},
         "toast 连接超时"},
        {"the callee refuses",
         [](CallSessionTest& t) {
             t.ring()->calleeRefuse();
             return t.callee;
         },
         100,
         1,
         {"rtc/ringack", "rtc/roomclose"},
         ""},
        {"the peer refuses",
         [](CallSessionTest& t) {
             t.dial();
             // The prompt in the notice is what gets shown. The next row sends the same notice
             // without one and expects no toast at all.
             t.caller->receive(notice(1003, kStudent, {{"prompt", "对方拒绝了通话"}}));
             return t.caller;
         },
         101,
         1,
         {"rtc/call", "rtc/roomclose"},
         "toast 对方拒绝了通话"},
        {"the peer ends without a word",
         [](CallSessionTest& t) {
             t.ring();
             t.callee->receive(notice(1003, kTeacher));
             return t.callee;
         },
         101,
         1,
         {"rtc/ringack", "rtc/roomclose"},
         ""},
        {"the service refuses the ring",
         [](CallSessionTest& t) {
             // Unlike a refused rtc/call, a refused ring acknowledgement is not shown to the user.
             // The room exists by then, so a close report still goes out.
             t.service->on(api("rtc/ringack"), FakeReply::envelope({}, 3, "房间已关闭"));
             t.ring();
             return t.callee;
         },
         105,
         1,
         {"rtc/ringack", "rtc/roomclose"},
         ""},
        {"the service refuses the call",
         [](CallSessionTest& t) {
             // No room ever came back, so there is nothing to close: the message is shown and
             // rtc/call stays the only request.
             t.service->on(api("rtc/call"), FakeReply::envelope({}, 3, "对方不在线，请稍后再试"));
             t.dial();
             return t.caller;
         },
         102,
         1,
         {"rtc/call"},
         "toast 对方不在线，请稍后再试"},
        {"the call's room names another caller",
         [](CallSessionTest& t) {
             // The reply is a success by its envelope, yet the session checks the room against its
             // own account. A mismatch counts as a failed call with the same code 102, a general
             // message, and no close report for a room that is not its own.
             t.service->on(api("rtc/call"), FakeReply::envelope(roomData(kStudent + 1)));
             t.dial();
             return t.caller;
         },
         102,
         1,
         {"rtc/call"},
         "toast 呼叫失败，请稍后再试"},
        {"a notice that rings another account",
         [](CallSessionTest& t) {
             // Delivered with receive() and not with ring(), which expects a running session that
             // gets as far as ringing. This call is turned away before any acknowledgement, so the
             // close report is its only request.
             t.callee->receive(t.incomingNotice(1, roomData(kStudent, kTeacher + 1)));
             return t.callee;
         },
         4,
         1,
         {"rtc/roomclose"},
         ""},
        {"the callee lacks the room's engine",
         [](CallSessionTest& t) {
             t.callee->hasEngine = false;
             t.callee->receive(t.incomingNotice());
             return t.callee;
         },
         1,
         1,
         {"rtc/roomclose"},
         ""},
        {"the caller lacks the room's engine",
         [](CallSessionTest& t) {
             t.caller->hasEngine = false;
             // The caller learns which engine the room needs only from the reply to rtc/call, so
             // the call has been placed before it fails and the room must be closed again.
             t.dial();
             return t.caller;
         },
         1,
         1,
         {"rtc/call", "rtc/roomclose"},
         ""},
        {"no reconnection within 30 s",
         [](CallSessionTest& t) {
             t.connect();
             // 31 s lets the tick at 30 go out, giving two rtc/roomtick entries, and leaves one
             // second over. The report must then say 31: the 30 s spent trying to reconnect are
             // not talk.
             t.advance(31);
             t.caller->engine()->interrupt();
             t.waitFor([&] { return t.caller->last->status() == MVCallStatusReconnecting; }, "reconnecting");
             // Stops just short of the limit to show that it is 30 s and not less; the last tenth
             // then ends the call.
             t.advance(29.9);
             EXPECT_EQ(t.caller->last->status(), MVCallStatusReconnecting);
             t.advance(0.1);
             return t.caller;
         },
         106,
         2,
         {"rtc/call", "rtc/peerin", "rtc/roomtick", "rtc/roomtick", "rtc/roomclose", "order/getorderinfobyroomid"},
         "toast 连接超时",
         31},
        {"a late notice of the peer's join while reconnecting",
         [](CallSessionTest& t) {
             t.connect();
             t.advance(31);
             t.caller->engine()->interrupt();
             t.waitFor([&] { return t.caller->last->status() == MVCallStatusReconnecting; }, "reconnecting");
             // The service's word of the peer's join came after this side lost the room: the room is still lost.
             t.caller->receive(notice(1005, kStudent));
             // Lets anything the notice may have queued run first, otherwise the checks below
             // would pass before it had a chance to act.
             t.runUntilIdle();
             EXPECT_EQ(t.caller->last->status(), MVCallStatusReconnecting);
             EXPECT_EQ(t.caller->count("screen: connected"), 1u);
             t.advance(30);
             return t.caller;
         },
         106,
         2,
         {"rtc/call", "rtc/peerin", "rtc/roomtick", "rtc/roomtick", "rtc/roomclose", "order/getorderinfobyroomid"},
         "toast 连接超时",
         31},
        {"the service closes at a tick",
         [](CallSessionTest& t) {
             t.connect();
             // The opening tick must have been answered with the default reply before the reply is
             // changed, or that tick could already close the call at 0 s instead of 30.
             t.quiet();
             t.service->on(api("rtc/roomtick"), FakeReply::envelope({{"close", true}}));
             t.advance(30);
             t.waitFor([&] { return t.caller->last->isEnded(); }, "the closing tick's reply");
             return t.caller;
         },
         106,
         1,
         {"rtc/call", "rtc/peerin", "rtc/roomtick", "rtc/roomtick", "rtc/roomclose", "order/getorderinfobyroomid"},
         "",
         30},
        {"an engine error",
         [](CallSessionTest& t) {
             t.connect();
             t.advance(3);
             // The engine's rejection reaches the session as code 17. Only the tick sent on
             // connecting precedes it, as the talk lasted 3 s.
             t.caller->engine()->sendError(platform::rtc::RtcError::JoinRejected);
             t.waitFor([&] { return t.caller->last->isEnded(); }, "the error");
             return t.caller;
         },
         17,
         2,
         {"rtc/call", "rtc/peerin", "rtc/roomtick", "rtc/roomclose", "order/getorderinfobyroomid"},
         "",
         3},
    };
    eachRow<Row>(rows, [&](const Row& row) {
        SCOPED_TRACE(row.name);
        auto device = row.play(*this);
        auto session = device->last;
        // This stops the row and not the test, because it returns from the lambda; the remaining
        // rows still run.
        ASSERT_TRUE(session);
        // The settlement has run its course.
        if (device->sentCount("rtc/roomclose"))
            waitFor([&] { return device->count("hub off") == 1; }, "the overlay to go");
        EXPECT_TRUE(session->isEnded());
        EXPECT_EQ(session->status(), MVCallStatusIdle);
        // A call that never rang or dialed never left idle.
        if (!device->statuses.empty())
            EXPECT_EQ(device->statuses.back().second, MVCallStatusIdle);
        EXPECT_FALSE(device->current);
        EXPECT_EQ(session->info().code, row.code);
        EXPECT_EQ(session->info().cate, row.cate);
        EXPECT_EQ(device->sent, row.sent);
        // An empty line in the table is itself a claim: no toast of any text may have been shown.
        if (!row.shown.empty())
            EXPECT_EQ(device->count(row.shown), 1u);
        else
            EXPECT_TRUE(std::none_of(device->journal.begin(), device->journal.end(),
                                     [](const std::string& line) { return line.rfind("toast", 0) == 0; }));
        // Rows that end without a room send no report, and their sent list has already shown that.
        if (device->sentCount("rtc/roomclose")) {
            auto report = closeReportOf(device->mid);
            EXPECT_EQ(report["closeinfo"].value("code", int64_t{0}), row.code);
            EXPECT_EQ(report["closeinfo"].value("cate", int64_t{0}), row.cate);
            // The fallback is -1 so that a report without the field cannot pass for one that says
            // 0.
            EXPECT_EQ(report.value("elapse", int64_t{-1}), row.elapse);
            EXPECT_EQ(report.value("roomid", int64_t{0}), kRoom);
        }
        // Holds for the calls that never rang or dialed as well: ending clears the busy mark
        // exactly once whichever way the call went.
        EXPECT_EQ(device->count("busy off"), 1u);
    });
}

TEST_F(CallSessionTest, AReconnectionWithinThirtySecondsResendsTheCurrentTickAndCountsOneBreak) {
    connect();
    auto session = caller->last;
    // The periodic tick at 30 has gone out and one second has passed since, so a repeated tick can
    // be told from the periodic one by its elapsed time, 31 against 30.
    advance(31);
    EXPECT_EQ(session->tick(), 1);
    caller->engine()->interrupt();
    waitFor([&] { return session->status() == MVCallStatusReconnecting; }, "reconnecting");
    // The break is counted when it begins, and the report is already set to 106 with the engine's
    // category. If the session never comes back, the end simply keeps those values.
    EXPECT_EQ(session->info().brokenTimes, 1);
    EXPECT_EQ(session->info().cate, MVCallCloseCategoryEngine);
    EXPECT_EQ(session->info().code, 106);
    // The reconnection's time is dead air: neither counted nor reported.
    advance(10);
    EXPECT_EQ(session->elapse(), 31);
    // Compared after the restore to show that exactly one extra tick is sent by the reconnection,
    // apart from the periodic ones.
    const auto ticksBefore = caller->sentCount("rtc/roomtick");
    caller->engine()->restore();
    waitFor([&] { return session->status() == MVCallStatusTalking; }, "talking again");
    EXPECT_EQ(caller->statusPath(), (std::vector<int64_t>{1, 3, 4, 5, 4}));
    EXPECT_EQ(caller->sentCount("rtc/roomtick"), ticksBefore + 1);
    waitFor([&] { return bodiesTo("rtc/roomtick", kStudent).size() == 3; }, "the repeated tick");
    auto repeated = bodiesTo("rtc/roomtick", kStudent).back();
    // The service now holds sn 0 at 0 s, sn 1 at 30 s and sn 1 again at 31 s. The repeat reuses
    // the number, so it does not use up a period.
    EXPECT_EQ(repeated.value("sn", int64_t{0}), 1);
    EXPECT_EQ(repeated.value("elapse", int64_t{0}), 31);
    EXPECT_EQ(caller->count("screen: reconnecting"), 1u);
    EXPECT_EQ(caller->count("screen: connected"), 2u);
    // The next periodic tick counts on from the last periodic one, in talked time.
    advance(28);
    EXPECT_EQ(session->tick(), 1);
    advance(1);
    EXPECT_EQ(session->tick(), 2);
    EXPECT_EQ(session->lastReportElapse(), 60);

    session->hangUp();
    auto report = closeReportOf(kStudent);
    // Hanging up overwrites the 106 and the engine's category left by the break, but the count of
    // breaks survives into the report. The elapsed 60 leaves out the 10 s of lost connection
    // although 70 s passed on the clock.
    EXPECT_EQ(report["closeinfo"], json({{"code", 104}, {"cate", 1}}));
    EXPECT_EQ(report.value("brokentimes", 0), 1);
    EXPECT_EQ(report.value("elapse", 0), 60);
}

TEST_F(CallSessionTest, PollsOfTheRoomStateNeverOverlapAndAnAnsweredStateConnects) {
    auto session = dial();
    // Registered after dial() and before the clock moves, so the very first poll gets the held
    // answer.
    service->on(api("rtc/roomstate"),
                FakeReply::envelope({{"info", {{"state", 3}, {"openvideo", true}}}}).heldUntilReleased());
    // The clock moves on while the poll is held by the service.
    advance(5);
    waitFor([&] { return service->requestsTo(api("rtc/roomstate")).size() == 1; }, "the first poll");
    // Calls the base class directly, since the fixture's advance() first waits for replies to be
    // handled and the held poll would keep it waiting. Two more polling moments pass here, and
    // both are skipped because the first poll is still open.
    PlatformTest::advance(5);
    PlatformTest::advance(5);
    EXPECT_EQ(caller->sentCount("rtc/roomstate"), 1u);
    EXPECT_TRUE(session->queryCallStatusRequest());
    service->releaseHeld();
    waitFor([&] { return session->status() == MVCallStatusConnecting; }, "the answer");
    // The peer's video state comes from the openvideo of the polled room, so an answer learned by
    // polling carries the same news as the 1004 notice.
    EXPECT_TRUE(session->isPeerEnableVideo());
    EXPECT_FALSE(session->queryCallStatusRequest());
    // A second answer outside dialing changes nothing.
    caller->receive(notice(1004, kStudent, {{"openvideo", false}}));
    EXPECT_TRUE(session->isPeerEnableVideo());
    EXPECT_EQ(caller->statusPath(), (std::vector<int64_t>{1, 3}));
    session->hangUp();
}

TEST_F(CallSessionTest, AHangUpWhileTheCallIsOnItsWayClosesTheLateRoomAndNothingElse) {
    service->on(api("rtc/call"), FakeReply::envelope(roomData()).heldUntilReleased());
    auto session = caller->newSession();
    session->callerStartFreeTalkCallWithUser(person(kTeacher, "Lily"), 1.5);
    // The service must have the request before the hang-up; the case is about a room that is
    // created although the caller has already given up.
    waitFor([&] { return service->requestsTo(api("rtc/call")).size() == 1; }, "the call to reach the service");
    // Ends the call on the phone at once, but no report can go out yet because the room id is
    // still unknown. The late reply supplies it, and the close is sent then.
    session->hangUp();
    EXPECT_EQ(session->info().code, 104);
    EXPECT_EQ(caller->statusPath(), (std::vector<int64_t>{1, 0}));
    EXPECT_FALSE(caller->current);
    // Taken after the ending has been shown. The late room must not bring back a screen, a ring or
    // a spinner.
    const auto journal = caller->journal;
    service->releaseHeld();
    auto report = closeReportOf(kStudent);
    EXPECT_EQ(report["closeinfo"], json({{"code", 104}, {"cate", 1}}));
    EXPECT_EQ(report.value("elapse", -1), 0);
    EXPECT_EQ(report.value("roomid", 0), kRoom);
    settle();
    // The late room is used for its id alone: no engine adapter is built for a call that is
    // already over.
    EXPECT_FALSE(session->rtcKit());
    EXPECT_EQ(caller->journal, journal);
    EXPECT_EQ(caller->sent, (std::vector<std::string>{"rtc/call", "rtc/roomclose"}));
    EXPECT_EQ(caller->statusPath(), (std::vector<int64_t>{1, 0}));
    EXPECT_EQ(caller->closedCount, 1);
}

TEST_F(CallSessionTest, EventsRepliesAndTimersAfterTheEndChangeNothing) {
    // Held so that a reply ordering the close is still outstanding when the call ends; it is let
    // go further down and must not end the session a second time.
    service->on(api("rtc/roomtick"), FakeReply::envelope({{"close", true}}).heldUntilReleased());
    connect();
    auto session = caller->last;
    session->hangUp();
    closeReportOf(kStudent);
    waitFor([&] { return caller->count("hub off") == 1; }, "the settlement");
    // Snapshots of everything observable once the settlement is over. The calls that follow are
    // compared with these, so nothing of the normal ending may still be pending here.
    const auto journal = caller->journal;
    const auto sent = caller->sent;
    const auto statuses = caller->statuses;

    // The held "close" tick reply, every notice of the room, the engine's events and a timer event.
    waitFor([&] { return service->requestsTo(api("rtc/roomtick")).size() == 2; }, "both phones' ticks");
    service->releaseHeld();
    // Covers the peer's end, answer, join, both video changes and the whiteboard, handed straight
    // to the session because the phone no longer has a current one to pass them to.
    for (int64_t type : {1003, 1004, 1005, 1006, 1007, 1008})
        session->handlePushMessage(*MVPushMessage::modelFromResponseJSONDictionary(notice(type, kStudent)));
    session->userDidJoinRoomWithUserId(kStudent);
    session->userDidRejoinRoomWithUserId(kStudent);
    session->sdkConnectionLostWithCode(106);
    session->sdkErrorWithCode(17);
    session->audioMediaQuality(3);
    // A holder the session never scheduled, which stands for a timer event that arrives after its
    // timer is gone.
    M80TimerHolder holder;
    session->onM80TimerFired(holder);
    session->hangUp();
    session->calleeRefuse();
    session->enableMyVideo();
    session->calleeSetWhiteBoardWithImageUrl("https://cdn.example/board.jpg");
    // Idle is final once a call has ended; even a direct request for talking is ignored.
    session->setStatus(MVCallStatusTalking);
    // Longer than the 60 s limits, the 30 s reconnection limit, a tick period and the one-second
    // delay of the log upload, so any timer left running would have fired by now.
    advance(90);
    settle();

    EXPECT_EQ(session->status(), MVCallStatusIdle);
    EXPECT_EQ(session->info().code, 104);
    EXPECT_EQ(session->info().cate, 1);
    EXPECT_EQ(caller->journal, journal);
    EXPECT_EQ(caller->statuses, statuses);
    // Only the engine log of the short call went out after the end.
    auto after =
        std::vector<std::string>(caller->sent.begin() + static_cast<std::ptrdiff_t>(sent.size()), caller->sent.end());
    EXPECT_EQ(after, (std::vector<std::string>{"upload/file"}));
    EXPECT_EQ(bodiesTo("rtc/roomclose", kStudent).size(), 1u);
    EXPECT_EQ(caller->closedCount, 1);
}

TEST_F(CallSessionTest, AnotherAccountSignedInMeanwhileSeesNeitherTheOrderNorTheRating) {
    // An order that would normally open the rating, so the change of account is the only thing
    // that can keep the screen away.
    service->on(api("order/getorderinfobyroomid"), FakeReply::envelope({{"order_id", 9}, {"payment", 3.0}}));
    connect();
    advance(10);
    // Holding this reply keeps the settlement waiting between the close report and the order
    // lookup, which is where the account changes.
    service->on(api("rtc/roomclose"), FakeReply::envelope().heldUntilReleased());
    caller->last->hangUp();
    waitFor([&] { return service->requestsTo(api("rtc/roomclose")).size() == 1; }, "the close report");
    // The student signs out and another account signs in on this phone before the reply comes.
    caller->mid = kStudent + 7;
    service->releaseHeld();
    waitFor([&] { return caller->count("hub off") == 1; }, "the close report's reply");
    settle();
    // The spinner is taken down all the same, but the settlement goes no further once the account
    // differs from the one that made the call.
    EXPECT_EQ(caller->sentCount("order/getorderinfobyroomid"), 0u);
    EXPECT_TRUE(caller->screens.empty());
    EXPECT_EQ(caller->count("update profile"), 0u);
}

TEST_F(CallSessionTest, ALateCloseOfAnOlderSessionLeavesTheManagersNewCallAlone) {
    auto first = ring();
    // The same caller calls again with a new room: the manager sends the old room's report and replaces it.
    auto second = callee->newSession();
    // Ends the old session and cleans up what belongs to it, its ringing and its screen. The busy
    // mark and the phone's current session belong to the newer call by now, so they stay, and no
    // report is sent from here.
    first->closeWithoutSettlement();
    EXPECT_EQ(callee->current, second);
    EXPECT_EQ(first->status(), MVCallStatusIdle);
    EXPECT_EQ(callee->count("busy off"), 0u);
    EXPECT_EQ(callee->sentCount("rtc/roomclose"), 0u);
    EXPECT_EQ(callee->count("stop ringing"), 1u);
    EXPECT_EQ(callee->screen->view()->superview(), nullptr);
    // Anything later on the old session does not reach the new one.
    first->hangUp();
    EXPECT_EQ(callee->current, second);
}

TEST_F(CallSessionTest, NoticesOfAnotherRoomAndForeignJoinsAreDropped) {
    connect();
    auto session = caller->last;
    const auto statuses = caller->statuses;
    // A valid end notice in all but the room id, so the call would be over if the id were not
    // compared.
    session->handlePushMessage(*MVPushMessage::modelFromResponseJSONDictionary(notice(1003, kStudent, {}, kRoom + 1)));
    session->handlePushMessage(*MVPushMessage::modelFromResponseJSONDictionary(
        notice(1008, kStudent, {{"url", "https://cdn.example/x.jpg"}}, kRoom + 1)));
    // An id that is neither the caller's nor the callee's, so the join must not count as the
    // peer's.
    session->userDidJoinRoomWithUserId(424242);
    EXPECT_FALSE(session->isEnded());
    EXPECT_EQ(caller->statuses, statuses);
    EXPECT_EQ(caller->count("screen: whiteboard https://cdn.example/x.jpg"), 0u);

    session->handlePushMessage(*MVPushMessage::modelFromResponseJSONDictionary(
        notice(1008, kStudent, {{"url", "https://cdn.example/x.jpg"}})));
    EXPECT_EQ(caller->count("screen: whiteboard https://cdn.example/x.jpg"), 1u);
    // A peer's whiteboard is shown, not taken as this side's own.
    EXPECT_FALSE(session->whiteBoardImage());
    session->handlePushMessage(*MVPushMessage::modelFromResponseJSONDictionary(notice(1006, kStudent)));
    EXPECT_TRUE(session->isPeerEnableVideo());
    // The peer's video has to be switched in the adapter as well as in the session's own flag, or
    // the engine would not follow what the screen says.
    EXPECT_TRUE(session->rtcKit()->enablePeerVideo());
    session->handlePushMessage(*MVPushMessage::modelFromResponseJSONDictionary(notice(1007, kStudent)));
    EXPECT_FALSE(session->isPeerEnableVideo());
    EXPECT_EQ(caller->count("screen: peer video on"), 1u);
    EXPECT_EQ(caller->count("screen: peer video off"), 1u);

    session->calleeSetWhiteBoardWithImageUrl("https://cdn.example/mine.jpg");
    // The own whiteboard is stored once the service has accepted it, hence the wait.
    waitFor([&] { return session->whiteBoardImage().has_value(); }, "the whiteboard");
    EXPECT_EQ(*session->whiteBoardImage(), "https://cdn.example/mine.jpg");
    service->on(api("rtc/whiteboard/set"), FakeReply::envelope({}, 3, "不是你的通话"));
    session->calleeRemoveWhiteBoardImage();
    waitFor([&] { return caller->count("toast 不是你的通话") == 1; }, "the refusal");
    // A refused removal leaves the stored picture in place, so the session goes on saying what the
    // service still has.
    EXPECT_EQ(*session->whiteBoardImage(), "https://cdn.example/mine.jpg");
    session->hangUp();
}

TEST_F(CallSessionTest, MyVideoSwitchesTheEngineAndTellsTheService) {
    connect();
    auto session = callee->last;
    // The teacher answered without video, so the switch starts from off and both directions can be
    // seen in the engine as well as in the requests.
    session->enableMyVideo();
    EXPECT_TRUE(session->isMyEnableVideo());
    EXPECT_TRUE(callee->engine()->videoEnabled());
    EXPECT_FALSE(callee->engine()->localVideoMuted());
    session->disableMyVideo();
    EXPECT_FALSE(session->isMyEnableVideo());
    EXPECT_FALSE(callee->engine()->videoEnabled());
    EXPECT_EQ(callee->sentCount("rtc/openvideo"), 1u);
    EXPECT_EQ(callee->sentCount("rtc/closevideo"), 1u);
    session->hangUp();
    // Leaving the room is handed to the adapters' queue and the engine's thread, so both have to
    // be drained before the engine can be asked.
    settle();
    // The end leaves the engine's room.
    EXPECT_FALSE(callee->engine()->channel());
}

// Which screen settles a call, by edition, side and call type.
TEST_F(CallSessionTest, TheSettlementOpensTheRatingOfTheEditionAndCallType) {
    // The fields openshare and signcn are not passed to the rating on their own; they show up
    // again only inside check_in_share.
    const json order = {{"order_id", 31},     {"duration", 125},   {"payment", 4.5},
                        {"discount", "八折"}, {"openshare", true}, {"signcn", 3}};
    struct Row {
        const char* name;
        bool teacherCalls;
        // Which phone is checked: the student's or the teacher's.
        bool checkTeacher;
        int64_t callType;
        // A class name means that screen opens. An empty text means the order is never asked for,
        // and none means it is asked for but opens nothing.
        std::string screen;
        // Builds the expected arguments from the dictionaries of the peer and of the phone's own
        // user. It is left empty in the rows without a screen, where it is not called.
        std::function<json(const json& peer, const json& me)> arguments;
    };
    // The whole order with both people added. Only the student's rows use it, so the own user is
    // the student and the peer the teacher.
    auto share = [&](const json& peer, const json& me) {
        json s = order;
        s["student"] = me;
        s["teacher"] = peer;
        return s;
    };
    const Row rows[] = {
        {"student, free talk", false, false, 1, "MVStudentRateController",
         [&](const json& peer, const json& me) {
             return json{{"user", peer},
                         {"order_id", 31},
                         {"duration", 125},
                         {"payment", 4.5},
                         {"check_in_share", share(peer, me)}};
         }},
        {"student, course", false, false, 3, "MVStudentRateController",
         [&](const json& peer, const json& me) {
             // The course is the one thing that sets a course call's rating apart from a free
             // talk's.
             return json{{"user", peer},
                         {"order_id", 31},
                         {"duration", 125},
                         {"payment", 4.5},
                         {"course", purchase()->courseInfo->propertyJSONDictionary().value()},
                         {"check_in_share", share(peer, me)}};
         }},
        {"student, evaluation", false, false, 4, "MVStudentRateController",
         [&](const json& peer, const json& me) {
             return json{{"user", peer},
                         {"order_id", 31},
                         {"duration", 125},
                         {"payment", 4.5},
                         {"check_in_share", share(peer, me)}};
         }},
        {"teacher called, free talk", false, true, 1, "MVTeacherRateController",
         [](const json& peer, const json&) {
             return json{{"user", peer}, {"payment", 4.5}, {"discount", "八折"}};
         }},
        {"teacher called, course", false, true, 3, "MVTeacherRateController",
         [](const json& peer, const json&) {
             return json{{"user", peer}, {"payment", 4.5}, {"discount", "八折"}};
         }},
        {"teacher called, evaluation", false, true, 4, "MVTeacherEvaluateController",
         [](const json& peer, const json&) {
             // The teacher's evaluation screen needs the order id and gets no discount, the
             // reverse of the teacher's ordinary rating.
             return json{{"user", peer}, {"order_id", 31}, {"payment", 4.5}};
         }},
        {"teacher calling", true, true, 1, "", nullptr},
        // A type the program does not know: the order is asked for, no screen opens.
        {"teacher called, unknown type", false, true, 9, "none", nullptr},
    };
    eachRow<Row>(rows, [&](const Row& row) {
        SCOPED_TRACE(row.name);
        service->on(api("order/getorderinfobyroomid"), FakeReply::envelope(order));
        if (row.teacherCalls) {
            // The teacher's phone is the calling one here.
            caller = std::make_shared<CallDevice>("teacher", kTeacher, true, hub);
            callee = std::make_shared<CallDevice>("student", kStudent, false, hub);
            auto account = MVAccountManager::sharedManager();
            // The process's account has to follow, since the calling phone sends its requests as
            // that account and the session checks the room's caller against it.
            account->setMid(kTeacher);
            json reply = roomData(kTeacher, kStudent);
            service->on(api("rtc/call"), FakeReply::envelope(reply));
            auto session = caller->newSession();
            session->callerStartFreeTalkCallWithUser(person(kStudent, "Amy"), 0);
            waitFor([&] { return session->room() != nullptr; }, "the room");
            caller->receive(notice(1004, kTeacher));
            // The student's phone takes no part in this row, so nobody joins on the hub; the
            // notice of the peer's join takes the place of the engine's event.
            caller->receive(notice(1005, kTeacher));
            waitFor([&] { return session->status() == MVCallStatusTalking; }, "talking");
        } else {
            connect(row.callType);
        }
        advance(5);
        // Teacher calling gives caller, teacher called gives callee, and the student's rows give
        // caller, since the student dials in each of them.
        auto device = row.checkTeacher ? (row.teacherCalls ? caller : callee) : caller;
        device->last->hangUp();
        closeReportOf(device->mid);
        if (row.screen == "none") {
            waitFor(
                [&] { return device->sentCount("order/getorderinfobyroomid") == 1 && device->count("hub off") == 1; },
                "the order's reply");
            settle();
            EXPECT_TRUE(device->screens.empty());
            // The order counted as a paid one, so the profile is refreshed even though the call
            // type has no screen.
            EXPECT_EQ(device->count("update profile"), 1u);
        } else if (row.screen.empty()) {
            waitFor([&] { return device->count("hub off") == 1; }, "the close report's reply");
            settle();
            // A teacher who placed the call has nothing to settle: the flow ends with the reply to
            // the close report.
            EXPECT_EQ(device->sentCount("order/getorderinfobyroomid"), 0u);
            EXPECT_TRUE(device->screens.empty());
        } else {
            waitFor([&] { return device->count("present " + row.screen) == 1; }, "the rating screen");
            ASSERT_EQ(device->screens.size(), 1u);
            EXPECT_EQ(device->screens[0].first, row.screen);
            EXPECT_EQ(device->screens[0].second,
                      row.arguments(device->last->peerUser()->propertyJSONDictionary().value(),
                                    device->accountUser()->propertyJSONDictionary().value()));
            EXPECT_EQ(device->count("update profile"), 1u);
            auto lookup = bodiesTo("order/getorderinfobyroomid", device->mid);
            ASSERT_EQ(lookup.size(), 1u);
            EXPECT_EQ(lookup[0].value("room_id", 0), kRoom);
            EXPECT_EQ(lookup[0].value("cate", 0), device->teacher ? 2 : 1);
        }
    });
}

TEST_F(CallSessionTest, ASettlementThatCannotGoOnTellsWhy) {
    struct Row {
        const char* name;
        // The replies to the close report and to the order lookup. The second may describe a
        // payable order even where the lookup is not expected, so that asking for it by mistake
        // would show.
        FakeReply close;
        FakeReply order;
        bool talk;
        bool lookup;
        // The journal lines that come after the three every hang-up writes first: the ringing
        // stopped, the screen hidden, the busy mark off.
        std::vector<std::string> after;
    };
    const Row rows[] = {
        {"nothing to pay",
         FakeReply::envelope(),
         FakeReply::envelope({{"order_id", 31}, {"payment", 0}}),
         true,
         true,
         {"hub on", "hub off", "hint 通话时间太短，未产生费用"}},
        {"no order",
         FakeReply::envelope(),
         FakeReply::envelope({{"order_id", 0}, {"payment", 2.5}}),
         true,
         true,
         {"hub on", "hub off", "hint 通话时间太短，未产生费用"}},
        {"the order lookup fails",
         FakeReply::envelope(),
         FakeReply::envelope({}, 3, "订单不存在"),
         true,
         true,
         {"hub on", "hub off", "toast 订单不存在"}},
        {"the close report fails",
         FakeReply::envelope({}, 5, "房间不存在"),
         FakeReply::envelope(),
         true,
         false,
         {"hub on", "hub off", "toast 房间不存在"}},
        {"never talked",
         FakeReply::envelope(),
         FakeReply::envelope({{"order_id", 31}, {"payment", 2.5}}),
         false,
         false,
         {"hub on", "hub off"}},
    };
    eachRow<Row>(rows, [&](const Row& row) {
        SCOPED_TRACE(row.name);
        service->on(api("rtc/roomclose"), row.close);
        service->on(api("order/getorderinfobyroomid"), row.order);
        if (row.talk) {
            connect();
            advance(2);
        } else {
            dial();
        }
        caller->journal.clear();
        caller->last->hangUp();
        // Three lines for the ending itself plus the row's own: the first row waits for 3 + 3 = 6,
        // the last for 3 + 2 = 5. The settling afterwards gives a surplus line the chance to
        // appear and fail the comparison.
        waitFor([&] { return caller->journal.size() == 3 + row.after.size(); }, "the settlement");
        settle();
        std::vector<std::string> after(caller->journal.begin() + 3, caller->journal.end());
        EXPECT_EQ(after, row.after);
        EXPECT_EQ(caller->count("update profile"), 0u);
        EXPECT_TRUE(caller->screens.empty());
        // The lookup needs both a call that reached talking and a close report the service
        // accepted.
        EXPECT_EQ(caller->sentCount("order/getorderinfobyroomid"), row.lookup ? 1u : 0u);
    });
}

// The engine log goes to the service only after a bad call.
TEST_F(CallSessionTest, ABadCallIsOneThatNeverJoinedTalkedBrieflyHitAnEngineCodeOrBroke) {
    struct Row {
        int64_t status;
        bool isMeConnected;
        int64_t elapse;
        int64_t cate;
        int64_t brokenTimes;
        bool bad;
    };
    // Read by rule: category 2 or a single break is bad whatever the length, as with 300 s and one
    // break. Connecting is bad only while this side has not joined. Talking is bad below 120 s, so
    // 119 is and 120 is not. Idle, dialing and ringing are not bad by themselves.
    const Row rows[] = {
        {3, false, 0, 1, 0, true},  {3, true, 0, 1, 0, false},  {4, true, 119, 1, 0, true}, {4, true, 120, 1, 0, false},
        {4, true, 120, 2, 0, true}, {4, true, 300, 1, 1, true}, {1, false, 0, 1, 0, false}, {2, false, 0, 1, 0, false},
        {0, false, 0, 1, 0, false}, {5, true, 40, 2, 1, true},  {2, false, 0, 2, 0, true},  {4, true, 0, 1, 0, true},
    };
    for (const auto& row : rows) {
        MVCallReportInfo report(row.cate);
        report.brokenTimes = row.brokenTimes;
        EXPECT_EQ(MVCallSession::isBadCall(row.status, row.isMeConnected, row.elapse, report), row.bad)
            << "status " << row.status << " joined " << row.isMeConnected << " elapse " << row.elapse << " cate "
            << row.cate << " broken " << row.brokenTimes;
    }
    // The three numbers are joined by underscores, and a negative code keeps its sign.
    EXPECT_EQ(MVCallSession::logFileName(880001, 2, -2033), "880001_2_-2033.log");
    EXPECT_EQ(MVCallSession::logFileName(88, 1, 0), "88_1_0.log");
}

TEST_F(CallSessionTest, TheEngineLogOfABadCallGoesUpASecondLaterWhenItHoldsOneByteToOneMebibyte) {
    struct Row {
        // No value means there is no file at all, which is a different case from a file of 0
        // bytes.
        std::optional<size_t> bytes;
        bool sent;
    };
    // Both limits belong to the accepted range: 1 byte and 1048576 bytes go up, 0 and 1048577 do
    // not.
    const Row rows[] = {{std::nullopt, false}, {0, false}, {1, true}, {1024 * 1024, true}, {1024 * 1024 + 1, false}};
    eachRow<Row>(rows, [&](const Row& row) {
        SCOPED_TRACE(row.bytes ? std::to_string(*row.bytes) : "no file");
        // Asked first: the first ask of a process clears a log left by an earlier run.
        const auto path = std::filesystem::path(MVRtcAgoraKit::logFilePath());
        std::filesystem::create_directories(path.parent_path());
        // The path is the same for each row, so without this the row that wants no file could find
        // that of another run.
        std::filesystem::remove(path);
        const std::string content = row.bytes ? std::string(*row.bytes, 'L') : std::string();
        if (row.bytes)
            std::ofstream(path, std::ios::binary) << content;
        auto session = ring();
        // The engine gives up on the connection while ringing: a code of the engine, so a bad call.
        session->sdkErrorWithCode(MVRtcAgoraKit::kErrorConnectionLostForGood);
        // The upload is due one second after the end. Nothing may have been sent at 0.9 s, and the
        // last tenth decides.
        advance(0.9);
        EXPECT_EQ(callee->sentCount("upload/file"), 0u);
        advance(0.1);
        EXPECT_EQ(callee->sentCount("upload/file"), row.sent ? 1u : 0u);
        if (row.sent) {
            // The phone has sent the request, but its content can be examined only after the
            // service has received it.
            waitFor([&] { return service->requestsTo(api("upload/file")).size() == 1; }, "the upload");
            auto upload = service->requestsTo(api("upload/file")).at(0);
            auto* data = upload.part("data");
            ASSERT_TRUE(data);
            EXPECT_EQ(data->fileName, "data");
            EXPECT_EQ(data->contentType, "application/octet-stream");
            EXPECT_EQ(data->content, content);
            auto* fields = upload.part("json");
            ASSERT_TRUE(fields && fields->json);
            // The first number is the room's id, 88, and the last the engine code given above.
            EXPECT_EQ(fields->json->value("filename", ""), "88_2_-2033.log");
            EXPECT_EQ(fields->json->value("busstype", ""), "agora_log");
            EXPECT_EQ(fields->json->value("h_m", int64_t{0}), kTeacher);
        }
    });
}

// A screen the presenter shows for a call: it records what the session asks of it.
class PresentedCallScreen : public MVCallScreen {
public:
    // Records the calls in order, so a test can tell a screen shown again from one that was newly
    // made.
    void showView(bool show) override { shows.push_back(show); }
    std::shared_ptr<ui::View> myVideoView() const override { return myVideo; }
    std::shared_ptr<ui::View> peerVideoView() const override { return peerVideo; }

    std::vector<bool> shows;
    // Real views, so a test can compare pointers and see that the session hands out exactly those
    // of the shown screen.
    std::shared_ptr<ui::View> myVideo = ui::View::create();
    std::shared_ptr<ui::View> peerVideo = ui::View::create();
};

// What the default context shows and sounds goes to the installed presenter; the own profile is the process's.
class RecordingCallPresenter {
public:
    RecordingCallPresenter() {
        // The presenter is installed for the whole process and its functions hold this object's
        // address. The object therefore has to stay where it is and must uninstall them before it
        // goes.
        MVCallSessionContext::setPresenter(
            {.showCall = [this](const std::shared_ptr<MVCallSession>& session) -> std::shared_ptr<MVCallScreen> {
                 journal.push_back("show call");
                 shownFor = session;
                 screen = std::make_shared<PresentedCallScreen>();
                 return screen;
             },
             .hideCall =
                 [this](const std::shared_ptr<MVCallScreen>& hidden) {
                     // Tells whether the session gives back the very screen it was handed by
                     // showCall.
                     journal.push_back(hidden == screen ? "hide call" : "hide another call");
                 },
             .callDidSettle = [this](MVCallSettlement kind,
                                     const json& arguments) { settled.emplace_back(kind, arguments); },
             .showRecharge = [this] { journal.push_back("recharge"); },
             .showHint = [this](const std::string& text) { journal.push_back("hint " + text); },
             .showAlert = [this](const std::string& title, const std::string&, const std::string&,
                                 std::function<void()>) { journal.push_back("alert " + title); },
             .showMicrophoneRefused = [this] { journal.push_back("microphone refused"); },
             .playRinging = [this](bool vibrate) { journal.push_back(vibrate ? "ring vibrating" : "ring"); },
             .stopRinging = [this] { journal.push_back("stop ringing"); }});
        // The short messages and the wait go through the shell's notices, into the same journal.
        QBNotice::install({.showText = [this](const std::string& text) { journal.push_back("toast " + text); },
                           .showSpinner = [this] { journal.push_back("hub on"); },
                           .hideSpinner = [this] { journal.push_back("hub off"); }});
    }
    ~RecordingCallPresenter() {
        // Both installations point into this object, so both have to be emptied here.
        MVCallSessionContext::setPresenter({});
        QBNotice::install({});
    }
    // A copy would be destroyed on its own and uninstall the presenter while the first object
    // still relies on it.
    RecordingCallPresenter(const RecordingCallPresenter&) = delete;
    RecordingCallPresenter& operator=(const RecordingCallPresenter&) = delete;

    // Weak, so that watching a session does not keep it alive.
    std::weak_ptr<MVCallSession> shownFor;
    std::shared_ptr<PresentedCallScreen> screen;
    std::vector<std::pair<MVCallSettlement, json>> settled;
    std::vector<std::string> journal;
};

TEST_F(CallSessionTest, TheApplicationsContextUsesTheSharedProfileAndShowsThroughThePresenter) {
    RecordingCallPresenter presenter;
    service->on(api("order/getorderinfobyroomid"), FakeReply::envelope({{"order_id", 5}, {"payment", 1.5}}));

    auto session = MVCallSession::session();
    EXPECT_EQ(session->context(), MVCallSessionContext::shared());
    session->callerStartFreeTalkCallWithUser(person(kTeacher, "Lily"), 1.5);
    EXPECT_EQ(presenter.shownFor.lock(), session);
    ASSERT_TRUE(presenter.screen);
    // The screen returned by the presenter becomes the session's own call controller.
    EXPECT_EQ(session->callController(), presenter.screen);
    EXPECT_EQ(session->myVideoView(), presenter.screen->myVideo) << "the engine draws in the shown screen's views";
    EXPECT_EQ(session->peerVideoView(), presenter.screen->peerVideo);
    EXPECT_TRUE(MVProfileManager::sharedManager()->isBusy());
    EXPECT_EQ(presenter.journal, (std::vector<std::string>{"show call", "ring"}));
    waitFor([&] { return session->room() != nullptr; }, "the room");

    session->handlePushMessage(*MVPushMessage::modelFromResponseJSONDictionary(notice(1004, kStudent)));
    EXPECT_EQ(presenter.journal, (std::vector<std::string>{"show call", "ring", "stop ringing"}));
    session->showCallPage();
    // Showing the page of a running call calls showView on the existing screen; a second showCall
    // would have left another line in the journal.
    EXPECT_EQ(presenter.screen->shows, std::vector<bool>{true}) << "the running call's screen shows again";
    // There is no second phone here, so the peer's join comes as a notice.
    session->handlePushMessage(*MVPushMessage::modelFromResponseJSONDictionary(notice(1005, kStudent)));
    waitFor([&] { return session->status() == MVCallStatusTalking; }, "talking");
    advance(10);
    presenter.journal.clear();
    session->hangUp();
    // Stops at the spinner because the journal is read right after the hang-up, before the service
    // has answered the close report. The settlement itself is waited for below.
    EXPECT_EQ(presenter.journal, (std::vector<std::string>{"stop ringing", "hide call", "hub on"}));
    EXPECT_FALSE(MVProfileManager::sharedManager()->isBusy());
    waitFor([&] { return !presenter.settled.empty(); }, "the rating screen");
    ASSERT_EQ(presenter.settled.size(), 1u);
    EXPECT_EQ(presenter.settled[0].first, MVCallSettlement::StudentRate);
    EXPECT_EQ(presenter.settled[0].second.value("order_id", 0), 5);
    settle();
}

// Without a presenter a call shows and rings nothing, and has no screen.
TEST_F(CallSessionTest, WithoutAPresenterTheApplicationsContextShowsNothing) {
    MVCallSessionContext::setPresenter({});
    QBNotice::install({});
    MVCallSessionContext context;
    // With nobody to build a screen, the context returns an empty pointer, and the session has to
    // run without one.
    EXPECT_FALSE(context.showCall(MVCallSession::session()));
    context.hideCall(std::make_shared<PresentedCallScreen>());
    context.callDidSettle(MVCallSettlement::TeacherRate, json::object());
    context.showRecharge();
    EXPECT_FALSE(context.canSwitchCamera());
    context.showToast("toast");
    context.showHub();
    context.hideHub();
    context.showHint("hint");
    // An alert that cannot be shown must not act as if it had been confirmed.
    context.showAlert("title", "cancel", "ok", [] { ADD_FAILURE() << "no alert to tap"; });
    context.playRingingWithVibrate(true);
    context.stopRinging();
    // Runs whatever the calls above may have posted, so a late failure would still fall into this
    // test.
    runUntilIdle();

    auto session = MVCallSession::session();
    // The whole path of a call without a screen: dialing, asking for its page and hanging up must
    // all cope with the missing controller.
    session->callerStartFreeTalkCallWithUser(person(kTeacher, "Lily"), 1.5);
    EXPECT_FALSE(session->callController());
    session->showCallPage();
    session->hangUp();
    settle();
}

// A presenter replaced by one of its own functions finishes that function on what it held.
TEST_F(CallSessionTest, APresenterReplacedWhileItShowsFinishesShowing) {
    // Shared and captured by value, so the list lives as long as either the test or the function
    // does.
    auto shown = std::make_shared<std::vector<std::string>>();
    MVCallSessionContext::setPresenter({.showHint = [shown](const std::string& text) {
        // Removes the presenter whose function is running. The next line still uses the function's
        // own capture, so the context must hold on to the function until it returns.
        MVCallSessionContext::setPresenter({});
        shown->push_back(text);
    }});
    MVCallSessionContext context;
    context.showHint("first");
    // The presenter is empty by now, so this hint reaches nobody and the list keeps its single
    // entry.
    context.showHint("second");
    EXPECT_EQ(*shown, std::vector<std::string>{"first"});
}

// The microphone is asked of the platform; only a refusal goes to the presenter, and then nothing runs.
TEST_F(CallSessionTest, TheApplicationsContextAsksForTheMicrophoneAndLeavesTheRefusalToThePresenter) {
    RecordingCallPresenter presenter;
    auto permissions = platform::PermissionsStandIn::installed();
    MVCallSessionContext context;
    struct Case {
        const char* name;
        platform::PermissionStatus status;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"allowed", platform::PermissionStatus::Authorized, {"granted"}},
        {"denied", platform::PermissionStatus::Denied, {"microphone refused"}},
        {"restricted", platform::PermissionStatus::Restricted, {"microphone refused"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        permissions->setAuthorizationStatus(platform::PermissionKind::Microphone, c.status);
        presenter.journal.clear();
        // The function given here is run on permission only. In the refused cases its line must be
        // missing and the presenter's must stand alone.
        context.requestMicrophoneAccess([&] { presenter.journal.push_back("granted"); });
        runUntilIdle();
        EXPECT_EQ(presenter.journal, c.journal);
    }
    // A refusal without a presenter runs nothing and shows nothing.
    MVCallSessionContext::setPresenter({});
    bool granted = false;
    // The platform still answers with Restricted, the status set by the last case above, so this
    // is a refusal with nobody left to show it.
    context.requestMicrophoneAccess([&] { granted = true; });
    runUntilIdle();
    EXPECT_FALSE(granted);
}

} // namespace call_session_fake

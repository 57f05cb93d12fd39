// The call protocol: what each request sends and what each callback receives, the call key, the call sent once
// over HTTPS, rooms of another account refused, the recently called teachers and the order of a call.

#include "Call/MVCallRequest.h"
#include "Call/MVOrderRequest.h"
#include "Call/MVRtcKit.h"

#include "Account/MVAccountManager.h"

#include "Base/Device/QBApplication.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/FakeService.h"
#include "support/LogCapture.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::FakeService;

namespace {

// Sends each kind of call request to a fake TLS service and checks both directions: the exact JSON
// body that arrives and what the callbacks hand on. Callback results are turned into short texts
// by started, failed and errorFailed, so that a table can state them as strings. The fixture's
// account, password hash and salt determine the call key, and its room names that account as the
// caller, without which the reply to a call is refused. Later tests hold replies back to change
// the time or the account before an answer arrives, and some feed odd data directly to the
// parsers.
constexpr int64_t kMe = 100001;
constexpr int64_t kTeacher = 3100;
constexpr char kPasswordHash[] = "0123456789abcdef";
// A stand-in salt: the real one is a setting shared with the service.
constexpr char kDummySalt[] = "123456";

// Owns the service and one parsed room that the requests share. The settings, client, account
// manager, language and reachability it touches belong to the whole process.
class CallRequestTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Also decides the wifi value in the body of a call, which the table expects to be true.
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        // Messages made by the client itself, such as the one for a failed call, come from the
        // string table. The expected texts are Chinese, so the language must not follow the
        // machine.
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        service = std::make_unique<FakeService>(FakeService::Transport::Tls);
        auto& settings = platform::Settings::shared();
        // The port is known only once the service runs, so the host is set after it was created.
        settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
        settings.set("api_scheme", "https");
        settings.set(MVCallRequest::kCallKeySaltSetting, kDummySalt);
        platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
        account = MVAccountManager::sharedManager();
        // The id and the password hash both go into the call key, and the id is also what a
        // returned room's caller is compared with.
        account->setMid(kMe);
        account->setToken("t0ken");
        account->setPasswordHash(kPasswordHash);
        // kRoomData is a member with an initializer, so it is ready before SetUp runs.
        room = MVRtcRoomModel::modelFromResponseJSONDictionary(kRoomData);
    }

    void TearDown() override {
        service.reset();
        platform::HttpClient::shared()->setCaFile({});
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    static std::string apiPath(const std::string& suffix) { return "/mrapi/" + suffix; }

    // The fields every signed body carries, which the parameters may set over.
    static std::set<std::string> commonKeys() {
        std::set<std::string> keys;
        // Takes the keys from the request code itself, so a new common field does not have to be
        // repeated here.
        const json header = MVHttpRequest::requestHeader();
        for (const auto& [key, value] : header.items())
            keys.insert(key);
        return keys;
    }

    // The caller is this account. A test that wants a foreign room copies this and changes the
    // caller.
    const json kRoomData = {{"room", {{"id", 88}, {"caller", kMe}, {"callee", kTeacher}, {"key", "r00m-key"}}},
                            {"sdk", {{"stype", "agora"}, {"ver", "4.0"}}}};

    std::unique_ptr<FakeService> service;
    std::shared_ptr<MVAccountManager> account;
    std::shared_ptr<MVRtcRoomModel> room;
};

// What a callback received, as text, so a table can name it.
using Report = std::function<void(std::string)>;

// Turns a started call into text, for example "success: room 88 with 3100 on agora, peer video". A
// room without an engine type shows a question mark instead of failing.
MVCallRequest::StartSuccess started(Report r) {
    return [r](const std::shared_ptr<MVRtcRoomModel>& room, bool peerVideo) {
        r("success: room " + std::to_string(room->roomId) + " with " + std::to_string(room->calleeId) + " on " +
          room->sdkType.value_or("?") + (peerVideo ? ", peer video" : ", no peer video"));
    };
}

// Gives the message alone; an error without one reads "failure: " and nothing more.
MVErrorFailure failed(Report r) {
    return [r](const QBError& error) { r("failure: " + error.errMessage.value_or("")); };
}

// Like failed but with the error's type in front, as in "failure 2: 不是你的通话", for requests where
// the type matters too.
MVErrorFailure errorFailed(Report r) {
    return [r](const QBError& error) {
        r("failure " + std::to_string(error.errorType) + ": " + error.errMessage.value_or(""));
    };
}

// The 13 keys of a purchase's server form.
const json kPurchase = {{"sid", 7001},   {"uid", kTeacher}, {"buyer", kMe},     {"kid", 5001},  {"ct", 1700000000},
                        {"expire", 0},   {"finflag", 0},    {"duration", 1800}, {"left", 1200}, {"price", 1999},
                        {"consum", 600}, {"stype", 0},      {"clid", 0}};

} // namespace

TEST_F(CallRequestTest, TheCallKeyIsTheDigestOfHashSaltAndIdInLowerCaseHex) {
    // Worked out apart from the code: md5("0123456789abcdef" "123456" "100001").
    EXPECT_EQ(MVCallRequest::callKeyWithPasswordHash(std::string(kPasswordHash), kDummySalt, kMe),
              "af3741131664ccea965a462ec92c2e24");
    // A second input with an id of one digit. The three parts are joined without separator or
    // padding, here as the hash, then 000000, then 7.
    EXPECT_EQ(MVCallRequest::callKeyWithPasswordHash(std::string("e156713903d5f097"), "000000", 7),
              "b2881c6b49e9088e6ea27aa11c1dec41");
}

// Runs one table through a common loop. A row names the path, how to start the request, the body
// it must send, the canned reply and the text its callback should produce. Rows that share a
// starter differ in the reply, which shows how the same request treats success, refusal and a
// failure on the way.
TEST_F(CallRequestTest, EachOperationSendsExactlyItsKeysAndHandsOnItsReply) {
    struct Case {
        const char* name;
        const char* path;
        // Starts the request; answers its handle when it has one.
        std::function<std::shared_ptr<QBRequestHandle>(Report)> call;
        // Compared in both directions: a missing key and an extra one both fail the row.
        json parameters; // besides the common fields
        FakeReply reply;
        // An empty text asserts silence, as for a tick that fails.
        std::string received; // empty: no callback at all
    };
    const json sdks = MVRtcKit::supportSdks();
    const json endpoint = {{"ver", QBApplication::applicationVersion()}, {"sdks", sdks}};
    // Worked out with the same function the request uses, so this table checks only that the key
    // is sent; its value is tested above.
    const std::string key = MVCallRequest::callKeyWithPasswordHash(std::string(kPasswordHash), kDummySalt, kMe);
    const json callParameters = {{"endpoint", endpoint}, {"callee", kTeacher}, {"calltype", 1},
                                 {"key", key},           {"openvideo", false}, {"wifi", true}};
    // A course call adds the purchase and repeats its sid, 7001, as bussid. This one also asks for
    // video, so both values of openvideo are covered.
    json courseParameters = callParameters;
    courseParameters["calltype"] = 3;
    courseParameters["openvideo"] = true;
    courseParameters["course_info"] = kPurchase;
    courseParameters["bussid"] = 7001;
    json evaluationParameters = callParameters;
    evaluationParameters["calltype"] = 4;
    json roomReply = kRoomData;
    roomReply["peer_video"] = true;
    // Belongs to caller 999, so a call answered with it must fail although the reply itself is a
    // success.
    json foreignRoom = kRoomData;
    foreignRoom["room"]["caller"] = 999;
    const json inRoom = {{"roomid", 88}, {"callee", kTeacher}, {"caller", kMe}};
    const json roomOnly = {{"roomid", 88}};
    // Takes the base by value and returns the merged copy, which leaves inRoom and roomOnly
    // unchanged for the other rows.
    auto with = [](json base, const json& more) {
        base.update(more);
        return base;
    };

    auto freeTalk = [sdks](Report r) {
        return MVCallRequest::callerStartFreeTalkCallWithCalleeId(kTeacher, sdks, false, started(r), failed(r));
    };
    // Used for three replies. A refusal by the service is a failure, but a 504 on the way counts
    // as success, so a broken connection alone does not end the ringing.
    auto ringAck = [this](Report r) {
        return MVCallRequest::calleeReceiveCallWithRoom(
            room, [r] { r("success"); }, failed(r));
    };
    // Has no failure callback. A reply without a close value means go on, and a failed tick is not
    // reported at all.
    auto tick = [this](Report r) {
        return MVCallRequest::reportTickWithRoom(room, 2, 61,
                                                 [r](bool close) { r(close ? "success: close" : "success: go on"); });
    };
    // Makes starters that differ only in the message. With one it appears as msg inside closeinfo;
    // with nullopt the key is left out. The number of breaks travels beside closeinfo as
    // brokentimes.
    auto close = [this](std::optional<std::string> message) {
        return [this, message](Report r) {
            MVCallReportInfo info(MVCallCloseCategoryEngine);
            info.code = -2033;
            info.brokenTimes = 2;
            info.msg = message;
            return MVCallRequest::callEndWithRoom(
                room, 75, info, [r] { r("success"); }, failed(r));
        };
    };
    // Wraps requests that offer neither callback nor handle. The null handle it returns tells the
    // loop to wait for the arrival at the service instead.
    auto silently = [](std::function<void()> send) {
        return [send](Report) {
            send();
            return std::shared_ptr<QBRequestHandle>();
        };
    };
    auto whiteboard = [this](Report r) {
        return MVCallRequest::calleeSetWhiteBoardWithRoom(
            room, std::string("https://cdn.example/board.jpg"), [r](const std::string& url) { r("success: " + url); },
            errorFailed(r));
    };
    auto status = [](Report r) {
        return MVCallRequest::getUserStatusWithUserId(
            kTeacher, [r](int64_t s) { r("success: " + std::to_string(s)); }, failed(r));
    };
    auto order = [](Report r) {
        return MVOrderRequest::getOrderInfoWithRoomId(
            88, 2,
            [r](int64_t id, int64_t duration, const std::string& discount, const std::optional<json>& share,
                double payment) {
                // to_string writes a double with six decimals, so a payment of 3.2 is expected as
                // 3.200000.
                r("success: order " + std::to_string(id) + ", " + std::to_string(duration) + " s, " +
                  std::to_string(payment) + " yuan, " + discount + (share ? ", share" : ", no share"));
            },
            failed(r));
    };

    // Replies built by envelope with a nonzero second argument are refusals by the service, whose
    // message is handed on; a status of 504 stands for a failure of the transport.
    const Case cases[] = {
        {"free talk", "rtc/call", freeTalk, callParameters, FakeReply::envelope(roomReply),
         "success: room 88 with 3100 on agora, peer video"},
        {"course call", "rtc/call",
         [sdks](Report r) {
             return MVCallRequest::callerStartCourseCallWithCalleeId(kTeacher, sdks, kPurchase, true, started(r),
                                                                     failed(r));
         },
         courseParameters, FakeReply::envelope(kRoomData), "success: room 88 with 3100 on agora, no peer video"},
        {"evaluation call", "rtc/call",
         [sdks](Report r) {
             // Differs from a free talk call only in its calltype, 4 instead of 1.
             return MVCallRequest::callerStartEvaluationCallWithCalleeId(kTeacher, sdks, false, started(r), failed(r));
         },
         evaluationParameters, FakeReply::envelope(roomReply), "success: room 88 with 3100 on agora, peer video"},
        {"call refused", "rtc/call", freeTalk, callParameters, FakeReply::envelope({}, 3, "对方不在线"),
         "failure: 对方不在线"},
        {"call answered with another caller's room", "rtc/call", freeTalk, callParameters,
         FakeReply::envelope(foreignRoom), "failure: 呼叫失败，请稍后再试"},
        {"call answered without a room", "rtc/call", freeTalk, callParameters, FakeReply::envelope(json::object()),
         "failure: 呼叫失败，请稍后再试"},
        {"ring acknowledged", "rtc/ringack", ringAck, inRoom, FakeReply::envelope(), "success"},
        {"ring refused by the service", "rtc/ringack", ringAck, inRoom, FakeReply::envelope({}, 7, "房间已关闭"),
         "failure: 房间已关闭"},
        {"ring failing on the way counts as acknowledged", "rtc/ringack", ringAck, inRoom,
         FakeReply::text("x").withStatus(504), "success"},
        {"answer", "rtc/answer", silently([this] { MVCallRequest::calleeAnswerCallWithRoom(room, true); }),
         with(inRoom, {{"openvideo", true}}), FakeReply::envelope(), ""},
        {"tick", "rtc/roomtick", tick, with(inRoom, {{"sn", 2}, {"elapse", 61}}),
         FakeReply::envelope({{"close", false}}), "success: go on"},
        {"tick without close", "rtc/roomtick", tick, with(inRoom, {{"sn", 2}, {"elapse", 61}}), FakeReply::envelope(),
         "success: go on"},
        {"tick closing", "rtc/roomtick", tick, with(inRoom, {{"sn", 2}, {"elapse", 61}}),
         FakeReply::envelope({{"close", true}}), "success: close"},
        {"tick failing is ignored", "rtc/roomtick", tick, with(inRoom, {{"sn", 2}, {"elapse", 61}}),
         FakeReply::envelope({}, 9, "x"), ""},
        {"close report", "rtc/roomclose", close("engine lost"),
         with(inRoom, {{"elapse", 75},
                       {"closeinfo", {{"code", -2033}, {"msg", "engine lost"}, {"cate", 2}}},
                       {"brokentimes", 2}}),
         FakeReply::envelope(), "success"},
        {"close report without a message", "rtc/roomclose", close(std::nullopt),
         with(inRoom, {{"elapse", 75}, {"closeinfo", {{"code", -2033}, {"cate", 2}}}, {"brokentimes", 2}}),
         FakeReply::envelope({}, 5, "房间不存在"), "failure: 房间不存在"},
        {"peer in", "rtc/peerin", silently([this] { MVCallRequest::reportJoinRoom(room); }), roomOnly,
         FakeReply::envelope(), ""},
        {"video on", "rtc/openvideo", silently([this] { MVCallRequest::enableVideoWithRoom(room); }), roomOnly,
         FakeReply::envelope(), ""},
        {"video off", "rtc/closevideo", silently([this] { MVCallRequest::disableVideoWithRoom(room); }), roomOnly,
         FakeReply::envelope(), ""},
        {"whiteboard", "rtc/whiteboard/set", whiteboard, with(roomOnly, {{"url", "https://cdn.example/board.jpg"}}),
         FakeReply::envelope(), "success: https://cdn.example/board.jpg"},
        {"whiteboard refused", "rtc/whiteboard/set", whiteboard,
         with(roomOnly, {{"url", "https://cdn.example/board.jpg"}}), FakeReply::envelope({}, 3, "不是你的通话"),
         "failure 2: 不是你的通话"},
        {"whiteboard picture already on the service", "rtc/whiteboard/set",
         [this](Report r) {
             // The picture already has an address on the service, so nothing is uploaded. Both
             // addresses are set to show that the original is sent and not the thumbnail.
             auto image = MVImageModel::create();
             image->oriUrl = "https://cdn.example/ori.jpg";
             image->thumbUrl = "https://cdn.example/thumb.jpg";
             MVCallRequest::calleeSetWhiteBoardWithRoom(
                 room, image, [r](const std::string& url) { r("success: " + url); }, errorFailed(r));
             return std::shared_ptr<QBRequestHandle>();
         },
         with(roomOnly, {{"url", "https://cdn.example/ori.jpg"}}), FakeReply::envelope(),
         "success: https://cdn.example/ori.jpg"},
        {"whiteboard cleared", "rtc/whiteboard/set",
         [this](Report r) {
             return MVCallRequest::calleeRemoveWhiteBoardImage(
                 room, [r] { r("success"); }, errorFailed(r));
         },
         roomOnly, FakeReply::envelope(), "success"},
        {"room state", "rtc/roomstate",
         [this](Report r) {
             // Hands on the info object without its envelope. The dump sorts its keys, which is
             // why openvideo stands before state in the expected text.
             return MVCallRequest::queryRoomStateWithRoom(
                 room, [r](const json& info) { r("success: " + info.dump()); }, errorFailed(r));
         },
         roomOnly, FakeReply::envelope({{"info", {{"state", 3}, {"openvideo", true}}}}),
         R"(success: {"openvideo":true,"state":3})"},
        {"status",
         "status/getuserstatus",
         status,
         {{"user_id", kTeacher}},
         FakeReply::envelope({{"status", 2}}),
         "success: 2"},
        {"status failing",
         "status/getuserstatus",
         status,
         {{"user_id", kTeacher}},
         FakeReply::text("x").withStatus(504),
         "failure: 服务器处理失败: 504"},
        {"engines",
         "rtc/clientsupport",
         silently([sdks] { MVCallRequest::reportSupportSdks(sdks); }),
         {{"endpoint", endpoint}},
         FakeReply::envelope(),
         ""},
        {"recent teachers", "rtc/recent/callee",
         [](Report r) {
             // The list follows the order of items, 3100 before 3001, though the users come the
             // other way round. Teacher 3001 has no status entry and is given 3.
             return MVCallRequest::getCallRecentTeachersSuccess(
                 [r](const std::vector<MVCallRecentCallee>& list) {
                     std::string text = "success:";
                     for (const auto& teacher : list)
                         text += " " + std::to_string(teacher.userId) + "/" + std::to_string(teacher.status);
                     r(text);
                 },
                 failed(r));
         },
         json::object(),
         FakeReply::envelope({{"ent", {{"items", {3100, 3001}}}},
                              {"ext",
                               {{"users", {{{"id", 3001}, {"name", "Emma"}}, {{"id", 3100}, {"name", "Lily"}}}},
                                {"status", {{{"uid", 3100}, {"status", 1}}}}}}}),
         "success: 3100/1 3001/3"},
        {"order",
         "order/getorderinfobyroomid",
         order,
         {{"room_id", 88}, {"cate", 2}},
         FakeReply::envelope({{"order_id", 9001},
                              {"duration", 75},
                              {"payment", 3.2},
                              {"discount", "九折"},
                              {"openshare", true},
                              {"signcn", 3}}),
         "success: order 9001, 75 s, 3.200000 yuan, 九折, share"},
        {"order refused",
         "order/getorderinfobyroomid",
         order,
         {{"room_id", 88}, {"cate", 2}},
         FakeReply::envelope({}, 3, "订单不存在"),
         "failure: 订单不存在"},
    };

    const auto common = commonKeys();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows use the same path, so the log is emptied to make the count of one request
        // hold for this row alone.
        service->clearLog();
        service->on(apiPath(c.path), c.reply);
        std::vector<std::string> reports;
        // The handle must stay alive during the wait; the second way of waiting asks it for its
        // operation.
        auto handle = c.call([&reports](std::string text) { reports.push_back(std::move(text)); });
        ASSERT_TRUE(loop().runUntil([&] {
            // There are three ways to know that a row is done. If text is expected, wait for it.
            // If none is expected but there is a handle, wait until its operation has finished.
            // With neither, the arrival of the request is all that can be observed.
            if (!c.received.empty())
                return !reports.empty();
            if (handle)
                return handle->operation() && handle->operation()->isFinished();
            return service->requestsTo(apiPath(c.path)).size() == 1;
        }));
        // The streamed text is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        if (c.received.empty())
            EXPECT_TRUE(reports.empty()) << reports.front();
        else
            EXPECT_EQ(reports, std::vector<std::string>{c.received});

        auto requests = service->requestsTo(apiPath(c.path));
        ASSERT_EQ(requests.size(), 1u);
        // Without a JSON body the dereference below would be invalid.
        ASSERT_TRUE(requests[0].json);
        const json& body = *requests[0].json;
        // A missing key reads as null and so differs from the expected value, with the key named
        // in the failure.
        for (const auto& [key, value] : c.parameters.items())
            EXPECT_EQ(body.value(key, json()), value) << key;
        // The reverse check: whatever else the body holds must be one of the common fields, so a
        // value added by accident is found.
        for (const auto& [key, value] : body.items())
            EXPECT_TRUE(c.parameters.contains(key) || common.count(key)) << "unexpected key " << key;
    }
}

// Combines two rules for rtc/call. The settings would permit plain HTTP, yet the address must
// begin with https. The reply is held until the request times out, and the call must then fail
// without a second attempt, since a repeat could ring the teacher twice.
TEST_F(CallRequestTest, TheCallGoesOverHttpsEvenWhenPlainHttpIsAllowedAndIsNeverSentTwice) {
    auto& settings = platform::Settings::shared();
    settings.set("api_scheme", "http");
    settings.set("allow_plain_http", true);
    // The first answer never comes: the client's time-out would re-send an ordinary request.
    service->enqueue(apiPath("rtc/call"), FakeReply::envelope(kRoomData).heldUntilReleased());
    std::vector<std::string> reports;
    auto report = [&reports](std::string text) { reports.push_back(std::move(text)); };
    auto handle = MVCallRequest::callerStartFreeTalkCallWithCalleeId(kTeacher, MVRtcKit::supportSdks(), false,
                                                                     started(report), failed(report));
    // The request must have arrived before the clock is moved; otherwise the time-out might strike
    // before there is anything to repeat.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("rtc/call")).size() == 1; }));
    // Just past the time-out: a re-send would go out now, and its answer would be the failure.
    advance(31);
    // The reply is still held at this point, so what ends the wait is the time-out.
    ASSERT_TRUE(loop().runUntil([&] { return !reports.empty(); }));
    // Lets the late answer go after the failure was reported. It must not add a success, which the
    // count of one report below confirms.
    service->releaseHeld();
    runUntilIdle();
    EXPECT_EQ(service->requestsTo(apiPath("rtc/call")).size(), 1u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("failure: ", 0), 0u) << reports[0];
    ASSERT_TRUE(handle && handle->operation());
    // Looks at the address the operation really used, after the setting was applied or overruled.
    EXPECT_EQ(handle->operation()->request().url.rfind("https://", 0), 0u);
}

// The request is sent by 100001 and the room names 100001, but when the answer arrives the account
// is 200002. The check therefore has to use the account of that moment; one remembered from the
// start would let the room through.
TEST_F(CallRequestTest, ARoomThatComesAfterAnotherAccountSignedInIsNotJoined) {
    service->on(apiPath("rtc/call"), FakeReply::envelope(kRoomData).heldUntilReleased());
    std::vector<std::string> reports;
    auto report = [&reports](std::string text) { reports.push_back(std::move(text)); };
    MVCallRequest::callerStartFreeTalkCallWithCalleeId(kTeacher, MVRtcKit::supportSdks(), false, started(report),
                                                       failed(report));
    // The body was built and received under the first account before the id is changed.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("rtc/call")).size() == 1; }));
    // The room names the account that called, but the phone now belongs to another.
    account->setMid(200002);
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return !reports.empty(); }));
    // The same message as for a room of another caller, and no success before it.
    EXPECT_EQ(reports, std::vector<std::string>{"failure: 呼叫失败，请稍后再试"});
}

TEST_F(CallRequestTest, NeitherTheCallKeyNorThePasswordHashReachesTheLog) {
    // Created before the key is made, so everything logged from here on is captured.
    testing_support::LogCapture capture;
    const std::string key = MVCallRequest::callKeyWithPasswordHash(std::string(kPasswordHash), kDummySalt, kMe);
    // Gives three different ways to fail: a room the client turns down, a refusal by the service
    // and an HTTP error. Each may write its own log line about the request.
    json foreignRoom = kRoomData;
    foreignRoom["room"]["caller"] = 999;
    for (auto reply : {FakeReply::envelope(foreignRoom), FakeReply::envelope({}, 3, "refused"),
                       FakeReply::text("x").withStatus(500)}) {
        service->clearLog();
        service->on(apiPath("rtc/call"), reply);
        bool done = false;
        // Either callback ends the wait. What they receive does not matter here, so the success
        // takes arguments of whatever type.
        MVCallRequest::callerStartFreeTalkCallWithCalleeId(
            kTeacher, MVRtcKit::supportSdks(), false, [&](auto&&...) { done = true; },
            [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        ASSERT_EQ(service->requestsTo(apiPath("rtc/call")).size(), 1u);
        // Proves that the key really was in the request; otherwise its absence from the log would
        // mean nothing.
        EXPECT_EQ(service->requestsTo(apiPath("rtc/call"))[0].json->value("key", ""), key);
    }
    // An empty capture would let the two checks below pass without having looked at anything.
    EXPECT_FALSE(capture.lines().empty());
    EXPECT_FALSE(capture.contains(key)) << capture.text();
    EXPECT_FALSE(capture.contains(kPasswordHash)) << capture.text();
}

// Works on the parser alone, without a request. Ids 1 to 8 are offered, person 3 is missing from
// the users and id 4 has no status.
TEST_F(CallRequestTest, RecentTeachersKeepTheServicesOrderSkipPeopleMissingAndStopAtFive) {
    json users = json::array();
    json statuses = json::array();
    for (int64_t id = 1; id <= 8; ++id) {
        if (id != 3)
            users.push_back({{"id", id}, {"name", "t" + std::to_string(id)}});
        // Only id 2 is given status 2, which makes the later duplicate for it noticeable.
        if (id != 4)
            statuses.push_back({{"uid", id}, {"status", id == 2 ? 2 : 1}});
    }
    // A second entry for an id does not override the first.
    statuses.push_back({{"uid", 2}, {"status", 1}});
    const json data = {{"ent", {{"items", {1, 2, 3, 4, 5, 6, 7, 8}}}},
                       {"ext", {{"users", users}, {"status", statuses}}}};
    auto list = MVCallRequest::recentCalleesWithData(data);
    std::vector<std::pair<int64_t, int64_t>> got;
    for (const auto& teacher : list) {
        got.emplace_back(teacher.userId, teacher.status);
        // The user data kept with an entry must be that of the same person, not the one at the
        // same position in the users list.
        EXPECT_EQ(teacher.user.value("id", int64_t{0}), teacher.userId);
    }
    // Traced through: 1 and 2 are taken, 3 is skipped for want of a user, 4 gets the default
    // status 3, and 5 and 6 fill the list. The skipped person does not use up a place, so five
    // entries remain and 7 and 8 are left out.
    const std::vector<std::pair<int64_t, int64_t>> expected = {{1, 1}, {2, 2}, {4, 3}, {5, 1}, {6, 1}};
    EXPECT_EQ(got, expected);

    // Shapes a hostile reply might have read as nothing rather than failing.
    for (const json& odd : {json(nullptr), json::array(), json{{"ent", 5}},
                            json{{"ent", {{"items", {"1", nullptr, json::object()}}}}, {"ext", {{"users", users}}}}})
        EXPECT_TRUE(MVCallRequest::recentCalleesWithData(odd).empty()) << odd.dump();
}

// Uses three replies in turn: one with openshare false, one with it true and one with text where
// numbers and a flag belong.
TEST_F(CallRequestTest, AnOrderReadsItsPaymentWholeAndOffersAShareOnlyWhenAsked) {
    auto order = MVOrderRequest::orderInfoWithData(
        {{"order_id", 9001}, {"duration", 61}, {"payment", 12.34}, {"discount", "九折"}, {"openshare", false}});
    EXPECT_EQ(order.orderId, 9001);
    EXPECT_EQ(order.duration, 61);
    EXPECT_EQ(order.discount, "九折");
    // Compared exactly: the fraction must be kept and not rounded or cut to whole yuan.
    EXPECT_EQ(order.payment, 12.34);
    EXPECT_FALSE(order.checkInShare);

    const json shared = {{"order_id", 9002}, {"payment", 1.5}, {"openshare", true}, {"signcn", 4}};
    order = MVOrderRequest::orderInfoWithData(shared);
    ASSERT_TRUE(order.checkInShare);
    // The share is given the complete order data, so fields not read here, such as signcn, remain
    // available to it.
    EXPECT_EQ(*order.checkInShare, shared);

    // Numbers are never read from text, and a missing order is zeros.
    order = MVOrderRequest::orderInfoWithData({{"order_id", "9003"}, {"payment", "2.5"}, {"openshare", "true"}});
    // The text "9003" is not converted, and neither is "true", so no share is offered.
    EXPECT_EQ(order.orderId, 0);
    EXPECT_EQ(order.payment, 0);
    EXPECT_FALSE(order.checkInShare);
}

// Tries a local picture that can no longer be read and then a null picture. Each must end in its
// failure callback before a request is made.
TEST_F(CallRequestTest, AWhiteboardPictureThatCannotGoUpSetsNothing) {
    // The path would answer with success, so a request sent by mistake would show up both in the
    // reports and in the log.
    service->on(apiPath("rtc/whiteboard/set"), FakeReply::envelope());
    std::vector<std::string> reports;
    auto report = [&reports](std::string text) { reports.push_back(std::move(text)); };
    auto succeeded = [report](const std::string& url) { report("success: " + url); };
    // Gone from the photo library, and no picture at all.
    MVCallRequest::calleeSetWhiteBoardWithRoom(room, MVImageModel::initWithLocalUrl("photo-that-was-deleted"),
                                               succeeded, errorFailed(report));
    // The null has the picture's pointer type because the function also takes an address as a
    // string; the type selects the intended overload.
    MVCallRequest::calleeSetWhiteBoardWithRoom(room, std::shared_ptr<MVImageModel>(), succeeded, errorFailed(report));
    ASSERT_TRUE(loop().runUntil([&] { return reports.size() == 2; }));
    // Both failures are in, but one more turn of the loop lets a stray request or callback appear
    // before the checks.
    runUntilIdle();
    // Both errors have type 3 and come in the order of the calls. Only the unreadable picture has
    // a message; the null one fails with an empty text.
    EXPECT_EQ(reports, (std::vector<std::string>{"failure 3: 图片读取失败，可能已被删除", "failure 3: "}));
    EXPECT_TRUE(service->requestsTo(apiPath("rtc/whiteboard/set")).empty());
}

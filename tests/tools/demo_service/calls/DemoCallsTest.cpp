// The demo service's call paths: a call from its start to its order, every step refused to anyone but the room's
// two people, the call key and the callee's standing checked, one charge per room, statuses, recent callees and
// the engine logs; and, through the whole service, the call notice on the callee's push connection.

#include "DemoCalls.h"
#include "DemoAccounts.h"
#include "DemoAreaState.h"
#include "DemoCourses.h"
#include "DemoService.h"

#include "Push/PushService/QBPushService.h"

#include "support/FakeServices.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Md5.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include "support/DemoApiClient.h"
#include "support/DemoClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::TempDir;

namespace {

// The handlers get this salt through options.callKeySalt and the tests make every caller's key
// from it, so both sides must use the same one or each rtc/call is refused before anything else
// can be tested.
constexpr char kCallSalt[] = "246810";
constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;
// Lily is not in the roster here: her price is the teacher profile's, set to 1.5 yuan a minute.
constexpr int64_t kLilyCentsPerMinute = 150;
// The own-profile fixtures' balances.
constexpr int64_t kStudentCents = 12850;
// Balances are kept in whole cents here and in the ledger, while the service's answers and profile
// patches speak in yuan: 35620 cents are 356.2 yuan.
constexpr int64_t kTeacherCents = 35620;
// The roster's offline and busy teachers.
constexpr int64_t kOfflineTeacher = 3004;
constexpr int64_t kBusyTeacher = 3003;

// A fixture that cannot be read becomes an empty object instead of failing here, so a wrong name
// shows up only in the expectations that need its data.
json readFixture(const std::string& name) {
    auto bytes = platform::readFile(std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "api" / (name + ".json"));
    return bytes ? platform::parseJson(*bytes) : json::object();
}

// The media server's side: what was opened and shut, and whether opening fails.
class RecordingRoomMaker : public demo::DemoCallRoomMaker {
public:
    // One line per request in the order made, "create <room> <key>" or "destroy <room> <key>".
    // Tests compare these texts exactly, so a change of wording here breaks them.
    std::vector<std::string> journal;
    // Read at each createRoom, so a test may flip it between two calls without installing the
    // handlers again.
    bool refuse = false;
    // The answer is an error text, and an empty optional means that the room was opened. The
    // attempt is written to the journal even when it is refused.
    std::optional<std::string> createRoom(int64_t roomId, const std::string& key,
                                          const std::vector<int64_t>& /*members*/) override {
        journal.push_back("create " + std::to_string(roomId) + " " + key);
        return refuse ? std::optional<std::string>("media server: down") : std::nullopt;
    }
    void destroyRoom(int64_t roomId, const std::string& key, const std::vector<int64_t>& /*members*/) override {
        journal.push_back("destroy " + std::to_string(roomId) + " " + key);
    }
};

// Runs the call handlers without a socket: the install functions fill the handler maps and ask()
// calls into them directly. What the service would take from outside or send out is held in
// members instead: time is "now", notices land in a vector, profile patches in a map and media
// server requests in the room maker's journal. Accounts and ledger outlive a restart of the call
// part, so tests can tell what the call part itself has to restore.
class DemoCallsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Accounts come first: the two ids below are looked up in them, and the ledger and the
        // call handlers are both given a pointer to them.
        accounts = std::make_unique<demo::DemoAccounts>(state.path() / "state.json");
        // One phone number holds two accounts, told apart by the last argument: 1 gives the
        // student and 2 a teacher. That teacher is not Lily, so she can play the outsider in the
        // tests.
        student = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1)->mid;
        demoTeacher = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 2)->mid;
        for (const char* name :
             {"recommend/demo_teachers", "profile/teacher/me", "profile/stu/me", "ugc/curriculum/demo_catalogue"})
            fixtures[name] = readFixture(name);
        // The profile holds yuan, so 150 cents are written as 1.5. This is done before either
        // installer is given the fixtures.
        fixtures["profile/teacher/me"]["price"] = kLilyCentsPerMinute / 100.0;
        // The course handlers are installed before the call handlers because the ledger they
        // return goes into the call options. The callback merges each profile patch by account,
        // which lets a test check the balance told to a profile against the ledger's own.
        ledger =
            demo::installCourseHandlers(handlers, fixtures,
                                        {state.path() / "courses.json", accounts.get(),
                                         [this](int64_t mid, const json& patch) { profiles[mid].merge_patch(patch); }});
        options.accounts = accounts.get();
        options.ledger = ledger;
        options.callKeySalt = kCallSalt;
        options.announce = [this](int64_t mid, const json& notice) { notices.push_back({mid, notice}); };
        // The clock reads the member at each use, so a test makes time pass by adding to "now",
        // and nothing here waits for real seconds.
        options.clock = [this] { return now; };
        options.logDir = state.path() / "call-logs";
        // The fixture keeps its own pointer to the same room maker, so the journal goes on growing
        // across restartCalls().
        options.roomMaker = roomMaker;
        // This file is what a restarted call part reads its rooms from; the restart tests also
        // rewrite or spoil it on purpose.
        options.stateFile = state.path() / "calls.json";
        calls = demo::installCallHandlers(handlers, uploads, fixtures, options);
    }

    // The call paths of a service started again on the same state folder.
    void restartCalls() {
        // The right side of an assignment runs first, so without this reset the fixture would
        // still hold the old object while the new one opens the same state file.
        calls.reset();
        calls = demo::installCallHandlers(handlers, uploads, fixtures, options);
    }

    // Sends a request as the account "mid", where 0 stands for nobody signed in. An unknown path
    // fails the expectation and answers an error, so the test goes on instead of calling through
    // the end of the map.
    demo::DemoReply ask(const std::string& path, const json& body, int64_t mid) {
        auto it = handlers.find(path);
        EXPECT_NE(it, handlers.end()) << path;
        return it == handlers.end() ? demo::DemoReply::error(-1, "none") : it->second(body, mid);
    }

    static std::string keyOf(int64_t mid) { return testing_support::demoCallKey(kCallSalt, mid); }

    // A request that the service accepts for a free callee. It lists an engine named "other"
    // before agora, so the service has to look past the first entry. Call type 3 also needs a
    // "bussid", which the course tests add themselves. The key is always the caller's own.
    static json callBody(int64_t caller, int64_t callee, int64_t callType = 1) {
        return {
            {"endpoint",
             {{"ver", "3.2.0"},
              {"sdks", {{{"stype", "other"}, {"ver", "1"}}, {{"stype", "agora"}, {"ver", "4.0"}, {"video", true}}}}}},
            {"callee", callee},
            {"calltype", callType},
            {"key", keyOf(caller)},
            {"openvideo", false},
            {"wifi", true}};
    }

    // Calls and answers the room; answers its id.
    int64_t call(int64_t caller, int64_t callee, json body = json()) {
        // A default json() is null, which differs from an empty object, so a missing argument
        // means the plain call while an empty body would be sent as it is.
        if (body.is_null())
            body = callBody(caller, callee);
        auto reply = ask("rtc/call", body, caller);
        EXPECT_EQ(reply.ret, 1) << reply.msg;
        return reply.data["room"].value("id", int64_t{0});
    }

    // The caller and callee given here are the room's roles, whoever sends the request. Fields in
    // "more" are added last and replace those of the same name.
    static json inRoom(int64_t room, int64_t caller, int64_t callee, json more = json::object()) {
        json body = {{"roomid", room}, {"caller", caller}, {"callee", callee}};
        body.update(more);
        return body;
    }

    // Rings, answers and joins both sides.
    void connect(int64_t room, int64_t caller, int64_t callee) {
        // The order matters: a room goes from ringing (1) to acknowledged (2) to answered (3), and
        // the caller's join is refused before the answer. The clock stands still meanwhile, so
        // talking time counts from the value "now" has when this is called.
        EXPECT_EQ(ask("rtc/ringack", inRoom(room, caller, callee), callee).ret, 1);
        EXPECT_EQ(ask("rtc/answer", inRoom(room, caller, callee, {{"openvideo", false}}), callee).ret, 1);
        EXPECT_EQ(ask("rtc/peerin", {{"roomid", room}}, caller).ret, 1);
        EXPECT_EQ(ask("rtc/peerin", {{"roomid", room}}, callee).ret, 1);
    }

    // "by" is the side that reports, which need not be the caller, and "elapse" is that side's
    // talking time in seconds. The report claims no broken connection; tests of reconnections
    // build their own body.
    demo::DemoReply close(int64_t room, int64_t caller, int64_t callee, int64_t by, int64_t elapse) {
        return ask("rtc/roomclose",
                   inRoom(room, caller, callee,
                          {{"elapse", elapse}, {"closeinfo", {{"code", 104}, {"cate", 1}}}, {"brokentimes", 0}}),
                   by);
    }

    // Pairs of receiver and notice type in the order sent, so that one comparison shows a missing,
    // doubled, misdirected or misplaced notice.
    std::vector<std::pair<int64_t, int64_t>> noticeTypes() const {
        std::vector<std::pair<int64_t, int64_t>> types;
        for (const auto& [to, notice] : notices)
            types.emplace_back(to, notice.value("type", int64_t{0}));
        return types;
    }

    // Declared before the other members, so it is destroyed after them: the folder outlives the
    // accounts, ledger and calls that keep their files in it.
    TempDir state;
    // Seconds of the service's clock. It starts well above zero, so the reboot test can set it
    // back to a smaller value.
    double now = 1000;
    std::unique_ptr<demo::DemoAccounts> accounts;
    int64_t student = 0;
    int64_t demoTeacher = 0;
    std::map<std::string, json> fixtures;
    std::map<std::string, demo::DemoHandler> handlers;
    std::map<std::string, demo::DemoUploadHandler> uploads;
    std::shared_ptr<demo::DemoLedger> ledger;
    demo::DemoCallsOptions options;
    std::shared_ptr<demo::DemoCalls> calls;
    // The merged patches by account, not whole profiles: an account whose balance was never
    // patched has no entry until a test asks for one.
    std::map<int64_t, json> profiles;
    std::vector<std::pair<int64_t, json>> notices;
    std::shared_ptr<RecordingRoomMaker> roomMaker = std::make_shared<RecordingRoomMaker>();
};

} // namespace

// Takes one room through its states, 1 ringing, 2 acknowledged, 3 answered and 4 ended, and
// collects every notice on the way, so the whole sequence can be compared at the end.
TEST_F(DemoCallsTest, ACallRingsIsAnsweredJoinedAndEndedWithEachStepToldToTheOtherSide) {
    auto started = ask("rtc/call", callBody(student, kLily), student);
    ASSERT_EQ(started.ret, 1) << started.msg;
    const json room = started.data["room"];
    const int64_t id = room.value("id", int64_t{0});
    EXPECT_GT(id, 0);
    EXPECT_EQ(room.value("caller", int64_t{0}), student);
    EXPECT_EQ(room.value("callee", int64_t{0}), kLily);
    EXPECT_EQ(room.value("key", "").size(), 32u);
    // The answer names the chosen engine by its "stype" and "ver" alone: the unknown engine listed
    // first is passed over and the entry's "video" field is not echoed.
    EXPECT_EQ(started.data["sdk"], json({{"stype", "agora"}, {"ver", "4.0"}}));
    EXPECT_EQ(started.data.value("peer_video", false), true);

    ASSERT_EQ(notices.size(), 1u);
    // These names refer into the notices vector, and a further notice may move its storage. They
    // are used only up to the ring acknowledgement, which announces nothing; the answer after it
    // is the next step to add a notice.
    const auto& [to, incoming] = notices[0];
    EXPECT_EQ(to, kLily);
    EXPECT_EQ(incoming.value("type", 0), demo::kCallNoticeIncoming);
    EXPECT_EQ(incoming.value("mid", int64_t{0}), kLily);
    const json& data = incoming["data"];
    // The callee gets the whole room, key included, exactly as the caller got it.
    EXPECT_EQ(data["room"], room);
    EXPECT_EQ(data["sdk"], started.data["sdk"]);
    EXPECT_EQ(data["caller"].value("id", int64_t{0}), student);
    EXPECT_EQ(data.value("calltype", 0), 1);
    EXPECT_EQ(data.value("peer_video", false), true);
    EXPECT_EQ(data.value("wifi", false), true);
    // A plain call has no payload; only a course call carries its purchase there.
    EXPECT_FALSE(data.contains("payload"));

    // Asks through rtc/roomstate as either side, so the test sees what a phone would be told. A
    // missing state reads as 0, which matches no expected state.
    auto state = [&](int64_t by) { return ask("rtc/roomstate", {{"roomid", id}}, by).data["info"].value("state", 0); };
    EXPECT_EQ(state(student), 1);
    ASSERT_EQ(ask("rtc/ringack", inRoom(id, student, kLily), kLily).ret, 1);
    EXPECT_EQ(state(student), 2);
    // Joining before the answer is refused.
    EXPECT_EQ(ask("rtc/peerin", {{"roomid", id}}, student).ret, 3);
    ASSERT_EQ(ask("rtc/answer", inRoom(id, student, kLily, {{"openvideo", true}}), kLily).ret, 1);
    EXPECT_EQ(state(student), 3);
    EXPECT_EQ(ask("rtc/roomstate", {{"roomid", id}}, student).data["info"].value("openvideo", false), true);
    ASSERT_EQ(ask("rtc/peerin", {{"roomid", id}}, student).ret, 1);
    ASSERT_EQ(ask("rtc/peerin", {{"roomid", id}}, kLily).ret, 1);
    // A second join of the same side is no news.
    ASSERT_EQ(ask("rtc/peerin", {{"roomid", id}}, kLily).ret, 1);
    // From here each step is told to the side that did not take it: the student's two video steps
    // go to Lily, and her two whiteboard steps go to the student. The second whiteboard request
    // has no url, and its notice then has none either.
    ASSERT_EQ(ask("rtc/openvideo", {{"roomid", id}}, student).ret, 1);
    ASSERT_EQ(ask("rtc/closevideo", {{"roomid", id}}, student).ret, 1);
    ASSERT_EQ(ask("rtc/whiteboard/set", {{"roomid", id}, {"url", "https://cdn.example/b.jpg"}}, kLily).ret, 1);
    ASSERT_EQ(ask("rtc/whiteboard/set", {{"roomid", id}}, kLily).ret, 1);
    // The room has now been answered for 40 s, so the reports of 30 s and 35 s below both lie
    // within its real length.
    now += 40;
    auto tick = ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", 1}, {"elapse", 30}}), student);
    ASSERT_EQ(tick.ret, 1);
    EXPECT_EQ(tick.data, json({{"close", false}}));
    ASSERT_EQ(close(id, student, kLily, student, 35).ret, 1);
    EXPECT_EQ(state(kLily), 4);

    // Read with the steps above: ring, answer, the student's join, Lily's join, video on, video
    // off, whiteboard with a url, whiteboard without one, end. The acknowledgement, the repeated
    // join and the tick leave no entry.
    const std::vector<std::pair<int64_t, int64_t>> expected = {{kLily, 1001},   {student, 1004}, {kLily, 1005},
                                                               {student, 1005}, {kLily, 1006},   {kLily, 1007},
                                                               {student, 1008}, {student, 1008}, {kLily, 1003}};
    EXPECT_EQ(noticeTypes(), expected);
    // Starts at 1 because entry 0 is the incoming notice, the one that must carry the key.
    for (size_t i = 1; i < notices.size(); ++i) {
        const json& noticeData = notices[i].second["data"];
        EXPECT_EQ(noticeData["room"].value("id", int64_t{0}), id) << i;
        // Only the callee's incoming notice carries the room's key.
        EXPECT_FALSE(noticeData["room"].contains("key")) << i;
    }
    EXPECT_EQ(notices[1].second["data"].value("openvideo", false), true);
    EXPECT_EQ(notices[6].second["data"].value("url", ""), "https://cdn.example/b.jpg");
    EXPECT_FALSE(notices[7].second["data"].contains("url"));
    EXPECT_EQ(notices[8].second["data"].value("prompt", ""), "对方已挂断");

    // Once closed, the room takes no more steps but its second close report and its ticks, which say "close".
    EXPECT_EQ(ask("rtc/answer", inRoom(id, student, kLily), kLily).ret, 3);
    EXPECT_EQ(ask("rtc/openvideo", {{"roomid", id}}, kLily).ret, 3);
    // A tick on an ended room is still answered, with "close" true, so a phone that missed the end
    // notice learns of it at its next tick.
    EXPECT_EQ(ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", 2}, {"elapse", 60}}), kLily).data,
              json({{"close", true}}));
    EXPECT_EQ(close(id, student, kLily, kLily, 35).ret, 1);
    // The second close report is accepted but tells nobody anything: the count of notices stays
    // where the first close left it.
    EXPECT_EQ(notices.size(), expected.size());
}

// The two sides differ before the answer: the caller's join is refused then, but the callee's is
// accepted and held back, since her join request may arrive ahead of her answer.
TEST_F(DemoCallsTest, TheCalleesJoinThatOvertakesItsAnswerIsKeptAndToldWithTheAnswer) {
    const int64_t id = call(student, kLily);
    ASSERT_EQ(ask("rtc/ringack", inRoom(id, student, kLily), kLily).ret, 1);
    notices.clear();
    EXPECT_EQ(ask("rtc/peerin", {{"roomid", id}}, kLily).ret, 1);
    // Nothing is told yet. The answer below then sends both its own notice, 1004, and the kept
    // join, 1005, and the repeated join after it adds no third one.
    EXPECT_TRUE(notices.empty());
    ASSERT_EQ(ask("rtc/answer", inRoom(id, student, kLily, {{"openvideo", false}}), kLily).ret, 1);
    ASSERT_EQ(ask("rtc/peerin", {{"roomid", id}}, kLily).ret, 1);
    EXPECT_EQ(noticeTypes(), (std::vector<std::pair<int64_t, int64_t>>{{student, 1004}, {student, 1005}}));
}

TEST_F(DemoCallsTest, EveryCallPathIsRefusedToAnyoneButTheRoomsPeople) {
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    // Each body is right for this open room, so a refusal can only come from who is asking.
    const std::vector<std::pair<const char*, json>> paths = {
        {"rtc/ringack", inRoom(id, student, kLily)},
        {"rtc/answer", inRoom(id, student, kLily)},
        {"rtc/roomstate", {{"roomid", id}}},
        {"rtc/peerin", {{"roomid", id}}},
        {"rtc/openvideo", {{"roomid", id}}},
        {"rtc/closevideo", {{"roomid", id}}},
        {"rtc/whiteboard/set", {{"roomid", id}, {"url", "https://x.example/a.jpg"}}},
        {"rtc/roomtick", inRoom(id, student, kLily, {{"sn", 1}, {"elapse", 30}})},
        {"rtc/roomclose", inRoom(id, student, kLily, {{"elapse", 30}, {"closeinfo", {{"code", 104}, {"cate", 1}}}})},
        {"order/getorderinfobyroomid", {{"room_id", id}, {"cate", 2}}},
    };
    notices.clear();
    for (const auto& [path, body] : paths) {
        SCOPED_TRACE(path);
        // The demo teacher is signed in but is not part of this room, so the refusal is 3, while
        // the same request from nobody gets kRetAccount.
        auto foreign = ask(path, body, demoTeacher);
        EXPECT_EQ(foreign.ret, 3);
        EXPECT_EQ(foreign.msg, "不是你的通话");
        EXPECT_EQ(ask(path, body, 0).ret, demo::kRetAccount);
    }
    // The room's own people, naming a room that is not this one.
    EXPECT_EQ(ask("rtc/roomtick", inRoom(id, student, demoTeacher, {{"sn", 1}}), student).ret, 3);
    // Only the callee acknowledges and answers.
    EXPECT_EQ(ask("rtc/ringack", inRoom(id, student, kLily), student).ret, 3);
    EXPECT_EQ(ask("rtc/answer", inRoom(id, student, kLily), student).ret, 3);
    // A room that does not exist is refused with the same code as someone else's room.
    EXPECT_EQ(ask("rtc/peerin", {{"roomid", id + 1000}}, student).ret, 3);
    EXPECT_TRUE(notices.empty());
    // The refused requests included a close, so an unchanged state 3 and an untouched balance show
    // that none of them had an effect.
    EXPECT_EQ(calls->describe()["rooms"][0].value("state", 0), 3);
    EXPECT_EQ(ledger->balance(student), kStudentCents);
}

// Every case changes one thing in an otherwise good request and expects the exact code and
// message, so a refusal for a different reason than the one meant fails too.
TEST_F(DemoCallsTest, ACallNeedsTheKeyAnEngineAndACalleeWhoIsFree) {
    struct Case {
        const char* name;
        int64_t caller;
        json body;
        int ret;
        const char* msg;
    };
    // A well-formed key that belongs to another account, so only the tie between key and caller is
    // wrong.
    json wrongKey = callBody(student, kLily);
    wrongKey["key"] = keyOf(student + 1);
    json upperKey = callBody(student, kLily);
    // The key is compared with regard to case. The cast to unsigned char is needed because toupper
    // is undefined for negative values other than EOF.
    for (auto& c : upperKey["key"].get_ref<std::string&>())
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    json noEngine = callBody(student, kLily);
    noEngine["endpoint"]["sdks"] = json::array({{{"stype", "other"}, {"ver", "1"}}});
    json noEndpoint = callBody(student, kLily);
    noEndpoint.erase("endpoint");
    json badType = callBody(student, kLily, 2);
    // The caller's key is her own and good; what fails is purchase 7001, which belongs to the
    // student.
    json foreignPurchase = callBody(demoTeacher, kLily, 3);
    foreignPurchase["bussid"] = 7001;
    json noPurchase = callBody(student, kLily, 3);
    noPurchase["bussid"] = 424242;
    // The case with nobody signed in carries the key made for account 0, so its refusal comes from
    // the missing account and not from a wrong key. No case may leave a room behind, since that
    // would make Lily or the student busy for the next one.
    const Case cases[] = {
        {"a wrong key", student, wrongKey, 3, "呼叫验证失败，请重新登录"},
        {"a key in upper case", student, upperKey, 3, "呼叫验证失败，请重新登录"},
        {"no key", student,
         [&] {
             json body = callBody(student, kLily);
             body.erase("key");
             return body;
         }(),
         3, "呼叫验证失败，请重新登录"},
        {"nobody signed in", 0, callBody(0, kLily), demo::kRetAccount, "请先登录"},
        {"an offline teacher", student, callBody(student, kOfflineTeacher), 3, "对方不在线，请稍后再试"},
        {"a teacher the roster has in a call", student, callBody(student, kBusyTeacher), 3, "对方正在通话，请稍后再试"},
        {"someone unknown", student, callBody(student, 987654), 3, "对方不存在"},
        {"oneself", student, callBody(student, student), demo::kRetBadRequest, "请求格式错误"},
        {"no engine this service runs", student, noEngine, 3, "不支持的通话版本，请升级"},
        {"no endpoint", student, noEndpoint, 3, "不支持的通话版本，请升级"},
        {"call type 2", student, badType, demo::kRetBadRequest, "请求格式错误"},
        {"a course call on another's purchase", demoTeacher, foreignPurchase, 3, "该课程不能用于通话"},
        {"a course call on no purchase", student, noPurchase, 3, "该课程不能用于通话"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = ask("rtc/call", c.body, c.caller);
        EXPECT_EQ(reply.ret, c.ret);
        EXPECT_EQ(reply.msg, c.msg);
    }
    EXPECT_TRUE(notices.empty());
    // A refused call keeps no room at all, not even an ended one.
    EXPECT_EQ(calls->describe()["rooms"].size(), 0u);

    // Lily in a call: another caller finds her busy; the same caller calling again gets a new room.
    const int64_t first = call(student, kLily);
    auto busy = ask("rtc/call", callBody(demoTeacher, kLily), demoTeacher);
    EXPECT_EQ(busy.ret, 3);
    EXPECT_EQ(busy.msg, "对方正在通话，请稍后再试");
    // The student's earlier room with Lily does not make her busy for him: the repeated call gets
    // a new, higher id, while the demo teacher was turned away just above.
    const int64_t second = call(student, kLily);
    EXPECT_GT(second, first);
    // While in that call the student cannot ring someone else.
    EXPECT_EQ(ask("rtc/call", callBody(student, 3001), student).msg, "您正在通话中");
}

TEST_F(DemoCallsTest, AStudentWithoutAMinutesMoneyCannotCallAndABalanceNeverGoesBelowZero) {
    // 85 minutes of Lily's time leave 100 cents, less than her next minute.
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    // Each tick reports the full talking time so far and not the last minute: 60, 120 and so on to
    // 5100 s.
    for (int64_t minute = 1; minute <= 85; ++minute) {
        now += 60;
        // Both phones tick: a room one side has left ends by itself.
        for (int64_t side : {kLily, student})
            ASSERT_EQ(
                ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", minute}, {"elapse", minute * 60}}), side).ret,
                1);
    }
    // 5100 s are exactly 85 minutes, so no further minute is started: 85 * 150 = 12750 cents leave
    // 12850 - 12750 = 100.
    ASSERT_EQ(close(id, student, kLily, student, 60 * 85).ret, 1);
    EXPECT_EQ(ledger->balance(student), kStudentCents - 85 * kLilyCentsPerMinute);
    auto refused = ask("rtc/call", callBody(student, kLily), student);
    // Lack of money has a code of its own, 4, apart from the 3 of the other refusals.
    EXPECT_EQ(refused.ret, 4);
    EXPECT_EQ(refused.msg, "您的余额不足，请充值");

    // The teacher may still call the student; two minutes then take only the 100 cents that are left.
    const int64_t back = call(kLily, student);
    connect(back, kLily, student);
    // Two minutes cost 300 cents, but the student has 100. The charge stops at the balance, and
    // the order and Lily's earnings both show those 100 cents and not the full price.
    now += 120;
    ASSERT_EQ(close(back, kLily, student, kLily, 120).ret, 1);
    EXPECT_EQ(ledger->balance(student), 0);
    // The order speaks in yuan, so the 100 cents taken appear as 1.0. The student is the callee of
    // this room and asks with the same "cate" as in the rooms he started.
    auto order = ask("order/getorderinfobyroomid", {{"room_id", back}, {"cate", 1}}, student);
    EXPECT_DOUBLE_EQ(order.data.value("payment", 0.0), 1.0);
    EXPECT_EQ(ledger->balance(kLily), kTeacherCents + 85 * kLilyCentsPerMinute + 100);
}

TEST_F(DemoCallsTest, TheFirstCloseChargesEachStartedMinuteOnceFromTheStudentToTheTeacher) {
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    // 125 s on the clock leave room for the ticks below, which report 30, 60, 90 and 120 s. The
    // ticks are sent at one moment; it is the reported time that counts, bounded by the clock.
    now += 125;
    for (int64_t sn = 1; sn <= 4; ++sn)
        ASSERT_EQ(ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", sn}, {"elapse", sn * 30}}), kLily).ret, 1);
    // The student claims less than the teacher's ticks said: the longest report counts.
    ASSERT_EQ(close(id, student, kLily, student, 10).ret, 1);
    // Repeated reports of both sides charge nothing more.
    ASSERT_EQ(close(id, student, kLily, student, 10).ret, 1);
    // Lily's later report of 125 s would start a third minute and cost 450 cents. The room was
    // settled by the first close, so it stays at 300.
    ASSERT_EQ(close(id, student, kLily, kLily, 125).ret, 1);
    ASSERT_EQ(close(id, student, kLily, kLily, 125).ret, 1);

    const int64_t charged = 2 * kLilyCentsPerMinute; // 120 s: two started minutes
    EXPECT_EQ(ledger->balance(student), kStudentCents - charged);
    EXPECT_EQ(ledger->balance(kLily), kTeacherCents + charged);
    // The ledger's callback must have told the profiles the same balances in yuan: 12550 cents as
    // 125.5 and 35920 cents as 359.2.
    EXPECT_DOUBLE_EQ(profiles[student].value("balance", 0.0), (kStudentCents - charged) / 100.0);
    EXPECT_DOUBLE_EQ(profiles[kLily].value("balance", 0.0), (kTeacherCents + charged) / 100.0);

    auto studentsOrder = ask("order/getorderinfobyroomid", {{"room_id", id}, {"cate", 1}}, student);
    ASSERT_EQ(studentsOrder.ret, 1);
    EXPECT_GT(studentsOrder.data.value("order_id", int64_t{0}), 0);
    EXPECT_EQ(studentsOrder.data.value("duration", 0), 120);
    EXPECT_DOUBLE_EQ(studentsOrder.data.value("payment", 0.0), 3.0);
    EXPECT_EQ(studentsOrder.data.value("openshare", false), true);
    EXPECT_EQ(studentsOrder.data.value("signcn", 0), 1);
    // Both sides see one order with the same id, but only the student's view may be shared. The
    // defaults in these checks are the opposite of the expected value, so a missing field fails.
    auto teachersOrder = ask("order/getorderinfobyroomid", {{"room_id", id}, {"cate", 2}}, kLily);
    ASSERT_EQ(teachersOrder.ret, 1);
    EXPECT_EQ(teachersOrder.data.value("order_id", int64_t{0}), studentsOrder.data.value("order_id", int64_t{0}));
    EXPECT_EQ(teachersOrder.data.value("openshare", true), false);
    // Asking again moves nothing.
    ask("order/getorderinfobyroomid", {{"room_id", id}, {"cate", 1}}, student);
    EXPECT_EQ(ledger->balance(student), kStudentCents - charged);

    // A report longer than the room was answered for is believed only that far; a call never answered is free.
    const int64_t claimed = call(student, kLily);
    connect(claimed, student, kLily);
    // 61 s is one second into the second minute, so this call costs two minutes as well, whereas
    // the claimed 3600 s would cost sixty.
    now += 61;
    ASSERT_EQ(close(claimed, student, kLily, kLily, 3600).ret, 1);
    EXPECT_EQ(ask("order/getorderinfobyroomid", {{"room_id", claimed}, {"cate", 2}}, kLily).data.value("duration", 0),
              61);
    EXPECT_EQ(ledger->balance(student), kStudentCents - charged - 2 * kLilyCentsPerMinute);
    // Never answered, and closed by the callee, so the caller is told of a refusal instead of a
    // hang-up.
    const int64_t refusedRoom = call(student, kLily);
    ASSERT_EQ(close(refusedRoom, student, kLily, kLily, 0).ret, 1);
    EXPECT_EQ(notices.back().second["data"].value("prompt", ""), "对方拒绝了通话");
    auto none = ask("order/getorderinfobyroomid", {{"room_id", refusedRoom}, {"cate", 1}}, student);
    // A free call has no order: the id is 0 with a payment of 0. The defaults of -1 tell that
    // apart from fields that are absent.
    EXPECT_EQ(none.data.value("order_id", -1), 0);
    EXPECT_EQ(none.data.value("payment", -1.0), 0.0);
    EXPECT_EQ(none.data.value("openshare", true), false);
    // An order is asked for after the call only.
    const int64_t open = call(student, kLily);
    // The room is still ringing here, so there is nothing settled to show yet, and the message
    // says that the call has not ended.
    EXPECT_EQ(ask("order/getorderinfobyroomid", {{"room_id", open}, {"cate", 1}}, student).msg, "通话尚未结束");
}

// The student's connection drops for 30 s while Lily's side goes on counting: the charge is the time both talked.
TEST_F(DemoCallsTest, TheDeadAirOfAReconnectionIsNotCharged) {
    const struct {
        const char* name;
        // Whether the student comes back (its return tick tells the dead air) or ends while reconnecting.
        bool studentReturns;
        // The expected talking time in seconds, not an amount of money.
        int64_t charged;
    } cases[] = {
        {"the student returns and Lily hangs up", true, 60},
        {"the student ends while reconnecting", false, 30},
    };
    // Carried through both cases, since they share one ledger: 12850, then 12700, then 12550
    // cents.
    int64_t balance = kStudentCents;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t id = call(student, kLily);
        connect(id, student, kLily);
        // ASSERT_EQ returns from the function it stands in, which is this lambda; the lambda has
        // to return void for it to compile.
        auto tick = [&](int64_t by, int64_t sn, int64_t elapse) {
            ASSERT_EQ(ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", sn}, {"elapse", elapse}}), by).ret, 1);
        };
        now += 30;
        tick(student, 1, 30);
        tick(kLily, 1, 30);
        // The student reconnects from here; Lily's side still talks.
        now += 30;
        // Lily now reports 60 s while the student's last report is still 30 s. The gap of 30 s is
        // the dead air.
        tick(kLily, 2, 60);
        if (c.studentReturns) {
            // The student's tick repeats 30 s although 60 s have passed, which tells the service
            // that he was away for 30 s. Lily's closing report of 90 s then counts as 90 - 30 =
            // 60.
            tick(student, 1, 30);
            now += 30;
            ASSERT_EQ(close(id, student, kLily, kLily, 90).ret, 1);
        } else {
            // No return tick comes here. The student's own close says 30 s with one broken
            // connection, and that lowers the charge from Lily's 60 s to 30.
            ASSERT_EQ(ask("rtc/roomclose",
                          inRoom(id, student, kLily,
                                 {{"elapse", 30}, {"closeinfo", {{"code", 106}, {"cate", 2}}}, {"brokentimes", 1}}),
                          student)
                          .ret,
                      1);
        }
        auto order = ask("order/getorderinfobyroomid", {{"room_id", id}, {"cate", 1}}, student);
        ASSERT_EQ(order.ret, 1);
        EXPECT_EQ(order.data.value("duration", 0), c.charged);
        // Adding 59 before the whole-number division rounds up to started minutes: (60 + 59) / 60
        // = 1 and (30 + 59) / 60 = 1, so each case costs 150 cents.
        balance -= (c.charged + 59) / 60 * kLilyCentsPerMinute;
        EXPECT_EQ(ledger->balance(student), balance);
    }

    // A close that claims more dead air than one reconnection can last is believed only that far.
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    now += 150;
    // Lily's side vouches for 150 s, and the student never ticked. His claim of 1 s would make 149
    // s dead air.
    ASSERT_EQ(ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", 5}, {"elapse", 150}}), kLily).ret, 1);
    ASSERT_EQ(ask("rtc/roomclose",
                  inRoom(id, student, kLily,
                         {{"elapse", 1}, {"closeinfo", {{"code", 106}, {"cate", 2}}}, {"brokentimes", 99}}),
                  student)
                  .ret,
              1);
    // Of the claimed 149 s only 30 are taken off, 150 - 30 = 120. The 99 broken connections in the
    // report do not multiply that allowance.
    EXPECT_EQ(ask("order/getorderinfobyroomid", {{"room_id", id}, {"cate", 1}}, student).data.value("duration", 0),
              120);
    // Nor from a side that reported more talking time before: its talking time never falls.
    const int64_t ticked = call(student, kLily);
    connect(ticked, student, kLily);
    now += 150;
    // This time the student's side has reported 150 s too. Its close of 1 s cannot undo that, so
    // no gap is left to take off and the full 150 s count.
    for (int64_t side : {kLily, student})
        ASSERT_EQ(ask("rtc/roomtick", inRoom(ticked, student, kLily, {{"sn", 5}, {"elapse", 150}}), side).ret, 1);
    ASSERT_EQ(ask("rtc/roomclose",
                  inRoom(ticked, student, kLily,
                         {{"elapse", 1}, {"closeinfo", {{"code", 106}, {"cate", 2}}}, {"brokentimes", 1}}),
                  student)
                  .ret,
              1);
    EXPECT_EQ(ask("order/getorderinfobyroomid", {{"room_id", ticked}, {"cate", 1}}, student).data.value("duration", 0),
              150);
}

// The price the service keeps for a teacher (her own change) is the one charged.
TEST_F(DemoCallsTest, TheTeachersOwnPriceIsTheOneCharged) {
    // An empty optional means that the service keeps no price of its own for that teacher. For
    // Lily the 2.5 yuan here win over the 1.5 in her profile fixture.
    options.teacherPrice = [](int64_t mid) { return mid == kLily ? std::optional<double>(2.5) : std::nullopt; };
    restartCalls();
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    now += 61;
    // 61 s are two started minutes at 250 cents each; the fixture's price would have given 300
    // cents in place of 500.
    ASSERT_EQ(close(id, student, kLily, student, 61).ret, 1);
    EXPECT_EQ(ledger->balance(student), kStudentCents - 2 * 250);
}

// A course call moves no money from the student, who paid when buying. It takes started minutes
// off the purchase and pays the teacher that time's share of the price.
TEST_F(DemoCallsTest, ACourseCallSpendsThePurchasesTimeAndTheTeacherEarnsItsWorth) {
    auto purchase = ledger->purchase(7001);
    ASSERT_TRUE(purchase);
    json body = callBody(student, kLily, 3);
    body["bussid"] = 7001;
    // What the caller claims of the purchase is not what rings: the service's own copy goes.
    json claimed = *purchase;
    // A claim far above what is left. If the service passed on the caller's copy, the comparison
    // of the notice's payload with the ledger's purchase would fail.
    claimed["left"] = 999999;
    body["course_info"] = claimed;
    const int64_t id = call(student, kLily, body);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second["data"]["payload"], *purchase);
    connect(id, student, kLily);
    // 90 s round up to two started minutes, so 120 s leave the purchase: "left" goes from 1200 to
    // 1080 and "consum" from 600 to 720.
    now += 90;
    ASSERT_EQ(close(id, student, kLily, student, 90).ret, 1);
    EXPECT_EQ(ledger->balance(student), kStudentCents);
    auto spent = ledger->purchase(7001);
    EXPECT_EQ(spent->value("left", 0), 1200 - 120);
    EXPECT_EQ(spent->value("consum", 0), 600 + 120);
    // 2000 cents bought 1800 s; 120 s of it are worth 133 cents.
    EXPECT_EQ(ledger->balance(kLily), kTeacherCents + 133);
    auto order = ask("order/getorderinfobyroomid", {{"room_id", id}, {"cate", 2}}, kLily);
    // 2000 * 120 / 1800 is 133.3, cut to 133 cents, which the order shows as 1.33 yuan.
    EXPECT_DOUBLE_EQ(order.data.value("payment", 0.0), 1.33);
}

// A free trial of an official course is a course call like bought time: it rings, spends the trial's time and
// charges nothing.
TEST_F(DemoCallsTest, AFreeTrialBecomesACourseCall) {
    auto taken = ask("ugc/curriculum/buy", {{"kid", 6001}, {"ctype", 1}, {"stype", 1}, {"tuid", kLily}}, student);
    ASSERT_EQ(taken.ret, 1) << taken.msg;
    const json trial = taken.data["ent"]["info"];
    // The purchase gets its id when it is taken, so the test reads it from the answer and later
    // uses it as the call's "bussid".
    const int64_t sid = trial.value("sid", int64_t{0});
    ASSERT_GT(sid, 0) << taken.data.dump();
    ASSERT_EQ(ledger->purchase(sid)->value("stype", -1), 1);
    json body = callBody(student, kLily, 3);
    body["bussid"] = sid;
    const int64_t id = call(student, kLily, body);
    connect(id, student, kLily);
    now += 60;
    ASSERT_EQ(close(id, student, kLily, student, 60).ret, 1);
    EXPECT_EQ(ledger->balance(student), kStudentCents);
    // The trial holds 900 s, and one full minute leaves 840.
    EXPECT_EQ(ledger->purchase(sid)->value("left", 0), 900 - 60);
}

// Status 1 is free, 2 in a call and 3 offline. It is put together from the roster, the accounts
// and the open rooms, and an id found nowhere counts as offline.
TEST_F(DemoCallsTest, StatusesAndRecentCalleesComeFromTheRosterTheAccountsAndTheRooms) {
    auto status = [&](int64_t id) {
        return ask("status/getuserstatus", {{"user_id", id}}, student).data.value("status", 0);
    };
    EXPECT_EQ(status(3001), 1);
    EXPECT_EQ(status(kBusyTeacher), 2);
    EXPECT_EQ(status(kOfflineTeacher), 3);
    EXPECT_EQ(status(kLily), 1);
    EXPECT_EQ(status(987654), 3);
    EXPECT_EQ(ask("status/getuserstatus", {{"user_id", kLily}}, 0).ret, demo::kRetAccount);

    const int64_t first = call(student, 3001);
    ASSERT_EQ(close(first, student, 3001, student, 0).ret, 1);
    const int64_t id = call(student, kLily);
    // The room is only ringing, yet both of its people already count as being in a call.
    EXPECT_EQ(status(kLily), 2);
    EXPECT_EQ(status(student), 2);
    auto recent = ask("rtc/recent/callee", json::object(), student);
    ASSERT_EQ(recent.ret, 1);
    // The newest callee comes first, and the ended call to 3001 still counts. The "status" list
    // keeps the same order.
    EXPECT_EQ(recent.data["ent"]["items"], json::array({kLily, 3001}));
    EXPECT_EQ(recent.data["ext"]["status"],
              json::array({{{"uid", kLily}, {"status", 2}}, {{"uid", 3001}, {"status", 1}}}));
    EXPECT_EQ(recent.data["ext"]["users"].size(), 2u);
    // Each named as a person is: the page of the recent teacher opens on her id, with her name and portrait.
    for (const auto& user : recent.data["ext"]["users"]) {
        EXPECT_GT(user.value("id", int64_t{0}), 0) << user.dump();
        EXPECT_FALSE(user.value("name", std::string()).empty()) << user.dump();
        EXPECT_FALSE(user.value("avatar", std::string()).empty()) << user.dump();
    }
    // Lily has been called but has called nobody, so her list is empty: only the caller's side of
    // a room makes an entry.
    EXPECT_EQ(ask("rtc/recent/callee", json::object(), kLily).data["ent"]["items"], json::array());

    // Nobody answers: after the ringing limit the room ends by itself and Lily is free again, without a charge.
    now += 91;
    // No other request comes between the clock's step and this question, so the overdue room must
    // be ended by the time the status is worked out.
    EXPECT_EQ(status(kLily), 1);
    // rfind with position 0 tests for a prefix. The key after the room's id is left out of the
    // comparison because call() does not return it.
    EXPECT_EQ(roomMaker->journal.back().rfind("destroy " + std::to_string(id) + " ", 0), 0u);
    EXPECT_EQ(ask("rtc/roomstate", {{"roomid", id}}, student).data["info"].value("state", 0), 4);
    EXPECT_EQ(ledger->balance(student), kStudentCents);
}

TEST_F(DemoCallsTest, ATickAnswersCloseWhenAskedAndAnAnsweredRoomThatFallsSilentIsCharged) {
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    auto tick = [&](int64_t sn, int64_t elapse) {
        return ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", sn}, {"elapse", elapse}}), student)
            .data.value("close", false);
    };
    now += 30;
    EXPECT_FALSE(tick(1, 30));
    // The answer says whether the room was found. The request holds for one tick only: the second
    // tick is told to close, and the third is not, since the room itself stays open.
    EXPECT_FALSE(calls->closeAtNextTick(id + 1));
    EXPECT_TRUE(calls->closeAtNextTick(id));
    EXPECT_TRUE(tick(2, 30));
    EXPECT_FALSE(tick(3, 30));

    // Both phones go away: the room ends after the silence limit and charges what was reported.
    now += 181;
    EXPECT_EQ(ask("status/getuserstatus", {{"user_id", kLily}}, student).data.value("status", 0), 1);
    // Only 30 s were ever reported, so one minute is charged although the clock has moved 211 s
    // since the answer. The silence itself is not talking time.
    EXPECT_EQ(ledger->balance(student), kStudentCents - kLilyCentsPerMinute);
}

TEST_F(DemoCallsTest, AnAnsweredRoomEndsWhenOneSideFallsSilentThoughTheOtherStillTicks) {
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    // Only Lily ticks. The student was last heard from when connect() joined him, so his silence
    // grows by 60 s with each round while hers starts anew.
    auto lilyTick = [&](int64_t sn) {
        return ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", sn}, {"elapse", 30}}), kLily)
            .data.value("close", false);
    };
    // The student's program is gone; Lily's keeps ticking every minute.
    for (int64_t sn = 1; sn <= 3; ++sn) {
        // The rounds reach 60, 120 and 180 s of silence, and at 180 the room still stands; the
        // next one, at 240, is past the limit.
        now += 60;
        EXPECT_FALSE(lilyTick(sn)) << sn;
    }
    now += 60;
    // The very tick that finds the room over is answered with "close", so Lily's phone need not
    // wait for another one.
    EXPECT_TRUE(lilyTick(4));
    EXPECT_EQ(ask("status/getuserstatus", {{"user_id", kLily}}, student).data.value("status", 0), 1);
}

TEST_F(DemoCallsTest, EngineLogsAreKeptUnderNamesOfTheServicesOwnForTheRoomsPeopleOnly) {
    const int64_t id = call(student, kLily);
    auto upload = uploads.at("upload/file");
    // The name begins with the room's id, from which the service can tell whose call the log
    // belongs to.
    const std::string name = std::to_string(id) + "_1_-2033.log";
    auto reply = upload({{"filename", name}, {"busstype", "agora_log"}}, student, {{"data", "engine log"}});
    ASSERT_EQ(reply.ret, 1) << reply.msg;
    // The stored name has the uploader's account id in front, so logs sent under one name by the
    // room's two people do not overwrite each other.
    EXPECT_EQ(platform::readFile(state.path() / "call-logs" / (std::to_string(student) + "_" + name)), "engine log");

    struct Case {
        const char* name;
        json body;
        int64_t mid;
        std::map<std::string, std::string> files;
        int ret;
    };
    // One byte over 1 MiB, the smallest size that has to be refused.
    const std::string big(1024 * 1024 + 1, 'x');
    const Case cases[] = {
        {"a path in the name",
         {{"filename", "../../state.json"}, {"busstype", "agora_log"}},
         student,
         {{"data", "x"}},
         demo::kRetBadRequest},
        {"a name with a folder",
         {{"filename", std::to_string(id) + "_1_0.log/x"}, {"busstype", "agora_log"}},
         student,
         {{"data", "x"}},
         demo::kRetBadRequest},
        {"another kind", {{"filename", name}, {"busstype", "avatar"}}, student, {{"data", "x"}}, demo::kRetBadRequest},
        {"too large", {{"filename", name}, {"busstype", "agora_log"}}, student, {{"data", big}}, demo::kRetBadRequest},
        {"empty", {{"filename", name}, {"busstype", "agora_log"}}, student, {{"data", ""}}, demo::kRetBadRequest},
        {"no file", {{"filename", name}, {"busstype", "agora_log"}}, student, {}, demo::kRetBadRequest},
        {"another's room", {{"filename", name}, {"busstype", "agora_log"}}, demoTeacher, {{"data", "x"}}, 3},
        {"nobody signed in", {{"filename", name}, {"busstype", "agora_log"}}, 0, {{"data", "x"}}, demo::kRetAccount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(upload(c.body, c.mid, c.files).ret, c.ret);
    }
    // Adding the bool counts the regular files. One file means that none of the refused uploads
    // left anything in the log folder, not even an empty file.
    size_t kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(state.path() / "call-logs"))
        kept += entry.is_regular_file();
    EXPECT_EQ(kept, 1u);
}

TEST_F(DemoCallsTest, EachRoomIsOpenedOnTheMediaServerWithItsKeyAndShutAtItsFirstClose) {
    auto started = ask("rtc/call", callBody(student, kLily), student);
    ASSERT_EQ(started.ret, 1);
    const int64_t id = started.data["room"].value("id", int64_t{0});
    const std::string key = started.data["room"].value("key", "");
    // The whole journal is compared here, so the room is opened exactly once and with the key that
    // the caller was given.
    EXPECT_EQ(roomMaker->journal, std::vector<std::string>{"create " + std::to_string(id) + " " + key});
    ASSERT_EQ(close(id, student, kLily, student, 0).ret, 1);
    ASSERT_EQ(close(id, student, kLily, kLily, 0).ret, 1);
    // Both sides report the close, but the media server is asked to shut the room only once: one
    // create and one destroy.
    EXPECT_EQ(roomMaker->journal.size(), 2u);
    EXPECT_EQ(roomMaker->journal.back(), "destroy " + std::to_string(id) + " " + key);

    // A room the media server would not open does not ring, and leaves the callee free.
    roomMaker->refuse = true;
    notices.clear();
    auto refused = ask("rtc/call", callBody(student, kLily), student);
    EXPECT_EQ(refused.ret, 3);
    EXPECT_EQ(refused.msg, "通话服务暂不可用，请稍后再试");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(ask("status/getuserstatus", {{"user_id", kLily}}, student).data.value("status", 0), 1);
    // The one room listed is the ended one from above; the call that the media server refused is
    // not kept.
    EXPECT_EQ(calls->describe()["rooms"].size(), 1u);
}

TEST_F(DemoCallsTest, ARestartedServiceKeepsTheRunningCallSettlesItOnceAndHandsOutNoIdAgain) {
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    now += 40;
    ASSERT_EQ(ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", 1}, {"elapse", 30}}), kLily).ret, 1);

    // Only the call part starts anew, from calls.json. The ledger, the accounts and the clock run
    // on, so the room's people and its answer time must come from the file.
    restartCalls();
    notices.clear();
    // 40 s before the restart and 30 s after it make 70 s since the answer, which covers the tick
    // of 65 s and the close of 70 s.
    now += 30;
    auto tick = ask("rtc/roomtick", inRoom(id, student, kLily, {{"sn", 2}, {"elapse", 65}}), student);
    ASSERT_EQ(tick.ret, 1) << tick.msg;
    EXPECT_FALSE(tick.data.value("close", true));
    EXPECT_EQ(ask("status/getuserstatus", {{"user_id", kLily}}, student).data.value("status", 0), 2);
    ASSERT_EQ(close(id, student, kLily, student, 70).ret, 1);
    // Lily still hears of the end from the service that came back.
    EXPECT_EQ(noticeTypes(), (std::vector<std::pair<int64_t, int64_t>>{{kLily, demo::kCallNoticeEnded}}));
    const int64_t charged = 2 * kLilyCentsPerMinute;
    EXPECT_EQ(ledger->balance(student), kStudentCents - charged);
    const auto order = ask("order/getorderinfobyroomid", {{"room_id", id}, {"cate", 1}}, student);
    ASSERT_EQ(order.ret, 1) << order.msg;
    // The full 70 s are believed, so the time before the restart still counts; measured from the
    // restart the room would be only 30 s old.
    EXPECT_EQ(order.data.value("duration", 0), 70);

    // Once more: the settled room stays settled, its late report charges nothing, and the next call and order
    // get ids of their own.
    restartCalls();
    // The settled state must have been saved too: taken for open, the room would be charged again
    // by Lily's report.
    ASSERT_EQ(close(id, student, kLily, kLily, 70).ret, 1);
    EXPECT_EQ(ledger->balance(student), kStudentCents - charged);
    const int64_t next = call(student, kLily);
    EXPECT_GT(next, id);
    connect(next, student, kLily);
    now += 10;
    ASSERT_EQ(close(next, student, kLily, student, 10).ret, 1);
    const auto nextOrder = ask("order/getorderinfobyroomid", {{"room_id", next}, {"cate", 1}}, student);
    EXPECT_GT(nextOrder.data.value("order_id", int64_t{0}), order.data.value("order_id", int64_t{0}));
    // The settled room and the next one. The two restarts neither lost a room nor listed one
    // twice.
    EXPECT_EQ(calls->describe()["rooms"].size(), 2u);
}

// The service killed after the charge was kept and before the room's record was written: the room comes back open,
// and its close, reported again, settles it to the same order without moving money twice.
TEST_F(DemoCallsTest, AChargeKeptBeforeTheRoomsFileIsNotMadeAgainAfterARestart) {
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    now += 2;
    // A copy of the room's record while it is still open, to be put back after the close.
    const auto roomsBefore = demo::DemoStateStore::readArea(state.path(), "calls");
    ASSERT_TRUE(roomsBefore);
    ASSERT_EQ(roomsBefore->value("rooms", json::array()).size(), 1u);
    ASSERT_EQ(close(id, student, kLily, student, 2).ret, 1);
    const auto order = ask("order/getorderinfobyroomid", {{"room_id", id}, {"cate", 1}}, student);
    ASSERT_GT(order.data.value("order_id", int64_t{0}), 0);

    demo::DemoAreaState kept(state.path() / "calls.json", {{{"rooms", demo::DemoAreaLayout::byNumber("id")}}, {}});
    // Puts the open record over the ended one under the same id, while the ledger keeps its
    // charge. This gives the state that a stop between the two writes would leave behind.
    ASSERT_TRUE(kept.write(kept.changes().put("rooms", (*roomsBefore)["rooms"][0])));
    restartCalls();
    ASSERT_EQ(close(id, student, kLily, student, 2).ret, 1);
    // 2 s are one started minute, and 150 cents are taken once although the room was closed twice,
    // since the second settling finds the charge already in the ledger.
    EXPECT_EQ(ledger->balance(student), kStudentCents - kLilyCentsPerMinute);
    EXPECT_EQ(ledger->balance(kLily), kTeacherCents + kLilyCentsPerMinute);
    const auto again = ask("order/getorderinfobyroomid", {{"room_id", id}, {"cate", 1}}, student);
    EXPECT_EQ(again.data.value("order_id", int64_t{0}), order.data.value("order_id", int64_t{0}));
    // The next call's order is one of its own.
    const int64_t next = call(student, kLily);
    connect(next, student, kLily);
    now += 5;
    ASSERT_EQ(close(next, student, kLily, student, 5).ret, 1);
    // The repeated settling must not confuse the numbering either: a new room gets a higher order
    // id and never the one that was found again.
    EXPECT_GT(ask("order/getorderinfobyroomid", {{"room_id", next}, {"cate", 1}}, student).data.value("order_id", 0),
              order.data.value("order_id", int64_t{0}));
}

TEST_F(DemoCallsTest, ARoomLeftOpenBeforeARebootStillEndsOnceItsPeopleAreSilent) {
    const int64_t id = call(student, kLily);
    connect(id, student, kLily);
    // The steady clock starts near nought again after a reboot.
    now = 5;
    // The saved times lie near 1000 while the clock now says 5. Silence measured straight from
    // them would be negative, and the room would stay open long past its limit.
    restartCalls();
    // The restart does not end the room at once; its people get the full silence limit, counted on
    // the new clock, before the room is closed.
    EXPECT_EQ(ask("status/getuserstatus", {{"user_id", kLily}}, student).data.value("status", 0), 2);
    now += 181;
    EXPECT_EQ(ask("status/getuserstatus", {{"user_id", kLily}}, student).data.value("status", 0), 1);
    EXPECT_EQ(calls->describe()["rooms"][0].value("state", 0), 4);
}

TEST_F(DemoCallsTest, AStateFileThatIsNotAnObjectStopsTheStartRatherThanLosingTheRooms) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the restart reads it. It replaces whatever the file held.
    std::ofstream(state.path() / "calls.json") << "[1,";
    // The throw leaves "calls" empty, because restartCalls() has already let go of the old object,
    // so nothing may use it after this.
    EXPECT_THROW(restartCalls(), std::runtime_error);
}

// ---- through the whole service

namespace {

constexpr char kSignSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";

// Runs the whole service and talks to it as the app does, through signed-in posts and a push
// connection, with only the account and configuration services of the app faked. The single fake
// account decides who a post comes from, so the order of sign-ins matters.
class DemoCallsServiceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        // Fixes the network state as WiFi, so the result does not depend on the connection of the
        // machine running the tests.
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        demo::DemoServiceOptions options;
        options.callKeySalt = kCallSalt;
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kSignSalt, std::move(options));
        // The certificate file is known only once the service runs, and the push client needs the
        // setting before it connects, so this stands after start() and before any test body.
        platform::Settings::shared().set("push_ca_file", service->caFile().string());
    }

    void TearDown() override {
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    testing_support::DemoOutcome post(const std::string& suffix, const json& parameters) {
        return testing_support::demoPost(suffix, parameters);
    }

    // Signing in replaces the previous user of the one fake account; posts after this go out as
    // the returned id.
    int64_t signIn(const char* phone, int cate) {
        EXPECT_TRUE(testing_support::demoSignIn(*account, phone, cate)) << phone;
        return account->midValue;
    }

    // Opens a new connection at each call, so the requests to the control paths do not share one.
    std::unique_ptr<httplib::SSLClient> control() const { return testing_support::demoConnection(*service); }

    TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
};

} // namespace

TEST_F(DemoCallsServiceTest, ACallRingsTheCalleesPushConnectionAndATestCanCloseItAtTheNextTick) {
    const int64_t teacher = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // The recorder is made before the push service starts, so the client id notification cannot
    // pass unheard.
    testing_support::NotificationRecorder recorder{kPushServiceRequestedClientIdNotification,
                                                   kPushServiceReceivedNoticeMessageNotification};
    auto push = QBPushService::sharedInstance();
    push->start();
    // The wait also ends when another start is pending, so a failed connection reaches the next
    // check, which prints the last error, without running into the time limit.
    ASSERT_TRUE(loop().runUntil([&] { return push->isReady() || push->hasPendingStart(); }));
    ASSERT_TRUE(push->isReady()) << "lastError " << push->lastError();
    auto ids = recorder.named(kPushServiceRequestedClientIdNotification);
    ASSERT_EQ(ids.size(), 1u);
    // Binds the connection's client id while the teacher is signed in, which ties the connection
    // to her account.
    ASSERT_TRUE(post("push/bind",
                     {{"clientid", *platform::userInfoValue<std::string>(ids[0].userInfo, "clientId")}, {"itoken", ""}})
                    .data);

    // From here the posts are the student's, but the push connection stays bound to the teacher,
    // so her incoming notice arrives in this same process.
    const int64_t student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const std::string key = testing_support::demoCallKey(kCallSalt, student);
    auto started = post("rtc/call", {{"endpoint", {{"ver", "1"}, {"sdks", {{{"stype", "agora"}, {"ver", "4.0"}}}}}},
                                     {"callee", teacher},
                                     {"calltype", 1},
                                     {"key", key},
                                     {"openvideo", false},
                                     {"wifi", false}});
    ASSERT_TRUE(started.data) << started.error->errMessage.value_or("");
    const int64_t room = (*started.data)["room"].value("id", int64_t{0});
    ASSERT_TRUE(
        loop().runUntil([&] { return !recorder.named(kPushServiceReceivedNoticeMessageNotification).empty(); }));
    const auto received = recorder.named(kPushServiceReceivedNoticeMessageNotification);
    auto* notice = platform::userInfoValue<json>(received[0].userInfo, "data");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->value("type", 0), demo::kCallNoticeIncoming);
    EXPECT_EQ(notice->value("mid", int64_t{0}), teacher);
    // The room must reach the callee through the push connection unchanged, key included, since
    // both sides have to enter the same one.
    EXPECT_EQ((*notice)["data"]["room"], (*started.data)["room"]);
    push->close();

    // The control path has the effect of closeAtNextTick: it only marks the room, and the tick
    // further down carries the order to the phone. An unknown room id gets a 404.
    auto controlled =
        control()->Post("/control/call", json{{"roomid", room}, {"close", true}}.dump(), "application/json");
    ASSERT_TRUE(controlled);
    EXPECT_EQ(controlled->status, 200);
    EXPECT_EQ(control()
                  ->Post("/control/call", json{{"roomid", room + 1}, {"close", true}}.dump(), "application/json")
                  ->status,
              404);
    // Nobody has answered this room, yet a tick from the caller is accepted and brings back the
    // waiting "close".
    auto tick = post("rtc/roomtick", {{"roomid", room}, {"caller", student}, {"callee", teacher}, {"sn", 0}});
    ASSERT_TRUE(tick.data);
    EXPECT_EQ(tick.data->value("close", false), true);
    auto rooms = json::parse(control()->Get("/control/call")->body);
    EXPECT_EQ(rooms["rooms"][0].value("id", int64_t{0}), room);
}

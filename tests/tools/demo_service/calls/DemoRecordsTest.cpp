// The demo service's tutoring records and partner orders: a record for each settled call, listed to both of its
// people with a stored clip as its recording, shown, hidden and deleted by its student only; Lily's partner
// orders, rung, completed and cancelled by her only.

#include "DemoRecords.h"
#include "DemoAccounts.h"
#include "DemoCalls.h"
#include "DemoCourses.h"

#include "support/PlatformTest.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Md5.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::TempDir;

namespace {

// The same salt goes into the call service's options in SetUp and into the key that talk() hashes.
// The two must match for the calls these tests start to be accepted.
constexpr char kRecordsCallSalt[] = "13579";
constexpr int64_t kRecordsLily = demo::DemoAccounts::kDemoTeacherMid;
// Starting value of the wall clock. Calls push the clock forward from here, so a first call's
// expected start time is exactly this number.
constexpr int64_t kRecordsNow = 1709690400;

// A fixture that cannot be read becomes an empty object, so a missing file shows up later as
// failed expectations and not here.
json recordsFixture(const std::string& name) {
    auto bytes = platform::readFile(std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "api" / (name + ".json"));
    return bytes ? platform::parseJson(*bytes) : json::object();
}

// Runs the course, record and call handlers together over one accounts file and one money store,
// calling them directly through the handler map with the caller's mid. A record is not written by
// hand: talk() drives a call to its close, the call service reports the settlement through its
// callback, and the records list it. Time moves only when talk() moves the two clocks.
class DemoRecordsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The order matters from here on: the accounts, fixtures and store must exist before the
        // installers that are given them, and the course handlers must come before the calls
        // because they return the ledger the calls need.
        accounts = std::make_unique<demo::DemoAccounts>(state.path() / "state.json");
        student = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1)->mid;
        for (const char* name :
             {"recommend/demo_teachers", "profile/teacher/me", "profile/stu/me", "ugc/curriculum/demo_catalogue"})
            fixtures[name] = recordsFixture(name);
        store = std::make_unique<demo::DemoMoneyStore>(state.path() / "money.db");
        auto ledger = demo::installCourseHandlers(
            handlers, fixtures, {state.path() / "courses.json", accounts.get(), nullptr, store.get()});
        // The clock is a lambda over the member, so the handlers see each later change to wall and
        // not a copy taken at install time.
        records =
            demo::installRecordHandlers(handlers, fixtures, {accounts.get(), [this] { return wall; }, store.get()});
        demo::DemoCallsOptions options;
        options.accounts = accounts.get();
        options.ledger = ledger;
        options.callKeySalt = kRecordsCallSalt;
        options.clock = [this] { return steady; };
        // Joins the two services: each settlement the call handlers report is passed to the
        // records. The lambda reads the records member when it runs, so that pointer must be set
        // before the first call settles.
        options.settled = [this](const demo::DemoSettledCall& call) { records->keep(call); };
        demo::installCallHandlers(handlers, uploads, fixtures, options);
    }

    // An unknown path fails the test and gives an error reply, which avoids calling through the
    // end iterator and lets the remaining checks run.
    demo::DemoReply ask(const std::string& path, const json& body, int64_t mid) {
        auto it = handlers.find(path);
        EXPECT_NE(it, handlers.end()) << path;
        return it == handlers.end() ? demo::DemoReply::error(-1, "none") : it->second(body, mid);
    }

    // A call from the caller, answered, talked for the seconds and closed; answers the room.
    int64_t talk(int64_t caller, int64_t callee, int64_t seconds) {
        // The key is the MD5 of the password hash, the salt and the caller's mid as text, joined
        // in that order. It depends on the caller, so a call started by Lily needs a different key
        // from one started by the student.
        const std::string key = platform::md5Hex(demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword) +
                                                 kRecordsCallSalt + std::to_string(caller));
        auto started = ask("rtc/call",
                           {{"endpoint", {{"ver", "3.2.0"}, {"sdks", {{{"stype", "agora"}, {"ver", "4.0"}}}}}},
                            {"callee", callee},
                            {"calltype", 1},
                            {"key", key},
                            {"openvideo", false},
                            {"wifi", true}},
                           caller);
        EXPECT_EQ(started.ret, 1) << started.msg;
        const int64_t room = started.data["room"].value("id", int64_t{0});
        const json inRoom = {{"roomid", room}, {"caller", caller}, {"callee", callee}};
        // The steps follow a real call: the callee acknowledges and answers, then both people
        // enter the room. Only after that do the clocks move, so the whole time counts as talk.
        EXPECT_EQ(ask("rtc/ringack", inRoom, callee).ret, 1);
        json answer = inRoom;
        answer["openvideo"] = false;
        EXPECT_EQ(ask("rtc/answer", answer, callee).ret, 1);
        EXPECT_EQ(ask("rtc/peerin", {{"roomid", room}}, caller).ret, 1);
        EXPECT_EQ(ask("rtc/peerin", {{"roomid", room}}, callee).ret, 1);
        // Both clocks move by the same amount, keeping the measured length and the calendar time
        // in step. For 125 seconds, steady goes from 1000 to 1125 and wall from 1709690400 to
        // 1709690525.
        steady += static_cast<double>(seconds);
        wall += seconds;
        json close = inRoom;
        close.update({{"elapse", seconds}, {"closeinfo", {{"code", 104}, {"cate", 1}}}, {"brokentimes", 0}});
        EXPECT_EQ(ask("rtc/roomclose", close, caller).ret, 1);
        // Both sides close the room and both must get a success reply, yet the tests expect a
        // single record for each call.
        EXPECT_EQ(ask("rtc/roomclose", close, callee).ret, 1);
        return room;
    }

    json items(int64_t mid, int64_t offset = 0) {
        auto reply = ask("order/getmylist", {{"offset", offset}}, mid);
        EXPECT_EQ(reply.ret, 1) << reply.msg;
        return reply.data["ent"]["items"];
    }

    // Declared first so that it is destroyed last, after the accounts and the store whose files
    // lie inside it.
    TempDir state;
    double steady = 1000;
    int64_t wall = kRecordsNow;
    std::unique_ptr<demo::DemoAccounts> accounts;
    int64_t student = 0;
    std::map<std::string, json> fixtures;
    std::map<std::string, demo::DemoHandler> handlers;
    std::map<std::string, demo::DemoUploadHandler> uploads;
    std::unique_ptr<demo::DemoMoneyStore> store;
    std::shared_ptr<demo::DemoRecords> records;
};

} // namespace

TEST_F(DemoRecordsTest, EachSettledCallIsListedToBothPeopleNewestFirst) {
    EXPECT_TRUE(items(student).empty());
    const int64_t room = talk(student, kRecordsLily, 125);
    // The order is looked up by room before the second call, giving an id and payment from another
    // handler to compare with the listed record.
    auto order = ask("order/getorderinfobyroomid", {{"room_id", room}, {"cate", 1}}, student);
    ASSERT_EQ(order.ret, 1);
    const int64_t orderId = order.data.value("order_id", int64_t{0});
    talk(kRecordsLily, student, 61);

    auto mine = items(student);
    ASSERT_EQ(mine.size(), 2u);
    // The newest record comes first, so the earlier 125-second call is at index 1 and the later
    // 61-second one at index 0.
    const json& first = mine[1];
    EXPECT_EQ(first.value("order_id", int64_t{0}), orderId);
    EXPECT_EQ(first.value("duration", int64_t{0}), 125);
    // The wall clock had reached kRecordsNow + 125 when the call closed, so this shows that the
    // record holds the start of the call and not its settlement.
    EXPECT_EQ(first.value("time_start", int64_t{0}), kRecordsNow);
    EXPECT_EQ(first.value("user_reciever", int64_t{0}), kRecordsLily);
    EXPECT_DOUBLE_EQ(first.value("payment", 0.0), order.data.value("payment", 0.0));
    EXPECT_EQ(first["user_info"].value("id", int64_t{0}), kRecordsLily);
    // The fallback is the opposite of the expected value, so a record without the field fails too.
    // The later openrecord checks work the same way.
    EXPECT_EQ(first.value("openrecord", true), false);
    EXPECT_TRUE(first.value("audio", std::string()).starts_with("{base}/files/demo_speech_"));
    EXPECT_EQ(mine[0].value("duration", int64_t{0}), 61);

    auto lilys = items(kRecordsLily);
    ASSERT_EQ(lilys.size(), 2u);
    // user_info describes the other person: the student sees Lily in it, and Lily sees the
    // student.
    EXPECT_EQ(lilys[1]["user_info"].value("id", int64_t{0}), student);
    // Nobody else sees them, and a page past the end is empty.
    EXPECT_TRUE(items(student, 2).empty());
    EXPECT_EQ(ask("order/getmylist", {{"offset", 0}}, 0).ret, demo::kRetAccount);
}

TEST_F(DemoRecordsTest, OnlyTheStudentShowsHidesOrDeletesTheRecording) {
    talk(student, kRecordsLily, 90);
    const int64_t id = items(student)[0].value("order_id", int64_t{0});

    struct Refusal {
        const char* name;
        const char* path;
        json body;
        int64_t mid;
    };
    // Each row spoils one thing in a request that would otherwise succeed: the person asking, the
    // type of a value, or the id. Only one call was settled, so id + 1 names no record.
    const std::vector<Refusal> refusals = {
        {"the teacher", "order/setrecordstatus", {{"order_id", id}, {"openrecord", true}}, kRecordsLily},
        {"a flag that is not a boolean", "order/setrecordstatus", {{"order_id", id}, {"openrecord", 1}}, student},
        {"no such order", "order/setrecordstatus", {{"order_id", id + 1}, {"openrecord", true}}, student},
        {"the teacher deleting", "order/audio/del", {{"order_id", id}}, kRecordsLily},
        {"an order id as text", "order/audio/del", {{"order_id", std::to_string(id)}}, student},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(ask(r.path, r.body, r.mid).ret, 1);
    }
    EXPECT_EQ(items(student)[0].value("openrecord", true), false);

    ASSERT_EQ(ask("order/setrecordstatus", {{"order_id", id}, {"openrecord", true}}, student).ret, 1);
    EXPECT_EQ(items(student)[0].value("openrecord", false), true);
    ASSERT_EQ(ask("order/setrecordstatus", {{"order_id", id}, {"openrecord", false}}, student).ret, 1);
    // Read from Lily's side, to show that the student's choice is the one both people see.
    EXPECT_EQ(items(kRecordsLily)[0].value("openrecord", true), false);

    // Deleting affects the two lists differently. The record leaves the student's list, while Lily
    // keeps hers without the audio field, and a second delete is refused.
    ASSERT_EQ(ask("order/audio/del", {{"order_id", id}}, student).ret, 1);
    EXPECT_TRUE(items(student).empty());
    auto lilys = items(kRecordsLily);
    ASSERT_EQ(lilys.size(), 1u);
    EXPECT_FALSE(lilys[0].contains("audio"));
    EXPECT_NE(ask("order/audio/del", {{"order_id", id}}, student).ret, 1);
}

TEST_F(DemoRecordsTest, LilysPartnerOrdersAreHersToAnswerCompleteOrCancel) {
    auto list = [&](int64_t mid) {
        auto reply = ask("thirdparty/tencentexpert/order/list/unfinish", {{"uid", mid}, {"offset", 0}}, mid);
        EXPECT_EQ(reply.ret, 1) << reply.msg;
        return reply.data["ent"]["items"];
    };
    auto orders = list(kRecordsLily);
    ASSERT_EQ(orders.size(), 3u);
    for (const auto& order : orders) {
        EXPECT_TRUE(order["OrderId"].is_string());
        EXPECT_TRUE(order["UserInfo"]["UserTel"].is_string());
        EXPECT_LE(order.value("Duration", int64_t{0}), order.value("TotalTime", int64_t{0}));
        EXPECT_LT(order.value("SubmitTime", int64_t{0}), kRecordsNow);
    }
    const std::string first = orders[0].value("OrderId", std::string());
    const std::string second = orders[1].value("OrderId", std::string());
    // Another teacher has none, and may not read Lily's.
    EXPECT_TRUE(list(student).empty());
    // Asking for someone else's uid is refused outright, unlike the student's own list, which
    // succeeds and is empty.
    EXPECT_NE(ask("thirdparty/tencentexpert/order/list/unfinish", {{"uid", kRecordsLily}}, student).ret, 1);
    EXPECT_NE(ask("thirdparty/tencentexpert/order/update", {{"OrderId", first}, {"OptType", 4}}, student).ret, 1);
    EXPECT_NE(ask("thirdparty/tencentexpert/pstn/request", {{"OrderId", first}}, student).ret, 1);

    EXPECT_EQ(ask("thirdparty/tencentexpert/pstn/request", {{"OrderId", first}}, kRecordsLily).ret, 1);
    // Ringing does not finish an order, so all three are still listed.
    EXPECT_EQ(list(kRecordsLily).size(), 3u);
    // Type 3 is refused even for Lily. Types 4 and 5 each take their order off the unfinished
    // list, so three orders become one.
    EXPECT_NE(ask("thirdparty/tencentexpert/order/update", {{"OrderId", first}, {"OptType", 3}}, kRecordsLily).ret, 1);
    EXPECT_EQ(ask("thirdparty/tencentexpert/order/update", {{"OrderId", first}, {"OptType", 4}}, kRecordsLily).ret, 1);
    EXPECT_EQ(ask("thirdparty/tencentexpert/order/update", {{"OrderId", second}, {"OptType", 5}}, kRecordsLily).ret, 1);
    auto left = list(kRecordsLily);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].value("OrderId", std::string()), first);
    // A finished order takes no more actions.
    EXPECT_NE(ask("thirdparty/tencentexpert/order/update", {{"OrderId", first}, {"OptType", 5}}, kRecordsLily).ret, 1);
    EXPECT_NE(ask("thirdparty/tencentexpert/pstn/request", {{"OrderId", second}}, kRecordsLily).ret, 1);
}

// Records and the partner orders answered outlive the service; a settlement told again keeps one record.
TEST_F(DemoRecordsTest, RecordsAndAnsweredPartnerOrdersAreKeptAcrossARestart) {
    talk(student, kRecordsLily, 70);
    const auto kept = items(student);
    ASSERT_EQ(kept.size(), 1u);
    const int64_t order = kept[0].value("order_id", int64_t{0});
    ASSERT_EQ(ask("order/setrecordstatus", {{"order_id", order}, {"openrecord", true}}, student).ret, 1);
    ASSERT_EQ(
        ask("thirdparty/tencentexpert/order/update", {{"OrderId", "TE20240001"}, {"OptType", 4}}, kRecordsLily).ret, 1);
    // Reports the same order id again with only the ids filled in. A keep() that added a record
    // would break the size check below, and one that replaced it would lose the duration of 70 or
    // the openrecord flag.
    demo::DemoSettledCall again;
    again.orderId = order;
    again.student = student;
    again.teacher = kRecordsLily;
    records->keep(again);

    // The first store is still open, so whatever is read here had to reach the file when it was
    // changed and not at shutdown.
    demo::DemoMoneyStore reopened(state.path() / "money.db");
    std::map<std::string, demo::DemoHandler> restarted;
    demo::installRecordHandlers(restarted, fixtures, {accounts.get(), [this] { return wall; }, &reopened});
    auto list = restarted["order/getmylist"]({{"offset", 0}}, student);
    ASSERT_EQ(list.data["ent"]["items"].size(), 1u) << list.data.dump();
    EXPECT_EQ(list.data["ent"]["items"][0].value("order_id", int64_t{0}), order);
    EXPECT_TRUE(list.data["ent"]["items"][0].value("openrecord", false));
    EXPECT_EQ(list.data["ent"]["items"][0].value("duration", int64_t{0}), 70);
    auto partner = restarted["thirdparty/tencentexpert/order/list/unfinish"]({{"uid", kRecordsLily}}, kRecordsLily);
    // Two of the three orders remain: installing the handlers again over the same file must not
    // bring back the one already answered.
    ASSERT_EQ(partner.data["ent"]["items"].size(), 2u);
    for (const auto& left : partner.data["ent"]["items"])
        EXPECT_NE(left.value("OrderId", std::string()), "TE20240001");
}

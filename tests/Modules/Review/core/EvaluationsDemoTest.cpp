// The teacher's evaluations against the whole demo service over its signed HTTPS API: a level-test call waits on
// Lily's pending list (and her profile's count) until she evaluates it, once; nobody else can, other calls never
// wait, and a restart keeps both the pending list and the one-time rule.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/ShellTest.h"

#include "Review/MVEvaluateRequest.h"
#include "Review/MVUnEvaluateRecordListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "platform/Md5.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using testing_support::demoAcceptedAs;
using testing_support::demoSignedIn;

using nlohmann::json;

namespace {

// Drives a running demo service as two signed-in accounts, a student and a teacher, and checks
// which evaluations of a call it takes. talkedCall takes a call through all its rtc requests and
// yields its order id, which the evaluate and pending helpers and the assertions then work with.
// The account object is shared, so a request that names no account goes out as whoever use() set
// last. The test and the service also share the steady clock, which moves only when the test moves
// it. Starting the service again on the same folder stands for a restart.
constexpr char kEvaluationsRoadSalt[] = "Rt4kP9wLz2Mn3Vb7Xk1d";
constexpr char kEvaluationsRoadCallSalt[] = "13579";

using EvaluationsAccount = testing_support::DemoAccount;

} // namespace

class EvaluationsDemoTest : public ShellTest {
protected:
    // The base fixture comes up before the service and goes down after it, so the service runs
    // only while the shell exists.
    void SetUp() override {
        ShellTest::SetUp();
        startService();
    }
    void TearDown() override {
        demoService.stop();
        ShellTest::TearDown();
    }

    // Also called in the middle of a test: folder, salts and clock stay the same, so the new run
    // can differ from the old one only in what was not kept in the folder.
    void startService() {
        demo::DemoServiceOptions options;
        options.callKeySalt = kEvaluationsRoadCallSalt;
        // The lambda reads steady at each call instead of copying it, so a jump made by the test
        // reaches the running service. It captures this, so the service must not outlive the
        // fixture.
        options.clock = [this] { return steady.load(); };
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kEvaluationsRoadSalt, std::move(options));
    }

    // The identity stays until the next call of use(), so helpers set it right before they send.
    void use(const EvaluationsAccount& who) {
        account->midValue = who.mid;
        account->tokenValue = who.token;
    }

    // A call of that type the student places and Lily answers, talked for 125 seconds; its order.
    int64_t talkedCall(const EvaluationsAccount& student, const EvaluationsAccount& lily, int64_t callType) {
        // The key is made from the calling student's mid, so it has to be rebuilt for another
        // caller.
        const std::string key = testing_support::demoCallKey(kEvaluationsRoadCallSalt, student.mid);
        auto started =
            demoAcceptedAs(*account, student, "rtc/call",
                           {{"endpoint", {{"ver", "3.2.0"}, {"sdks", {{{"stype", "agora"}, {"ver", "4.0"}}}}}},
                            {"callee", lily.mid},
                            {"calltype", callType},
                            {"key", key},
                            {"openvideo", false},
                            {"wifi", true}});
        const int64_t room = started["room"].value("id", int64_t{0});
        EXPECT_GT(room, 0);
        // The ring, answer and close bodies all start from these three ids; the two peerin
        // requests need only the room.
        const json inRoom = {{"roomid", room}, {"caller", student.mid}, {"callee", lily.mid}};
        demoAcceptedAs(*account, lily, "rtc/ringack", inRoom);
        json answer = inRoom;
        answer["openvideo"] = false;
        demoAcceptedAs(*account, lily, "rtc/answer", answer);
        demoAcceptedAs(*account, student, "rtc/peerin", {{"roomid", room}});
        demoAcceptedAs(*account, lily, "rtc/peerin", {{"roomid", room}});
        // Moves the clock while both are in the room and before the close, so the call lasts 125
        // seconds on it, the same length the close reports as elapse. With two calls the clock
        // goes from 5000 to 5125 and then 5250.
        steady = steady.load() + 125;
        json close = inRoom;
        close.update({{"elapse", 125}, {"closeinfo", {{"code", 104}, {"cate", 1}}}, {"brokentimes", 0}});
        demoAcceptedAs(*account, student, "rtc/roomclose", close);
        auto order = demoAcceptedAs(*account, student, "order/getorderinfobyroomid", {{"room_id", room}, {"cate", 1}});
        // A reply without an order id gives 0, which the test rejects with ASSERT_GT before using
        // the order.
        return order.value("order_id", int64_t{0});
    }

    // The service's message when it refused the evaluation; nothing when it took it.
    std::optional<std::string> evaluate(const EvaluationsAccount& who, const json& body) {
        // demoRefusal is given no account, so the sender has to be set here. The raw body lets the
        // test send shapes the typed request could not express.
        use(who);
        return testing_support::demoRefusal("comment/evalu", body);
    }
    std::vector<std::shared_ptr<MVEvaluateForStudentModel>> pending(const EvaluationsAccount& who) {
        use(who);
        // A new list model for each call, so no items from an earlier load can pass for the
        // service's present answer.
        auto list = MVUnEvaluateRecordListModel::create();
        bool loaded = false;
        // FAIL returns only from the lambda. A failed load leaves loaded false, so the expectation
        // after it fails as well.
        list->getListAtFirst(
            true, [&] { loaded = true; }, [&](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
        EXPECT_TRUE(loop().runUntil([&] { return loaded; }));
        // The cast is unchecked and relies on this list holding only MVEvaluateForStudentModel
        // items.
        std::vector<std::shared_ptr<MVEvaluateForStudentModel>> calls;
        for (const auto& item : list->list())
            calls.push_back(std::static_pointer_cast<MVEvaluateForStudentModel>(item));
        return calls;
    }

    // Members are destroyed in reverse order, so demoService goes before the clock and the folder
    // it uses; keep it last.
    testing_support::TempDir state;
    std::atomic<double> steady{5000};
    testing_support::DemoServiceRun demoService;
};

TEST_F(EvaluationsDemoTest, OnlyTheCallsTeacherEvaluatesALevelTestOnce) {
    const auto student = demoSignedIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // Type 1 is the free talk and type 4 the level test. The free talk comes first, so the check
    // below also shows that later calls get higher order ids.
    const int64_t freeTalk = talkedCall(student, lily, 1);
    const int64_t levelTest = talkedCall(student, lily, 4);
    ASSERT_GT(freeTalk, 0);
    ASSERT_GT(levelTest, freeTalk);

    // Only the level test waits, with its student, length and Lily's income.
    auto calls = pending(lily);
    // Must be an ASSERT, since the lines below index the first item.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->evaluateId, levelTest);
    EXPECT_EQ(calls[0]->teacherId, lily.mid);
    ASSERT_TRUE(calls[0]->student);
    EXPECT_EQ(calls[0]->student->mid, student.mid);
    EXPECT_EQ(calls[0]->duration, 125);
    EXPECT_GT(calls[0]->payment, 0);
    // The time is in Unix seconds from a real clock; the steady clock, near 5250 here, could never
    // pass this bound.
    EXPECT_GT(calls[0]->time, 1700000000);
    EXPECT_TRUE(pending(student).empty());
    // The default of -1 keeps a missing count apart from a real 0, which matters for the same read
    // after the evaluation.
    EXPECT_EQ(demoAcceptedAs(*account, lily, "profile/teacher/me", json::object()).value("evalucn", int64_t{-1}), 1);

    // Merged over a body by the helper below, so a case built with it has valid scores and fails
    // for another reason. The cases about scores write theirs out by hand, because the merge would
    // repair them.
    const json scores = {{"listening", 10}, {"speaking", 8}, {"attention", 6}};
    auto with = [&](json body) {
        body.update(scores);
        return body;
    };
    const struct {
        const char* name;
        const EvaluationsAccount* who;
        json body;
    } refusals[] = {
        {"the student", &student, with({{"orderid", levelTest}, {"text", "ok"}})},
        {"the free talk", &lily, with({{"orderid", freeTalk}, {"text", "ok"}})},
        {"an order near 2^63", &lily, with({{"orderid", INT64_MAX}, {"text", "ok"}})},
        {"an order beyond 2^63", &lily, with({{"orderid", 18446744073709551615ULL}, {"text", "ok"}})},
        {"no comment", &lily, with({{"orderid", levelTest}, {"text", ""}})},
        {"a comment that is not text", &lily, with({{"orderid", levelTest}, {"text", 5}})},
        {"a huge comment", &lily, with({{"orderid", levelTest}, {"text", std::string(2001, 'a')}})},
        {"a category left out", &lily, {{"orderid", levelTest}, {"text", "ok"}, {"listening", 10}, {"speaking", 8}}},
        {"a score above 10",
         &lily,
         {{"orderid", levelTest}, {"text", "ok"}, {"listening", 11}, {"speaking", 8}, {"attention", 6}}},
        {"a score in text",
         &lily,
         {{"orderid", levelTest}, {"text", "ok"}, {"listening", "10"}, {"speaking", 8}, {"attention", 6}}},
    };
    // Most of these name the level test itself, so the accepted evaluation further down also
    // proves that a refusal does not use up the one chance.
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(evaluate(*r.who, r.body));
    }

    use(lily);
    std::optional<std::string> failure;
    bool done = false;
    // Goes through the app's own request this time. Categories and scores pair up by position:
    // listening 10, speaking 8, attention 6.
    MVEvaluateRequest::evaluateStudentWithOrderId(
        levelTest, {"listening", "speaking", "attention"}, {10, 8, 6}, std::string("Good listener"),
        [&] { done = true; },
        [&](const QBError& error) {
            // Failure sets done too, so the wait ends at once and the message shows up in the
            // comparison below.
            failure = error.errMessage.value_or("");
            done = true;
        });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_TRUE(pending(lily).empty());
    EXPECT_EQ(demoAcceptedAs(*account, lily, "profile/teacher/me", json::object()).value("evalucn", int64_t{-1}), 0);
    EXPECT_EQ(evaluate(lily, with({{"orderid", levelTest}, {"text", "again"}})),
              std::optional<std::string>("这次通话已经评测过了"));

    // A restart keeps a new level test pending and the evaluated one evaluated.
    const int64_t second = talkedCall(student, lily, 4);
    // The second level test was placed before this restart, so it can be pending afterwards only
    // if the service kept it.
    startService();
    calls = pending(lily);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]->evaluateId, second);
    EXPECT_EQ(evaluate(lily, with({{"orderid", levelTest}, {"text", "again"}})),
              std::optional<std::string>("这次通话已经评测过了"));
}

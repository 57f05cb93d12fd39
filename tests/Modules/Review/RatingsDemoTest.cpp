// Ratings against the whole demo service over its signed HTTPS API: after a call the student and Lily talk
// through, only that student rates the call, once; Lily's page, her ratings list and the student's records read
// the rating, also after a restart on the same state.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/ShellTest.h"

#include "Review/MVEvaluateListModel.h"
#include "Review/MVEvaluateRequest.h"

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

using nlohmann::json;

namespace {

constexpr char kRatingsRoadSalt[] = "Rt4kP9wLz2Mn3Vb7Xk1d";
// Used on both sides: the service gets it as its call key salt and talkedCall() hashes it into the
// key it sends, so the two have to stay equal.
constexpr char kRatingsRoadCallSalt[] = "13579";
// Scores are given in this order: {10, 8, 8} means 10 for pronunciation and 8 for each of the
// other two.
const std::vector<std::string> kRatingKeys = {"pronunciation", "patience", "preparation"};

using RatingsAccount = testing_support::DemoAccount;

} // namespace

// Runs the demo service next to the app's shell and plays both sides of a call from one process.
// The helpers switch the signed-in account before each request, send it through the app's own HTTP
// code and run the loop until the callback has fired, so a test reads as a plain sequence of
// steps.
class RatingsDemoTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        startService();
    }
    void TearDown() override {
        // The service stops before the shell beneath it is taken down.
        demoService.stop();
        ShellTest::TearDown();
    }

    // Called once by SetUp() and again by a test that wants a restart. The state folder is the
    // same each time, so what the service stored is there for the next run.
    void startService() {
        demo::DemoServiceOptions options;
        options.callKeySalt = kRatingsRoadCallSalt;
        // The service reads its time through this function, so a later store to steady moves its
        // clock without any waiting.
        options.clock = [this] { return steady.load(); };
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kRatingsRoadSalt, std::move(options));
    }

    static RatingsAccount signIn(const char* phone, int cate) {
        auto signedIn = testing_support::demoAccountOf(phone, cate);
        // An EXPECT, because the ASSERT macros cannot be used in a function that returns a value.
        EXPECT_GT(signedIn.mid, 0);
        return signedIn;
    }
    // Requests go out as whichever account was set last, so this has to come before every request
    // made for somebody else.
    void use(const RatingsAccount& who) {
        account->midValue = who.mid;
        account->tokenValue = who.token;
    }
    json post(const RatingsAccount& who, const std::string& path, const json& body) {
        use(who);
        std::optional<json> reply;
        MVHttpRequest::postWithSuffix(
            path, body, [&](const json& data, const std::optional<std::string>&) { reply = data; },
            [&](const QBError& error) {
                // A refused call fails the test here, and the null reply then ends the wait below
                // instead of letting it run to its limit.
                ADD_FAILURE() << path << ": " << error.errMessage.value_or("");
                reply = json();
            });
        EXPECT_TRUE(loop().runUntil([&] { return reply.has_value(); }));
        return reply.value_or(json());
    }

    // A call the student places and Lily answers, talked for 125 seconds; its order.
    int64_t talkedCall(const RatingsAccount& student, const RatingsAccount& lily) {
        // The call key is the MD5 of three texts joined without a separator: the stored password
        // hash, the call salt and the student's id in decimal.
        const std::string key = platform::md5Hex(demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword) +
                                                 kRatingsRoadCallSalt + std::to_string(student.mid));
        auto started = post(student, "rtc/call",
                            {{"endpoint", {{"ver", "3.2.0"}, {"sdks", {{{"stype", "agora"}, {"ver", "4.0"}}}}}},
                             {"callee", lily.mid},
                             {"calltype", 1},
                             {"key", key},
                             {"openvideo", false},
                             {"wifi", true}});
        // A reply without a room id gives 0, which the next check reports.
        const int64_t room = started["room"].value("id", int64_t{0});
        EXPECT_GT(room, 0);
        const json inRoom = {{"roomid", room}, {"caller", student.mid}, {"callee", lily.mid}};
        // The steps follow a real call: Lily's side acknowledges the ring and answers, both sides
        // enter the room, time passes, and the student closes it.
        post(lily, "rtc/ringack", inRoom);
        json answer = inRoom;
        answer["openvideo"] = false;
        post(lily, "rtc/answer", answer);
        post(student, "rtc/peerin", {{"roomid", room}});
        post(lily, "rtc/peerin", {{"roomid", room}});
        // Moves the service's clock by the same 125 seconds that the close below reports, from
        // 5000 to 5125 for the first call.
        steady = steady.load() + 125;
        json close = inRoom;
        close.update({{"elapse", 125}, {"closeinfo", {{"code", 104}, {"cate", 1}}}, {"brokentimes", 0}});
        post(student, "rtc/roomclose", close);
        // The order is looked up by room, as the earlier replies are not read for it; 0 means that
        // none was found.
        auto order = post(student, "order/getorderinfobyroomid", {{"room_id", room}, {"cate", 1}});
        return order.value("order_id", int64_t{0});
    }

    // The rating's failure message; nothing when the service took it.
    std::optional<std::string> rate(const RatingsAccount& who, int64_t orderId, int64_t teacher,
                                    const std::vector<int64_t>& scores, int64_t courseId = 0,
                                    std::vector<std::string> keys = kRatingKeys) {
        use(who);
        bool done = false;
        std::optional<std::string> failure;
        // Goes through the app's own request class, so its pairing of keys and scores is tested
        // too. The success callback takes any arguments because only its being called matters.
        MVEvaluateRequest::rateTeacherWithOrderId(
            orderId, teacher, courseId, keys, scores, std::string("Lily sang with us"), [&](auto&&...) { done = true; },
            [&](const std::string& message) {
                failure = message;
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return failure;
    }

    // The service's message for a "comment/post" it refused; nothing when it took it.
    std::optional<std::string> refused(const RatingsAccount& who, const json& body) {
        use(who);
        bool done = false;
        std::optional<std::string> message;
        // Sends the body as it is, bypassing the request class, whose typed parameters could not
        // carry an order id as text or a score of 8.5.
        MVHttpRequest::postWithSuffix(
            "comment/post", body, [&](const json&, const std::optional<std::string>&) { done = true; },
            [&](const QBError& error) {
                // A refusal without a message becomes an empty text, which still counts as refused
                // because the optional holds a value.
                message = error.errMessage.value_or("");
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return message;
    }

    // Declared before the service, so the folder and the clock are destroyed after it; the clock
    // function refers to this fixture.
    testing_support::TempDir state;
    std::atomic<double> steady{5000};
    testing_support::DemoServiceRun demoService;
};

TEST_F(RatingsDemoTest, OnlyTheCallsStudentRatesItOnceAndLilysPageReadsIt) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const int64_t order = talkedCall(student, lily);
    ASSERT_GT(order, 0);

    struct Refusal {
        const char* name;
        const RatingsAccount* who;
        int64_t order, teacher, course;
        std::vector<int64_t> scores;
        std::vector<std::string> keys;
    };
    // Each row departs from the valid rating in one respect. They run before the order is rated,
    // since afterwards the one-time rule alone could refuse them and the rows would prove nothing.
    const Refusal refusals[] = {
        {"the teacher rating her own call", &lily, order, lily.mid, 0, {10, 10, 10}, kRatingKeys},
        {"another teacher named", &student, order, lily.mid + 1, 0, {10, 10, 10}, kRatingKeys},
        {"a course the call was not on", &student, order, lily.mid, 77, {10, 10, 10}, kRatingKeys},
        {"an order of nobody's", &student, order + 1000, lily.mid, 0, {10, 10, 10}, kRatingKeys},
        {"an order near 2^63", &student, INT64_MAX, lily.mid, 0, {10, 10, 10}, kRatingKeys},
        {"a category left out", &student, order, lily.mid, 0, {10, 10}, {"pronunciation", "patience"}},
        {"a score above 10", &student, order, lily.mid, 0, {10, 11, 10}, kRatingKeys},
        {"a negative score", &student, order, lily.mid, 0, {10, -2, 10}, kRatingKeys},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        // True when the optional holds a message, that is, when the rating was refused.
        EXPECT_TRUE(rate(*r.who, r.order, r.teacher, r.scores, r.course, r.keys));
    }

    // Bodies of the wrong shape are refused before anything is looked up.
    const json wrongShapes[] = {
        {{"order_id", std::to_string(order)}, {"user_receiver", lily.mid}, {"kid", 0}},
        {{"order_id", order},
         {"user_receiver", lily.mid},
         {"kid", 0},
         {"text", 5},
         {"pronunciation", 10},
         {"patience", 10},
         {"preparation", 10}},
        {{"order_id", order},
         {"user_receiver", lily.mid},
         {"kid", 0},
         {"pronunciation", 8.5},
         {"patience", 10},
         {"preparation", 10}},
        {{"order_id", order},
         {"user_receiver", lily.mid},
         {"kid", 0},
         {"pronunciation", "10"},
         {"patience", 10},
         {"preparation", 10}},
        {{"order_id", order},
         {"user_receiver", lily.mid},
         {"kid", 0},
         {"text", std::string(2001, 'a')},
         {"pronunciation", 10},
         {"patience", 10},
         {"preparation", 10}},
        {{"order_id", 18446744073709551615ULL}, {"user_receiver", lily.mid}, {"kid", 0}},
    };
    // Among the shapes are an order id as text, a number as the comment, a score of 8.5, a score
    // as text, a comment of 2001 characters and the order id 2^64 - 1, which does not fit a signed
    // 64-bit integer.
    for (const auto& body : wrongShapes) {
        // Cut to 120 characters so that the 2001-character comment does not flood the failure
        // output.
        SCOPED_TRACE(body.dump().substr(0, 120));
        EXPECT_TRUE(refused(student, body));
    }

    // Passing here also shows that the refused attempts did not use up the student's one rating.
    EXPECT_EQ(rate(student, order, lily.mid, {10, 8, 8}), std::nullopt);
    EXPECT_EQ(rate(student, order, lily.mid, {2, 2, 2}), std::optional<std::string>("这次通话已经评过分了"));

    use(student);
    auto ratings = MVEvaluateListModel::initWithUserId(lily.mid, 0);
    bool loaded = false;
    // FAIL() returns only from the callback; the test itself is stopped by the wait below, because
    // loaded stays false.
    ratings->getListAtFirst(
        true, [&] { loaded = true; }, [&](const QBError& error) { FAIL() << *error.errMessage; });
    ASSERT_TRUE(loop().runUntil([&] { return loaded; }));
    EXPECT_EQ(ratings->evaluateCount, 1);
    // Has to be an ASSERT: the next line takes the first element and casts it unchecked.
    ASSERT_EQ(ratings->list().size(), 1u);
    auto rating = std::static_pointer_cast<MVEvaluateModel>(ratings->list()[0]);
    // A rating carries the id of the order it belongs to.
    EXPECT_EQ(rating->evaluateId, order);
    // The scores 10, 8 and 8 average 26 / 3 = 8.67, which is shown as 9.
    EXPECT_EQ(rating->score, 9);
    EXPECT_EQ(rating->duration, 125);
    EXPECT_EQ(rating->text, std::optional<std::string>("Lily sang with us"));
    ASSERT_TRUE(rating->user);
    EXPECT_EQ(rating->user->mid, student.mid);
    EXPECT_EQ(rating->receiveUserId, lily.mid);

    auto page = post(student, "profile/teacher/other", {{"user_id", lily.mid}});
    EXPECT_EQ(page.value("count", int64_t{0}), 1);
    // With a single rating the page's score is that rating's rounded 9, not 8.67.
    EXPECT_DOUBLE_EQ(page.value("score", 0.0), 9);
    ASSERT_TRUE(page["sepscores"].is_array());
    ASSERT_EQ(page["sepscores"].size(), 3u);
    EXPECT_EQ(page["sepscores"][0].value("key", std::string()), "pronunciation");
    // The separate scores keep each category's own value, so pronunciation is still 10 here.
    EXPECT_DOUBLE_EQ(page["sepscores"][0].value("score", 0.0), 10);

    auto records = post(student, "order/getmylist", {{"offset", 0}});
    ASSERT_EQ(records["ent"]["items"].size(), 1u);
    EXPECT_EQ(records["ent"]["items"][0].value("score", int64_t{0}), 9);
    EXPECT_EQ(records["ent"]["items"][0].value("comment", std::string()), "Lily sang with us");

    // A restart on the same state keeps the rating and its one-time rule.
    startService();
    // The student's token from before the restart is still accepted. Had this second rating been
    // taken, the count below would be 2.
    EXPECT_EQ(rate(student, order, lily.mid, {2, 2, 2}), std::optional<std::string>("这次通话已经评过分了"));
    page = post(student, "profile/teacher/other", {{"user_id", lily.mid}});
    EXPECT_EQ(page.value("count", int64_t{0}), 1);
}

TEST_F(RatingsDemoTest, AListNamingNobodyIsEmptyAndPagesAreBounded) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    // No user_id is sent. The default of -1 in the next check keeps a missing count from passing
    // as 0.
    auto nobody = post(student, "comment/getotherrecvcomments", {{"offset", 0}});
    EXPECT_EQ(nobody.value("num", int64_t{-1}), 0);
    EXPECT_TRUE(nobody["ent"]["items"].empty());
    // Offset and limit are both the largest signed 64-bit value, so adding them would overflow.
    // The expected answer is an empty page with nothing more to load, and a missing "more" fails
    // the check because its default is true.
    auto hostile =
        post(student, "comment/getotherrecvcomments", {{"user_id", 3100}, {"offset", INT64_MAX}, {"limit", INT64_MAX}});
    EXPECT_TRUE(hostile["ent"]["items"].empty());
    EXPECT_FALSE(hostile["ent"].value("more", true));
}

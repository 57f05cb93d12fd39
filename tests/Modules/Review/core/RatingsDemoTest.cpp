// Ratings against the whole demo service over its signed HTTPS API: after a call the student and Lily talk
// through, only that student rates the call, once; Lily's page, her ratings list and the student's records read
// the rating, also after a restart on the same state.

#include "DemoAccounts.h"
#include "DemoRatings.h"
#include "DemoService.h"
#include "Modules/ShellTest.h"

#include "Review/MVEvaluateListModel.h"
#include "Review/MVEvaluateRequest.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "platform/Files.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Takes calls through the demo service, rates them and reads the results back from the lists,
// profile, course and record requests. post is for requests that must succeed and fails the test
// otherwise, while rate and refused hand back the failure message for the test to judge. All of
// them send as the account set by use(), and the steady clock shared with the service gives calls
// their length. The seed tests at the end skip the service and call the rating handlers directly
// on a state file. The expected averages rest on the seeded ratings, so a change to those fixtures
// changes the numbers here.
constexpr char kRatingsRoadSalt[] = "Rt4kP9wLz2Mn3Vb7Xk1d";
constexpr char kRatingsRoadCallSalt[] = "13579";
// Scores passed to rate pair with these by position, so {10, 8, 8} gives pronunciation 10 and the
// other two 8.
const std::vector<std::string> kRatingKeys = {"pronunciation", "patience", "preparation"};
// A new state's ratings of Lily, by the seeded students, and of her course "Phonics Songs" among them.
constexpr int64_t kSeededLilyCount = 6;
constexpr int64_t kPhonicsSongs = 5002;
// Must stay above 3, since a test asks for a page of three and expects more behind it.
constexpr int64_t kSeededPhonicsSongsCount = 4;

using RatingsAccount = testing_support::DemoAccount;

} // namespace

class RatingsDemoTest : public ShellTest {
protected:
    // The service starts after the base fixture is ready and is stopped before that fixture is
    // taken down.
    void SetUp() override {
        ShellTest::SetUp();
        startService();
    }
    void TearDown() override {
        demoService.stop();
        ShellTest::TearDown();
    }

    // Tests call this again to restart on the same folder, which is how they check what the
    // service kept.
    void startService() { startService(state.path()); }
    void startService(const std::filesystem::path& folder) {
        demo::DemoServiceOptions options;
        options.callKeySalt = kRatingsRoadCallSalt;
        // Read at each call, so the 125 seconds added during a call are seen by the service
        // without a restart.
        options.clock = [this] { return steady.load(); };
        demoService.start(folder, MORAVIN_DEMO_FIXTURES_DIR, kRatingsRoadSalt, std::move(options));
    }

    // A teacher's or a course's ratings, one page of up to 50.
    json listed(const RatingsAccount& who, int64_t teacher, int64_t course = 0) {
        // The limit of 50 is well above the handful of ratings in these tests, so one page holds
        // them all and its size can be compared with the total.
        json body = {{"user_id", teacher}, {"offset", 0}, {"limit", 50}};
        if (course > 0)
            body["kid"] = course;
        // The kid is left out altogether for a teacher's whole list; it is sent only to narrow the
        // list to one course.
        return post(who, "comment/getotherrecvcomments", body);
    }

    static RatingsAccount signIn(const char* phone, int cate) {
        auto signedIn = testing_support::demoAccountOf(phone, cate);
        // An EXPECT and not an ASSERT, because ASSERT cannot be used in a function that returns a
        // value. The test goes on with a mid of 0 and fails in its later steps too.
        EXPECT_GT(signedIn.mid, 0);
        return signedIn;
    }
    void use(const RatingsAccount& who) {
        account->midValue = who.mid;
        account->tokenValue = who.token;
    }
    // Turns the callback request into a plain call: it sends as the given account, runs the loop
    // until an answer comes and returns the data. A refusal is recorded as a test failure with the
    // path, so expected refusals must go through rate or refused.
    json post(const RatingsAccount& who, const std::string& path, const json& body) {
        use(who);
        // Empty means no answer yet, which a null JSON value could not tell apart from an answer
        // without data.
        std::optional<json> reply;
        MVHttpRequest::postWithSuffix(
            path, body, [&](const json& data, const std::optional<std::string>&) { reply = data; },
            [&](const QBError& error) {
                ADD_FAILURE() << path << ": " << error.errMessage.value_or("");
                // A null reply ends the wait at once; without it the loop would go on although the
                // failure is already known.
                reply = json();
            });
        EXPECT_TRUE(loop().runUntil([&] { return reply.has_value(); }));
        return reply.value_or(json());
    }

    // A call the student places and Lily answers, talked for 125 seconds; its order.
    int64_t talkedCall(const RatingsAccount& student, const RatingsAccount& lily) {
        // Made with the salt handed to the service and the mid of the student who places the call.
        const std::string key = testing_support::demoCallKey(kRatingsRoadCallSalt, student.mid);
        auto started = post(student, "rtc/call",
                            {{"endpoint", {{"ver", "3.2.0"}, {"sdks", {{{"stype", "agora"}, {"ver", "4.0"}}}}}},
                             {"callee", lily.mid},
                             {"calltype", 1},
                             {"key", key},
                             {"openvideo", false},
                             {"wifi", true}});
        const int64_t room = started["room"].value("id", int64_t{0});
        EXPECT_GT(room, 0);
        // Ring, answer and close name both people and the room; the peerin requests name the room
        // only.
        const json inRoom = {{"roomid", room}, {"caller", student.mid}, {"callee", lily.mid}};
        post(lily, "rtc/ringack", inRoom);
        json answer = inRoom;
        answer["openvideo"] = false;
        post(lily, "rtc/answer", answer);
        post(student, "rtc/peerin", {{"roomid", room}});
        post(lily, "rtc/peerin", {{"roomid", room}});
        // Has to come after both have joined and before the close. The elapse sent below states
        // the same 125 seconds, and the rating's duration is checked against that number later.
        steady = steady.load() + 125;
        json close = inRoom;
        close.update({{"elapse", 125}, {"closeinfo", {{"code", 104}, {"cate", 1}}}, {"brokentimes", 0}});
        post(student, "rtc/roomclose", close);
        // The order is looked up by room once the call is closed; a reply without an id gives 0,
        // which the test asserts against.
        auto order = post(student, "order/getorderinfobyroomid", {{"room_id", room}, {"cate", 1}});
        return order.value("order_id", int64_t{0});
    }

    // The rating's failure message; nothing when the service took it.
    std::optional<std::string> rate(const RatingsAccount& who, int64_t orderId, int64_t teacher,
                                    const std::vector<int64_t>& scores, int64_t courseId = 0,
                                    std::vector<std::string> keys = kRatingKeys) {
        // The rating request takes no account, so the sender is set first.
        use(who);
        bool done = false;
        std::optional<std::string> failure;
        // The success callback accepts any arguments, as only the fact of success counts. Both
        // callbacks set done, and failure stays empty unless the service or the request reported
        // an error.
        MVEvaluateRequest::rateTeacherWithOrderId(
            orderId, teacher, courseId, keys, scores, std::string("Lily sang with us"), [&](auto&&...) { done = true; },
            [&](const QBError& error) {
                failure = error.errMessage.value_or("");
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return failure;
    }

    // The service's message for a "comment/post" it refused; nothing when it took it.
    std::optional<std::string> refused(const RatingsAccount& who, const json& body) {
        // Sends the body as it stands, for shapes that rate cannot build from its integer
        // parameters, such as an order id in text or a score of 8.5.
        use(who);
        bool done = false;
        std::optional<std::string> message;
        MVHttpRequest::postWithSuffix(
            "comment/post", body, [&](const json&, const std::optional<std::string>&) { done = true; },
            [&](const QBError& error) {
                message = error.errMessage.value_or("");
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return message;
    }

    // Destroyed last, after the service run declared below it; the clock sits between them for the
    // same reason, because the service's options read it.
    testing_support::TempDir state;
    std::atomic<double> steady{5000};
    testing_support::DemoServiceRun demoService;
};

TEST_F(RatingsDemoTest, OnlyTheCallsStudentRatesItOnceAndLilysPageReadsIt) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const int64_t order = talkedCall(student, lily);
    ASSERT_GT(order, 0);

    // One attempt to rate, with its sender and all the arguments that rate takes; each row below
    // changes one thing from a rating the service would accept.
    struct Refusal {
        const char* name;
        const RatingsAccount* who;
        int64_t order, teacher, course;
        std::vector<int64_t> scores;
        std::vector<std::string> keys;
    };
    // The call was placed without a course, so course 0 is the valid value and 77 is not. The
    // order 1000 further on belongs to no call, since this test makes only one.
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
        // Checks only that a message exists, not its wording, so a refusal with an empty text
        // would count too.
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
    for (const auto& body : wrongShapes) {
        // The body is cut to 120 characters, as one of them carries a text of 2001 letters that
        // would flood the trace.
        SCOPED_TRACE(body.dump().substr(0, 120));
        EXPECT_TRUE(refused(student, body));
    }

    // Succeeds only if none of the refusals above left a rating on this order. The overall score
    // comes from the mean, 26 / 3 = 8.67, which is kept as 9.
    EXPECT_EQ(rate(student, order, lily.mid, {10, 8, 8}), std::nullopt);
    // The scores differ from the first ones on purpose: if this call replaced the rating, the 9
    // expected below would turn into 2.
    EXPECT_EQ(rate(student, order, lily.mid, {2, 2, 2}), std::optional<std::string>("这次通话已经评过分了"));

    // The list model sends as the current account, so the sender is set again and does not hang on
    // the last helper that ran.
    use(student);
    auto ratings = MVEvaluateListModel::initWithUserId(lily.mid, 0);
    bool loaded = false;
    ratings->getListAtFirst(
        true, [&] { loaded = true; }, [&](const QBError& error) { FAIL() << *error.errMessage; });
    ASSERT_TRUE(loop().runUntil([&] { return loaded; }));
    // Newest first: hers before the seeded students'.
    EXPECT_EQ(ratings->evaluateCount, kSeededLilyCount + 1);
    // The count is the service's total and the list is what was loaded; they agree because the
    // seven ratings fit in the first page. It must be an ASSERT, as the first item is read next.
    ASSERT_EQ(ratings->list().size(), static_cast<size_t>(kSeededLilyCount + 1));
    auto rating = std::static_pointer_cast<MVEvaluateModel>(ratings->list()[0]);
    // A rating is known by its call's order id, which fits the rule of one rating for each call.
    EXPECT_EQ(rating->evaluateId, order);
    EXPECT_EQ(rating->score, 9);
    EXPECT_EQ(rating->duration, 125);
    EXPECT_EQ(rating->text, std::optional<std::string>("Lily sang with us"));
    ASSERT_TRUE(rating->user);
    EXPECT_EQ(rating->user->mid, student.mid);
    EXPECT_EQ(rating->receiveUserId, lily.mid);

    // The seeded overall scores add up to 53; hers is 9.
    auto page = post(student, "profile/teacher/other", {{"user_id", lily.mid}});
    EXPECT_EQ(page.value("count", int64_t{0}), kSeededLilyCount + 1);
    // (53 + 9) / 7 = 8.857, so 8.86. The mean is taken over whole overall scores: with the
    // unrounded 8.67 it would come to 8.81.
    EXPECT_DOUBLE_EQ(page.value("score", 0.0), 8.86);
    ASSERT_TRUE(page["sepscores"].is_array());
    // One entry for each category, in the configured order, so the first can be checked by its
    // key.
    ASSERT_EQ(page["sepscores"].size(), 3u);
    EXPECT_EQ(page["sepscores"][0].value("key", std::string()), "pronunciation");
    // (56 seeded + 10) / 7
    EXPECT_DOUBLE_EQ(page["sepscores"][0].value("score", 0.0), 9.43);

    auto records = post(student, "order/getmylist", {{"offset", 0}});
    // The student has had a single call in this state, so the first record has to be the rated
    // one.
    ASSERT_EQ(records["ent"]["items"].size(), 1u);
    EXPECT_EQ(records["ent"]["items"][0].value("score", int64_t{0}), 9);
    EXPECT_EQ(records["ent"]["items"][0].value("comment", std::string()), "Lily sang with us");

    // A restart on the same state keeps the rating and its one-time rule.
    startService();
    // The service has just been restarted, so it can know of the rating only from the state
    // folder.
    EXPECT_EQ(rate(student, order, lily.mid, {2, 2, 2}), std::optional<std::string>("这次通话已经评过分了"));
    page = post(student, "profile/teacher/other", {{"user_id", lily.mid}});
    // Still seven: the rating was kept, the refused second one added nothing, and the seeds were
    // not put in again.
    EXPECT_EQ(page.value("count", int64_t{0}), kSeededLilyCount + 1);
}

TEST_F(RatingsDemoTest, AListNamingNobodyIsEmptyAndPagesAreBounded) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    // No user_id is sent. The total is read with a default of -1, so a missing num would not pass
    // as 0.
    auto nobody = post(student, "comment/getotherrecvcomments", {{"offset", 0}});
    EXPECT_EQ(nobody.value("num", int64_t{-1}), 0);
    EXPECT_TRUE(nobody["ent"]["items"].empty());
    // Offset plus limit would overflow a signed 64-bit sum here; the answer expected is an empty
    // page.
    auto hostile =
        post(student, "comment/getotherrecvcomments", {{"user_id", 3100}, {"offset", INT64_MAX}, {"limit", INT64_MAX}});
    EXPECT_TRUE(hostile["ent"]["items"].empty());
    // The default is true, so a reply that leaves out the flag fails as well as one that promises
    // more.
    EXPECT_FALSE(hostile["ent"].value("more", true));
}

// A new state: Lily's page leads to every rating. The seeded students rated her calls, some of them on "Phonics
// Songs", each call once and at most twice each, at times before now; the figures of her page and of the course's
// are theirs, and a restart seeds nothing again.
TEST_F(RatingsDemoTest, ANewStateHoldsTheSeededStudentsRatingsOfLilyAndHerCourse) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    // Signed in only for her mid; the student sends every request of this test.
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // Ratings carry wall-clock times, so they are compared with the system clock and not with the
    // steady one.
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The first pass sees the new state and ends with a restart, so the second repeats each check
    // on what was kept. Doubled seeds would show up as a total of 12.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "new state" : "after a restart");
        const json all = listed(student, lily.mid);
        EXPECT_EQ(all.value("num", int64_t{-1}), kSeededLilyCount);
        const json items = all["ent"].value("items", json::array());
        ASSERT_EQ(items.size(), static_cast<size_t>(kSeededLilyCount));
        std::map<std::string, int> byAuthor;
        std::set<int64_t> orders;
        // One second past now, so that the strict comparison below lets the newest rating be at
        // now but not later.
        int64_t previous = now + 1;
        for (const auto& item : items) {
            const json poster = item.value("poster", json::object());
            EXPECT_NE(poster.value("id", int64_t{0}), student.mid);
            EXPECT_FALSE(poster.value("avatar", std::string()).empty()) << poster.dump();
            ++byAuthor[poster.value("name", std::string())];
            // insert reports false for an id already in the set, which catches two ratings of one
            // call.
            EXPECT_TRUE(orders.insert(item.value("order_id", int64_t{0})).second) << item.dump();
            EXPECT_FALSE(item.value("text", std::string()).empty());
            EXPECT_GT(item.value("call_duration", int64_t{0}), 0);
            const int64_t time = item.value("time", int64_t{0});
            // Strictly older than the item before, so two ratings with the same time would fail
            // too.
            EXPECT_LT(time, previous) << "newest first";
            previous = time;
        }
        EXPECT_EQ(byAuthor, (std::map<std::string, int>{{"Tom", 2}, {"Amy", 2}, {"小明", 2}}));
        // After the loop previous holds the oldest time, so this one check bounds all six to the
        // last 40 days.
        EXPECT_GT(previous, now - 40 * 86400);

        const json course = listed(student, lily.mid, kPhonicsSongs);
        EXPECT_EQ(course.value("num", int64_t{-1}), kSeededPhonicsSongsCount);
        // The preview of three has more behind it, on her page and on the course's.
        const json preview = post(student, "comment/getotherrecvcomments",
                                  {{"user_id", lily.mid}, {"kid", kPhonicsSongs}, {"offset", 0}, {"limit", 3}});
        // Four ratings against a limit of 3 leave one for the next page; a missing flag reads as
        // false and fails.
        EXPECT_TRUE(preview["ent"].value("more", false));

        const json page = post(student, "profile/teacher/other", {{"user_id", lily.mid}});
        EXPECT_EQ(page.value("count", int64_t{0}), kSeededLilyCount);
        // The seeded scores alone: 53 / 6 = 8.833, so 8.83.
        EXPECT_DOUBLE_EQ(page.value("score", 0.0), 8.83);
        const json detail = post(student, "ugc/curriculum/detail", {{"kid", kPhonicsSongs}});
        EXPECT_EQ(detail["ent"]["info"].value("scorecn", int64_t{0}), kSeededPhonicsSongsCount);
        // For a course the score is a total and not an average: 37 over the 4 ratings above makes
        // 9.25.
        EXPECT_EQ(detail["ent"]["info"].value("score", int64_t{0}), 37);
        startService();
    }
}

namespace {

// The least the handlers need for these tests: two categories, so a seed must score exactly
// pronunciation and patience, and one student whose id the seeds use and whose name the list
// shows.
const std::map<std::string, json> kSeedConfig = {
    {"appconfig/get",
     {{"config", {{"sepscores", {{{"key", "pronunciation"}, {"name", "发音"}}, {{"key", "patience"}}}}}}}},
    {"order/demo_students", {{"students", {{{"user_info", {{"id", 30001}, {"name", "Tom"}}}}}}}}};

// Installs the rating handlers afresh at each call and asks them for the list of teacher 3100.
// Calling it twice with one state file therefore acts as a restart, with no server or signing
// involved.
json seededList(const std::filesystem::path& stateFile, const json& seeds) {
    // A copy, as the seeds differ from test to test and the shared configuration must stay
    // unchanged.
    auto fixtures = kSeedConfig;
    fixtures["comment/demo_ratings"] = {{"ratings", seeds}};
    std::map<std::string, demo::DemoHandler> handlers;
    demo::installRatingHandlers(handlers, fixtures, {stateFile, nullptr, {}});
    const auto reply = handlers.at("comment/getotherrecvcomments")({{"user_id", 3100}, {"limit", 50}}, 1);
    EXPECT_EQ(reply.ret, 1);
    return reply.data;
}

} // namespace

// A state kept before the seeds gets them once, older than the ratings it holds.
TEST(RatingSeedsTest, AStateMadeBeforeTheSeedsGetsThemOnceBehindItsOwnRatings) {
    testing_support::TempDir earlier;
    const int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const json order = {{"order", 990001}, {"student", 100777}, {"teacher", 3100}, {"course", 0}, {"duration", 300}};
    // In the state file a rating repeats its order's fields and adds the scores, text and time to
    // them.
    json rating = order;
    // One minute old, while the seed's ago_hours of 5 puts it 18000 seconds back, so the kept
    // rating must come first in the list.
    rating.update({{"score", 8},
                   {"time", now - 60},
                   {"text", "Kept before the seeds"},
                   {"scores", {{"pronunciation", 8}, {"patience", 8}}}});
    // An ASSERT, because without the file the handlers would start from a new state and the test
    // would check something else.
    ASSERT_TRUE(platform::writeFileAtomically(earlier.path() / "ratings.json",
                                              json({{"orders", {order}}, {"ratings", {rating}}}).dump()));
    const json seeds = {{{"order", 7001},
                         {"student", 30001},
                         {"teacher", 3100},
                         {"course", 0},
                         {"duration", 600},
                         {"ago_hours", 5},
                         {"scores", {{"pronunciation", 8}, {"patience", 10}}},
                         {"text", "Seeded"}}};
    // The first pass adds the seed to the file's own rating; the second finds it already there and
    // must still count 2, not 3.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the earlier state" : "a restart");
        const json list = seededList(earlier.path() / "ratings.json", seeds);
        EXPECT_EQ(list.value("num", int64_t{-1}), 2);
        const json items = list["ent"].value("items", json::array());
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].value("text", std::string()), "Kept before the seeds");
        EXPECT_EQ(items[1].value("text", std::string()), "Seeded");
    }
}

// The seeds meet the rules a rating sent to the service meets; one that does not is left out, the rest kept.
TEST(RatingSeedsTest, ASeedBreakingARatingsRuleIsLeftOut) {
    // Valid in every field, so a changed copy can be left out only for the change made to it. Its
    // scores give (8 + 10) / 2 = 9.
    const json good = {{"order", 7001},
                       {"student", 30001},
                       {"teacher", 3100},
                       {"course", 0},
                       {"duration", 600},
                       {"ago_hours", 5},
                       {"scores", {{"pronunciation", 8}, {"patience", 10}}},
                       {"text", "Good"}};
    // update replaces whole top-level values, so passing a new scores object would drop both
    // categories. That is why the score cases edit the nested value on a copy.
    auto with = [&](const json& change) {
        json seed = good;
        seed.update(change);
        return seed;
    };
    // The broken seeds get order ids of their own; under 7001 they would be left out as repeats
    // and prove nothing about their own fault.
    json tooHigh = with({{"order", 7002}});
    tooHigh["scores"]["patience"] = 11;
    json missing = with({{"order", 7003}});
    missing["scores"].erase("patience");
    json fractional = with({{"order", 7004}});
    fractional["scores"]["patience"] = 8.5;
    // The good seed comes first, so the later one with the same order is the repeat. Order 7006
    // has the teacher as her own student, -3 hours lies in the future, and the largest 64-bit
    // number of hours would overflow when turned into seconds.
    const json seeds = {good,
                        tooHigh,
                        missing,
                        fractional,
                        with({{"text", "the same order again"}}),
                        with({{"order", 7005}, {"text", std::string(2001, 'a')}}),
                        with({{"order", 7006}, {"student", 3100}}),
                        with({{"order", 0}}),
                        with({{"order", 7007}, {"ago_hours", -3}}),
                        with({{"order", 7010}, {"ago_hours", 9223372036854775807LL}}),
                        with({{"order", 7008}, {"text", 5}}),
                        with({{"order", 7009}, {"student", -1}}),
                        "not a rating"};
    const json list = seededList({}, seeds);
    // Twelve of the thirteen entries are left out, and none of them stops the good one from being
    // listed.
    EXPECT_EQ(list.value("num", int64_t{-1}), 1);
    const json items = list["ent"].value("items", json::array());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].value("order_id", int64_t{0}), 7001);
    EXPECT_EQ(items[0].value("score", int64_t{0}), 9);
    // The seed holds only the student's id, 30001; the name is found through the configured
    // students.
    EXPECT_EQ(items[0]["poster"].value("name", std::string()), "Tom");
}

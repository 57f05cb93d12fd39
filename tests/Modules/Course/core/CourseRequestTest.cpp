// The course requests: what each sends and what each callback receives, the buy sent only once, and the
// favourite-change notification.

#include "Modules/ShellTest.h"

#include "Course/MVCourseRequest.h"

#include "support/NotificationRecorder.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The purchase in a reply names its buyer by id alone, so the name in the expected texts below can
// only have come from the account signed in here.
class CourseRequestTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = 100001;
        account->nameValue = "演示学生";
    }
};

// What a callback received, as text, so a table can name it.
using Report = std::function<void(std::string)>;

// Turns a purchase into one line, so a table can compare it as text. Both the purchase and its
// buyer may be null: kPurchase bought by the fixture's account reads "purchase 41 kind 0 buyer
// 100001 演示学生", and a null purchase reads "no purchase", which is still a success.
std::string describe(const std::shared_ptr<MVCourseDealInfoModel>& deal) {
    if (!deal)
        return "no purchase";
    return "purchase " + std::to_string(deal->dealId) + " kind " + std::to_string(deal->dealType) + " buyer " +
           (deal->buyerUser ? std::to_string(deal->buyerUser->mid) + " " + deal->buyerUser->realname() : "none");
}

// The returned callback holds its own copy of the report. Whatever the report itself captures by
// reference must live until the answer has come.
MVCourseRequest::BuySuccess buySuccess(Report report) {
    return [report](const auto& deal) { report("success: " + describe(deal)); };
}

// Asks isBalanceTooLow about the very error the callback received, so one text shows both the
// service's message and how the page would class the refusal. A missing message leaves the text
// empty after the prefix.
MVCourseRequest::BuyFailure buyFailure(Report report) {
    return [report](const QBError& error) {
        report(std::string("failure: ") + (MVCourseRequest::isBalanceTooLow(error) ? "balance too low, " : "") +
               error.errMessage.value_or(""));
    };
}

// For the requests where a low balance plays no part; buyFailure is the one that adds the balance
// prefix.
MVErrorFailure failure(Report report) {
    return [report](const QBError& error) { report("failure: " + error.errMessage.value_or("")); };
}

// In the model, sid becomes dealId and stype becomes dealType, which is where 41 and 0 in the
// expected texts come from. The buyer id equals the fixture's account on purpose to the eye, but
// the reply holds no name.
const json kPurchase = {{"sid", 41}, {"uid", 3100}, {"buyer", 100001}, {"kid", 7}, {"left", 1800}, {"stype", 0}};
const json kTrial = {{"sid", 42}, {"uid", 3101}, {"buyer", 100001}, {"kid", 9}, {"left", 600}, {"stype", 1}};

} // namespace

TEST_F(CourseRequestTest, EachOperationSendsItsParametersAndHandsOnItsReply) {
    struct Case {
        const char* name;
        const char* path;
        // Takes the report as an argument, so the loop can hand every row a fresh receiver.
        std::function<void(Report)> call;
        json parameters; // besides the common fields
        FakeReply reply;
        // The one text expected; a second callback fails the row as surely as a wrong one.
        std::string received;
    };
    // The three numbers differ, so swapped arguments would show in the body: 7 goes out as kid,
    // 3200 as refer and 4 as channel.
    auto buy = [](Report r) { MVCourseRequest::buyCourseWithCourseId(7, 3200, 4, buySuccess(r), buyFailure(r)); };
    // Returns a call with its deal type fixed, so the official buy and the free trial share one
    // argument list. In order, 9, 0, 10, 3 and 3101 go out as kid, refer, channel, clid and tuid.
    auto buyOfficial = [](int64_t dealType) {
        return [dealType](Report r) {
            MVCourseRequest::buyOfficialCourseWithCourseId(9, 0, 10, 3, 3101, dealType, buySuccess(r), buyFailure(r));
        };
    };
    const json buyParameters = {{"kid", 7}, {"refer", 3200}, {"channel", 4}, {"ctype", 0}};
    const json officialParameters = {{"kid", 9},     {"refer", 0}, {"channel", 10}, {"clid", 3},
                                     {"tuid", 3101}, {"stype", 0}, {"ctype", 1}};
    // A copy with one field changed: the trial goes to the same path as the official buy and
    // differs in stype alone.
    json trialParameters = officialParameters;
    trialParameters["stype"] = 1;
    auto groups = [](Report r) {
        MVCourseRequest::getAllGroupsWithSuccessBlock(
            [r](const auto& list) {
                // No space after the colon, because each group adds its own in front. An item that
                // is not an object is dropped from the list, so the row with "junk" in the middle
                // still reads "success: kids/Kids exam/Exams".
                std::string text = "success:";
                for (const auto& group : list)
                    text += " " + group->groupType.value_or("?") + "/" + group->title.value_or("?");
                r(text);
            },
            failure(r));
    };
    auto servicer = [](Report r) {
        // A null user is a success too. It is what arrives both for an empty list and for a list
        // whose first item is the number 7.
        MVCourseRequest::getServicerSuccessBlock(
            [r](const auto& user) { r(user ? "success: " + user->realname() : "success: none"); }, failure(r));
    };
    auto unfinished = [](Report r) {
        // The tip is empty when the reply has none, which leaves "success: no " with its trailing
        // space. Values of another type count as missing: the string "true" gives no, and a tip of
        // 5 gives an empty text.
        MVCourseRequest::haveUnfinishCourseWithTeacherId(
            3100, [r](bool has, const std::string& tip) { r(std::string("success: ") + (has ? "yes " : "no ") + tip); },
            failure(r));
    };
    // The success callback gets the reply's data as JSON, so the row can check that it is handed
    // on unchanged: {"n":1} comes back as the same text.
    auto favorite = [](bool on) {
        return [on](Report r) {
            MVCourseRequest::favoriteCourseWithCourseId(
                7, on, 0, 10, [r](const json& data) { r("success: " + data.dump()); }, failure(r));
        };
    };

    // In a refusal the envelope's second argument is the service's code and the third its message.
    // The 504 row has no envelope at all, so its message is made on the client and carries the
    // HTTP status.
    const Case cases[] = {
        {"buy", "ugc/curriculum/buy", buy, buyParameters, FakeReply::envelope({{"ent", {{"info", kPurchase}}}}),
         "success: purchase 41 kind 0 buyer 100001 演示学生"},
        {"buy without a purchase in the reply", "ugc/curriculum/buy", buy, buyParameters,
         FakeReply::envelope({{"ent", json::object()}}), "success: no purchase"},
        {"buy refused for the balance", "ugc/curriculum/buy", buy, buyParameters,
         FakeReply::envelope({}, 4, "余额不足"), "failure: balance too low, 余额不足"},
        {"buy refused otherwise", "ugc/curriculum/buy", buy, buyParameters, FakeReply::envelope({}, 3, "已下架"),
         "failure: 已下架"},
        {"buy failing on the way", "ugc/curriculum/buy", buy, buyParameters, FakeReply::text("x").withStatus(504),
         "failure: 服务器处理失败: 504"},
        {"official buy", "ugc/curriculum/buy", buyOfficial(0), officialParameters,
         FakeReply::envelope({{"ent", {{"info", kPurchase}}}}), "success: purchase 41 kind 0 buyer 100001 演示学生"},
        {"free trial", "ugc/curriculum/buy", buyOfficial(1), trialParameters,
         FakeReply::envelope({{"ent", {{"info", kTrial}}}}), "success: purchase 42 kind 1 buyer 100001 演示学生"},
        {"free trial refused for the balance", "ugc/curriculum/buy", buyOfficial(1), trialParameters,
         FakeReply::envelope({}, 4, "余额不足"), "failure: balance too low, 余额不足"},
        {"favourite",
         "ugc/curriculum/collect",
         favorite(true),
         {{"kid", 7}, {"action", true}, {"refer", 0}, {"channel", 10}},
         FakeReply::envelope({{"n", 1}}),
         "success: {\"n\":1}"},
        {"unfavourite refused",
         "ugc/curriculum/collect",
         favorite(false),
         {{"kid", 7}, {"action", false}, {"refer", 0}, {"channel", 10}},
         FakeReply::envelope({}, 3, "稍后再试"),
         "failure: 稍后再试"},
        {"unfinished courses",
         "ugc/curriculum/haveunfinish",
         unfinished,
         {{"teacher", 3100}},
         FakeReply::envelope({{"ent", {{"ok", true}, {"tip", "还有课程未完成"}}}}),
         "success: yes 还有课程未完成"},
        {"no unfinished courses",
         "ugc/curriculum/haveunfinish",
         unfinished,
         {{"teacher", 3100}},
         FakeReply::envelope({{"ent", {{"ok", false}}}}),
         "success: no "},
        {"answers of other kinds",
         "ugc/curriculum/haveunfinish",
         unfinished,
         {{"teacher", 3100}},
         FakeReply::envelope({{"ent", {{"ok", "true"}, {"tip", 5}}}}),
         "success: no "},
        {"groups", "ugc/curriculum/group/list", groups, json::object(),
         FakeReply::envelope({{"ent",
                               {{"items", json::array({{{"gtype", "kids"}, {"title", "Kids"}},
                                                       "junk",
                                                       {{"gtype", "exam"}, {"title", "Exams"}}})}}}}),
         "success: kids/Kids exam/Exams"},
        {"groups refused", "ugc/curriculum/group/list", groups, json::object(), FakeReply::envelope({}, 3, "忙"),
         "failure: 忙"},
        {"customer service", "ugc/curriculum/onlineservice/get", servicer, json::object(),
         FakeReply::envelope({{"ent", {{"items", json::array({{{"id", 1}, {"name", "客服"}}, {{"id", 2}}})}}}}),
         "success: 客服"},
        {"no customer service", "ugc/curriculum/onlineservice/get", servicer, json::object(),
         FakeReply::envelope({{"ent", {{"items", json::array()}}}}), "success: none"},
        {"customer service that is not a person", "ugc/curriculum/onlineservice/get", servicer, json::object(),
         FakeReply::envelope({{"ent", {{"items", json::array({7})}}}}), "success: none"},
    };
    // The fields that go with every request, taken from the same function that supplies them, so
    // the table lists just what an operation adds.
    const json common = MVHttpRequest::requestHeader();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several rows use the same path. Without this the count of requests below would include
        // those of earlier rows.
        service->clearLog();
        service->on(apiPath(c.path), c.reply);
        std::vector<std::string> received;
        c.call([&](std::string text) { received.push_back(std::move(text)); });
        ASSERT_TRUE(loop().runUntil([&] { return !received.empty(); }));
        // The wait above ends at the first report. Running on gives a second, unwanted callback or
        // request the chance to arrive before the counts are checked.
        runUntilIdle();
        EXPECT_EQ(received, std::vector<std::string>{c.received});
        auto sent = service->requestsTo(apiPath(c.path));
        // An assertion that stops the test, since the next lines index the first request and read
        // its body.
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_TRUE(sent[0].json);
        json own = *sent[0].json;
        // Removed by key, whatever the value sent. An operation's own parameter with the same name
        // as a common field would vanish here as well and could not be checked by the table.
        for (const auto& [key, value] : common.items())
            own.erase(key);
        EXPECT_EQ(own, c.parameters);
    }
}

// The code is read together with the error's type: 4 means the balance under the server type,
// while the same number under the network or upload type does not.
TEST_F(CourseRequestTest, OnlyTheServicesCodeFourMeansTheBalanceIsTooLow) {
    auto error = [](int64_t type, int64_t code) {
        QBError e;
        e.errorType = type;
        e.errorCode = code;
        return e;
    };
    EXPECT_TRUE(MVCourseRequest::isBalanceTooLow(error(QBErrorTypeServer, 4)));
    EXPECT_FALSE(MVCourseRequest::isBalanceTooLow(error(QBErrorTypeServer, 3)));
    EXPECT_FALSE(MVCourseRequest::isBalanceTooLow(error(QBErrorTypeNetwork, 4)));
    EXPECT_FALSE(MVCourseRequest::isBalanceTooLow(error(QBErrorTypeUpload, 4)));
}

TEST_F(CourseRequestTest, ABuyIsSentOnceEvenWhenItTimesOut) {
    // A held reply leaves the request open, so it can end only by its time-out as long as nothing
    // is released.
    service->on(apiPath("ugc/curriculum/buy"), FakeReply::envelope().heldUntilReleased());
    service->on(apiPath("ugc/curriculum/collect"), FakeReply::envelope().heldUntilReleased());
    std::vector<std::string> buys;
    MVCourseRequest::buyCourseWithCourseId(7, 0, 10, buySuccess([&](std::string t) { buys.push_back(t); }),
                                           buyFailure([&](std::string t) { buys.push_back(t); }));
    std::vector<std::string> trials;
    MVCourseRequest::buyOfficialCourseWithCourseId(9, 0, 10, 0, 3101, MVCourseDealTypeFreeTrial,
                                                   buySuccess([&](std::string t) { trials.push_back(t); }),
                                                   buyFailure([&](std::string t) { trials.push_back(t); }));
    // Both kinds of buy go to one path, hence two requests. They must have reached the service
    // before the clock moves, or the time-out would not be tested on a request already sent.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/curriculum/buy")).size() == 2; }));
    advance(31);
    ASSERT_TRUE(loop().runUntil([&] { return buys.size() == 1 && trials.size() == 1; }));
    // A second stretch as long as the first. A buy sent again after its time-out would appear at
    // the service or report a second time by now, and the counts below would rise above one per
    // purchase.
    advance(31);
    runUntilIdle();
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/buy")).size(), 2u);
    EXPECT_EQ(buys.size(), 1u);
    // The time-out is the transport's, never the balance.
    EXPECT_EQ(buys[0].rfind("failure: ", 0), 0u);
    EXPECT_EQ(buys[0].find("balance"), std::string::npos);
    // Released after the checks; any earlier, the requests would be answered instead of timing
    // out.
    service->releaseHeld();
}

TEST_F(CourseRequestTest, BuyerIsTheAccountThatAsked) {
    service->on(apiPath("ugc/curriculum/buy"),
                FakeReply::envelope({{"ent", {{"info", kPurchase}}}}).heldUntilReleased());
    std::shared_ptr<MVCourseDealInfoModel> deal;
    MVCourseRequest::buyCourseWithCourseId(
        7, 0, 10, [&](const auto& bought) { deal = bought; }, nullptr);
    // The request has to leave under the first account before the switch, otherwise the second one
    // would be the account that asked.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    // Another account signs in while the answer is on its way.
    account->switchTo(100002);
    account->nameValue = "another";
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return deal != nullptr; }));
    ASSERT_TRUE(deal->buyerUser);
    EXPECT_EQ(deal->buyerUser->mid, 100001);
    // The reply has no name and the account's is now "another", so this one must have been kept
    // from the time of the request.
    EXPECT_EQ(deal->buyerUser->realname(), "演示学生");
}

// Here the account and the reply disagree, 100007 against 100001, which shows where each id comes
// from: buyerUser from the account, buyerId from the reply. The account has no name either, and a
// buyer is still made.
TEST_F(CourseRequestTest, BuyerIsTheSignedInAccount) {
    service->on(apiPath("ugc/curriculum/buy"), FakeReply::envelope({{"ent", {{"info", kPurchase}}}}));
    account->midValue = 100007;
    account->nameValue = std::nullopt;
    std::shared_ptr<MVCourseDealInfoModel> deal;
    MVCourseRequest::buyCourseWithCourseId(
        7, 0, 10, [&](const auto& bought) { deal = bought; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return deal != nullptr; }));
    ASSERT_TRUE(deal->buyerUser);
    EXPECT_EQ(deal->buyerUser->mid, 100007);
    // The reply's own buyer id stays as the service wrote it.
    EXPECT_EQ(deal->buyerId, 100001);
    // Callbacks may be absent.
    MVCourseRequest::buyCourseWithCourseId(7, 0, 10, nullptr, nullptr);
    MVCourseRequest::getServicerSuccessBlock(nullptr, nullptr);
    // Three requests: the buy above and the two without callbacks.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 3; }));
    // Lets those last answers come in while the test still runs, so calling an absent callback
    // would fail here.
    runUntilIdle();
}

TEST_F(CourseRequestTest, FavouriteChangeCarriesTheCourseAndItsState) {
    // Made before the post, so that it is already listening when the notification goes out.
    // Delivery is immediate: the count is read with no turn of the loop between.
    testing_support::NotificationRecorder recorder({kNotificationFavorite});
    auto course = MVCourseInfoModel::create();
    course->courseId = 7;
    MVCourseRequest::postFavoriteChangedNotification(course, true);
    ASSERT_EQ(recorder.notifications().size(), 1u);
    const auto& info = recorder.notifications()[0].userInfo;
    // The lookup goes by exact type, so observers must ask for a shared pointer to the model,
    // under this key.
    auto posted = platform::userInfoValue<std::shared_ptr<MVCourseInfoModel>>(info, "course");
    ASSERT_TRUE(posted);
    // The same course object, not a copy of it.
    EXPECT_EQ(*posted, course);
    auto state = platform::userInfoValue<bool>(info, "isFavorite");
    // Checks that a value of type bool is there; its content is the next check. The two would be
    // easy to confuse, since a stored false also passes this one.
    ASSERT_TRUE(state);
    EXPECT_TRUE(*state);
    // The course travels in the user info and the sender is left empty.
    EXPECT_FALSE(recorder.notifications()[0].object);
}

// The live model: its server and stored forms, equality, the chat card and share texts, and the operations of the
// live itself against the loopback fake.

#include "Modules/ShellTest.h"

#include "Live/MVLiveModel.h"

#include "Chat/MVChatShareContentBuilder.h"
#include "Routing/MVActionModel.h"

#include "support/ModelRoundTrip.h"
#include "support/NotificationRecorder.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::ReceivedRequest;

namespace {

// Tests the live model in two ways. Some tests build a live from a dictionary and check its
// fields, stored form, equality or share texts without a request. The others register a reply for
// a path, call one of the model's static operations, run the loop until its callback has fired,
// and then look at what the callback got and what the service received. The reply has to be
// registered before the call. The signed-in account is shared state: the model reads it for
// ownership and for the referrer, and some tests switch it midway.
class LiveModelTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Not the owner 3100 of kLiveInfo, so the sender and the owner can be told apart in the
        // share texts.
        account->midValue = 1001;
    }

    // The request's own parameters, the common fields left out.
    static json ownParameters(const ReceivedRequest& request) {
        json own = request.json.value_or(json::object());
        const json common = MVHttpRequest::requestHeader();
        for (const auto& [key, value] : common.items())
            own.erase(key);
        return own;
    }
};

// Seventeen of these keys are read by the plain conversion; assistant is the eighteenth and is
// read only by the detail load. The counters all differ (12, 3, 2, 7, 5), so two fields swapped in
// the mapping would show. The model reads thridbuyplaycn in exactly this spelling.
const json kLiveInfo = {{"lid", 8002},
                        {"uid", 3100},
                        {"beginst", 1700000000},
                        {"duration", 3600},
                        {"price", 990},
                        {"state", 1},
                        {"stshow", 0},
                        {"enrollcn", 12},
                        {"buyplaycn", 3},
                        {"thridbuyplaycn", 2},
                        {"livecn", 7},
                        {"title", "Animals in English"},
                        {"avatar", "https://cdn/cover.jpg"},
                        {"desc", "Sing and learn"},
                        {"isenroll", true},
                        {"isplayback", true},
                        {"replycn", 5},
                        {"assistant", {3001, 3002}}};

json user(int64_t id, const std::string& name) {
    return {{"id", id}, {"name", name}, {"cate", 2}};
}

} // namespace

TEST_F(LiveModelTest, ReadsTheSeventeenServerKeysAndKeepsDefaultsForWhatIsMissingOrOfAnotherKind) {
    struct Case {
        const char* name;
        json info;
        std::function<void(const MVLiveModel&)> check;
    };
    const Case cases[] = {
        {"every key", kLiveInfo,
         [](const MVLiveModel& live) {
             EXPECT_EQ(live.liveId, 8002);
             EXPECT_EQ(live.ownerId, 3100);
             EXPECT_EQ(live.startTime, 1700000000);
             EXPECT_EQ(live.duration, 3600);
             EXPECT_EQ(live.price, 990);
             EXPECT_EQ(live.status, 1);
             EXPECT_TRUE(live.isLiving());
             EXPECT_EQ(live.exhibitionStatus, 0);
             EXPECT_EQ(live.buyCount, 12);
             EXPECT_EQ(live.buyReplayCount, 3);
             EXPECT_EQ(live.thirdBuyReplayCount, 2);
             EXPECT_EQ(live.inLiveCount, 7);
             EXPECT_EQ(live.title, "Animals in English");
             EXPECT_EQ(live.coverURLString, "https://cdn/cover.jpg");
             EXPECT_EQ(live.brief, "Sing and learn");
             EXPECT_TRUE(live.isEnroll);
             EXPECT_TRUE(live.canPlayback);
             EXPECT_EQ(live.reviewCount, 5);
             // Detail-only fields come from the detail load alone.
             EXPECT_TRUE(live.assistants.empty());
             // The dictionary has only the owner's id; the person is joined from a reply's users,
             // which this conversion doesn't see.
             EXPECT_FALSE(live.owner);
         }},
        {"an empty dictionary", json::object(),
         [](const MVLiveModel& live) {
             // Even an empty dictionary makes a live, with these numbers 0, the flag off and the
             // title unset rather than empty.
             EXPECT_EQ(live.liveId, 0);
             EXPECT_EQ(live.status, 0);
             EXPECT_FALSE(live.isLiving());
             EXPECT_FALSE(live.title);
             EXPECT_FALSE(live.isEnroll);
         }},
        {"ids beyond 32 bits",
         {{"lid", int64_t{1} << 40}, {"uid", (int64_t{1} << 53) + 1}},
         [](const MVLiveModel& live) {
             // Both ids pass through whole. 2^53 + 1 is 9007199254740993, which a double can't
             // hold: going through one would give 9007199254740992.
             EXPECT_EQ(live.liveId, int64_t{1} << 40);
             EXPECT_EQ(live.ownerId, (int64_t{1} << 53) + 1);
         }},
        {"values of other kinds",
         {{"lid", json::array()}, {"title", json::object()}, {"state", nullptr}},
         [](const MVLiveModel& live) {
             // A value of the wrong kind counts as missing and leaves the field at its default; it
             // doesn't fail the whole live.
             EXPECT_EQ(live.liveId, 0);
             EXPECT_FALSE(live.title);
             EXPECT_EQ(live.status, 0);
         }},
        {"the playback buyers' count spelled as the service spells it",
         {{"thirdbuyplaycn", 9}},
         [](const MVLiveModel& live) { EXPECT_EQ(live.thirdBuyReplayCount, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto live = MVLiveModel::modelFromResponseJSONDictionary(c.info);
        ASSERT_TRUE(live);
        c.check(*live);
    }
}

TEST_F(LiveModelTest, TheStoredFormKeepsTheServiceFieldsAndTheOwnerButNoDetailOnlyField) {
    testing_support::expectEveryFieldRoundTrips(MVLiveModel::modelClass());

    auto live = MVLiveModel::modelFromResponseJSONDictionary(kLiveInfo);
    live->owner = MVUserModel::modelFromResponseJSONDictionary(user(3100, "Lily"));
    // The five fields set from here on get values other than their defaults, so finding them empty
    // after reading back shows that they weren't stored.
    live->isNotice = true;
    live->assistants = {3001};
    live->whiteboardUrl = "https://cdn/board.jpg";
    live->hostCourseCount = 4;
    live->buyers = {MVUserModel::modelFromResponseJSONDictionary(user(1, "a"))};
    auto stored = live->propertyJSONDictionary();
    ASSERT_TRUE(stored);
    for (const char* key : {"isNotice", "buyers", "inLiveUsers", "assistants", "whiteboardUrl", "hostCourseCount"})
        EXPECT_FALSE(stored->contains(key)) << key;
    // The stored form uses the model's own field names, liveId here, not the service's lid.
    EXPECT_EQ(stored->value("liveId", int64_t{0}), 8002);

    auto back = MVLiveModel::modelFromPropertyJSONDictionary(*stored);
    ASSERT_TRUE(back->owner);
    EXPECT_EQ(back->owner->realname(), "Lily");
    EXPECT_EQ(back->title, "Animals in English");
    EXPECT_FALSE(back->isNotice);
    EXPECT_TRUE(back->assistants.empty());
    EXPECT_TRUE(back->whiteboardUrl.empty());
}

TEST_F(LiveModelTest, AStoredFormWithoutTheFlagsClearsThemAndOtherMissingKeysKeepTheirFields) {
    auto live = MVLiveModel::modelFromResponseJSONDictionary(kLiveInfo);
    live->owner = MVUserModel::modelFromResponseJSONDictionary(user(3100, "Lily"));
    // The merge treats absent keys in two ways: isEnroll and canPlayback, both true before, are
    // cleared because they are absent, while the title, the id and the owner are absent too and
    // stay. A partial merge must therefore carry both flags to keep them.
    live->mergeValuesFromPropertyJSONDictionary({{"price", 0}});
    EXPECT_FALSE(live->isEnroll);
    EXPECT_FALSE(live->canPlayback);
    EXPECT_EQ(live->price, 0);
    EXPECT_EQ(live->title, "Animals in English");
    EXPECT_EQ(live->liveId, 8002);
    ASSERT_TRUE(live->owner);
    EXPECT_EQ(live->owner->mid, 3100);

    live->mergeValuesFromPropertyJSONDictionary({{"isEnroll", true}, {"canPlayback", "yes"}});
    EXPECT_TRUE(live->isEnroll);
    // A flag of another kind reads as NO.
    EXPECT_FALSE(live->canPlayback);

    // A stored form without an owner makes no blank one.
    auto bare = MVLiveModel::modelFromPropertyJSONDictionary({{"liveId", 5}});
    EXPECT_FALSE(bare->owner);
}

// Every model class the live rooms' program holds (the live models and those of the modules below them), from
// the model registry.
TEST_F(LiveModelTest, EveryFieldOfEveryModelClassRoundTrips) {
    // A few of the program's, so that a registry that lost its classes cannot pass by walking none.
    std::set<std::string> walked;
    for (const auto* modelClass : QBModelRegistry::allClasses())
        walked.insert(modelClass->name());
    for (const char* name : {
             "MVChatMessage",
             "MVLiveChannelModel",
             "MVLiveModel",
             "MVUserModel",
         })
        EXPECT_TRUE(walked.count(name)) << name << " is not in the registry";

    testing_support::expectEveryRegisteredClassRoundTrips(testing_support::applicationClassSamples());
}

TEST_F(LiveModelTest, LivesAreEqualByIdAndExactClassOnly) {
    // a and b share an id and differ in title and state, so equality and the hash can't depend on
    // those; c has a's title and another id, and is a different live.
    auto a = MVLiveModel::modelFromResponseJSONDictionary({{"lid", 7}, {"title", "a"}});
    auto b = MVLiveModel::modelFromResponseJSONDictionary({{"lid", 7}, {"title", "b"}, {"state", 1}});
    auto c = MVLiveModel::modelFromResponseJSONDictionary({{"lid", 8}, {"title", "a"}});
    auto person = MVUserModel::modelFromResponseJSONDictionary({{"id", 7}});
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*c));
    EXPECT_FALSE(a->isEqual(*person));
    EXPECT_FALSE(person->isEqual(*a));
}

TEST_F(LiveModelTest, OwnerAndAssistantAreTheSignedInAccountAsItIsNow) {
    auto live = MVLiveModel::modelFromResponseJSONDictionary({{"lid", 7}, {"uid", 1001}});
    // The account switched to below is the second id here, so looking at the first assistant alone
    // wouldn't be enough.
    live->assistants = {2002, 3003};
    EXPECT_TRUE(live->isOwner());
    EXPECT_FALSE(live->isAssistant());
    // The live isn't touched by the switch; both answers change because they are worked out from
    // the account at the time of the call.
    account->switchTo(3003);
    EXPECT_FALSE(live->isOwner());
    EXPECT_TRUE(live->isAssistant());
}

TEST_F(LiveModelTest, TheChatCardAndTheShareTextsNameTheOwnerAndTheSenderAsReferrer) {
    auto live = MVLiveModel::modelFromResponseJSONDictionary(kLiveInfo);
    live->owner = MVUserModel::modelFromResponseJSONDictionary(user(3100, "Lily"));
    // The card shows the owner's own name, never the remark the sender gave her.
    live->owner->alias = "老师";

    EXPECT_EQ(live->chatMessageType(), 18);
    // The second argument is the signed-in account, not the owner 3100; it comes out as refer in
    // the card's data.
    const std::shared_ptr<const MVActionModel> action = MVActionModel::initLiveDetailPageActionWithLiveId(8002, 1001);
    const json card = MVChatShareContentBuilder::cardChatContentWithTitle(
        "Lily的直播", "Lily's Live", "Animals in English", "Animals in English", "https://cdn/cover.jpg", action);
    EXPECT_EQ(live->chatContent(), card);
    EXPECT_EQ(live->chatContent()["action"]["data"], json({{"live_id", 8002}, {"refer", 1001}}));

    EXPECT_EQ(live->shareUrlWithBaseUrl("https://www.moravin.com"),
              "https://www.moravin.com/vosel/web/share/live.html?id=8002&uid=1001");
    EXPECT_EQ(live->shareTitle(), "学英语的孩子世界都很大！Lily在禾鸥直播啦，快来一起看~");
    EXPECT_EQ(live->shareDescription(), "Animals in English");
    EXPECT_EQ(live->shareThumbnailUrl(), "https://cdn/cover.jpg");
    // Only the language is changed here, on the same live, so the title is put together on each
    // call and not kept from the first.
    setChinese(false);
    EXPECT_EQ(live->shareTitle(), "Kids who learn English see a big world! Lily is live on Moravin, come and watch~");

    // The referrer is whoever sends the card.
    account->switchTo(1002);
    EXPECT_EQ(live->chatContent()["action"]["data"]["refer"], 1002);
    EXPECT_EQ(live->shareUrlWithBaseUrl(""), "/vosel/web/share/live.html?id=8002&uid=1002");

    // Without an owner or a title the card still reads.
    auto bare = MVLiveModel::modelFromResponseJSONDictionary({{"lid", 9}});
    // The title is Chinese although the language is now English: the card is built from both
    // titles, so it doesn't follow the sender's setting. With no owner the name is left out and
    // the rest of the title stays.
    EXPECT_EQ(bare->chatContent()["title"], "的直播");
    // A missing title leaves the key out altogether instead of sending an empty text.
    EXPECT_FALSE(bare->chatContent().contains("description"));
}

TEST_F(LiveModelTest, TheDetailLoadJoinsItsPeopleSkippingIdsWithoutAPerson) {
    json info = kLiveInfo;
    // Enrollers 11, 12, 13 give Ann and Cat, since nobody in users has id 12. Livers 13, "12", 11,
    // 11 give Cat, Ann, Ann: the text "12" is skipped, the order is the service's and a repeat is
    // kept. The entry junk among the users is passed over without failing the load.
    service->on(
        apiPath("ugc/livecast/get/info"),
        FakeReply::envelope(
            {{"ent", {{"info", info}, {"isnotify", true}, {"enrollers", {11, 12, 13}}, {"livers", {13, "12", 11, 11}}}},
             {"ext",
              {{"users", {user(3100, "Lily"), user(11, "Ann"), "junk", user(13, "Cat")}},
               {"whiteboard", "https://cdn/board.jpg"},
               {"curriculumcn", 6}}}}));
    std::shared_ptr<MVLiveModel> loaded;
    MVLiveModel::getLiveModelWithLiveId(
        8002, [&](const auto& live) { loaded = live; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return loaded != nullptr; }));
    auto names = [](const std::vector<std::shared_ptr<MVUserModel>>& users) {
        std::vector<std::string> out;
        for (const auto& u : users)
            out.push_back(u->realname());
        return out;
    };
    ASSERT_TRUE(loaded->owner);
    EXPECT_EQ(loaded->owner->realname(), "Lily");
    EXPECT_TRUE(loaded->isNotice);
    EXPECT_EQ(names(loaded->buyers), (std::vector<std::string>{"Ann", "Cat"}));
    EXPECT_EQ(names(loaded->inLiveUsers), (std::vector<std::string>{"Cat", "Ann", "Ann"}));
    // Assistants stay plain ids, so 3001 and 3002 are kept although users names neither.
    EXPECT_EQ(loaded->assistants, (std::vector<int64_t>{3001, 3002}));
    EXPECT_EQ(loaded->whiteboardUrl, "https://cdn/board.jpg");
    EXPECT_EQ(loaded->hostCourseCount, 6);
    auto sent = service->requestsTo(apiPath("ugc/livecast/get/info"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(ownParameters(sent[0]), json({{"lid", 8002}}));
}

TEST_F(LiveModelTest, EachOperationSendsItsParametersAndHandsOnItsReply) {
    struct Case {
        const char* name;
        const char* path;
        // Each operation is reduced to one text report, so operations with different callback
        // types can share one table and one loop.
        std::function<void(std::function<void(std::string)>)> call;
        json parameters;
        FakeReply reply;
        std::string received;
    };
    using Report = std::function<void(std::string)>;
    auto message = [](Report r) { return [r](const QBError& e) { r("failure: " + e.errMessage.value_or("")); }; };
    // Adds a balance mark to the message, so the table can tell a refusal for want of balance from
    // other refusals of the same call.
    auto buyFailure = [](Report r) {
        return [r](const QBError& e) {
            r(std::string("failure: ") + (MVLiveModel::isBalanceTooLow(e) ? "balance too low, " : "") +
              e.errMessage.value_or(""));
        };
    };
    auto liveText = [](const std::shared_ptr<MVLiveModel>& live) {
        return "live " + std::to_string(live->liveId) + " owner " + (live->owner ? live->owner->realname() : "none");
    };
    // The value is 1099511627779, beyond 32 bits, and is used both as a live id and as a referrer.
    const int64_t big = (int64_t{1} << 40) + 3;
    auto get = [&](Report r) {
        MVLiveModel::getLiveModelWithLiveId(
            big, [r, liveText](const auto& live) { r("success: " + liveText(live)); }, message(r));
    };
    // This form takes the cover as a path and sends it as avatar unchanged; the form that takes a
    // picture uploads it first.
    auto edit = [&](Report r) {
        MVLiveModel::updateLiveModelWithLiveId(
            8002, "New", "Brief", "cover/uri", [r, liveText](const auto& live) { r("success: " + liveText(live)); },
            message(r));
    };
    auto enrol = [&](Report r) {
        MVLiveModel::buyLiveWithLiveId(
            8002, big,
            [r](bool share, const std::string& pic, const std::string& rule) {
                r(std::string("success: ") + (share ? "share " : "no share ") + pic + " " + rule);
            },
            buyFailure(r));
    };
    // A referrer of 0 is still sent as refer 0 and not left out, as the table's parameters show.
    auto playback = [&](Report r) {
        MVLiveModel::buyPlaybackWithLiveId(
            8002, 0, [r] { r("success"); }, buyFailure(r));
    };
    // Turning the reminder on and turning it off are two operations with two paths; the flag picks
    // one and the rest is shared.
    auto notice = [&](bool on) {
        return [on, message](Report r) {
            auto done = [r] { r("success"); };
            if (on)
                MVLiveModel::noticeLiveWithLiveId(8002, done, message(r));
            else
                MVLiveModel::unNoticeLiveWithLiveId(8002, done, message(r));
        };
    };
    const json withOwner = {{"ent", {{"info", {{"lid", 8002}, {"uid", 3100}}}}},
                            {"ext", {{"users", {user(3100, "Lily")}}}}};
    const json bigLive = {{"ent", {{"info", {{"lid", big}, {"uid", 77}}}}}};
    // Three kinds of reply need care. A detail reply without info is a failure with no message,
    // hence "failure: ". A share of "yes" reads as false and a sharepic of 5 as empty text, so
    // that report ends in two spaces. Code 4 from the service means too little balance, while code
    // 3 and an HTTP status of 404 don't.
    const Case cases[] = {
        {"detail with a 64-bit id",
         "ugc/livecast/get/info",
         get,
         {{"lid", big}},
         FakeReply::envelope(bigLive),
         "success: live 1099511627779 owner none"},
        {"detail without the live",
         "ugc/livecast/get/info",
         get,
         {{"lid", big}},
         FakeReply::envelope({{"ent", json::object()}}),
         "failure: "},
        {"detail refused",
         "ugc/livecast/get/info",
         get,
         {{"lid", big}},
         FakeReply::envelope({}, 2, "直播已删除"),
         "failure: 直播已删除"},
        {"edit",
         "ugc/livecast/updatedetails",
         edit,
         {{"lid", 8002}, {"title", "New"}, {"desc", "Brief"}, {"avatar", "cover/uri"}},
         FakeReply::envelope(withOwner),
         "success: live 8002 owner Lily"},
        {"enrolment",
         "ugc/livecast/enroll",
         enrol,
         {{"lid", 8002}, {"refer", big}},
         FakeReply::envelope(
             {{"ent", {{"share", true}, {"sharepic", "https://cdn/p.jpg"}, {"sharerule", "https://w/rule"}}}}),
         "success: share https://cdn/p.jpg https://w/rule"},
        {"enrolment with answers of other kinds",
         "ugc/livecast/enroll",
         enrol,
         {{"lid", 8002}, {"refer", big}},
         FakeReply::envelope({{"ent", {{"share", "yes"}, {"sharepic", 5}}}}),
         "success: no share  "},
        {"enrolment with too little balance",
         "ugc/livecast/enroll",
         enrol,
         {{"lid", 8002}, {"refer", big}},
         FakeReply::envelope({}, 4, "余额不足"),
         "failure: balance too low, 余额不足"},
        {"enrolment refused otherwise",
         "ugc/livecast/enroll",
         enrol,
         {{"lid", 8002}, {"refer", big}},
         FakeReply::envelope({}, 3, "直播已结束"),
         "failure: 直播已结束"},
        {"a transport status of 4xx is never the balance",
         "ugc/livecast/enroll",
         enrol,
         {{"lid", 8002}, {"refer", big}},
         FakeReply::text("x").withStatus(404),
         "failure: 服务器处理失败: 404"},
        {"playback purchase",
         "ugc/livecast/pay/playback",
         playback,
         {{"lid", 8002}, {"refer", 0}},
         FakeReply::envelope(),
         "success"},
        {"playback purchase with too little balance",
         "ugc/livecast/pay/playback",
         playback,
         {{"lid", 8002}, {"refer", 0}},
         FakeReply::envelope({}, 4, "余额不足"),
         "failure: balance too low, 余额不足"},
        {"reminder on", "ugc/livecast/setnotify", notice(true), {{"lid", 8002}}, FakeReply::envelope(), "success"},
        {"reminder off refused",
         "ugc/livecast/cancelnotify",
         notice(false),
         {{"lid", 8002}},
         FakeReply::envelope({}, 3, "稍后再试"),
         "failure: 稍后再试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases use the same path, and the check for one request below must count only
        // this case's.
        service->clearLog();
        service->on(apiPath(c.path), c.reply);
        std::vector<std::string> received;
        c.call([&](std::string text) { received.push_back(std::move(text)); });
        ASSERT_TRUE(loop().runUntil([&] { return !received.empty(); }));
        // Going on until idle after the first report lets a second one arrive, and the comparison
        // with a single text would then fail.
        runUntilIdle();
        EXPECT_EQ(received, std::vector<std::string>{c.received});
        auto sent = service->requestsTo(apiPath(c.path));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(ownParameters(sent[0]), c.parameters);
        // Ids go out as numbers, never as text.
        if (c.parameters.contains("lid"))
            EXPECT_NE(sent[0].body.find("\"lid\":" + c.parameters["lid"].dump()), std::string::npos) << sent[0].body;
    }
}

TEST_F(LiveModelTest, AnEnrolmentOrAPlaybackPurchaseIsSentOnceEvenWhenItTimesOut) {
    // Held replies keep both requests unanswered, so that only the timeout can end them.
    service->on(apiPath("ugc/livecast/enroll"), FakeReply::envelope().heldUntilReleased());
    service->on(apiPath("ugc/livecast/pay/playback"), FakeReply::envelope().heldUntilReleased());
    std::vector<std::string> outcomes;
    auto failure = [&](const QBError& e) { outcomes.push_back(MVLiveModel::isBalanceTooLow(e) ? "low" : "failed"); };
    MVLiveModel::buyLiveWithLiveId(
        1, 0, [&](bool, const std::string&, const std::string&) { outcomes.push_back("enrolled"); }, failure);
    MVLiveModel::buyPlaybackWithLiveId(
        1, 0, [&] { outcomes.push_back("bought"); }, failure);
    // Both requests have to reach the service before the clock moves, otherwise advancing it could
    // time out one that was not yet counted.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 2; }));
    // This step takes both requests past their timeout, and each reports a plain failure, not a
    // low balance.
    advance(31);
    ASSERT_TRUE(loop().runUntil([&] { return outcomes.size() == 2; }));
    // The same stretch again gives a repeated request the time to show up. The count has to stay
    // at 2, because a purchase that timed out may still have gone through and a second one could
    // charge again.
    advance(31);
    runUntilIdle();
    EXPECT_EQ(service->requestCount(), 2u);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"failed", "failed"}));
    service->releaseHeld();
}

TEST_F(LiveModelTest, DeletingCallsTheCallerBeforeTheDeleteNotificationAndAFailureNotifiesNobody) {
    service->on(apiPath("ugc/livecast/del"), FakeReply::envelope({{"n", 1}}));
    std::vector<std::string> events;
    // The recorder and the success callback write into the same list, so the order of the two is
    // what gets compared.
    testing_support::NotificationRecorder recorder(
        {kNotificationLiveDelete}, [&](const platform::Notification&) { events.push_back("notified"); });
    MVLiveModel::deleteLiveWithLiveId(
        (int64_t{1} << 40) + 1,
        [&](const json& data, const std::optional<std::string>&) { events.push_back("success " + data.dump()); },
        nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"success {\"n\":1}", "notified"}));
    ASSERT_EQ(recorder.size(), 1u);
    // The notification's object is the class itself, as the operation is given an id and no live;
    // an observer finds out which live is gone from the id in userInfo.
    EXPECT_EQ(recorder[0].object.get(), &MVLiveModel::modelClass());
    // The id is 1099511627777, so it would be cut short anywhere on the way that kept only 32
    // bits.
    auto id = platform::userInfoValue<int64_t>(recorder[0].userInfo, kNotificationLiveIdKey);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, (int64_t{1} << 40) + 1);

    // Without callbacks it still notifies.
    MVLiveModel::deleteLiveWithLiveId(2, nullptr, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return recorder.size() == 2; }));

    service->on(apiPath("ugc/livecast/del"), FakeReply::envelope({}, 3, "不能删除"));
    std::optional<QBError> error;
    MVLiveModel::deleteLiveWithLiveId(3, nullptr, [&](const QBError& e) { error = e; });
    ASSERT_TRUE(loop().runUntil([&] { return error.has_value(); }));
    EXPECT_EQ(error->errorCode, 3);
    // The error callback has already run; this gives a notification posted after it the chance to
    // be counted.
    runUntilIdle();
    EXPECT_EQ(recorder.size(), 2u);
}

TEST_F(LiveModelTest, CreatingUploadsTheCoverFirstAndAFailedUploadPostsNothing) {
    std::vector<std::string> uploads;
    // A handler instead of a fixed reply, so that uploads can be counted. It answers two pictures
    // with different uris, t1 and cover/o1, so the create request shows which one is used.
    service->on(apiPath("upload/photo"), [&](const ReceivedRequest&) {
        uploads.push_back("photo");
        return FakeReply::envelope({{"tiny", {{"url", "https://cdn/t.jpg"}, {"uri", "t1"}}},
                                    {"origin", {{"url", "https://cdn/o.jpg"}, {"uri", "cover/o1"}}}});
    });
    service->on(apiPath("ugc/livecast/create"),
                FakeReply::envelope({{"ent", {{"info", {{"lid", 8100}, {"uid", 1001}, {"title", "Hello"}}}}},
                                     {"ext", {{"users", {user(1001, "Me")}}}}}));
    const auto cover = ui::Image::withColor(ui::Color{1, 0, 0, 1}, {20, 20});
    std::shared_ptr<MVLiveModel> created;
    MVLiveModel::createLiveModelWithTitle(
        "Hello", 1700003600, 1800, 0, "Brief", cover, [&](const auto& live) { created = live; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    EXPECT_EQ(created->liveId, 8100);
    ASSERT_TRUE(created->owner);
    EXPECT_EQ(created->owner->realname(), "Me");
    auto sent = service->requestsTo(apiPath("ugc/livecast/create"));
    ASSERT_EQ(sent.size(), 1u);
    // The avatar is the uri of origin, neither its url nor the tiny picture's t1. It comes from
    // the upload's reply, so the create request can't be made before that has arrived.
    EXPECT_EQ(ownParameters(sent[0]), json({{"title", "Hello"},
                                            {"beginst", 1700003600},
                                            {"duration", 1800},
                                            {"price", 0},
                                            {"desc", "Brief"},
                                            {"avatar", "cover/o1"}}));

    // An edit with a new picture uploads it and sends its path; without one it keeps the cover given.
    service->on(apiPath("ugc/livecast/updatedetails"), FakeReply::envelope({{"ent", {{"info", {{"lid", 8100}}}}}}));
    int edited = 0;
    // This edit has a picture, so old/cover is ignored and cover/o1 is sent; the next has none, so
    // old/cover goes out as given.
    MVLiveModel::updateLiveModelWithLiveId(
        8100, "T", "B", cover, "old/cover", [&](const auto&) { ++edited; }, nullptr);
    MVLiveModel::updateLiveModelWithLiveId(
        8100, "T", "B", nullptr, "old/cover", [&](const auto&) { ++edited; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return edited == 2; }));
    std::vector<std::string> covers;
    for (const auto& request : service->requestsTo(apiPath("ugc/livecast/updatedetails")))
        covers.push_back(ownParameters(request).value("avatar", ""));
    // The two edits run side by side and one waits for an upload first, so the order they arrive
    // in isn't fixed; sorting makes the comparison independent of it.
    std::sort(covers.begin(), covers.end());
    EXPECT_EQ(covers, (std::vector<std::string>{"cover/o1", "old/cover"}));
    EXPECT_EQ(uploads.size(), 2u);

    // Clears the earlier create request, so that the empty check at the end speaks only of the
    // failed attempt.
    service->clearLog();
    service->on(apiPath("upload/photo"), FakeReply::envelope({}, 5, "图片太大"));
    std::optional<std::string> failed;
    // The success callback is null, as it isn't meant to run; the upload's own message is what
    // reaches the failure callback.
    MVLiveModel::createLiveModelWithTitle("Hello", 0, 0, 0, "", cover, nullptr,
                                          [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    EXPECT_EQ(*failed, "图片太大");
    // The failure has been reported by now; running on until idle gives a create request that
    // wrongly followed it the time to show.
    runUntilIdle();
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/livecast/create")).empty());
}

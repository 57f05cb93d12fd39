// The rating and evaluation requests and the two rating lists against the loopback fake: the exact keys they
// send, what they make of the reply, and the categories' keys that could replace a fixed or common key.

#include "Modules/ShellTest.h"
#include "support/LogCapture.h"

#include "Review/MVEvaluateListModel.h"
#include "Review/MVEvaluateRequest.h"
#include "Review/MVUnEvaluateRecordListModel.h"

#include "Base/QBHttpRequest/QBError.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The body keys a request sends beyond the common fields every request carries.
json ownKeys(const json& body) {
    // Built as an object because a default json is null, and the comparisons below expect an
    // object even when nothing is left. Common fields are dropped by name, so a category that
    // replaced one would vanish here; the test on replaced keys reads the body itself for that
    // reason.
    json own = json::object();
    for (const auto& [key, value] : body.items())
        if (!MVHttpRequest::requestHeader().contains(key))
            own[key] = value;
    return own;
}

// What one rating's success callback handed over. shareId starts at -1 so that an expected 0 can
// only have come from the callback, not from the initial value.
struct ShareOffer {
    bool called = false;
    bool hasShare = false;
    int64_t shareId = -1;
    std::optional<std::string> type, title, detail, button;
};

// Copies the count at the moment the list reports success. Reading it inside the callback is what
// lets a test tell whether the total was stored before or after the delegates were told. The cast
// is unchecked, so add it to an MVEvaluateListModel only.
class ListWatcher : public QBListModelDelegate {
public:
    void getListSuccessWithListModel(const std::shared_ptr<QBListModel>& list) override {
        countsSeen.push_back(std::static_pointer_cast<MVEvaluateListModel>(list)->evaluateCount);
    }
    std::vector<int64_t> countsSeen;
};

} // namespace

class ReviewRequestsTest : public ShellTest {
protected:
    // Reads the latest request to the path, so one test can rate several times and look at each
    // body in turn. The result is null when nothing was sent there or the request had no JSON.
    json lastBody(const std::string& path) {
        auto requests = service->requestsTo(apiPath(path));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }

    // Order 41, teacher 3100 and course 0 are fixed; only categories and text vary. The callbacks
    // write to the local offer by reference, so the loop has to run until the answer is in before
    // the function returns. A failed rating leaves called false and is reported by the error
    // callback.
    ShareOffer rate(const std::vector<std::string>& keys, const std::vector<int64_t>& scores,
                    const std::optional<std::string>& text) {
        ShareOffer offer;
        MVEvaluateRequest::rateTeacherWithOrderId(
            41, 3100, 0, keys, scores, text,
            [&](bool hasShare, int64_t shareId, const std::optional<std::string>& type,
                const std::optional<std::string>& title, const std::optional<std::string>& detail,
                const std::optional<std::string>& button) {
                offer = {true, hasShare, shareId, type, title, detail, button};
            },
            [&](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
        EXPECT_TRUE(loop().runUntil([&] { return offer.called; }));
        return offer;
    }

    // Pass false for first to ask for the following page of the same list. Both callbacks set
    // done, so a refused page ends the wait too; succeeded then stays false, and the caller
    // decides whether that was expected.
    bool load(QBListModel& list, bool first = true) {
        bool done = false, succeeded = false;
        list.getListAtFirst(
            first,
            [&] {
                done = true;
                succeeded = true;
            },
            [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return succeeded;
    }
};

TEST_F(ReviewRequestsTest, RatingPostsTheOrderTeacherCourseTextAndOneScorePerKey) {
    // This one registration answers all three ratings below.
    service->on(apiPath("comment/post"), FakeReply::envelope());
    rate({}, {}, std::string());
    // An empty text and a course id of 0 are both sent as they are. The ratings list differs here:
    // it leaves out an id of 0.
    EXPECT_EQ(ownKeys(lastBody("comment/post")),
              (json{{"order_id", 41}, {"user_receiver", 3100}, {"kid", 0}, {"text", ""}}));

    rate({"pronunciation", "patience"}, {10, 8}, std::string("Great"));
    // Keys and scores pair up by position and land at the top level of the body, beside order_id
    // and kid. That flat layout is why a category's name can clash with a fixed key.
    EXPECT_EQ(ownKeys(lastBody("comment/post")), (json{{"order_id", 41},
                                                       {"user_receiver", 3100},
                                                       {"kid", 0},
                                                       {"text", "Great"},
                                                       {"pronunciation", 10},
                                                       {"patience", 8}}));

    // No text at all: the key is left out.
    rate({"pronunciation"}, {6}, std::nullopt);
    EXPECT_FALSE(lastBody("comment/post").contains("text"));

    bool evaluated = false;
    service->on(apiPath("comment/evalu"), FakeReply::envelope());
    // Evaluating a student spells its order key orderid, not order_id, and names neither a
    // receiver nor a course.
    MVEvaluateRequest::evaluateStudentWithOrderId(
        42, {"listening"}, {4}, std::string("Keep reading"), [&] { evaluated = true; },
        [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return evaluated; }));
    EXPECT_EQ(ownKeys(lastBody("comment/evalu")), (json{{"orderid", 42}, {"text", "Keep reading"}, {"listening", 4}}));
}

TEST_F(ReviewRequestsTest, CategoryKeysThatWouldReplaceAnotherKeyAreLeftOutAndLogged) {
    service->on(apiPath("comment/post"), FakeReply::envelope());
    // A known token makes it visible whether the body kept the account's value or took the score 4
    // that the "token" category carries below.
    account->tokenValue = "secret-token";
    // Has to exist before the rating, since the messages checked at the end are written while the
    // body is put together.
    testing_support::LogCapture log;
    // By position, order_id carries 2, token 4, kid 8 and text 10; patience comes twice, with 4
    // and then 6, and care has 8.
    rate({"order_id", "token", "h_m", "kid", "text", "", "patience", "patience", "care"}, {2, 4, 6, 8, 10, 2, 4, 6, 8},
         std::nullopt);
    const json body = lastBody("comment/post");
    EXPECT_EQ(body.value("order_id", int64_t{0}), 41);
    EXPECT_EQ(body.value("token", std::string()), "secret-token");
    EXPECT_EQ(body.value("kid", int64_t{-1}), 0);
    // "text" stays reserved even when the rating has no text, so the score 10 does not slip in
    // under that name.
    EXPECT_FALSE(body.contains("text"));
    // The first of two equal keys wins: 4 is kept and the later 6 is dropped.
    EXPECT_EQ(body.value("patience", int64_t{0}), 4);
    // A skipped key uses up its score as well. If it did not, care would receive a score meant for
    // an earlier category.
    EXPECT_EQ(body.value("care", int64_t{0}), 8);
    EXPECT_TRUE(log.contains("\"token\""));
    EXPECT_TRUE(log.contains("\"order_id\""));

    // Fewer scores than keys: the keys without a score are not sent.
    rate({"patience", "care"}, {4}, std::nullopt);
    EXPECT_FALSE(lastBody("comment/post").contains("care"));
}

TEST_F(ReviewRequestsTest, TheShareOfferIsReadWhenThereIsOne) {
    // title also stands for the other three texts: where it is empty, type, detail and button are
    // expected to be empty too.
    struct Case {
        const char* name;
        json data;
        bool hasShare;
        int64_t shareId;
        std::optional<std::string> title;
    };
    // An empty dictionary still counts as an offer, with id 0, while a string under "share" counts
    // as none. The id in the full case is 2^53 + 1, the smallest positive integer a double cannot
    // hold, so a detour through floating point would change it.
    const Case cases[] = {
        {"absent", json::object(), false, 0, std::nullopt},
        {"empty", {{"share", json::object()}}, true, 0, std::nullopt},
        {"not a dictionary", {{"share", "yes"}}, false, 0, std::nullopt},
        {"full",
         {{"share",
           {{"shareid", 9007199254740993LL},
            {"sharetype", "checkin"},
            {"title", "Shared"},
            {"detail", "Seven days"},
            {"button", "Share"}}}},
         true,
         9007199254740993LL,
         std::string("Shared")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registering the path again replaces the previous case's reply.
        service->on(apiPath("comment/post"), FakeReply::envelope(c.data));
        const auto offer = rate({}, {}, std::string());
        EXPECT_EQ(offer.hasShare, c.hasShare);
        EXPECT_EQ(offer.shareId, c.shareId);
        EXPECT_EQ(offer.title, c.title);
        if (c.title) {
            EXPECT_EQ(offer.type, std::optional<std::string>("checkin"));
            EXPECT_EQ(offer.detail, std::optional<std::string>("Seven days"));
            EXPECT_EQ(offer.button, std::optional<std::string>("Share"));
        } else {
            EXPECT_FALSE(offer.type || offer.detail || offer.button);
        }
    }
}

TEST_F(ReviewRequestsTest, AFailedRatingHandsOnTheServersMessage) {
    // The non-zero code in the envelope is what sends the reply to the error callback.
    service->on(apiPath("comment/post"), FakeReply::envelope(json::object(), 3, "这次通话已经评过分了"));
    // Optional, so that the wait ends on any error, even one whose message is empty.
    std::optional<std::string> message;
    MVEvaluateRequest::rateTeacherWithOrderId(
        41, 3100, 7, {}, {}, std::string(), [](auto&&...) { ADD_FAILURE() << "no success"; },
        [&](const QBError& error) { message = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return message.has_value(); }));
    EXPECT_EQ(*message, "这次通话已经评过分了");
    // The failed request was still sent in full, here with a course id other than 0.
    EXPECT_EQ(lastBody("comment/post").value("kid", int64_t{0}), 7);
}

TEST_F(ReviewRequestsTest, RatingsListSendsOnlyItsNonZeroIds) {
    service->on(apiPath(MVEvaluateListModel::kListPath),
                FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
    struct Case {
        const char* name;
        int64_t userId, courseId, limit;
        json sent;
    };
    // Ids and limit are sent only above zero: the last row's -1, -5 and -3 leave just the offset,
    // exactly as the zeros do. The offset of 0 is sent regardless.
    const Case cases[] = {
        {"a teacher", 3100, 0, 0, {{"offset", 0}, {"user_id", 3100}}},
        {"a course, three", 3100, 77, 3, {{"offset", 0}, {"user_id", 3100}, {"kid", 77}, {"limit", 3}}},
        {"nobody", 0, 0, 0, {{"offset", 0}}},
        {"negative ids", -1, -5, -3, {{"offset", 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list for each case, so each one starts from offset 0.
        auto list = MVEvaluateListModel::initWithUserId(c.userId, c.courseId);
        list->setLimit(c.limit);
        ASSERT_TRUE(load(*list));
        EXPECT_EQ(ownKeys(lastBody(MVEvaluateListModel::kListPath)), c.sent);
    }
}

TEST_F(ReviewRequestsTest, TheTotalReplacesTheCountBeforeTheDelegatesHear) {
    auto list = MVEvaluateListModel::initWithUserId(3100, 0);
    auto watcher = std::make_shared<ListWatcher>();
    list->addDelegate(watcher);
    const json items = json::array({{{"order_id", 1}, {"score", 8}}, {{"order_id", 2}, {"score", 10}}});
    service->on(apiPath(MVEvaluateListModel::kListPath),
                FakeReply::envelope({{"num", 12}, {"ent", {{"offset", 2}, {"more", true}, {"items", items}}}}));
    ASSERT_TRUE(load(*list));
    EXPECT_EQ(list->evaluateCount, 12);
    // One entry, and it is 12: the delegate was told once, when the new total was already in
    // place. Had the list stored it afterwards, the earlier count would stand here.
    EXPECT_EQ(watcher->countsSeen, std::vector<int64_t>{12});
    EXPECT_EQ(list->list().size(), 2u);

    // No total, or a total of the wrong kind: the count stays.
    service->on(
        apiPath(MVEvaluateListModel::kListPath),
        FakeReply::envelope({{"num", "13"}, {"ent", {{"offset", 2}, {"more", false}, {"items", json::array()}}}}));
    // Asks for the next page, whose "num" is the string "13". It is not converted, so 12 remains,
    // and the empty page adds no rows to the two already held.
    ASSERT_TRUE(load(*list, false));
    EXPECT_EQ(list->evaluateCount, 12);

    // A failed page changes nothing.
    service->on(apiPath(MVEvaluateListModel::kListPath), FakeReply::envelope(json::object(), 5, "busy"));
    // This asks for the first page again, yet the refusal does not clear the rows: the old two
    // stay until a good reply replaces them.
    EXPECT_FALSE(load(*list));
    EXPECT_EQ(list->evaluateCount, 12);
    EXPECT_EQ(list->list().size(), 2u);

    service->on(apiPath(MVEvaluateListModel::kListPath),
                FakeReply::envelope({{"num", 0}, {"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}));
    // A total of 0 is a real number and replaces 12, unlike a total that is missing or of the
    // wrong type.
    ASSERT_TRUE(load(*list));
    EXPECT_EQ(list->evaluateCount, 0);
    EXPECT_EQ(watcher->countsSeen.back(), 0);
}

TEST_F(ReviewRequestsTest, PendingEvaluationsJoinTheirRecordingsAndStudentsOnce) {
    auto pendingCall = [](int64_t order, int64_t room, int64_t student) {
        return json{{"orderid", order}, {"roomid", room}, {"uid", 3100}, {"student", student}, {"ct", 1709690400}};
    };
    // Room 11 has two recordings and room 12 none; student 2001 is described and 2002 is not. The
    // string among the recordings has to be skipped without losing its neighbours.
    const json firstPage = {
        {"ent",
         {{"offset", 2}, {"more", true}, {"items", json::array({pendingCall(1, 11, 2001), pendingCall(2, 12, 2002)})}}},
        {"ext",
         {{"audios", json::array({{{"roomid", 11}, {"duration", 60}, {"url", "https://a/1.m4a"}, {"payment", 1.5}},
                                  {{"roomid", 11}, {"duration", 125}, {"url", "https://a/1b.m4a"}, {"payment", 2.5}},
                                  "not an entry"})},
          {"users", json::array({{{"id", 2001}, {"name", "Tom"}}})}}}};
    service->on(apiPath(MVUnEvaluateRecordListModel::kListPath), FakeReply::envelope(firstPage));
    auto list = MVUnEvaluateRecordListModel::create();
    ASSERT_TRUE(load(*list));
    EXPECT_EQ(ownKeys(lastBody(MVUnEvaluateRecordListModel::kListPath)), (json{{"offset", 0}}));
    ASSERT_EQ(list->list().size(), 2u);
    auto first = std::static_pointer_cast<MVEvaluateForStudentModel>(list->list()[0]);
    EXPECT_EQ(first->evaluateId, 1);
    EXPECT_EQ(first->teacherId, 3100);
    EXPECT_EQ(first->time, 1709690400);
    // The later recording of a room wins.
    EXPECT_EQ(first->duration, 125);
    EXPECT_EQ(first->audioUrl, std::optional<std::string>("https://a/1b.m4a"));
    EXPECT_DOUBLE_EQ(first->payment, 2.5);
    ASSERT_TRUE(first->student);
    EXPECT_EQ(first->student->realname(), "Tom");
    // With no recording for room 12 and no entry for student 2002, the call is still listed:
    // numbers at 0, no address, no student.
    auto second = std::static_pointer_cast<MVEvaluateForStudentModel>(list->list()[1]);
    EXPECT_EQ(second->duration, 0);
    EXPECT_FALSE(second->audioUrl);
    EXPECT_EQ(second->payment, 0);
    EXPECT_FALSE(second->student);

    // The next page repeats order 2: it is listed once.
    service->on(
        apiPath(MVUnEvaluateRecordListModel::kListPath),
        FakeReply::envelope({{"ent",
                              {{"offset", 4},
                               {"more", false},
                               {"items", json::array({pendingCall(2, 12, 2002), pendingCall(3, 13, 2001)})}}}}));
    ASSERT_TRUE(load(*list, false));
    // Two rows plus two new ones, less the repeated order 2, make three, and order 3 takes index
    // 2. This page has no "ext" at all, which must not stop its rows from being added.
    ASSERT_EQ(list->list().size(), 3u);
    EXPECT_EQ(std::static_pointer_cast<MVEvaluateForStudentModel>(list->list()[2])->evaluateId, 3);
}

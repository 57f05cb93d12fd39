// Tutoring records: the record's server form and texts, the paged list with its repeats dropped, and the three
// record requests, against the loopback fake.

#include "Modules/Booking/BookingTestSupport.h"

#include "Booking/MVMyTutoringRecordListModel.h"
#include "Booking/MVTutoringRecordModel.h"
#include "Booking/MVTutoringRecordRequest.h"

#include "Base/QBHttpRequest/QBError.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using namespace booking_test;

namespace {

// Covers tutoring records from their JSON form through the paged list to the requests that change
// them. This helper builds a complete record whose order id also appears in its audio address, so
// a test can tell records apart; other tests pass sparse or broken objects to the same reader. The
// list tests queue one reply per page and compare the ids in order, and the request tests look at
// the body the fake service logged. Loads and requests finish through callbacks, so the loop has
// to run before a result is checked.
json recordJson(int64_t orderId, int64_t duration = 125) {
    return {{"order_id", orderId},
            {"time_start", kNow - 3600},
            {"comment", "Nice talk"},
            {"score", 7},
            {"user_reciever", kTeacher},
            {"payment", 3.5},
            {"duration", duration},
            {"audio", "http://media/record-" + std::to_string(orderId) + ".m4a"},
            {"user_info", personJson(kTeacher, "Lily")},
            {"curriculum_info", {{"kid", 77}, {"title", "Phonics"}}},
            {"sign_group", true},
            {"openrecord", false}};
}

// The offset and more values are chosen freely by the caller and need not match the number of
// items.
json recordPage(const json& items, int64_t offset, bool more) {
    return {{"ent", {{"offset", offset}, {"more", more}, {"items", items}}}};
}

std::vector<int64_t> recordIdsOf(const QBListModel& list) {
    std::vector<int64_t> ids;
    for (const auto& item : list.list())
        ids.push_back(std::static_pointer_cast<MVTutoringRecordModel>(item)->evaluateId);
    return ids;
}

} // namespace

class TutoringRecordsTest : public BookingTest {
protected:
    // Returns the body of the latest request to a path, or a null json if there was none or it had
    // no JSON body. Taking the latest matters because several requests to one path pile up in the
    // log.
    json lastBody(const std::string& suffix) {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    // Success and failure both end the wait and are not told apart, so a caller sees the outcome
    // in the list itself.
    void loadPage(QBListModel& list, bool first) {
        bool done = false;
        list.getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    }
};

TEST_F(TutoringRecordsTest, ReadsTheTwelveKeys) {
    auto record = MVTutoringRecordModel::modelFromResponseJSONDictionary(recordJson(901));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->evaluateId, 901);
    EXPECT_EQ(record->time, kNow - 3600);
    EXPECT_EQ(record->text, "Nice talk");
    EXPECT_EQ(record->score, 7);
    EXPECT_EQ(record->receiveUserId, kTeacher);
    EXPECT_DOUBLE_EQ(record->payment, 3.5);
    EXPECT_EQ(record->duration, 125);
    EXPECT_EQ(record->audioUrl, "http://media/record-901.m4a");
    ASSERT_TRUE(record->user);
    EXPECT_EQ(record->user->mid, kTeacher);
    EXPECT_EQ(record->user->realname(), "Lily");
    ASSERT_TRUE(record->course);
    EXPECT_EQ(record->course->courseId, 77);
    EXPECT_EQ(record->course->title, "Phonics");
    EXPECT_TRUE(record->isVip);
    EXPECT_FALSE(record->isOpenRecord);
    // Pins the number of mapped properties, so adding one to the model fails here until the test
    // is brought up to date.
    EXPECT_EQ(MVTutoringRecordModel::modelClass().properties().size(), 12u);
}

TEST_F(TutoringRecordsTest, MissingOrBrokenKeysKeepTheDefaults) {
    struct Case {
        const char* name;
        json record;
    };
    const std::vector<Case> cases = {
        {"bare", {{"order_id", 5}}},
        {"broken person and course", {{"order_id", 5}, {"user_info", "Lily"}, {"curriculum_info", json::array()}}},
        {"nulls", {{"order_id", 5}, {"audio", nullptr}, {"curriculum_info", nullptr}, {"user_info", nullptr}}},
    };
    // A person or course of the wrong type is treated like a missing one: the pointer stays null
    // and the rest of the record is still read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto record = MVTutoringRecordModel::modelFromResponseJSONDictionary(c.record);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->evaluateId, 5);
        EXPECT_FALSE(record->course);
        EXPECT_FALSE(record->user);
        EXPECT_FALSE(record->hasAudio());
        EXPECT_EQ(record->score, 0);
        EXPECT_FALSE(record->isOpenRecord);
    }
}

TEST_F(TutoringRecordsTest, NumbersOutOfRangeDoNotBreakTheRecord) {
    // The values 1e30 and 1e300 lie far above the int64 range, and -9.3e18 lies just below its
    // minimum of about -9.22e18. Converting such a double to an integer is undefined in C++, so
    // the reader has to deal with the range first. The payment is text where a number is expected.
    auto record = MVTutoringRecordModel::modelFromResponseJSONDictionary({{"order_id", 5},
                                                                          {"score", 1e30},
                                                                          {"duration", -9.3e18},
                                                                          {"time_start", 1e300},
                                                                          {"payment", "NaN"},
                                                                          {"comment", std::string(100000, 'x')}});
    ASSERT_TRUE(record);
    // A bad neighbour must not cost the record its valid id. What the bad fields end up holding is
    // left open.
    EXPECT_EQ(record->evaluateId, 5);
    // Whatever was kept, the texts can be made.
    EXPECT_FALSE(record->durationString().empty());
    EXPECT_FALSE(record->shareTitle().empty());
    EXPECT_EQ(record->text->size(), 100000u);
}

TEST_F(TutoringRecordsTest, DurationTextsAndShareContent) {
    struct Case {
        int64_t seconds;
        const char* text;
        const char* title;
    };
    // Minutes are whole and rounded down, so 59 seconds give 0 and 750 give 12 with 30 left over.
    // There is no hour part: 3600 reads 60'0''. The title uses the same minutes and drops the
    // seconds.
    const std::vector<Case> cases = {
        {0, "0'0''", "我和Lily练习了0分钟，来听听我们的录音吧！"},
        {59, "0'59''", "我和Lily练习了0分钟，来听听我们的录音吧！"},
        {125, "2'5''", "我和Lily练习了2分钟，来听听我们的录音吧！"},
        {750, "12'30''", "我和Lily练习了12分钟，来听听我们的录音吧！"},
        {3600, "60'0''", "我和Lily练习了60分钟，来听听我们的录音吧！"},
    };
    account->midValue = kStudent;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto record = MVTutoringRecordModel::modelFromResponseJSONDictionary(recordJson(901, c.seconds));
        EXPECT_EQ(record->durationString(), c.text);
        EXPECT_EQ(record->shareTitle(), c.title);
    }
    auto record = MVTutoringRecordModel::modelFromResponseJSONDictionary(recordJson(901));
    EXPECT_EQ(record->shareDescription(), "我在禾鸥的上课录音");
    EXPECT_EQ(record->shareUrlWithBaseUrl("https://share.example"),
              "https://share.example/vosel/web/share/record/record.html?uid=2001&oid=901");
    EXPECT_EQ(record->shareContentType(), 1);
    EXPECT_EQ(record->shareAudioUrl(), "http://media/record-901.m4a");
    // The thumbnail is the picture of the record's person, so the bare record below has none.
    EXPECT_EQ(record->shareThumbnailUrl(), "http://img/Lily.jpg");
    // Without a person the title still reads.
    auto bare = MVTutoringRecordModel::create();
    // The missing name simply falls out of the sentence, with no placeholder in its place.
    EXPECT_EQ(bare->shareTitle(), "我和练习了0分钟，来听听我们的录音吧！");
    EXPECT_FALSE(bare->shareThumbnailUrl());
}

TEST_F(TutoringRecordsTest, RecordsAreEqualByOrderIdOnly) {
    auto a = MVTutoringRecordModel::modelFromResponseJSONDictionary(recordJson(901));
    auto b = MVTutoringRecordModel::modelFromResponseJSONDictionary({{"order_id", 901}, {"score", 2}});
    auto c = MVTutoringRecordModel::modelFromResponseJSONDictionary(recordJson(902));
    EXPECT_TRUE(a->isEqual(*a));
    // The second record shares just the order id and differs in score, person and audio, and still
    // counts as equal. Equal records must hash alike, which the next check covers.
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(a->isEqual(*c));
    // Another class with the same id is not the same record.
    auto course = MVCourseInfoModel::create();
    EXPECT_FALSE(a->isEqual(*course));
}

TEST_F(TutoringRecordsTest, PagesDropRecordsAlreadyListedButKeepRepeatsInsideAPage) {
    service->enqueue(
        apiPath("order/getmylist"),
        FakeReply::envelope(recordPage(json::array({recordJson(1), recordJson(2), recordJson(2)}), 3, true)));
    service->enqueue(apiPath("order/getmylist"),
                     FakeReply::envelope(recordPage(json::array({recordJson(2), recordJson(3)}), 5, false)));
    auto list = MVMyTutoringRecordListModel::create();
    loadPage(*list, true);
    // Record 2 appears twice because repeats are looked for among the records listed before the
    // page, not within the page itself.
    EXPECT_EQ(recordIdsOf(*list), (std::vector<int64_t>{1, 2, 2}));
    EXPECT_EQ(lastBody("order/getmylist").value("offset", int64_t{-1}), 0);
    EXPECT_TRUE(list->hasMore());
    loadPage(*list, false);
    // The second page brought 2 and 3. The 2 was already listed and is dropped, the 3 is added at
    // the end.
    EXPECT_EQ(recordIdsOf(*list), (std::vector<int64_t>{1, 2, 2, 3}));
    // The second request carries the offset 3 that the first page's reply gave.
    EXPECT_EQ(lastBody("order/getmylist").value("offset", int64_t{-1}), 3);
    EXPECT_FALSE(list->hasMore());

    // A new first page starts from nothing, so its records all stay.
    service->enqueue(apiPath("order/getmylist"),
                     FakeReply::envelope(recordPage(json::array({recordJson(3)}), 1, false)));
    loadPage(*list, true);
    // Record 3 was listed before this load. Had the new first page been compared with the old
    // list, it would have been dropped and the list left empty.
    EXPECT_EQ(recordIdsOf(*list), (std::vector<int64_t>{3}));

    // A failed page leaves the list.
    service->enqueue(apiPath("order/getmylist"), FakeReply::envelope({}, 9, "稍后再试"));
    loadPage(*list, false);
    EXPECT_EQ(recordIdsOf(*list), (std::vector<int64_t>{3}));

    auto listed = std::static_pointer_cast<MVTutoringRecordModel>(list->list()[0]);
    // The lookalike has the same order id and so equals the listed record by isEqual, yet
    // removeRecord refuses it. Removal goes by the object itself, so callers must pass the pointer
    // they got from the list.
    auto lookalike = MVTutoringRecordModel::modelFromResponseJSONDictionary(recordJson(3));
    EXPECT_FALSE(list->removeRecord(lookalike));
    EXPECT_TRUE(list->removeRecord(listed));
    EXPECT_TRUE(list->list().empty());
}

TEST_F(TutoringRecordsTest, RequestsSendTheOrderIdAndTheOpenFlagAsABoolean) {
    struct Case {
        const char* path;
        std::function<void(MVTutoringRecordRequest::Success, MVErrorFailure)> send;
        json body;
    };
    // This is 2^53 + 1. Passed through a double it would become 9007199254740992, so the exact
    // comparison below shows that the id stays an integer all the way.
    const int64_t id = 9007199254740993; // beyond a double's exact integers
    const std::vector<Case> cases = {
        {"order/setrecordstatus",
         [&](auto s, auto f) { MVTutoringRecordRequest::openRecordWithEvaluateId(id, s, f); },
         {{"order_id", id}, {"openrecord", true}}},
        {"order/setrecordstatus",
         [&](auto s, auto f) { MVTutoringRecordRequest::closeRecordWithEvaluateId(id, s, f); },
         {{"order_id", id}, {"openrecord", false}}},
        {"order/audio/del",
         [&](auto s, auto f) { MVTutoringRecordRequest::deleteRecordWithEvaluateId(id, s, f); },
         {{"order_id", id}}},
    };
    // Each request is sent twice, once with a null failure callback and a good answer, once with a
    // null success callback and a refusal, so either callback may be left out when the other one
    // is due.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        service->enqueue(apiPath(c.path), FakeReply::envelope());
        bool succeeded = false;
        c.send([&] { succeeded = true; }, nullptr);
        ASSERT_TRUE(loop().runUntil([&] { return succeeded; }));
        // Opening and closing share a path, so the body must be the latest one; an earlier one
        // would carry the opposite flag.
        auto body = lastBody(c.path);
        EXPECT_EQ(body.value("order_id", int64_t{0}), id);
        EXPECT_TRUE(body["order_id"].is_number_integer());
        // The deletion has no flag in its expected body, and there the key must be absent, not
        // merely false.
        if (c.body.contains("openrecord")) {
            EXPECT_TRUE(body["openrecord"].is_boolean());
            EXPECT_EQ(body["openrecord"], c.body["openrecord"]);
        } else {
            EXPECT_FALSE(body.contains("openrecord"));
        }

        service->enqueue(apiPath(c.path), FakeReply::envelope({}, 5, "没有这条录音"));
        // An optional, so that a refusal with an empty message would still end the wait.
        std::optional<std::string> message;
        c.send(nullptr, [&](const QBError& error) { message = error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return message.has_value(); }));
        EXPECT_EQ(*message, "没有这条录音");
    }
}

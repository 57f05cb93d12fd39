// The purchase: its minutes, validity and progress, its server form, and the level and teacher update.

#include "Modules/ShellTest.h"

#include "Course/MVCourseDealInfoModel.h"

#include "support/ModelRoundTrip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

using CourseDealTest = ShellTest;

// Checks the purchase model's arithmetic and its exchange with the server, whose answers are
// scripted by path. The first two tests set plain fields and read back the derived texts, progress
// and validity, without a request. The others build the model from kServerForm, then look at what
// it writes back, what an update sends and how the answer changes it. The update is asynchronous,
// so its test runs the loop until a block has fired before it looks at the model.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The times agree with each other: duration 3600 less left 1830 is the 1770 in consum. In the
// model sid is read as dealId, uid as ownerId, clid as levelId and stype as dealType.
const json kServerForm = {{"sid", 41},      {"uid", 3100},  {"buyer", 100001},  {"kid", 7},     {"ct", 1500000000},
                          {"expire", 0},    {"finflag", 0}, {"duration", 3600}, {"left", 1830}, {"price", 1999},
                          {"consum", 1770}, {"stype", 0},   {"clid", 3}};

} // namespace

TEST_F(CourseDealTest, MinutesAndProgressAroundTheirBoundaries) {
    struct Case {
        int64_t duration, left;
        const char *total, *remaining, *used;
        double progress;
    };
    // Each text is cut to whole minutes toward zero by itself: 1830 left reads 30 and 1770 used
    // reads 29, so the two need not add up to 60. Progress is the used part over the duration,
    // held at 1 from above but not at 0 from below: 60 with 120 left gives -1, while 60 with -60
    // left gives 1, not 2. A zero duration gives 0 instead of a division.
    const Case cases[] = {
        {3600, 1830, "60", "30", "29", (3600.0 - 1830) / 3600},
        {3600, 3600, "60", "60", "0", 0},
        {3600, 0, "60", "0", "60", 1},
        {3600, 59, "60", "0", "59", (3600.0 - 59) / 3600},
        {0, 0, "0", "0", "0", 0},
        {0, 120, "0", "2", "-2", 0},
        {60, 120, "1", "2", "-1", -1},
        {60, -60, "1", "-1", "2", 1},
        // Numbers no service sends: no overflow, the nearest text that fits.
        {kMax, -1, "153722867280912930", "0", "153722867280912930", 1},
        {kMin, 1, "-153722867280912930", "0", "-153722867280912930", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.duration) + " " + std::to_string(c.left));
        auto deal = MVCourseDealInfoModel::create();
        deal->duration = c.duration;
        deal->left = c.left;
        EXPECT_EQ(deal->durationByMinuteString(), c.total);
        EXPECT_EQ(deal->leftByMinuteString(), c.remaining);
        // For kMax with -1 left the difference would pass the largest int64_t, so the text is that
        // of kMax / 60. kMin with 1 left stops at the lowest value in the same way.
        EXPECT_EQ(deal->elapseByMinuteString(), c.used);
        EXPECT_DOUBLE_EQ(deal->completeProgress(), c.progress);
    }
}

TEST_F(CourseDealTest, OnlyABoughtPurchaseWithTimeLeftCarriesACall) {
    struct Case {
        int64_t dealType, left;
        bool valid;
    };
    // Both conditions must hold, dealType 0 and left above 0: an hour left does not help types 1
    // and 2, and exactly 0 counts as used up.
    for (const auto& c :
         {Case{0, 0, false}, Case{0, 1, true}, Case{0, -1, false}, Case{1, 3600, false}, Case{2, 3600, false}}) {
        auto deal = MVCourseDealInfoModel::create();
        deal->dealType = c.dealType;
        deal->left = c.left;
        EXPECT_EQ(deal->hasValidBuyInfo(), c.valid) << c.dealType << " " << c.left;
    }
}

TEST_F(CourseDealTest, ServerFormRoundTripsExactlyAndNothingIsStored) {
    auto deal = MVCourseDealInfoModel::modelFromResponseJSONDictionary(kServerForm);
    ASSERT_TRUE(deal);
    // Joined values are set first, so that the comparison shows they stay out of the server form.
    deal->ownerUser = MVUserModel::create();
    deal->courseInfo = MVCourseInfoModel::create();
    deal->ownerStatus = 2;
    EXPECT_EQ(deal->responseJSONDictionary(), kServerForm);
    EXPECT_EQ(deal->propertyJSONDictionary(), std::nullopt);
    testing_support::expectEveryFieldRoundTrips(MVCourseDealInfoModel::modelClass());

    auto other = MVCourseDealInfoModel::create();
    // Nothing but the id is shared with the first purchase, so equality and hash must rest on
    // dealId.
    other->dealId = 41;
    EXPECT_TRUE(deal->isEqual(*other));
    EXPECT_EQ(deal->hash(), other->hash());
    other->dealId = 42;
    EXPECT_FALSE(deal->isEqual(*other));
}

TEST_F(CourseDealTest, UpdateSendsTheChoiceAndTakesTheAnsweredPurchase) {
    json answered = kServerForm;
    answered["uid"] = 3101;
    answered["clid"] = 4;
    service->on(apiPath("ugc/curriculum/buy/update"), FakeReply::envelope({{"ent", {{"info", answered}}}}));
    auto deal = MVCourseDealInfoModel::modelFromResponseJSONDictionary(kServerForm);
    // Set apart from the stype 0 in the answer: the request must carry 1, and the 0 found
    // afterwards can come only from the reply.
    deal->dealType = MVCourseDealTypeFreeTrial;
    auto owner = MVUserModel::create();
    deal->ownerUser = owner;
    bool done = false;
    deal->updateCourseDealInfoWithLevel(
        4, 3101, [&] { done = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    auto sent = service->requestsTo(apiPath("ugc/curriculum/buy/update"));
    ASSERT_EQ(sent.size(), 1u);
    const json expected = {{"kid", 7}, {"sid", 41}, {"clid", 4}, {"tuid", 3101}, {"stype", 1}, {"ctype", 1}};
    for (const auto& [key, value] : expected.items())
        EXPECT_EQ(sent[0].json->at(key), value) << key;
    EXPECT_EQ(deal->ownerId, 3101);
    EXPECT_EQ(deal->levelId, 4);
    EXPECT_EQ(deal->dealType, 0);
    // The answer brings ids but no user, so the joined object stays the same one even though
    // ownerId went from 3100 to 3101.
    EXPECT_EQ(deal->ownerUser, owner);

    service->on(apiPath("ugc/curriculum/buy/update"), FakeReply::envelope({}, -3, "busy"));
    std::optional<std::string> message;
    deal->updateCourseDealInfoWithLevel(5, 3102, nullptr,
                                        [&](const QBError& error) { message = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return message.has_value(); }));
    EXPECT_EQ(message, "busy");
    // A refused update leaves the values of the last accepted one, not the 5 and 3102 just asked
    // for.
    EXPECT_EQ(deal->levelId, 4);
    EXPECT_EQ(deal->ownerId, 3101);
}

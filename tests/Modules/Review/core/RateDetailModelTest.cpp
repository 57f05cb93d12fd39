// The per-category scale: reads by index, the average's text and the comparison of a score with its average,
// both read in single precision.

#include "Modules/ShellTest.h"

#include "People/MVRateDetailModel.h"
#include "Review/MVEvaluateForStudentModel.h"
#include "Review/MVEvaluateModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using nlohmann::json;

// Checks the rating models without any service: they are built straight from JSON or by hand and
// read back. The scale is tested through its static functions for the comparison and the average's
// text, and through the reads by index. The last test covers the two evaluation models, with their
// keys, duration text and equality. ShellTest supplies the interface language, which one test
// switches midway, so its Chinese reads must come before the switch.
class RateDetailModelTest : public ShellTest {};

TEST_F(RateDetailModelTest, TypeComparesScoreWithAverageAtTwoDecimals) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double score, average;
        int64_t type;
    };
    // The order of steps matters: both values are rounded first, then tested for zero, then
    // compared. So 8.006 becomes 8.01 and lies above 8.00, while 0.004 becomes 0.00 and counts as
    // no score. A negative score is not taken for a missing one: -1 is simply below 8.
    const Case cases[] = {
        {"equal halves", 8.5, 8.5, MVRateDetailModel::kTypeEqual},
        {"no score", 0, 8.5, MVRateDetailModel::kTypeNone},
        {"no average", 8.5, 0, MVRateDetailModel::kTypeNone},
        {"below", 7.99, 8, MVRateDetailModel::kTypeBelow},
        {"above", 9.2, 8.5, MVRateDetailModel::kTypeAbove},
        // Two decimals after single precision: 9.996 reads 10.00, 8.004 reads 8.00.
        {"9.996 against 10", 9.996, 10, MVRateDetailModel::kTypeEqual},
        {"8.004 rounds to 8", 8.004, 8, MVRateDetailModel::kTypeEqual},
        {"8.006 rounds up", 8.006, 8, MVRateDetailModel::kTypeAbove},
        {"a score that rounds to 0", 0.004, 8, MVRateDetailModel::kTypeNone},
        {"not a number", nan, 8, MVRateDetailModel::kTypeNone},
        {"beyond float", 1e300, 8, MVRateDetailModel::kTypeAbove},
        {"infinite average", 8, inf, MVRateDetailModel::kTypeBelow},
        {"negative", -1, 8, MVRateDetailModel::kTypeBelow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MVRateDetailModel::typeWithScore(c.score, c.average), c.type);
        // The same pair is read through an instance as well, so the index read and the static
        // function cannot drift apart.
        auto detail = MVRateDetailModel::initWithRates(json::array({{{"score", c.score}, {"avgscore", c.average}}}));
        // NaN and infinity have no form in JSON, so the index read is compared for finite pairs
        // only.
        if (std::isfinite(c.score) && std::isfinite(c.average))
            EXPECT_EQ(detail->typeAtIndex(0), c.type);
    }
}

TEST_F(RateDetailModelTest, AverageTextReadsNoneBelowFiveHundredths) {
    // From 0.05 up an average is shown with two decimals, but 10 has one, so 9.996 rounds up and
    // reads 10.0. Values above the scale are held at 10, as 12 shows. A negative average gets
    // dashes instead of the text for none, although it too is below 0.05.
    const struct {
        double average;
        const char* text;
    } cases[] = {
        {8.5, "平均分 8.50"},   {0.04, "暂无平均分"}, {0.05, "平均分 0.05"},
        {9.996, "平均分 10.0"}, {0, "暂无平均分"},    {10, "平均分 10.0"},
        {12, "平均分 10.0"},    {-3, "平均分 --"},    {std::numeric_limits<double>::quiet_NaN(), "暂无平均分"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.average);
        EXPECT_EQ(MVRateDetailModel::averageScoreStringWithScore(c.average), c.text);
    }
    // Score and average are equal here, so the two texts differ only in the prefix that the
    // average carries.
    auto detail = MVRateDetailModel::initWithRates(json::array({{{"avgscore", 8.5}, {"score", 8.5}}}));
    EXPECT_EQ(detail->averageScoreStringAtIndex(0), "平均分 8.50");
    EXPECT_EQ(detail->scoreStringAtIndex(0), "8.50");
}

TEST_F(RateDetailModelTest, IndexReadsAnswerEmptyBeyondTheCategoriesAndForMissingKeys) {
    auto detail = MVRateDetailModel::initWithRates(json::array(
        {{{"key", "pronunciation"}, {"name", "发音"}, {"nameen", "Pronunciation"}, {"score", 9}, {"avgscore", 8}},
         {{"name", "耐心"}, {"nameen", ""}},
         "not a category"}));
    // The string entry is counted too, so an index keeps matching its position in the service's
    // array.
    ASSERT_EQ(detail->count(), 3u);
    EXPECT_EQ(detail->keyAtIndex(0), "pronunciation");
    EXPECT_EQ(detail->keyAtIndex(1), "");
    EXPECT_EQ(detail->nameAtIndex(0), "发音");
    EXPECT_EQ(detail->typeAtIndex(0), MVRateDetailModel::kTypeAbove);
    // Index 2 is in range but holds no object, 3 is one past the end, and the largest size_t would
    // wrap to 0 if a bounds check added one to it.
    for (size_t index : {size_t{2}, size_t{3}, std::numeric_limits<size_t>::max()}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(detail->keyAtIndex(index), "");
        EXPECT_EQ(detail->nameAtIndex(index), "");
        EXPECT_EQ(detail->typeAtIndex(index), MVRateDetailModel::kTypeNone);
    }
    EXPECT_EQ(detail->scoreStringAtIndex(3), "");
    EXPECT_EQ(detail->averageScoreStringAtIndex(3), "");

    // An English interface takes the English name where there is one.
    setChinese(false);
    // The same instance answers in the other language, so the name is chosen at each read and not
    // when the model is built.
    EXPECT_EQ(detail->nameAtIndex(0), "Pronunciation");
    // An empty English name counts as none, and the read falls back to the Chinese one.
    EXPECT_EQ(detail->nameAtIndex(1), "耐心");

    // Not an array: no categories.
    EXPECT_EQ(MVRateDetailModel::initWithRates(json{{"key", "x"}})->count(), 0u);

    // The file form keeps the categories under "rates"; anything else there reads as none.
    auto stored = detail->propertyJSONDictionary();
    ASSERT_TRUE(stored);
    // The array is stored whole, with the entry that is not a category, so indexes stay the same
    // after a round trip.
    EXPECT_EQ((*stored)["rates"], detail->rates);
    EXPECT_EQ(MVRateDetailModel::modelFromPropertyJSONDictionary(*stored)->keyAtIndex(0), "pronunciation");
    // Broken input still gives a model and not null, so a caller can ask for its count without a
    // check.
    for (const json& broken : {json{{"rates", "x"}}, json::object(), json{{"rates", 3}}}) {
        auto loaded = MVRateDetailModel::modelFromPropertyJSONDictionary(broken);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->count(), 0u) << broken.dump();
    }
}

TEST_F(RateDetailModelTest, RatingsReadTheServiceKeysAsSpelled) {
    // The odd spelling of user_reciever is the key the model reads; correcting it here would leave
    // receiveUserId unset.
    auto rating = MVEvaluateModel::modelFromResponseJSONDictionary({{"order_id", 41},
                                                                    {"time", 1709690400},
                                                                    {"text", "Great"},
                                                                    {"score", 9},
                                                                    {"call_duration", 3600},
                                                                    {"user_reciever", 3100},
                                                                    {"poster", {{"id", 2001}, {"name", "Tom"}}},
                                                                    {"receiver", "not a person"},
                                                                    {"audio", "https://example.invalid/a.m4a"},
                                                                    {"roomid", 88},
                                                                    {"cnplay", 3},
                                                                    {"sign_group", true}});
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->evaluateId, 41);
    EXPECT_EQ(rating->receiveUserId, 3100);
    ASSERT_TRUE(rating->user);
    EXPECT_EQ(rating->user->mid, 2001);
    // A receiver that is no object leaves the teacher null, while the receiver's id above comes
    // from its own key and survives.
    EXPECT_FALSE(rating->teacher);
    EXPECT_EQ(rating->roomId(), 88);
    EXPECT_EQ(rating->playTimes, 3);
    EXPECT_TRUE(rating->isVip);
    EXPECT_EQ(rating->durationString(), "60'0''");

    // Minutes do not carry into hours and seconds are not padded: 125 is 2 times 60 plus 5, so
    // 2'5'', and 3600 stays 60'0''.
    const struct {
        int64_t seconds;
        const char* text;
    } durations[] = {{59, "0'59''"}, {125, "2'5''"}, {3600, "60'0''"}, {0, "0'0''"}};
    for (const auto& d : durations) {
        // The text is worked out from duration at each call, so one rating can serve all the
        // cases.
        rating->duration = d.seconds;
        EXPECT_EQ(rating->durationString(), d.text);
        auto pending = MVEvaluateForStudentModel::create();
        pending->duration = d.seconds;
        EXPECT_EQ(pending->durationString(), d.text);
    }

    // Only the id is set, so equality cannot depend on the other fields. The pending evaluation
    // below has the same id but another type, and is not equal.
    auto same = MVEvaluateModel::create();
    same->evaluateId = 41;
    EXPECT_TRUE(rating->isEqual(*same));
    auto pending = MVEvaluateForStudentModel::create();
    pending->evaluateId = 41;
    EXPECT_FALSE(rating->isEqual(*pending));
}

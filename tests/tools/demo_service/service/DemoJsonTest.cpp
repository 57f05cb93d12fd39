/*
 * Checks how JSON values are read as typed optionals. Integers are clamped into the caller's
 * range, texts may carry a length limit, and a value of the wrong kind gives no value instead of a
 * conversion or an exception. The cases sit on the edges of int64_t, where a plain cast would
 * wrap.
 */
#include "DemoJson.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using nlohmann::json;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

TEST(DemoJson, NumbersAreClampedIntoTheirRangeAndOthersAreNone) {
    const demo::DemoRange range{-5, 100};
    struct Case {
        json value;
        std::optional<int64_t> read;
    };
    // A whole number written as a float counts as an integer, so 12.0 reads as 12, while 12.5 is
    // refused rather than rounded. Numbers in quotes, booleans and one-element arrays are not
    // converted.
    const Case cases[] = {
        {json::parse("12"), 12},
        {json::parse("-3"), -3},
        {json::parse("9223372036854775807"), 100},
        {json::parse("-9223372036854775808"), -5},
        // Unsigned beyond int64_t: the largest number, never -1.
        {json::parse("18446744073709551615"), 100},
        {json::parse("1e308"), 100},
        {json::parse("-1e308"), -5},
        {json::parse("12.0"), 12},
        {json::parse("12.5"), std::nullopt},
        {json::parse("\"12\""), std::nullopt},
        {json::parse("true"), std::nullopt},
        {json::parse("null"), std::nullopt},
        {json::parse("[12]"), std::nullopt},
        {json::parse("{\"a\":12}"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(demo::demoInteger(c.value, range), c.read) << c.value.dump();
        EXPECT_EQ(demo::demoInteger(json{{"n", c.value}}, "n", range), c.read) << c.value.dump();
        // The fallback 7 replaces a value of the wrong kind only; a number out of range is still
        // clamped, so 1e308 gives 100 here, not 7.
        EXPECT_EQ(demo::demoInteger(json{{"n", c.value}}, "n", range, 7), c.read.value_or(7)) << c.value.dump();
    }
}

TEST(DemoJson, TheWholeRangeHoldsItsEnds) {
    const demo::DemoRange all{kMin, kMax};
    EXPECT_EQ(demo::demoInteger(json::parse("9223372036854775807"), all), kMax);
    EXPECT_EQ(demo::demoInteger(json::parse("-9223372036854775808"), all), kMin);
    EXPECT_EQ(demo::demoInteger(json::parse("18446744073709551615"), all), kMax);
    // This is 2^63, one more than kMax; cast to int64_t it would turn into kMin.
    EXPECT_EQ(demo::demoInteger(json::parse("9223372036854775808"), all), kMax);
    EXPECT_EQ(demo::demoInteger(json::parse("1e19"), all), kMax);
    EXPECT_EQ(demo::demoInteger(json::parse("-1e19"), all), kMin);
    EXPECT_EQ(demo::demoInteger(json::parse("18446744073709551615"), demo::DemoRange{-10, -1}), -1);
}

TEST(DemoJson, AFieldOfAnotherKindOrOfNoObjectIsNone) {
    const json body = {{"text", "abc"}, {"flag", true}, {"number", 3}, {"long", std::string(20, 'x')}};
    EXPECT_EQ(demo::demoText(body, "text"), "abc");
    EXPECT_EQ(demo::demoText(body, "number"), std::nullopt);
    // The limit is inclusive: 20 characters pass a limit of 20 and fail one of 19, with no
    // truncation.
    EXPECT_EQ(demo::demoText(body, "long", 19), std::nullopt);
    EXPECT_EQ(demo::demoText(body, "long", 20), std::string(20, 'x'));
    EXPECT_EQ(demo::demoFlag(body, "flag"), true);
    EXPECT_EQ(demo::demoFlag(body, "number"), std::nullopt);
    EXPECT_EQ(demo::demoFlag(body, "missing"), std::nullopt);
    for (const json& notObject : {json::array({1, 2}), json(5), json(nullptr), json("x")}) {
        EXPECT_EQ(demo::demoInteger(notObject, "number", demo::kDemoIds), std::nullopt);
        EXPECT_EQ(demo::demoText(notObject, "text"), std::nullopt);
        EXPECT_EQ(demo::demoFlag(notObject, "flag"), std::nullopt);
    }
}

} // namespace

/*
 * Checks reading typed values out of JSON dictionaries, taking a link's query apart, and parsing
 * and writing JSON. The dictionary getters run against one shared constant dictionary. A value of
 * the wrong kind, a null and a missing key are treated alike there: the getter falls back to its
 * default. Parsing and writing report failure through an empty optional, and some failures also
 * write a log line, which LogCapture lets the tests compare.
 */
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBJSONAdditions.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::LogCapture;

namespace {

// Several values sit on an edge: text holds a digit but must not be read as a number, huge is the
// largest unsigned 64-bit value, wide is 2^32 + 1, and big lies far outside the integer types.
const json kDict = json::parse(R"({
    "text": "5", "number": 5, "fraction": 3.9, "negative": -3.9, "null": null, "yes": true, "no": false,
    "dict": {"k": 1}, "array": [1, 2], "zero": 0, "half": 0.5, "big": 1e300, "huge": 18446744073709551615,
    "wide": 4294967297, "seconds": 1457140000.25
})");

// An empty defaultValue means there is no fallback, and an empty expected means nothing is
// returned. A json null as defaultValue is something else: a default that is present but of the
// wrong kind.
struct ObjectCase {
    const char* key;
    QBJsonKind kind;
    std::optional<json> defaultValue;
    std::optional<json> expected;
};

TEST(QBDictionaryAdditions, ValueForKeyKeepsKindsApart) {
    // A value of the asked kind is returned unchanged; otherwise the default is put to the same
    // test. So a missing string with the number 5 as default gives nothing. Booleans pass as
    // numbers but stay booleans: yes gives true, not 1.
    const ObjectCase cases[] = {
        {"text", QBJsonKind::String, std::nullopt, json("5")},
        {"number", QBJsonKind::String, std::nullopt, std::nullopt},
        {"number", QBJsonKind::String, json("d"), json("d")},
        {"text", QBJsonKind::Number, std::nullopt, std::nullopt},
        {"number", QBJsonKind::Number, std::nullopt, json(5)},
        {"yes", QBJsonKind::Number, std::nullopt, json(true)},
        {"null", QBJsonKind::Number, json(1), json(1)},
        {"null", QBJsonKind::Array, std::nullopt, std::nullopt},
        {"missing", QBJsonKind::String, json(5), std::nullopt},
        {"missing", QBJsonKind::String, json(nullptr), std::nullopt},
        {"missing", QBJsonKind::Dictionary, json::object({{"d", 1}}), json::object({{"d", 1}})},
        {"array", QBJsonKind::Dictionary, json::array(), std::nullopt},
        {"dict", QBJsonKind::Dictionary, std::nullopt, json::object({{"k", 1}})},
        {"array", QBJsonKind::Array, std::nullopt, json::array({1, 2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " kind " + std::to_string(static_cast<int>(c.kind)));
        EXPECT_EQ(valueForKey(kDict, c.key, c.kind, c.defaultValue), c.expected);
    }
}

TEST(QBDictionaryAdditions, ObjectGettersAndTheirDefaults) {
    EXPECT_EQ(stringValueForKey(kDict, "text"), "5");
    EXPECT_EQ(stringValueForKey(kDict, "number"), std::nullopt);
    EXPECT_EQ(stringValueForKey(kDict, "missing", ""), "");
    EXPECT_EQ(stringValueForKey(kDict, "missing", 5), std::nullopt);
    EXPECT_EQ(numberValueForKey(kDict, "text"), std::nullopt);
    EXPECT_EQ(numberValueForKey(kDict, "text", 7), json(7));

    // With the default left out, arrays and dictionaries fall back to an empty container, so the
    // result can be looped over. Passing std::nullopt turns that off.
    EXPECT_EQ(arrayValueForKey(kDict, "null"), json::array());
    EXPECT_EQ(arrayValueForKey(kDict, "null", std::nullopt), std::nullopt);
    EXPECT_EQ(arrayValueForKey(kDict, "dict"), json::array());
    EXPECT_EQ(dictionaryValueForKey(kDict, "array"), json::object());
    EXPECT_EQ(dictionaryValueForKey(kDict, "dict"), json::object({{"k", 1}}));
    EXPECT_TRUE(dictionaryValueForKey(kDict, "missing").is_object());
    EXPECT_TRUE(arrayValueForKey(kDict, "missing").is_array());
}

TEST(QBDictionaryAdditions, DatesAreReadFromNumbersOnly) {
    // The number is handed back as it stands, fraction included. The text "5" is not parsed and
    // gives the default or nothing.
    EXPECT_EQ(dateValueForKey(kDict, "seconds"), 1457140000.25);
    EXPECT_EQ(dateValueForKey(kDict, "text"), std::nullopt);
    EXPECT_EQ(dateValueForKey(kDict, "text", 10.0), 10.0);
    EXPECT_EQ(dateValueForKey(kDict, "missing"), std::nullopt);
}

// What each getter should return for a key; integer serves both integerValueForKey and
// int64ValueForKey.
struct ScalarCase {
    const char* key;
    int64_t integer;
    int32_t int32;
    double doubleValue;
    float floatValue;
    bool boolean;
};

// Defaults of 11 / 12 / 1.5 / 2.5f / true show where the default is taken.
TEST(QBDictionaryAdditions, ScalarGettersConvertNumbersOnly) {
    // Integers are cut toward zero, so -3.9 gives -3. Truth is judged on the number itself, which
    // is why 0.5 is true though its integer is 0. The value of huge is 64 one bits, read as -1 in
    // both widths; the low 32 bits of wide are 1. 1e300 is beyond the largest float and becomes
    // infinity.
    const ScalarCase cases[] = {
        {"number", 5, 5, 5.0, 5.0f, true},
        {"fraction", 3, 3, 3.9, 3.9f, true},
        {"negative", -3, -3, -3.9, -3.9f, true},
        {"half", 0, 0, 0.5, 0.5f, true},
        {"zero", 0, 0, 0.0, 0.0f, false},
        {"yes", 1, 1, 1.0, 1.0f, true},
        {"no", 0, 0, 0.0, 0.0f, false},
        {"text", 11, 12, 1.5, 2.5f, true},
        {"null", 11, 12, 1.5, 2.5f, true},
        {"dict", 11, 12, 1.5, 2.5f, true},
        {"missing", 11, 12, 1.5, 2.5f, true},
        // Out of range: floating values clamp, wide integers keep their low bits.
        {"big", INT64_MAX, INT32_MAX, 1e300, std::numeric_limits<float>::infinity(), true},
        {"huge", -1, -1, 18446744073709551615.0, 18446744073709551615.0f, true},
        {"wide", 4294967297, 1, 4294967297.0, 4294967297.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(integerValueForKey(kDict, c.key, 11), c.integer);
        EXPECT_EQ(int64ValueForKey(kDict, c.key, 11), c.integer);
        EXPECT_EQ(intValueForKey(kDict, c.key, 12), c.int32);
        EXPECT_EQ(doubleValueForKey(kDict, c.key, 1.5), c.doubleValue);
        EXPECT_EQ(floatValueForKey(kDict, c.key, 2.5f), c.floatValue);
        EXPECT_EQ(boolValueForKey(kDict, c.key, true), c.boolean);
    }
    // Without a default the scalar getters fall back to zero or false.
    EXPECT_EQ(integerValueForKey(kDict, "text"), 0);
    EXPECT_EQ(intValueForKey(kDict, "missing"), 0);
    EXPECT_FALSE(boolValueForKey(kDict, "missing"));
    EXPECT_EQ(doubleValueForKey(kDict, "null"), 0.0);
}

TEST(QBDictionaryAdditions, ReceiverThatIsNotADictionaryAnswersDefaults) {
    // Each of these behaves like a dictionary without the key. nlohmann's own at would throw on
    // them when asked for a key.
    for (const json& receiver : {json(nullptr), json::array({1}), json("text"), json(3)}) {
        EXPECT_EQ(stringValueForKey(receiver, "a", "d"), "d");
        EXPECT_EQ(intValueForKey(receiver, "a", 4), 4);
        EXPECT_EQ(dictionaryValueForKey(receiver, "a"), json::object());
    }
}

// A json made from a list of pairs that each begin with a string becomes an object, so expected is
// written as keys and values.
struct QueryCase {
    const char* link;
    json expected;
};

TEST(QBDictionaryAdditions, ParseQueryString) {
    // What stands before the first question mark goes under url. A pair without an equals sign is
    // dropped, one with an empty value is kept. Text after a second question mark or a second
    // equals sign is ignored, so a=1?b=2 and a=1=2 both give 1. A later pair replaces an earlier
    // one, and a parameter named url even replaces the link's own. A plus sign stays a plus sign.
    const QueryCase cases[] = {
        {"scheme://jump/?teacher_id=7&course_type=1",
         {{"url", "scheme://jump/"}, {"teacher_id", "7"}, {"course_type", "1"}}},
        {"x?a%20b=c%2Fd", {{"url", "x"}, {"a b", "c/d"}}},
        {"x?flag", {{"url", "x"}}},
        {"x?a=1&", {{"url", "x"}, {"a", "1"}}},
        {"plain", {{"url", "plain"}}},
        {"x?", {{"url", "x"}}},
        {"x?a=1?b=2", {{"url", "x"}, {"a", "1"}}},
        {"x?a=1=2&b=", {{"url", "x"}, {"a", "1"}, {"b", ""}}},
        {"x?a=1&a=2&url=y", {{"url", "y"}, {"a", "2"}}},
        {"x?a+b=%E4%B8%AD", {{"url", "x"}, {"a+b", "中"}}},
        // Escapes that do not decode to UTF-8 add nothing.
        {"x?a=%zz&b=%E4&c=%4&d=1", {{"url", "x"}, {"d", "1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(parseQueryString(c.link), c.expected);
    }
}

// Links carry tokens and ids; reading one writes none of it to the log.
TEST(QBDictionaryAdditions, ParseQueryStringLogsNothing) {
    // Capture has to begin before the call, or its lines would be missed.
    LogCapture log;
    parseQueryString("https://example.test/pay?token=4f9a1c&order_id=77");
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

// A null log pointer means that no line may be written, not that the log goes unchecked.
struct ParseCase {
    std::optional<std::string> data;
    std::optional<json> dictionary;
    std::optional<json> array;
    const char* dictionaryLog;
    const char* arrayLog;
};

TEST(QBJSONAdditions, ParsingDictionariesAndArrays) {
    // Two refusals are logged: absent data, and readable JSON whose top level is the other
    // container. Data that cannot be parsed, such as an unclosed brace or a byte that is not
    // UTF-8, gives nothing and logs nothing.
    const ParseCase cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "error: data is nil", "error: data is nil"},
        {std::string("[1,2]"), std::nullopt, json::array({1, 2}), "error: data not a NSDictionary json", nullptr},
        {std::string(R"({"a":1})"), json::object({{"a", 1}}), std::nullopt, nullptr, "error: data not a NSArray json"},
        {std::string("{"), std::nullopt, std::nullopt, nullptr, nullptr},
        {std::string(""), std::nullopt, std::nullopt, nullptr, nullptr},
        // A bare value at the top level is refused as unreadable.
        {std::string("5"), std::nullopt, std::nullopt, nullptr, nullptr},
        {std::string("\"s\""), std::nullopt, std::nullopt, nullptr, nullptr},
        {std::string("{\"a\":\"\xff\"}"), std::nullopt, std::nullopt, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.value_or("<nothing>"));
        {
            // Each function gets a capture in a block of its own, so the first one's lines are not
            // counted for the second.
            LogCapture log;
            EXPECT_EQ(dictionaryWithJsonData(c.data), c.dictionary);
            EXPECT_EQ(log.lines(),
                      c.dictionaryLog ? std::vector<std::string>{c.dictionaryLog} : std::vector<std::string>{});
        }
        {
            LogCapture log;
            EXPECT_EQ(arrayWithJsonData(c.data), c.array);
            EXPECT_EQ(log.lines(), c.arrayLog ? std::vector<std::string>{c.arrayLog} : std::vector<std::string>{});
        }
    }
    EXPECT_EQ(dictionaryWithJsonString(R"({"中":[true]})"), json::object({{"中", json::array({true})}}));
    EXPECT_EQ(arrayWithJsonString("[{}]"), json::array({json::object()}));
}

TEST(QBJSONAdditions, WritingDictionariesAndArrays) {
    json dict = {{"a", 1}};
    // A dictionary's text form is spread over lines, so it is checked by parsing it back and not
    // by its layout. The array text and both data forms are compact and compared exactly.
    auto pretty = toJsonString(dict);
    ASSERT_TRUE(pretty);
    EXPECT_NE(pretty->find('\n'), std::string::npos);
    EXPECT_EQ(json::parse(*pretty), dict);
    EXPECT_EQ(toJsonData(dict), R"({"a":1})");
    EXPECT_EQ(toJsonString(json::array({1})), "[1]");
    EXPECT_EQ(toJsonData(json::array({1, "b"})), R"([1,"b"])");
    // A bare number is refused in writing, as it is in parsing.
    EXPECT_EQ(toJsonData(json(5)), std::nullopt);

    // Text that is not UTF-8 cannot be written; the dictionary's text form logs why.
    json broken = {{"a", "\xff"}};
    EXPECT_EQ(toJsonData(broken), std::nullopt);
    // Opened after toJsonData has run, so the one line counted below belongs to toJsonString.
    LogCapture log;
    EXPECT_EQ(toJsonString(broken), std::nullopt);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST(QBJSONAdditions, DictionaryAtIndex) {
    json array = json::array({json::object({{"a", 1}}), 2});
    LogCapture log;
    // An element that is not a dictionary gives nothing and stays silent; an index past the end
    // gives nothing and logs. One capture spans both, so the silent calls must come first.
    EXPECT_EQ(dictionaryAtIndex(array, 0), json::object({{"a", 1}}));
    EXPECT_EQ(dictionaryAtIndex(array, 1), std::nullopt);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(dictionaryAtIndex(array, 2), std::nullopt);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"invalid index: 2, count: 2"});
}

} // namespace

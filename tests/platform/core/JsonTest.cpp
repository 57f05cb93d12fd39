#include <gtest/gtest.h>

#include <string>

#include "platform/Json.h"

namespace {

std::string nested(std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonTest, DepthIsCountedOutsideStringsOnly) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    const Case cases[] = {
        {"1", 0},
        {"[]", 1},
        {R"({"a":[{"b":[]}]})", 4},
        {R"(["[[[[", "\"[[["])", 1},
        {R"({"a":"}}}}"})", 1},
        {"]]]][[", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::jsonNestingDepth(c.text), c.depth) << c.text;
    }
}

TEST(JsonTest, HostileNestingIsRefusedWithoutRecursing) {
    for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
        std::string deep = open == '[' ? nested(100000, '[', ']') : std::string();
        if (open == '{') {
            for (int i = 0; i < 100000; ++i)
                deep += "{\"a\":";
            deep += "1" + std::string(100000, '}');
        }
        EXPECT_TRUE(platform::parseJson(deep).is_discarded());
    }
}

TEST(JsonTest, NestingAtTheLimitParsesAndOneMoreDoesNot) {
    EXPECT_FALSE(platform::parseJson(nested(platform::kMaxJsonDepth, '[', ']')).is_discarded());
    EXPECT_TRUE(platform::parseJson(nested(platform::kMaxJsonDepth + 1, '[', ']')).is_discarded());
    EXPECT_TRUE(platform::parseJson(nested(3, '[', ']'), 2).is_discarded());
}

TEST(JsonTest, BadTextIsDiscardedNotThrown) {
    for (std::string_view text : {"", "{", "[1,", "\xff\xfe", "nul", "{\"a\":\"\xc3\"}"}) {
        EXPECT_TRUE(platform::parseJson(text).is_discarded()) << text;
    }
    EXPECT_EQ(platform::parseJson(R"({"a":[1,2]})")["a"][1], 2);
}

} // namespace

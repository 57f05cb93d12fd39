/*
 * Holds the platform's JSON depth counter, parser and writer to their rules, mostly by using the
 * nlohmann library as the reference. The parser has to accept and refuse the same texts and give
 * values of the same kinds, and the writer has to produce the same bytes. Tables cover known
 * borders and seeded random rounds mix them. Two departures from the library are tested apart: a
 * limit on nesting, and the refusal of text behind a NUL byte. Refusal shows as a discarded value,
 * not as an exception.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "platform/Json.h"

namespace {

// nested(3, '[', ']') gives "[[[]]]", which is valid JSON for any depth from 1 up when used with
// square brackets.
std::string nested(std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonTest, DepthIsCountedOutsideStringsOnly) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    // The expected number is the most brackets open at once. In "]]]][[" the stray closers do not
    // push the count below 0, so the two openers give 2. With three backslashes before a quote,
    // the first two form a pair and the third escapes the quote, so the string runs on over "[["
    // and only the outer and the empty array count.
    const Case cases[] = {
        {"1", 0},
        {"[]", 1},
        {R"({"a":[{"b":[]}]})", 4},
        {R"(["[[[[", "\"[[["])", 1},
        {R"({"a":"}}}}"})", 1},
        {"]]]][[", 2},
        // Runs of backslashes before a quote: even runs end the string, odd ones escape the quote.
        {R"(["a\\", [[]]])", 3},
        {R"(["a\\\"[[", []])", 2},
        {R"(["\\\\", ["\\\\\"]"]])", 2},
        {R"(["\"], [[[)", 1},
        {R"(["never closed [[[)", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::jsonNestingDepth(c.text), c.depth) << c.text;
    }
}

// A parser that calls itself for each level could run out of stack at 100000 levels, so the
// refusal has to come before any such descent.
TEST(JsonTest, HostileNestingIsRefusedWithoutRecursing) {
    for (auto [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
        std::string deep = open == '[' ? nested(100000, '[', ']') : std::string();
        // An object needs a key at each level, so this text is built up by hand instead of by
        // nested().
        if (open == '{') {
            for (int i = 0; i < 100000; ++i)
                deep += "{\"a\":";
            // The inner 1 and the closing braces complete the text, which leaves its depth as the
            // only ground for refusal.
            deep += "1" + std::string(100000, '}');
        }
        EXPECT_TRUE(platform::parseJson(deep).is_discarded());
    }
}

TEST(JsonTest, NestingAtTheLimitParsesAndOneMoreDoesNot) {
    EXPECT_FALSE(platform::parseJson(nested(platform::kMaxJsonDepth, '[', ']')).is_discarded());
    EXPECT_TRUE(platform::parseJson(nested(platform::kMaxJsonDepth + 1, '[', ']')).is_discarded());
    // The second argument sets a lower limit for this call: three levels against two.
    EXPECT_TRUE(platform::parseJson(nested(3, '[', ']'), 2).is_discarded());
}

TEST(JsonTest, BadTextIsDiscardedNotThrown) {
    // The last text has a lead byte, 0xC3, followed by the closing quote instead of a continuation
    // byte.
    for (std::string_view text : {"", "{", "[1,", "\xff\xfe", "nul", "{\"a\":\"\xc3\"}"}) {
        EXPECT_TRUE(platform::parseJson(text).is_discarded()) << text;
    }
    // A good text as a counter-check, since a parser that refused everything would pass the loop
    // above.
    EXPECT_EQ(platform::parseJson(R"({"a":[1,2]})")["a"][1], 2);
}

} // namespace

namespace {

// No indentation, bytes outside ASCII kept as they are, and broken UTF-8 replaced by U+FFFD, where
// the default handler would throw.
std::string libraryText(const nlohmann::json& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

TEST(JsonTextTest, WritesTheLibrarysBytes) {
    // Filled by a loop because the first character is NUL, which would end a plain literal.
    std::string controls;
    for (int c = 0; c < 0x20; ++c)
        controls.push_back(static_cast<char>(c));
    // Besides plain values this takes in what JSON has no form for. The library writes NaN as
    // null, binary data as an object with bytes and subtype, and a discarded value as a fixed
    // marker, and the writer has to do the same.
    const nlohmann::json values[] = {
        nullptr,
        true,
        false,
        0,
        -1,
        INT64_MIN,
        INT64_MAX,
        UINT64_MAX,
        1.5,
        -0.0,
        1e300,
        std::numeric_limits<double>::quiet_NaN(),
        "",
        controls,
        "\x7f/\"\\ quote and slash",
        "老师好, lesson 1 明天见 😀",
        "twelve bytes"
        "\n"
        "then more",
        // Not UTF-8: overlong, surrogate, past U+10FFFF, cut short, lone continuation, mixed.
        "\xC0\x80",
        "\xED\xA0\x80",
        "\xF4\x90\x80\x80",
        "\xE4\xBD",
        "\x80"
        "abc",
        "ab\xFF"
        "cd\xE4\xBD\xA0"
        "efghijkl\xE4",
        nlohmann::json::object(),
        nlohmann::json::array(),
        {{"b", {1, 2, {{"c", nullptr}}}}, {"a", "x"}, {"\xFFkey\n", 2.25}, {"老师", nlohmann::json::array()}},
        nlohmann::json::binary({1, 2, 3}, 7),
        nlohmann::json(nlohmann::json::value_t::discarded),
    };
    for (const auto& value : values)
        EXPECT_EQ(platform::jsonText(value), libraryText(value)) << libraryText(value);
}

TEST(JsonTextTest, RandomTextMatchesTheLibrary) {
    // Bytes picked to hit every branch: plain ASCII, escapes, lead and continuation bytes of each length.
    const std::string alphabet =
        std::string("aZ \"\\/\x01\x1f\x7f") + "\xC2\xDF\xE0\xE4\xED\xEF\xF0\xF4\xF5\x80\x8F\x90\x9F\xA0\xBF\xFF";
    // The seed is fixed, so each run tries the same texts and a failure can be repeated.
    std::mt19937 random(20261214);
    for (int round = 0; round < 5000; ++round) {
        // Lengths from 0 to 39, so broken sequences fall at varying offsets and also right at the
        // end.
        std::string text(random() % 40, 'a');
        for (auto& c : text)
            c = alphabet[random() % alphabet.size()];
        // The same text is tried as a key, as a member's value and inside an array.
        const nlohmann::json value = {{text, text}, {"list", {text, 1}}};
        ASSERT_EQ(platform::jsonText(value), libraryText(value))
            << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    }
}

namespace {

// Same kinds all the way down (an unsigned 5 is not an integer 5) and equal values.
bool sameValue(const nlohmann::json& a, const nlohmann::json& b) {
    // Comes first because the library's == treats numbers of different kinds as equal when their
    // values match.
    if (a.type() != b.type())
        return false;
    if (a.is_object()) {
        if (a.size() != b.size())
            return false;
        // Objects keep their keys sorted, so equal ones can be walked in step. The size check
        // above keeps ib from running past its end.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib)
            if (ia.key() != ib.key() || !sameValue(*ia, *ib))
                return false;
        return true;
    }
    if (a.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!sameValue(a[i], b[i]))
                return false;
        return true;
    }
    // Compares the bits, since == holds between 0.0 and -0.0 and would hide a lost sign.
    if (a.is_number_float())
        return std::memcmp(&a.get_ref<const double&>(), &b.get_ref<const double&>(), sizeof(double)) == 0;
    // Two discarded values count as the same without relying on ==. The types already match here,
    // so looking at a is enough.
    return a.is_discarded() || a == b;
}

void expectParsedAsTheLibraryDoes(const std::string& text) {
    const auto ours = platform::parseJson(text);
    // No callback and no exceptions: the library then reports bad text as a discarded value, which
    // can be compared like any other result.
    const auto library = nlohmann::json::parse(text, nullptr, false);
    EXPECT_TRUE(sameValue(ours, library))
        << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) << " ours " << ours.dump()
        << " library " << library.dump();
}

} // namespace

TEST(JsonParseTest, AcceptsAndRefusesWhatTheLibraryDoes) {
    // Many neighbours lie on either side of a border. 18446744073709551615 still fits an unsigned
    // 64-bit integer, while one more turns into a floating-point number. 1e308 fits a double and
    // 1e309 does not. A surrogate pair is tried whole, then with either half missing or wrongly
    // followed.
    const std::string cases[] = {
        "",
        " ",
        "null",
        "true",
        "false",
        "nul",
        "truex",
        "0",
        "-0",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "1e+",
        "1E-2",
        "-12.5e3",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "18446744073709551615",
        "18446744073709551616",
        "1e308",
        "1e309",
        "-1e400",
        "1e-400",
        "4.9e-324",
        "2.2250738585072011e-308",
        "0.1",
        "123456789012345678901234567890",
        "+1",
        "NaN",
        "Infinity",
        R"("")",
        R"("a)",
        R"("\"\\\/\b\f\n\r\t")",
        R"("\u0000\u001f\u00e9\u4e2d")",
        R"("\uD83D\uDE00")",
        R"("\uD83D")",
        R"("\uDE00")",
        R"("\uD83Dx")",
        R"("\uD83D\u0041")",
        R"("\u12")",
        R"("\uzzzz")",
        R"("\x")",
        "\"raw\ttab\"",
        "\"\x7f\"",
        "\"\xC3\xA9\"",
        "\"\xC3\"",
        "\"\xED\xA0\x80\"",
        "\"\xF4\x90\x80\x80\"",
        "\xEF\xBB\xBF{}",
        "\xEF\xBB{}",
        "[]",
        "[1,]",
        "[,1]",
        "[1 2]",
        "[1,2]",
        " [ 1 , [ ] , { } ] ",
        "{}",
        R"({"a":1,"a":2})",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({1:2})",
        R"({"a":1}x)",
        R"({"a":[{"b":null}]})",
        "[1]]",
        "[[1]",
        "{\"a\":\"\xE4\xB8\xAD\xE6\x96\x87 long enough to fill blocks\"}",
        "[\"\\u00\"]",
        std::string("[1,\0]", 5),
        "\t\r\n 7 \n",
    };
    for (const auto& text : cases)
        expectParsedAsTheLibraryDoes(text);
}

TEST(JsonParseTest, MutatedTextParsesAsTheLibraryParsesIt) {
    const std::string seeds[] = {
        R"({"type":2001,"mid":42,"ios_xpns_notify":true,"data":{"chat_id":1000,"seq":-7},"aps":{"badge":1,"alert":{"body":"A new message 老师好"}}})",
        R"([1.5e-3,-0,18446744073709551615,"\u4e2d\uD83D\uDE00\n",[],{},null,false])",
    };
    // Pieces likely to upset the structure: quotes, brackets, a begun escape, parts of numbers and
    // single bytes of a longer UTF-8 sequence.
    const std::string inserts[] = {"\"", "\\", "\\u", "{", "}", "[",    "]",    ",",
                                   ":",  "-",  "e",   ".", "0", "\xE4", "\x80", " "};
    std::mt19937 random(1214);
    for (int round = 0; round < 20000; ++round) {
        std::string text = seeds[random() % 2];
        // One to three edits, each applied to the result of the one before.
        for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
            // The position may equal the length, so an insert can also append.
            const std::size_t at = random() % (text.size() + 1);
            switch (random() % 3) {
            case 0:
                text.insert(at, inserts[random() % std::size(inserts)]);
                break;
            case 1:
                // At the very end there is nothing to erase. Elsewhere one to three bytes go,
                // which may cut a character or an escape in half.
                if (at < text.size())
                    text.erase(at, 1 + random() % 3);
                break;
            default:
                // Cuts the text off at this point, possibly down to nothing.
                text.resize(at);
                break;
            }
        }
        expectParsedAsTheLibraryDoes(text);
        // The helper uses EXPECT, which does not stop the loop, so this keeps one fault from being
        // reported thousands of times.
        if (HasFailure())
            break;
    }
}

// The length of 10 keeps the bytes behind the NUL in the string: 2 for the first object, the NUL
// and 7 for the second.
TEST(JsonParseTest, TextAfterTheValueIsRefusedAlsoBehindANulByte) {
    // The library stops at a NUL byte and would hand back the {} before it.
    EXPECT_TRUE(platform::parseJson(std::string("{}\0{\"a\":1}", 10)).is_discarded());
    EXPECT_TRUE(platform::parseJson("{} {}").is_discarded());
}

/*
 * Checks which byte sequences count as valid UTF-8, and that percent decoding refuses a text whole
 * when an escape is incomplete or the decoded bytes are not valid UTF-8.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Utf8Test, ValidityRefusesMalformedSequences) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The last case passes its length because a zero byte would otherwise end the literal; inside
    // a text that byte is valid.
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"中文 and 😀", true},
        {std::string("\xC0\xAF"), false},         // overlong "/"
        {std::string("\xE0\x80\xAF"), false},     // overlong, three bytes
        {std::string("\xED\xA0\x80"), false},     // a surrogate
        {std::string("\xF4\x90\x80\x80"), false}, // past U+10FFFF
        {std::string("\xE4\xB8"), false},         // cut short
        {std::string("\x80"), false},             // a lone continuation byte
        {std::string("\xFF"), false},
        {std::string("a\0b", 3), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(platform::utf8::isValid(c.bytes), c.valid);
    }
}

TEST(Utf8Test, PercentDecodingNeedsWholeEscapesAndUtf8) {
    struct Case {
        const char* text;
        std::optional<std::string> decoded;
    };
    // Validity is judged on the decoded bytes together: "%E4%B8%AD" is one character, while "%FF"
    // is a proper escape for a byte that UTF-8 does not allow. A "+" stays a plus and does not
    // become a space.
    const Case cases[] = {
        {"a%20b", "a b"},      {"%E4%B8%AD", "中"},    {"100%", std::nullopt},
        {"%4", std::nullopt},  {"%zz", std::nullopt},  {"%C0%AF", std::nullopt}, // decodes to an overlong form
        {"%FF", std::nullopt}, {"+stays+", "+stays+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::utf8::percentDecode(c.text), c.decoded);
    }
}

} // namespace

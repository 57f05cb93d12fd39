/*
 * Checks the conversion between UTF-8 text and UTF-16 units, and the lengths, substrings and
 * offsets counted in those units. The hard cases are characters of two units, which a cut can
 * split, and malformed bytes, which count as one unit each and turn into the replacement
 * character. The cases are tables of inputs with their expected results.
 */
#include "platform/Utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace utf16 = platform::utf16;

namespace {

// "😀" is U+1F600, two UTF-16 units; "中文" is one unit per character.
const std::string kEmoji = "\xF0\x9F\x98\x80";
// Six bytes but two units, so a mix-up of bytes and units shows.
const std::string kChinese = "\xE4\xB8\xAD\xE6\x96\x87";
// U+FFFD, the replacement character, as its three UTF-8 bytes.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf16Test, LengthAndRoundTrip) {
    struct Case {
        std::string name;
        std::string text;
        size_t units;
        size_t characters;
        std::string roundTrip; // what comes back through UTF-16
    };
    // "mixed" has 1 + 2 + 2 + 1 = 6 units but 5 characters, as only the emoji takes two units. The
    // literal "a\x80" is kept apart from "b" because a hex escape would take the "b" as a further
    // digit.
    const Case cases[] = {
        {"empty", "", 0, 0, ""},
        {"ascii", "hello", 5, 5, "hello"},
        {"chinese", kChinese, 2, 2, kChinese},
        {"emoji", kEmoji, 2, 1, kEmoji},
        {"mixed", "a" + kEmoji + kChinese + "b", 6, 5, "a" + kEmoji + kChinese + "b"},
        {"two-byte", "\xC3\xA9", 1, 1, "\xC3\xA9"},
        {"stray continuation", std::string("a\x80") + "b", 3, 3, "a" + kReplacement + "b"},
        {"invalid lead", "\xFF\xFE", 2, 2, kReplacement + kReplacement},
        // A cut-off sequence: each of its bytes is one replacement.
        {"truncated", "\xE4\xB8", 2, 2, kReplacement + kReplacement},
        {"overlong slash", "\xC0\xAF", 2, 2, kReplacement + kReplacement},
        {"encoded surrogate", "\xED\xA0\x80", 3, 3, kReplacement + kReplacement + kReplacement},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 4, 4, kReplacement + kReplacement + kReplacement + kReplacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16::length(c.text), c.units);
        EXPECT_EQ(utf16::toUtf16(c.text).size(), c.units);
        EXPECT_EQ(utf16::characterCount(c.text), c.characters);
        EXPECT_EQ(utf16::toUtf8(utf16::toUtf16(c.text)), c.roundTrip);
    }
}

TEST(Utf16Test, EmojiEncodesAsSurrogatePair) {
    // 0x1F600 - 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(utf16::toUtf16(kEmoji), (std::u16string{0xD83D, 0xDE00}));
    EXPECT_EQ(utf16::toUtf8(std::u16string{0xD83D, 0xDE00}), kEmoji);
    // Lone halves, in either order, have no UTF-8 form.
    EXPECT_EQ(utf16::toUtf8(std::u16string{0xDE00, 0xD83D, u'x'}), kReplacement + kReplacement + "x");
}

TEST(Utf16Test, Substrings) {
    struct Case {
        std::string name;
        std::string text;
        size_t start;
        size_t count;
        std::string units;           // substring
        std::string wholeCharacters; // substringWholeCharacters
    };
    const std::string mixed = "a" + kEmoji + "b";
    // In "mixed" a is unit 0, the emoji units 1 and 2, and b unit 3. Two units from 2 cover the
    // emoji's second half and b: the plain substring shows the half as a replacement, the other
    // drops it. A count past the end is cut to what is left.
    const Case cases[] = {
        {"ascii", "hello", 1, 3, "ell", "ell"},
        {"chinese", kChinese, 1, 1, "\xE6\x96\x87", "\xE6\x96\x87"},
        {"whole emoji", mixed, 1, 2, kEmoji, kEmoji},
        {"end cuts emoji", mixed, 0, 2, "a" + kReplacement, "a"},
        {"start cuts emoji", mixed, 2, 2, kReplacement + "b", "b"},
        {"inside emoji only", kEmoji, 0, 1, kReplacement, ""},
        {"both ends cut", kEmoji + kEmoji, 1, 2, kReplacement + kReplacement, ""},
        {"count past end", "hello", 3, 100, "lo", "lo"},
        {"start past end", "hello", 9, 2, "", ""},
        {"huge count", "hello", 0, std::string::npos, "hello", "hello"},
        {"zero count", "hello", 2, 0, "", ""},
        {"invalid byte is a unit", std::string("a\xFF") + "b", 1, 2, kReplacement + "b", kReplacement + "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16::substring(c.text, c.start, c.count), c.units);
        EXPECT_EQ(utf16::substringWholeCharacters(c.text, c.start, c.count), c.wholeCharacters);
    }
    EXPECT_EQ(utf16::prefix(mixed, 3), "a" + kEmoji);
}

TEST(Utf16Test, UnitIndexToByteOffset) {
    const std::string text = "a" + kEmoji + kChinese; // units: a=0, emoji=1..2, 中=3, 文=4
    struct Case {
        size_t unit;
        size_t byte;
    };
    // Unit 2 lies inside the emoji and maps back to its first byte, 1. The emoji's four bytes put
    // the next character at 5, and a unit past the end gives the text's length, 11.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 5}, {4, 8}, {5, 11}, {50, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(utf16::unitIndexToByteOffset(text, c.unit), c.byte) << "unit " << c.unit;
}

} // namespace

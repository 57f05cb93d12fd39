// Titles and texts cut to the social kits' limits: by UTF-16 units and by display units, never inside a
// character as a reader sees it.

#include "Share/QBSocialArgumentProcess.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using Process = QBSocialArgumentProcess;

std::string repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

const std::string kSmile = "\xF0\x9F\x98\x80";                              // U+1F600, a surrogate pair
const std::string kThumbDark = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";          // thumbs up with a skin tone: 4 units
const std::string kFlagCN = "\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3";             // two regional indicators: 4 units
const std::string kAcute = "\xCC\x81";                                      // U+0301 combining acute accent
const std::string kFamily = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"; // man ZWJ woman: 5 units

} // namespace

TEST(SocialArgumentTextTest, CutsByUtf16UnitsBetweenWholeCharacters) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"abc", 3, "abc"},  // exactly at the limit
        {"abcd", 3, "abc"}, // one over
        {"中文字", 2, "中文"},
        {"ab" + kSmile, 4, "ab" + kSmile},
        {"ab" + kSmile, 3, "ab"}, // the pair is not split
        {"a" + kThumbDark, 5, "a" + kThumbDark},
        {"a" + kThumbDark, 4, "a"}, // nor the emoji from its modifier
        {"a" + kThumbDark, 3, "a"},
        {"x" + kFlagCN + "y", 5, "x" + kFlagCN},
        {"x" + kFlagCN + "y", 4, "x"}, // nor a flag's two halves
        {"e" + kAcute + "x", 2, "e" + kAcute},
        {"e" + kAcute + "x", 1, ""}, // nor a letter from its mark
        {kFamily + "z", 5, kFamily},
        {kFamily + "z", 4, ""},
        {"ab\xFF"
         "cd",
         5,
         "ab\xFF"
         "cd"}, // within the limit: as it came
        {"ab\xFF"
         "cd",
         3, "ab\xEF\xBF\xBD"}, // cut: well-formed, the stray byte a replacement character
    };
    for (const auto& c : cases)
        EXPECT_EQ(Process::cutIfNeededWithTextLenght(c.text, c.limit), c.expected) << c.text << " / " << c.limit;
}

TEST(SocialArgumentTextTest, CutsByDisplayUnitsBetweenWholeCharacters) {
    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    };
    const Case cases[] = {
        {"ab", 1, "ab"}, // two halves: exactly one unit
        {"abc", 1, "ab"},
        {"中a", 1, "中"},
        {"中", 1, "中"},
        {"a" + kSmile, 3, "a" + kSmile},
        {"a" + kSmile, 2, "a"},           // each half of the pair counts one
        {"a" + kThumbDark + "b", 4, "a"}, // the modifier stays with its emoji
        {kFlagCN + "中", 3, ""},
        {kFlagCN + "中", 4, kFlagCN},
        {"ae" + kAcute + "z", 1, "a"}, // the accent stays with its letter
        {"ae" + kAcute + "z", 2, "ae" + kAcute},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Process::cutIfNeededWithTextWordCount(c.text, c.limit), c.expected) << c.text << " / " << c.limit;
}

TEST(SocialArgumentTextTest, LimitsAtTheEndsOfTheirRange) {
    constexpr size_t kHuge = std::numeric_limits<size_t>::max();
    for (size_t limit : {kHuge, kHuge / 2, size_t{1} << 63}) {
        EXPECT_EQ(Process::cutIfNeededWithTextLenght("abc" + kSmile, limit), "abc" + kSmile);
        EXPECT_EQ(Process::cutIfNeededWithTextWordCount("abc" + kSmile, limit), "abc" + kSmile);
    }
    EXPECT_EQ(Process::cutIfNeededWithTextLenght("a", 0), "");
    EXPECT_EQ(Process::cutIfNeededWithTextWordCount("a", 0), "");
    EXPECT_EQ(Process::cutIfNeededWithTextWordCount("", 0), "");
}

TEST(SocialArgumentTextTest, KitLimits) {
    const std::string title = repeated("t", 600);
    EXPECT_EQ(Process::wxTitleWithTitle(title), repeated("t", 512));
    EXPECT_EQ(Process::qqTitleWithTitle(title), repeated("t", 512));
    const std::string description = repeated("d", 1024);
    EXPECT_EQ(Process::wxDescriptionWithDescription(description), description);
    EXPECT_EQ(Process::qqDescriptionWithDescription(description + "d"), description);
    // 100 Chinese characters and 100 letters count 150 units: cut to 140, the Chinese and 80 letters.
    EXPECT_EQ(Process::sinaTextWithText(repeated("中", 100) + repeated("a", 100)),
              repeated("中", 100) + repeated("a", 80));
    // A pair that would straddle the 512th unit is left out whole.
    EXPECT_EQ(Process::wxTitleWithTitle(repeated("t", 511) + kSmile), repeated("t", 511));
    EXPECT_EQ(Process::wxTitleWithTitle(repeated("t", 510) + kSmile), repeated("t", 510) + kSmile);
}

TEST(SocialArgumentTextTest, AWeiboTextIsNeverCutInsideAnAddress) {
    const std::string address = "https://example.org/vosel/web/share/daka.html?avatar=a&name=b&days=1&time=60";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        // The cut would fall inside the address: the words before it give way, the address stays whole.
        {repeated("中", 120) + " " + address, repeated("中", 140 - 38 - 1) + " " + address},
        // The cut falls before the address: the text is cut as any other, the address goes.
        {repeated("中", 150) + " " + address, repeated("中", 140)},
        // A text within the limit is left as it is.
        {"Phonics @Moravin " + address, "Phonics @Moravin " + address},
        // An address longer than any text goes alone, whole.
        {"abc " + address + repeated("x", 300), address + repeated("x", 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Process::sinaTextWithText(c.text), c.expected);
    }
}

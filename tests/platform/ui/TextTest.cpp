/*
 * Tests text measuring, font metrics, attributed runs, drawing and hit testing against the fonts
 * the program ships. Expected sizes are mostly derived from the font itself, such as its line
 * height or the width of one letter, and a few rest on known advances of the shipped faces.
 * Positions in attributed text count UTF-16 units, so an emoji takes two and a Han character one.
 * Drawing is checked by reading the pixels of small cairo surfaces, and hit testing by turning
 * points into character indexes and links.
 */
#include "ui/Text.h"
#include "ui/Font.h"

#include "platform/Utf16.h"

#include "support/PlatformTest.h"

#include <cairo.h>
#include <cmath>
#include <optional>

namespace {

using namespace ui;

TEST(TextTest, MeasuringIsRepeatableAndPositive) {
    const std::string english = "Hello, tutor!";
    const std::string chinese = "你好，老师！今天学习英语。";
    Size first = sizeOfText(english, Font::systemFontOfSize(15));
    EXPECT_EQ(sizeOfText(english, Font::systemFontOfSize(15)), first);
    EXPECT_GT(first.width, 0);
    EXPECT_GT(first.height, 0);
    Size han = sizeOfText(chinese, Font::systemFontOfSize(15));
    EXPECT_GT(han.width, 0);
    // Text on one line is as tall as the font's line height, whichever characters it holds.
    EXPECT_NEAR(han.height, Font::systemFontOfSize(15).lineHeight(), 0.01);
    // Every Han character is one em wide in this family.
    EXPECT_NEAR(sizeOfText("学习", Font::systemFontOfSize(15)).width, 30, 0.01);
    // Twice the font size should double the width; the factor of 1.9 leaves room for rounded
    // advances.
    EXPECT_GT(sizeOfText(english, Font::systemFontOfSize(30)).width, first.width * 1.9);
    // Empty text has no height either, so a caller that wants an empty line to take space must add
    // it.
    EXPECT_EQ(sizeOfText("", Font::systemFontOfSize(15)), Size());
    // Bold may be as wide as regular but not narrower, hence no strict comparison.
    EXPECT_GE(sizeOfText(english, Font::boldSystemFontOfSize(15)).width, first.width);
}

TEST(TextTest, FontMetrics) {
    Font font = Font::systemFontOfSize(15);
    EXPECT_EQ(font.familyName(), "WenQuanYi Micro Hei");
    EXPECT_GT(font.lineHeight(), 15);
    EXPECT_LT(font.lineHeight(), 25);
    EXPECT_GT(font.ascender(), 0);
    // The descender is negative, as it is measured upward from the baseline.
    EXPECT_LT(font.descender(), 0);
    EXPECT_NEAR(font.withSize(30).lineHeight(), 2 * font.lineHeight(), 0.1);
    EXPECT_EQ(Font::boldSystemFontOfSize(15).description(), "WenQuanYi Micro Hei Bold 15px");
}

TEST(TextTest, WrappingGrowsHeightAndHonoursLimits) {
    const std::string text = "Children learn English one small conversation at a time with their teacher.";
    TextStyle style;
    style.font = Font::systemFontOfSize(15);
    double lineHeight = style.font.lineHeight();
    // With no width given the text is never wrapped, so it stays on one line however long it is.
    TextMetrics one = measureText(text, style);
    EXPECT_EQ(one.lineCount, 1);

    TextMetrics wrapped = measureText(text, style, 120);
    EXPECT_GT(wrapped.lineCount, 2);
    EXPECT_LE(wrapped.size.width, 120);
    EXPECT_NEAR(wrapped.size.height, wrapped.lineCount * lineHeight, 0.5);
    EXPECT_FALSE(wrapped.truncated);

    struct Case {
        const char* name;
        LineBreakMode mode;
        int lines;
    };
    // Every limit is below the number of lines the text needs at 120, so each case has to cut
    // something. Clip and character wrap draw no ellipsis but must still report the text as
    // truncated.
    const Case cases[] = {
        {"tail, two lines", LineBreakMode::TruncateTail, 2},       {"clip, two lines", LineBreakMode::Clip, 2},
        {"char wrap, one line", LineBreakMode::CharWrap, 1},       {"head, one line", LineBreakMode::TruncateHead, 1},
        {"middle, three lines", LineBreakMode::TruncateMiddle, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextStyle limited = style;
        limited.lineBreakMode = c.mode;
        limited.numberOfLines = c.lines;
        TextMetrics m = measureText(text, limited, 120);
        EXPECT_EQ(m.lineCount, c.lines);
        EXPECT_TRUE(m.truncated);
        EXPECT_NEAR(m.size.height, c.lines * lineHeight, 0.5);
    }

    // Line spacing adds between lines only.
    TextStyle spaced = style;
    spaced.lineSpacing = 3;
    TextMetrics s = measureText(text, spaced, 120);
    // With n lines there are n - 1 gaps: five lines would grow by 3 * 4 = 12, with nothing added
    // above the first or below the last.
    EXPECT_NEAR(s.size.height, wrapped.size.height + 3 * (s.lineCount - 1), 0.5);

    // Chinese wraps by character.
    TextMetrics han = measureText("我们每天都练习英语口语和听力", style, 60);
    EXPECT_EQ(han.lineCount, 4);
}

TEST(TextTest, AttributedRunsChangeTheMeasure) {
    AttributedString text("原价 ¥99 现价 ¥49");
    // Counted in UTF-16 units: "原价" and the space after it are 0 to 2, "¥99" is 3 to 5, "现价"
    // starts at 7 and "¥49" is 10 to 12.
    EXPECT_EQ(text.length(), 13u);
    TextStyle style;
    style.font = Font::systemFontOfSize(14);
    Size plain = measureText(text, style).size;
    // An attributed string without runs must measure exactly like the plain string it holds.
    EXPECT_EQ(plain, measureText(text.string(), style).size);
    TextAttributes big;
    big.font = Font::boldSystemFontOfSize(22);
    big.color = Color::fromHex(0xFF6600);
    // Covers "¥49" at the end; the larger bold font makes the line both wider and taller.
    text.addAttributes(10, 3, big);
    TextAttributes struck;
    struck.strikethrough = true;
    struck.strikethroughColor = Color::fromHex(0xB2B2B2);
    text.addAttributes(3, 3, struck);
    Size styled = measureText(text, style).size;
    EXPECT_GT(styled.width, plain.width);
    EXPECT_GT(styled.height, plain.height);
    text.addAttributes(50, 3, big); // beyond the end: ignored
    EXPECT_EQ(measureText(text, style).size, styled);
}

TEST(TextTest, RunsThatLookAlikeShareOneSetOfAttributes) {
    TextAttributes bold;
    bold.font = Font::boldSystemFontOfSize(16);
    TextAttributes red;
    red.color = Color::fromHex(0xFF0000);
    AttributedString text;
    // Bold and red alternate so that no two neighbours look alike; each append then stays a run of
    // its own, 2000 in all.
    for (int i = 0; i < 1000; ++i) {
        text.append("a", bold);
        text.append("b", red);
    }
    ASSERT_EQ(text.runs().size(), 2000u);
    // A run is its range and which set it has: alike runs read the very same set.
    EXPECT_EQ(&text.runs()[0].attributes, &text.runs()[1998].attributes);
    EXPECT_EQ(&text.runs()[1].attributes, &text.runs()[1999].attributes);
    EXPECT_NE(&text.runs()[0].attributes, &text.runs()[1].attributes);
    EXPECT_EQ(text.runs()[1999].attributes.color, Color::fromHex(0xFF0000));

    // A copy reads the same after the original is gone, and a laid-over link keeps to its range.
    AttributedString copy;
    {
        AttributedString original = text;
        // The link lies over units 2 and 3 as an extra run at the end, which makes 2001. It is
        // added to a copy, so the text it was copied from must not gain it.
        original.addLink(2, 2, "https://a.example");
        copy = original;
    }
    ASSERT_EQ(copy.runs().size(), 2001u);
    EXPECT_EQ(copy.runs().back().attributes.link, "https://a.example");
    EXPECT_EQ(copy.linkAtIndex(3), "https://a.example");
    // Index 4 is the first unit past the link, as the range starts at 2 and has length 2.
    EXPECT_FALSE(copy.linkAtIndex(4));
    EXPECT_TRUE(copy.runs()[2].attributes.font->isBold());
    EXPECT_FALSE(text.linkAtIndex(3));
}

TEST(TextTest, AppendedRunsCountUnitsAndJoinWhenTheyLookTheSame) {
    TextAttributes big;
    big.font = Font::boldSystemFontOfSize(22);
    TextAttributes small;
    small.font = Font::systemFontOfSize(11);
    AttributedString text;
    text.append("ab", big);
    text.append("😀", big);
    text.append("\xff", big); // one U+FFFD
    text.append("", small);
    text.append("cd", small);
    text.append("学", big);
    // "ab" is 2 units, the emoji 2 and the replaced byte 1, so the first run has 5. The empty
    // append adds neither a run nor a length, "cd" makes 7 and "学" makes 8.
    EXPECT_EQ(text.length(), 8u);
    EXPECT_EQ(text.length(), platform::utf16::length(text.string()));
    ASSERT_EQ(text.runs().size(), 3u);
    const std::pair<size_t, size_t> spans[] = {{0, 5}, {5, 2}, {7, 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(text.runs()[i].location, spans[i].first);
        EXPECT_EQ(text.runs()[i].length, spans[i].second);
    }
    // The same looks laid over the plain text, last run first, measure the same.
    AttributedString laid(text.string());
    // Laid over in the reverse order, since the order of runs that do not overlap must not change
    // the measure.
    laid.addAttributes(7, 1, big);
    laid.addAttributes(5, 2, small);
    laid.addAttributes(0, 5, big);
    TextStyle style;
    EXPECT_EQ(measureText(text, style).size, measureText(laid, style).size);
    // Guards the comparison above: if attributes were ignored, both sides would agree for the
    // wrong reason.
    EXPECT_NE(measureText(text, style).size, measureText(text.string(), style).size);
}

TEST(TextTest, InvalidUtf8IsMeasuredNotRejected) {
    // The bytes 0xFF and 0xFE never occur in valid UTF-8. The literal is split because "c" and "d"
    // are hex digits and would otherwise be read as part of the escape.
    std::string broken = "ab\xff\xfe"
                         "cd";
    EXPECT_GT(sizeOfText(broken, Font::systemFontOfSize(15)).width,
              sizeOfText("abcd", Font::systemFontOfSize(15)).width);
}

TEST(TextTest, OnlyTheShippedFontsMeasure) {
    EXPECT_TRUE(fontConfigurationFile().ends_with("fonts/fonts.conf")) << fontConfigurationFile();
    Font font = Font::systemFontOfSize(20);
    // Colour emoji come from the shipped emoji face: a known advance, not an empty box of the text face.
    EXPECT_NEAR(sizeOfText("😀", font).width, 24.902, 0.01);
    EXPECT_NEAR(sizeOfText("😀👍🎉", font).width, 3 * sizeOfText("😀", font).width, 0.01);
    // Switching between the text and emoji faces within a line must add no width beyond the sum of
    // the parts; the wider tolerance allows for rounding.
    EXPECT_NEAR(sizeOfText("老师好😀Hi", font).width, 2 * 20 + 20 + 24.902 + sizeOfText("Hi", font).width, 0.5);
    // A family the machine may have but we do not ship falls back to ours.
    for (const char* family : {"DejaVu Sans", "Liberation Serif", "sans-serif", "No Such Family"}) {
        SCOPED_TRACE(family);
        // Equal sizes show that the unknown name was replaced by our family, as "Hello" would
        // measure differently in another face.
        EXPECT_EQ(sizeOfText("Hello 你好", Font(family, 20)), sizeOfText("Hello 你好", font));
    }
}

TEST(TextTest, EmojiDrawInColour) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    cairo_t* cr = cairo_create(surface);
    TextStyle style;
    style.font = Font::systemFontOfSize(30);
    drawText(cr, "😀", style, {0, 0, 40, 40});
    cairo_surface_flush(surface);
    // The grinning face is yellow: some pixels have far more red than blue (black text never does).
    int colourful = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
            int r = (argb >> 16) & 0xFF, b = argb & 0xFF, a = (argb >> 24) & 0xFF;
            // Cairo stores colours multiplied by alpha, so faint edge pixels are left out and just
            // the nearly opaque ones are judged.
            colourful += a > 200 && r > 150 && r - b > 100;
        }
    EXPECT_GT(colourful, 100);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(TextTest, ShadowIsTheTextsShapeMovedByTheOffset) {
    // Black text with a half-transparent red shadow on white; the shadow shows where the text does not cover it.
    auto render = [](std::optional<TextShadow> shadow, double* redX, double* redY, double* inkX, double* inkY) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 80, 60);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        TextStyle style;
        style.font = Font::boldSystemFontOfSize(30);
        style.shadow = shadow;
        // The character is a single horizontal stroke, so a shadow moved down by 8 comes clear of
        // it and can be told apart.
        drawText(cr, "一", style, {10, 10, 60, 40});
        cairo_surface_flush(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        double rx = 0, ry = 0, ix = 0, iy = 0;
        int reds = 0, inks = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 80; ++x) {
                uint32_t argb = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
                int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF;
                // Half-transparent red over white comes out near 255, 128, 128, a difference of
                // about 127. Black ink has both channels low, and white has no difference.
                if (r - g > 60)
                    rx += x, ry += y, ++reds;
                if (r < 60 && g < 60)
                    ix += x, iy += y, ++inks;
            }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        *redX = reds ? rx / reds : 0, *redY = reds ? ry / reds : 0, *inkX = inks ? ix / inks : 0;
        *inkY = inks ? iy / inks : 0;
        // The centres are averages of the pixel positions, left at 0 when there are no such
        // pixels; the count tells the caller whether they mean anything.
        return reds;
    };
    double rx, ry, ix, iy;
    EXPECT_EQ(render(std::nullopt, &rx, &ry, &ix, &iy), 0);
    ASSERT_GT(render(TextShadow{Color::fromHex(0xFF0000, 0.5), {0, 8}}, &rx, &ry, &ix, &iy), 20);
    // The visible shadow is the stroke's band moved 8 points down.
    EXPECT_NEAR(rx, ix, 1.5);
    // The offset is 8, and half of that is enough to tell a moved shadow from one drawn in place.
    EXPECT_GT(ry, iy + 4);
}

TEST(TextTest, ForcedBreaksInsertNoHyphen) {
    // A word wider than the line breaks inside; each line holds whole letters and nothing else.
    Font font = Font::systemFontOfSize(15);
    double letter = sizeOfText("m", font).width;
    TextStyle style;
    style.font = font;
    TextMetrics m = measureText(std::string(30, 'm'), style, 100);
    ASSERT_GT(m.lineCount, 1);
    // The widest line divided by one letter's width must be whole, since a hyphen would add a
    // fraction. If a letter were 13 wide, for example, 100 would hold 7 and the line would measure
    // 91.
    double letters = m.size.width / letter;
    EXPECT_NEAR(letters, std::round(letters), 0.01) << m.size.width;
    EXPECT_EQ(std::round(letters), std::floor(100 / letter));
}

TEST(TextTest, CharacterAndLinkAtPoint) {
    Font font = Font::systemFontOfSize(20);
    AttributedString text("你好 see the agreement");
    // "see" takes units 3 to 5, "the" 7 to 9 and "agreement" 11 to 19; the second link runs from 7
    // to 19 and covers both words.
    text.addLink(3, 3, "https://example.test/see");
    text.addLink(7, 13, "https://example.test/agreement");
    text.addLink(7, 3, "https://example.test/the"); // a later run wins where they overlap
    TextStyle style;
    style.font = font;
    // The origin is not zero, so a hit test that forgot to subtract it would give wrong
    // characters.
    Rect rect{10, 20, 500, 40};
    struct Case {
        const char* name;
        Point point;
        std::optional<size_t> index;
        std::optional<std::string> link;
    };
    // Halfway down the first line, so small errors in the vertical position do not matter.
    double y = 20 + font.lineHeight() / 2;
    double afterHan = 10 + 2 * 20 + sizeOfText(" ", font).width; // "see" starts here
    // Points outside the laid-out text give no index rather than the nearest character, even
    // inside the rectangle: x = 400 lies within its 500 width but past the text. The second case
    // is 25 into the text, where the second character covers 20 to 40.
    const Case cases[] = {
        {"first Han character", {12, y}, 0, std::nullopt},
        {"second Han character", {10 + 25, y}, 1, std::nullopt},
        {"in the first link", {afterHan + 2, y}, 3, "https://example.test/see"},
        {"overlapping links", {afterHan + sizeOfText("see ", font).width + 1, y}, 7, "https://example.test/the"},
        {"end of the agreement",
         {10 + sizeOfText("你好 see the agreemen", font).width + 1, y},
         19,
         "https://example.test/agreement"},
        {"past the line's end", {400, y}, std::nullopt, std::nullopt},
        {"left of the text", {5, y}, std::nullopt, std::nullopt},
        {"above the text", {12, 10}, std::nullopt, std::nullopt},
        {"below the last line", {12, 20 + font.lineHeight() + 2}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(characterIndexAtPoint(text, style, rect, c.point), c.index);
        EXPECT_EQ(linkAtPoint(text, style, rect, c.point), c.link);
    }
    // Wrapped: the second line's first character, counted in UTF-16 units past an emoji (two units).
    AttributedString wrapped("😀ab 学习英语");
    wrapped.addLink(5, 4, "https://example.test/learn");
    // The 5 spare units are too few for a Han character of 20, so the line must break before "学".
    // With the emoji as 0 and 1, "a", "b" and the space as 2 to 4, the second line starts at 5.
    Rect narrow{0, 0, sizeOfText("😀ab ", font).width + 5, 100};
    Point second{2, font.lineHeight() * 2 - 2};
    EXPECT_EQ(characterIndexAtPoint(wrapped, style, narrow, second), 5u);
    EXPECT_EQ(linkAtPoint(wrapped, style, narrow, second), "https://example.test/learn");
    EXPECT_EQ(characterIndexAtPoint(wrapped, style, narrow, {3, font.lineHeight() / 2}), 0u);
    EXPECT_EQ(characterIndexAtPoint(AttributedString(), style, rect, {12, y}), std::nullopt);
}

} // namespace

#include "ui/Text.h"
#include "ui/Font.h"

#include "support/PlatformTest.h"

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
    EXPECT_NEAR(han.height, Font::systemFontOfSize(15).lineHeight(), 0.01);
    // Every Han character is one em wide in this family.
    EXPECT_NEAR(sizeOfText("学习", Font::systemFontOfSize(15)).width, 30, 0.01);
    EXPECT_GT(sizeOfText(english, Font::systemFontOfSize(30)).width, first.width * 1.9);
    EXPECT_EQ(sizeOfText("", Font::systemFontOfSize(15)), Size());
    EXPECT_GE(sizeOfText(english, Font::boldSystemFontOfSize(15)).width, first.width);
}

TEST(TextTest, FontMetrics) {
    Font font = Font::systemFontOfSize(15);
    EXPECT_EQ(font.familyName(), "WenQuanYi Micro Hei");
    EXPECT_GT(font.lineHeight(), 15);
    EXPECT_LT(font.lineHeight(), 25);
    EXPECT_GT(font.ascender(), 0);
    EXPECT_LT(font.descender(), 0);
    EXPECT_NEAR(font.withSize(30).lineHeight(), 2 * font.lineHeight(), 0.1);
    EXPECT_EQ(Font::boldSystemFontOfSize(15).description(), "WenQuanYi Micro Hei Bold 15px");
}

TEST(TextTest, WrappingGrowsHeightAndHonoursLimits) {
    const std::string text = "Children learn English one small conversation at a time with their teacher.";
    TextStyle style;
    style.font = Font::systemFontOfSize(15);
    double lineHeight = style.font.lineHeight();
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
    EXPECT_NEAR(s.size.height, wrapped.size.height + 3 * (s.lineCount - 1), 0.5);

    // Chinese wraps by character.
    TextMetrics han = measureText("我们每天都练习英语口语和听力", style, 60);
    EXPECT_EQ(han.lineCount, 4);
}

TEST(TextTest, AttributedRunsChangeTheMeasure) {
    AttributedString text("原价 ¥99 现价 ¥49");
    EXPECT_EQ(text.length(), 13u);
    TextStyle style;
    style.font = Font::systemFontOfSize(14);
    Size plain = measureText(text, style).size;
    EXPECT_EQ(plain, measureText(text.string(), style).size);
    TextAttributes big;
    big.font = Font::boldSystemFontOfSize(22);
    big.color = Color::fromHex(0xFF6600);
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

TEST(TextTest, InvalidUtf8IsMeasuredNotRejected) {
    std::string broken = "ab\xff\xfe"
                         "cd";
    EXPECT_GT(sizeOfText(broken, Font::systemFontOfSize(15)).width,
              sizeOfText("abcd", Font::systemFontOfSize(15)).width);
}

} // namespace

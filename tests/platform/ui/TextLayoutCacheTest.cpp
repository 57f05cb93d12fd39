/*
 * Checks when the text functions build a new layout and when they take a kept one, mostly by
 * reading the count of layouts built since the last reset. The fixture resets the cache before and
 * after each test, so counts start at zero and the small limits one test sets do not reach the
 * next. Measuring, drawing, hit testing and labels all feed the same counters, which lets a test
 * mix them and still expect exact numbers. Correctness is checked too: cached results must equal
 * the sizes of a fresh layout, and a reused layout must draw in the colour asked for now.
 */
#include "ui/Label.h"
#include "ui/Text.h"
#include "ui/render/Renderer.h"

#include "support/PlatformTest.h"

#include <cairo.h>
#include <functional>

namespace {

using namespace ui;

// Latin and Chinese in one string, too long for a single line at the widths of 150 and 200 used
// below, so wrapping is part of what gets cached.
const std::string kText = "Children learn English one small conversation at a time, 一次一小段对话。";

class TextLayoutCacheTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Resetting clears the counters as well as the layouts, which the exact counts in the
        // tests depend on.
        resetTextLayoutCache();
        style.font = Font::systemFontOfSize(15);
    }
    void TearDown() override {
        resetTextLayoutCache();
        PlatformTest::TearDown();
    }
    static size_t built() { return textLayoutCacheStats().layoutsBuilt; }

    TextStyle style;
};

TEST_F(TextLayoutCacheTest, OneLayoutServesMeasuringDrawingAndHitTesting) {
    // The first call finds nothing and builds; the second asks for the same text, style and width,
    // so it raises the hits to 1 and leaves the builds at 1.
    TextMetrics first = measureText(kText, style, 200);
    EXPECT_EQ(built(), 1u);
    TextMetrics again = measureText(kText, style, 200);
    EXPECT_EQ(built(), 1u);
    EXPECT_EQ(textLayoutCacheStats().hits, 1u);
    EXPECT_EQ(again.size, first.size);
    EXPECT_EQ(again.lineCount, first.lineCount);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 200);
    cairo_t* cr = cairo_create(surface);
    // The rectangle is 200 wide, the width measured above, so drawing asks for the layout that is
    // already there.
    drawText(cr, kText, style, {0, 0, 200, 200});
    EXPECT_EQ(built(), 1u);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    // Hit testing lays out the attributed form once, then reuses it.
    AttributedString attributed(kText);
    // The two calls differ in the point alone, which must not cause another layout. The bound of 2
    // allows one for the plain string and at most one more for the attributed form.
    characterIndexAtPoint(attributed, style, {0, 0, 200, 200}, {5, 5});
    characterIndexAtPoint(attributed, style, {0, 0, 200, 200}, {50, 5});
    EXPECT_LE(built(), 2u);
}

TEST_F(TextLayoutCacheTest, ALabelIsShapedOnceAcrossFrames) {
    auto label = View::create<Label>(Rect{0, 0, 150, 60});
    label->setNumberOfLines(0);
    label->setText(kText);
    label->sizeThatFits({150, 0});
    RenderOptions options;
    options.scale = 2;
    renderView(*label, options);
    // The number is taken as a baseline and not fixed at 1, because sizing the label and drawing
    // it may each need a layout of their own. What matters is that it stops growing.
    size_t afterFirstFrame = built();
    EXPECT_GT(afterFirstFrame, 0u);
    for (int frame = 0; frame < 3; ++frame)
        renderView(*label, options);
    label->sizeThatFits({150, 0});
    EXPECT_EQ(built(), afterFirstFrame);

    // A new text is laid out again, and the frame after that reuses it.
    label->setText("Another line");
    renderView(*label, options);
    size_t afterChange = built();
    EXPECT_GT(afterChange, afterFirstFrame);
    renderView(*label, options);
    EXPECT_EQ(built(), afterChange);
}

// Each change from the base either lays the text out again, with the metrics a fresh layout gives, or (for
// what only colours the drawing) reuses the base's layout.
TEST_F(TextLayoutCacheTest, ChangesThatShapeTextLayItOutAgain) {
    // One difference from the base text, style and width of 200. The function edits copies of
    // them, and relaysOut tells whether measuring the result must build a second layout.
    struct Case {
        const char* name;
        std::function<void(AttributedString&, TextStyle&, double&)> change;
        bool relaysOut;
    };
    // A colour on a run counts as a new layout, while the style's own colour, a shadow or a link
    // does not. The last width differs by less than Pango can hold: it counts in 1/1024 units, so
    // 200.00001 and 200 both come to 204800. The range 0, 8 used for runs covers the word
    // "Children".
    const std::vector<Case> cases{
        {"narrower", [](auto&, auto&, double& width) { width = 120; }, true},
        {"unlimited width", [](auto&, auto&, double& width) { width = kTextUnlimited; }, true},
        {"larger font", [](auto&, TextStyle& s, auto&) { s.font = Font::systemFontOfSize(20); }, true},
        {"bold", [](auto&, TextStyle& s, auto&) { s.font = Font::boldSystemFontOfSize(15); }, true},
        {"two lines, truncated",
         [](auto&, TextStyle& s, auto&) {
             s.numberOfLines = 2;
             s.lineBreakMode = LineBreakMode::TruncateTail;
         },
         true},
        {"line spacing", [](auto&, TextStyle& s, auto&) { s.lineSpacing = 3; }, true},
        {"character wrap", [](auto&, TextStyle& s, auto&) { s.lineBreakMode = LineBreakMode::CharWrap; }, true},
        {"run in a larger font",
         [](AttributedString& t, auto&, auto&) {
             TextAttributes a;
             a.font = Font::systemFontOfSize(26);
             t.addAttributes(0, 8, a);
         },
         true},
        {"run coloured",
         [](AttributedString& t, auto&, auto&) {
             TextAttributes a;
             a.color = Color::fromHex(0xFF0000);
             t.addAttributes(0, 8, a);
         },
         true},
        {"text changed", [](AttributedString& t, auto&, auto&) { t.append(" more"); }, true},
        {"the style's colour", [](auto&, TextStyle& s, auto&) { s.color = Color::fromHex(0x00FF00); }, false},
        {"a shadow", [](auto&, TextStyle& s, auto&) { s.shadow = TextShadow{}; }, false},
        {"a link", [](AttributedString& t, auto&, auto&) { t.addLink(0, 8, "https://example.test"); }, false},
        {"a width pango cannot tell apart", [](auto&, auto&, double& width) { width = 200.00001; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AttributedString text(kText);
        TextStyle changed = style;
        double width = 200;
        c.change(text, changed, width);
        // What a layout made from scratch measures.
        resetTextLayoutCache(0);
        TextMetrics fresh = measureText(text, changed, width);

        // Without arguments the reset brings back the usual limits and zeroes the counters. The
        // base text then builds layout 1, and the changed one either builds layout 2 or reuses the
        // first.
        resetTextLayoutCache();
        measureText(AttributedString(kText), style, 200);
        TextMetrics cached = measureText(text, changed, width);
        EXPECT_EQ(built(), c.relaysOut ? 2u : 1u);
        EXPECT_EQ(cached.size, fresh.size);
        EXPECT_EQ(cached.lineCount, fresh.lineCount);
        EXPECT_EQ(cached.truncated, fresh.truncated);
    }
}

TEST_F(TextLayoutCacheTest, AReusedLayoutDrawsInTheNewColour) {
    // Large bold letters give strokes thick enough to hold many fully covered pixels, so a
    // threshold of 128 counts them reliably.
    style.font = Font::boldSystemFontOfSize(40);
    auto render = [&](const Color& color) {
        style.color = color;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 100, 60);
        cairo_t* cr = cairo_create(surface);
        drawText(cr, "WW", style, {0, 0, 100, 60});
        cairo_destroy(cr);
        // Cairo may hold back drawing, so the surface is flushed before its memory is read.
        cairo_surface_flush(surface);
        int red = 0, blue = 0;
        const unsigned char* data = cairo_image_surface_get_data(surface);
        for (int i = 0; i < 100 * 60; ++i) {
            // ARGB32 keeps red in bits 16 to 23 and blue in bits 0 to 7. A flat index works
            // because a row of 100 pixels takes 400 bytes with no padding. Untouched pixels are
            // zero and count for neither colour.
            uint32_t pixel = reinterpret_cast<const uint32_t*>(data)[i];
            red += ((pixel >> 16) & 0xFF) > 128;
            blue += (pixel & 0xFF) > 128;
        }
        cairo_surface_destroy(surface);
        return std::pair{red, blue};
    };
    auto [red1, blue1] = render(Color::fromHex(0xFF0000));
    auto [red2, blue2] = render(Color::fromHex(0x0000FF));
    EXPECT_EQ(built(), 1u);
    EXPECT_GT(red1, 100);
    EXPECT_EQ(blue1, 0);
    EXPECT_EQ(red2, 0);
    // The same layout covers the same pixels, so the blue count of the second drawing must equal
    // the red count of the first.
    EXPECT_EQ(blue2, red1);
}

TEST_F(TextLayoutCacheTest, StaysWithinItsLimits) {
    // Room for two entries: after "one", "two" and "three" the first is gone. Asking for "three"
    // builds nothing, and asking for "one" builds the fourth layout.
    resetTextLayoutCache(2);
    for (const char* text : {"one", "two", "three"})
        measureText(text, style);
    EXPECT_EQ(textLayoutCacheStats().entries, 2u);
    // The least recently used went first.
    measureText("three", style);
    EXPECT_EQ(built(), 3u);
    measureText("one", style);
    EXPECT_EQ(built(), 4u);

    // A text larger than a quarter of the byte budget is laid out every time and not kept.
    resetTextLayoutCache(100, 1000);
    std::string longText(300, 'a');
    Size size = measureText(longText, style).size;
    EXPECT_EQ(measureText(longText, style).size, size);
    EXPECT_EQ(built(), 2u);
    EXPECT_EQ(textLayoutCacheStats().entries, 0u);
    // Small ones share the budget.
    for (int i = 0; i < 20; ++i)
        measureText(std::string(100, static_cast<char>('a' + i)), style);
    // Each text has 100 bytes, so at most ten fit in 1000 whatever else an entry is charged for.
    EXPECT_LE(textLayoutCacheStats().entries, 10u);
}

TEST_F(TextLayoutCacheTest, ChangedFontsLayTextOutAgain) {
    TextMetrics before = measureText(kText, style, 200);
    double lineHeight = style.font.lineHeight();
    // A change of fonts drops the kept layouts but not the counters, which is why the same request
    // brings the count to 2.
    fontsChanged();
    TextMetrics after = measureText(kText, style, 200);
    EXPECT_EQ(built(), 2u);
    // The same fonts are still installed, so the same sizes.
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(style.font.lineHeight(), lineHeight);
}

} // namespace

/*
 * Pins down the colour parsing, image redrawing, text measuring and view tree helpers with exact
 * values. Input that cannot be used has a fixed result: black for a colour text, untouched outputs
 * for the component reader, and no image for an empty target size. Scaling that has nothing to do
 * returns the same image, which the tests tell apart from an equal copy. Sizes that come out
 * fractional are expected as whole numbers.
 */
#include "Base/QBAdditions/QBColorAdditions.h"
#include "Base/QBAdditions/QBImageAdditions.h"
#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Base/QBAdditions/QBViewAdditions.h"

#include "support/PlatformTest.h"
#include "ui/Screen.h"
#include "ui/Text.h"
#include "ui/View.h"

#include <cairo.h>
#include <cmath>

namespace {

using namespace ui;

class QBUIAdditionsTest : public testing_support::PlatformTest {};

TEST_F(QBUIAdditionsTest, ColoursFromHexNumbersAndTexts) {
    EXPECT_EQ(UIColorQBAdditions::colorWithHex(0xD0D0D0), Color(208 / 255.0, 208 / 255.0, 208 / 255.0, 1));
    // The bits above the lowest 24 are ignored: FF, 66 and 00 are the colour, and the leading 12
    // is not taken as alpha, which comes from the second argument alone.
    EXPECT_EQ(UIColorQBAdditions::colorWithHex(0x12FF6600, 0.5), Color(1, 0x66 / 255.0, 0, 0.5));

    const Color orange(1, 0x66 / 255.0, 0, 1);
    // Exactly six characters have to remain once the prefix is gone. "#FFF" is therefore not
    // widened to white but ends as black, like the other wrong lengths.
    const std::pair<const char*, Color> cases[] = {
        {"#FF6600", orange},
        {"0xff6600", orange},
        {"ff6600", orange},
        {"0XFF6600", orange}, // lower-cased before the prefix is taken
        {"#FFF", Color::blackColor()},
        {"#GG0000", Color::blackColor()},       // an unreadable pair is 0
        {"#1G0000", Color(1 / 255.0, 0, 0, 1)}, // its leading digit still counts
        {"#FF66001", Color::blackColor()},      // seven left after the prefix
        {"", Color::blackColor()},
    };
    for (const auto& [text, color] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(UIColorQBAdditions::colorWithHexString(text), color);
    }

    // The starting values are neither 0 nor 1, so a failed read that still wrote its outputs would
    // show. Five digits fail; six zeros then overwrite all three.
    double r = 0.25, g = 0.5, b = 0.75;
    EXPECT_FALSE(UIColorQBAdditions::getRed(r, g, b, "#12345"));
    EXPECT_EQ(r, 0.25); // untouched
    EXPECT_TRUE(UIColorQBAdditions::getRed(r, g, b, "#000000"));
    EXPECT_EQ(r + g + b, 0);

    // The alpha text is hexadecimal and counts in hundredths: "64" is 100 and gives 1.0, "32" is
    // 50 and gives 0.5, and "0x19" is 25 and gives 0.25. Unreadable text gives 0, a fully clear
    // colour.
    const std::pair<const char*, double> alphas[] = {{"64", 1.0}, {"32", 0.5}, {"0", 0}, {"zz", 0}, {"0x19", 0.25}};
    for (const auto& [alpha, expected] : alphas)
        EXPECT_DOUBLE_EQ(UIColorQBAdditions::colorWithHexString("ff6600", alpha).alpha, expected) << alpha;
}

TEST_F(QBUIAdditionsTest, ScalingBeforeUpload) {
    // The limit applies to the narrow side, so the long one may stay above it. 3000 × 4000 at 800
    // is scaled by 800/3000, and the height of 1066.7 becomes 1067. 600 × 900 is returned as it
    // is, because its narrow side is already within the limit.
    struct Case {
        Size size;
        double max;
        Size expected;
        bool same;
    };
    const Case cases[] = {
        {{3000, 4000}, 800, {800, 1067}, false}, {{4000, 3000}, 800, {1067, 800}, false},
        {{600, 900}, 800, {600, 900}, true},     {{900, 900}, 800, {800, 800}, false},
        {{800, 800}, 800, {800, 800}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.size));
        auto image = Image::withColor(Color::redColor(), c.size);
        auto scaled = UIImageQBAdditions::scaleImageNarrowSideMaxWidth(image, c.max);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->size(), c.expected);
        EXPECT_EQ(scaled == image, c.same);
        EXPECT_EQ(scaled->scale(), 1);
    }
    auto wide = Image::withColor(Color::redColor(), {100, 30}, 2);
    // Here the width is what counts. The factor is 40.5/100, which gives 40.5 × 12.15, and both
    // sides are rounded up to 41 × 13 so that no part of the picture is cut off.
    EXPECT_EQ(UIImageQBAdditions::scaleImageMaxWidth(wide, 40.5)->size(), (Size{41, 13}));
    EXPECT_EQ(UIImageQBAdditions::scaleImageMaxWidth(wide, 100), wide);
    EXPECT_EQ(UIImageQBAdditions::scaleImageProportion(wide, 0.5)->size(), (Size{50, 15}));
    // A factor of 0 leaves the image as it is, whereas a target size with an empty side, as in the
    // next check, gives no image at all.
    EXPECT_EQ(UIImageQBAdditions::scaleImageProportion(wide, 0), wide);
    EXPECT_FALSE(UIImageQBAdditions::scaleImageToSize(wide, {0, 10}));
    EXPECT_EQ(UIImageQBAdditions::imageWithColor(Color::blueColor())->size(), (Size{1, 1}));
    EXPECT_EQ(UIImageQBAdditions::imageWithColor(Color::blueColor(), {3, 2})->pixelWidth(), 3);
}

TEST_F(QBUIAdditionsTest, TintAndFade) {
    // Left half opaque black, right half clear.
    auto mask = Image::draw({4, 2}, 1, false, [](cairo_t* cr) {
        // A fresh cairo context paints in opaque black, so no colour has to be set for the left
        // half.
        cairo_rectangle(cr, 0, 0, 2, 2);
        cairo_fill(cr);
    });
    EXPECT_EQ(UIImageQBAdditions::imageWithImageTintColor(mask, std::nullopt), mask);
    // The mask was drawn at scale 1, but the tinted copy takes the screen's scale. Its 4 points
    // are 8 pixels wide, so x = 1 falls in the painted half and x = 6 in the clear one.
    Screen::main().setScale(2);
    auto tinted = UIImageQBAdditions::imageWithImageTintColor(mask, Color::redColor());
    ASSERT_TRUE(tinted);
    EXPECT_EQ(tinted->scale(), 2);
    EXPECT_EQ(tinted->size(), (Size{4, 2}));
    EXPECT_EQ(tinted->pixelAt(1, 1), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(tinted->pixelAt(6, 1)->a, 0);

    auto faded = UIImageQBAdditions::imageWithImageAlpha(tinted, 0.5);
    // Half of 255 is 127.5, hence the tolerance of one. The red value stays at 255 because only
    // the alpha is reduced.
    EXPECT_NEAR(faded->pixelAt(1, 1)->a, 128, 1);
    EXPECT_EQ(faded->pixelAt(1, 1)->r, 255);
}

TEST_F(QBUIAdditionsTest, FixOrientationRedrawsUpright) {
    auto base = Image::fromPixels(2, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}});
    EXPECT_EQ(UIImageQBAdditions::fixOrientation(base), base);
    auto turned = base->withScale(1, ImageOrientation::Right);
    auto fixed = UIImageQBAdditions::fixOrientation(turned);
    EXPECT_EQ(fixed->imageOrientation(), ImageOrientation::Up);
    EXPECT_EQ(fixed->size(), (Size{1, 2}));
    EXPECT_EQ(fixed->pixelAt(0, 0), (Rgba8{255, 0, 0, 255})); // turned clockwise, the left pixel is on top
    EXPECT_EQ(fixed->pixelAt(0, 1), (Rgba8{0, 0, 255, 255}));
}

TEST_F(QBUIAdditionsTest, TextSizeAtAConstantWidth) {
    Font font = Font::systemFontOfSize(15);
    Size shortText = UILabelQBAdditions::calculateSizeWithText("Hi", font, 200);
    Size own = sizeOfText("Hi", font);
    // Text that fits keeps its own width, rounded up; the 200 is a limit and not the result.
    EXPECT_EQ(shortText, (Size{std::ceil(own.width), std::ceil(own.height)}));

    std::string longText = "A long sentence that has to wrap over several lines at this width";
    // Once the text wraps, the width given is reported instead of that of the longest line. A
    // height above two line heights means at least three lines.
    Size wrapped = UILabelQBAdditions::calculateSizeWithText(longText, font, 120.5);
    EXPECT_EQ(wrapped.width, 121); // the width itself, rounded up
    EXPECT_GT(wrapped.height, 2 * font.lineHeight());
    EXPECT_EQ(UILabelQBAdditions::calculateHeightWithText(longText, font, 120.5), wrapped.height);
    EXPECT_EQ(UILabelQBAdditions::calculateSizeWithText("", font, 100), (Size{0, 0}));
}

TEST_F(QBUIAdditionsTest, FirstResponderAndSubviewRemoval) {
    // Accepts focus, which the search needs in order to have something to find.
    struct Field : View {
        bool canBecomeFirstResponder() const override { return true; }
    };
    auto root = View::create();
    auto a = View::create();
    auto b = View::create();
    auto field = std::make_shared<Field>();
    root->addSubview(a);
    root->addSubview(b);
    b->addSubview(field);
    EXPECT_FALSE(UIViewQBAdditions::findFirstResponder(*root));
    ASSERT_TRUE(field->becomeFirstResponder());
    // The search goes down from the view it is given and includes that view. The sibling a finds
    // nothing although the focus is elsewhere in the same tree.
    EXPECT_EQ(UIViewQBAdditions::findFirstResponder(*root), field);
    EXPECT_EQ(UIViewQBAdditions::findFirstResponder(*field), field);
    EXPECT_FALSE(UIViewQBAdditions::findFirstResponder(*a));
    field->resignFirstResponder();

    UIViewQBAdditions::removeAllSubviews(*root);
    EXPECT_TRUE(root->subviews().empty());
    EXPECT_FALSE(a->superview());
    EXPECT_EQ(field->superview(), b); // only direct subviews go
}

} // namespace

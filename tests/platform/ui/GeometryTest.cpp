/*
 * Checks the arithmetic of points, rects, affine transforms and colours against worked values,
 * then the settings of the shared screen. The geometry and colour tests only compute values and
 * need no fixture. The screen tests use the platform fixture because Screen::main() is one shared
 * object: the first changes it and the second expects the defaults back.
 */
#include "ui/Geometry.h"
#include "ui/Color.h"
#include "ui/Screen.h"

#include "support/PlatformTest.h"

#include <cmath>

namespace {

using namespace ui;

void expectNear(Point actual, Point expected) {
    // Rotations need the tolerance: the cosine of M_PI / 2 comes out near 6e-17, not 0.
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(GeometryTest, TransformsComposeFirstThenSecond) {
    struct Case {
        const char* name;
        AffineTransform transform;
        Point in;
        Point out;
    };
    // Order decides the result. For (1, 1), scaling first gives (2, 2) and then (12, 2);
    // translating first gives (11, 1) and then (22, 2). scaled() and rotated() prepend as well, so
    // (1, 0) turned by half is (-1, 0) and then moves to (9, 0).
    const Case cases[] = {
        {"scale", AffineTransform::makeScale(2, 3), {1, 1}, {2, 3}},
        {"translate", AffineTransform::makeTranslation(5, -2), {1, 1}, {6, -1}},
        {"rotate quarter", AffineTransform::makeRotation(M_PI / 2), {1, 0}, {0, 1}},
        // Scale then translate: the translation is not scaled.
        {"scale then translate",
         AffineTransform::makeScale(2, 2).concat(AffineTransform::makeTranslation(10, 0)),
         {1, 1},
         {12, 2}},
        // translated() prepends: the translation happens first and is then scaled.
        {"translated scale", AffineTransform::makeScale(2, 2).translated(10, 0), {1, 1}, {22, 2}},
        {"scaled translation", AffineTransform::makeTranslation(10, 0).scaled(2, 2), {1, 1}, {12, 2}},
        {"rotated translation", AffineTransform::makeTranslation(10, 0).rotated(M_PI), {1, 0}, {9, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNear(c.transform.apply(c.in), c.out);
        expectNear(c.transform.inverted().apply(c.out), c.in);
    }
}

TEST(GeometryTest, SingularTransformInvertsToItself) {
    // A zero scale on x loses that coordinate, so no inverse exists. The transform comes back
    // unchanged, and only isInvertible() tells a caller so.
    auto flat = AffineTransform::makeScale(0, 1);
    EXPECT_FALSE(flat.isInvertible());
    EXPECT_EQ(flat.inverted(), flat);
}

TEST(GeometryTest, RectHelpers) {
    Rect a{0, 0, 10, 10};
    Rect b{5, 5, 10, 10};
    EXPECT_EQ(a.intersection(b), Rect(5, 5, 5, 5));
    EXPECT_EQ(a.intersection({20, 20, 1, 1}), Rect());
    EXPECT_EQ(a.unionWith(b), Rect(0, 0, 15, 15));
    EXPECT_TRUE(a.contains(Point{0, 0}));
    EXPECT_FALSE(a.contains(Point{10, 5})); // right edge is outside
    // A negative size runs back from the origin: 10 - 4 = 6 and 10 - 6 = 4 become the new corner.
    EXPECT_EQ(Rect(10, 10, -4, -6).standardized(), Rect(6, 4, 4, 6));
    // Rounds outward: 0.5 to 1.5 and 0.2 to 1.2 both grow to 0 to 2.
    EXPECT_EQ(Rect(0.5, 0.2, 1, 1).integral(), Rect(0, 0, 2, 2));
    // Insets are given as top, left, bottom, right: width 10 - 2 - 4 = 4, height 10 - 1 - 3 = 6.
    EXPECT_EQ(a.inset(EdgeInsets(1, 2, 3, 4)), Rect(2, 1, 4, 6));
    // A quarter turn maps (x, y) to (-y, x), and the result is the box around the turned corners:
    // x from -2 to 0, y from 0 to 4.
    Rect turned = AffineTransform::makeRotation(M_PI / 2).apply(Rect(0, 0, 4, 2));
    EXPECT_NEAR(turned.origin.x, -2, 1e-9);
    EXPECT_NEAR(turned.origin.y, 0, 1e-9);
    EXPECT_NEAR(turned.size.width, 2, 1e-9);
    EXPECT_NEAR(turned.size.height, 4, 1e-9);
}

TEST(ColorTest, HexFormsAndDescription) {
    EXPECT_EQ(Color::fromHex(0xFF6600), Color(1, 102 / 255.0, 0, 1));
    EXPECT_EQ(Color::fromHexString("#FF6600"), Color::fromHex(0xFF6600));
    EXPECT_EQ(Color::fromHexString("ff6600"), Color::fromHex(0xFF6600));
    // With eight digits the alpha comes first: 0x80 is 128.
    EXPECT_EQ(Color::fromHexString("#80FF6600"), Color::fromHex(0xFF6600, 128 / 255.0));
    // Three digits, letters beyond F, seven digits and a 0x prefix give no colour at all, not a
    // default one.
    for (const char* bad : {"", "#FFF", "#GG0000", "#FF66001", "0xFF6600"})
        EXPECT_FALSE(Color::fromHexString(bad).has_value()) << bad;
    EXPECT_EQ(Color::fromHex(0xD0D0D0).hexString(), "#D0D0D0");
    // 0.5 * 255 = 127.5 rounds up to 128, hence 80.
    EXPECT_EQ(Color::fromHex(0xD0D0D0, 0.5).hexString(), "#80D0D0D0");
    EXPECT_EQ(Color::fromHex(0x02BD00).hexRGB(), 0x02BD00u);
    EXPECT_EQ(Color::colorWithWhite(1, 0.5).description(), "RGBA 1 1 1 0.5");
    EXPECT_EQ(Color::fromHex(0xFF6600).description(), Color::fromHex(0xFF6600).description());
    EXPECT_NE(Color::redColor().description(), Color::redColor().withAlpha(0.5).description());
}

class ScreenTest : public testing_support::PlatformTest {};

TEST_F(ScreenTest, DefaultsAreResetBetweenTests) {
    auto& screen = Screen::main();
    EXPECT_EQ(screen.size(), Size(375, 667));
    EXPECT_EQ(screen.idiom(), UserInterfaceIdiom::Phone);
    EXPECT_DOUBLE_EQ(screen.systemVersionNumber(), 10.3);
    screen.setSize({414, 736});
    screen.setScale(3);
    screen.setSystemVersion("7.1.2");
    EXPECT_EQ(screen.bounds(), Rect(0, 0, 414, 736));
    // Only the first two parts of "7.1.2" go into the number.
    EXPECT_DOUBLE_EQ(screen.systemVersionNumber(), 7.1);
}

TEST_F(ScreenTest, DefaultsAreResetBetweenTestsAgain) {
    EXPECT_EQ(Screen::main().size(), Size(375, 667));
    EXPECT_EQ(Screen::main().scale(), 2);
}

} // namespace

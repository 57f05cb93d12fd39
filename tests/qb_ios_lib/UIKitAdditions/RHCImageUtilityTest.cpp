/*
 * Checks the image utility mostly by comparing pixels: a picture is given an orientation, run
 * through a helper, and held against what upright() draws for the same orientation. The six-pixel
 * picture has no two pixels alike, so a turn or mirroring mistaken for another one shows. Plain
 * colour pictures serve where the resulting size is the point. The helpers treat bad input
 * differently, from an empty size or no image to an exception, and the tests fix which one
 * applies.
 */
#include "Funtion/Kit/UIKitAdditions/RHCImageUtility.h"

#include "support/PlatformTest.h"

#include <stdexcept>

namespace {

using namespace ui;

class RHCImageUtilityTest : public testing_support::PlatformTest {};

// Six different opaque pixels, 3 × 2.
ImageRef sixPixels() {
    std::vector<Rgba8> pixels;
    // The factor 40 keeps each value within a byte and each pixel distinct: the last, i = 5, is
    // (200, 55, 35).
    for (int i = 0; i < 6; ++i)
        pixels.push_back(
            {static_cast<uint8_t>(40 * i), static_cast<uint8_t>(255 - 40 * i), static_cast<uint8_t>(i * 7), 255});
    return Image::fromPixels(3, 2, pixels);
}

// The ASSERT lines leave only this function, not the calling test. They come before the loops
// because the loops dereference both pictures and read them at the same coordinates.
void expectSamePixels(const ImageRef& actual, const ImageRef& expected) {
    ASSERT_TRUE(actual);
    ASSERT_TRUE(expected);
    ASSERT_EQ(actual->pixelWidth(), expected->pixelWidth());
    ASSERT_EQ(actual->pixelHeight(), expected->pixelHeight());
    for (int y = 0; y < actual->pixelHeight(); ++y)
        for (int x = 0; x < actual->pixelWidth(); ++x)
            EXPECT_EQ(actual->pixelAt(x, y), expected->pixelAt(x, y)) << x << "," << y;
}

// The four plain orientations and their mirrored counterparts.
const ImageOrientation kAll[] = {ImageOrientation::Up,           ImageOrientation::Down,
                                 ImageOrientation::Left,         ImageOrientation::Right,
                                 ImageOrientation::UpMirrored,   ImageOrientation::DownMirrored,
                                 ImageOrientation::LeftMirrored, ImageOrientation::RightMirrored};

TEST_F(RHCImageUtilityTest, SmallHelpers) {
    EXPECT_DOUBLE_EQ(RHCImageUtility::degreeToRadian(180), 3.141592653589793);
    EXPECT_EQ(RHCImageUtility::swapWidthAndHeightWithImageSize({3, 7}), (Size{7, 3}));
    auto png = *Image::withColor(Color::redColor(), {12, 5})->pngData();
    EXPECT_EQ(RHCImageUtility::imageSizeWithData(png), (Size{12, 5}));
    auto jpeg = *Image::withColor(Color::redColor(), {9, 4})->jpegData(0.5);
    EXPECT_EQ(RHCImageUtility::imageSizeWithData(jpeg), (Size{9, 4}));
    // Data that is not a picture is reported as an empty size, so a caller has to check for 0 × 0.
    EXPECT_EQ(RHCImageUtility::imageSizeWithData("not an image"), (Size{0, 0}));
}

TEST_F(RHCImageUtilityTest, ScaleAndRotateSizes) {
    struct Case {
        Size size;
        int64_t maxSide;
        ImageOrientation orientation;
        Size expected;
    };
    // The limit normally applies to the longer side: 4000 × 3000 at 1204 gives 3000 · 1204/4000 =
    // 903. For a long picture such as 300 × 900 at 120 it applies to the shorter side, so 300
    // becomes 120 and 900 becomes 360. With a quarter turn, 400 × 300 is first brought to 120 × 90
    // and then comes out as 90 × 120.
    const Case cases[] = {
        {{4000, 3000}, 1204, ImageOrientation::Up, {1204, 903}},
        {{3000, 4000}, 1204, ImageOrientation::Up, {903, 1204}},
        // Long pictures: a short side under the limit keeps the picture whole; otherwise the limit grows so
        // the short side is brought to it.
        {{100, 300}, 120, ImageOrientation::Up, {100, 300}},
        {{300, 900}, 120, ImageOrientation::Up, {120, 360}},
        {{900, 300}, 120, ImageOrientation::Up, {360, 120}},
        {{50, 40}, 120, ImageOrientation::Up, {50, 40}},
        // Quarter turns come out with the sides exchanged.
        {{400, 300}, 120, ImageOrientation::Right, {90, 120}},
        {{400, 300}, 120, ImageOrientation::LeftMirrored, {90, 120}},
        {{400, 300}, 120, ImageOrientation::Down, {120, 90}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.size));
        auto image = Image::withColor(Color::greenColor(), c.size)->withScale(1, c.orientation);
        auto result = RHCImageUtility::scaleAndRotateImage(image, c.maxSide);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->size(), c.expected);
        // The turn is now in the pixels, so the result has to be marked upright; keeping the old
        // mark would turn it a second time on display.
        EXPECT_EQ(result->imageOrientation(), ImageOrientation::Up);
        // The whole canvas is covered: nothing of the picture fell off it.
        EXPECT_EQ(result->pixelAt(0, 0), (Rgba8{0, 255, 0, 255}));
        EXPECT_EQ(result->pixelAt(result->pixelWidth() - 1, result->pixelHeight() - 1), (Rgba8{0, 255, 0, 255}));
    }
    // 9 is not one of the orientations, and the cast is the way to get it in. It ends in an
    // exception, not in an empty result.
    auto bad = Image::withColor(Color::redColor(), {4, 4})->withScale(1, static_cast<ImageOrientation>(9));
    EXPECT_THROW(RHCImageUtility::scaleAndRotateImage(bad, 100), std::logic_error);
}

TEST_F(RHCImageUtilityTest, OrientationIsBakedIntoThePixels) {
    auto base = sixPixels();
    for (auto orientation : kAll) {
        SCOPED_TRACE(static_cast<int>(orientation));
        auto oriented = base->withScale(1, orientation);
        auto upright = oriented->upright();
        // The limit of 100 is far above 3 × 2, so nothing is scaled and the pixels can be compared
        // exactly.
        expectSamePixels(RHCImageUtility::scaleAndRotateImage(oriented, 100), upright);
        // An upright picture comes back as the same object. The others are redrawn, so only their
        // pixels can be compared.
        if (orientation == ImageOrientation::Up)
            EXPECT_EQ(RHCImageUtility::correctOrientationWithImage(oriented), oriented);
        else
            expectSamePixels(RHCImageUtility::correctOrientationWithImage(oriented), upright);
    }
}

TEST_F(RHCImageUtilityTest, RotateByAGivenOrientation) {
    auto base = sixPixels();
    // The accepted values run from 0 to 7. 0 returns the picture itself, and values on either side
    // of the range give no image instead of throwing.
    EXPECT_EQ(RHCImageUtility::rotateImage(base, 0), base);
    EXPECT_FALSE(RHCImageUtility::rotateImage(base, 8));
    EXPECT_FALSE(RHCImageUtility::rotateImage(base, -1));
    // The picture is redrawn as if it carried the orientation, the mirrored quarter turns included.
    const std::pair<int64_t, ImageOrientation> cases[] = {
        {1, ImageOrientation::Down},          {2, ImageOrientation::Left},         {3, ImageOrientation::Right},
        {4, ImageOrientation::UpMirrored},    {5, ImageOrientation::DownMirrored}, {6, ImageOrientation::LeftMirrored},
        {7, ImageOrientation::RightMirrored},
    };
    for (const auto& [value, as] : cases) {
        SCOPED_TRACE(value);
        auto rotated = RHCImageUtility::rotateImage(base, value);
        expectSamePixels(rotated, base->withScale(1, as)->upright());
    }
    // An oriented picture is turned as it is shown, not as it is stored.
    auto shownRight = base->withScale(1, ImageOrientation::Right);
    // Marked as turned right, the 3 × 2 picture is shown as 2 × 3, and one more quarter turn gives
    // 3 × 2 again. Turning the stored pixels instead would give 2 × 3.
    EXPECT_EQ(RHCImageUtility::rotateImage(shownRight, 3)->size(), (Size{3, 2}));
}

TEST_F(RHCImageUtilityTest, RotateRightByDegrees) {
    auto base = sixPixels();
    // The degrees count clockwise, so 90 has to match the Right orientation and 180 the Down one.
    auto quarter = RHCImageUtility::rotateRightWithImage(base, 90);
    expectSamePixels(quarter, base->withScale(1, ImageOrientation::Right)->upright());
    auto half = RHCImageUtility::rotateRightWithImage(base, 180);
    expectSamePixels(half, base->withScale(1, ImageOrientation::Down)->upright());
    // A turn by 0 is held to equal pixels only, not to the same object as with rotateImage.
    expectSamePixels(RHCImageUtility::rotateRightWithImage(base, 0), base);
    auto slanted = RHCImageUtility::rotateRightWithImage(Image::withColor(Color::redColor(), {10, 10}), 45);
    EXPECT_EQ(slanted->pixelWidth(), 15); // the box of the turned square, 10·√2 rounded up
}

TEST_F(RHCImageUtilityTest, CutToSquare) {
    auto square = Image::withColor(Color::redColor(), {5, 5});
    EXPECT_EQ(RHCImageUtility::cutIntoImageToSquare(square), square);

    // Columns (landscape) or rows (portrait) numbered by their red value.
    std::vector<Rgba8> columns, rows;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            columns.push_back({static_cast<uint8_t>(x * 10), 0, 0, 255});
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 2; ++x)
            rows.push_back({static_cast<uint8_t>(y * 10), 0, 0, 255});
    // The side of the square is the shorter side, 2. Of the four surplus columns two go on the
    // left, so columns 2 and 3 stay, with red values of 20 and 30. A portrait picture is not
    // centred like this: rows 0 and 1 stay.
    auto landscape = RHCImageUtility::cutIntoImageToSquare(Image::fromPixels(6, 2, columns));
    ASSERT_EQ(landscape->size(), (Size{2, 2}));
    EXPECT_EQ(landscape->pixelAt(0, 0)->r, 20); // both sides lose two columns
    EXPECT_EQ(landscape->pixelAt(1, 0)->r, 30);
    auto portrait = RHCImageUtility::cutIntoImageToSquare(Image::fromPixels(2, 6, rows));
    ASSERT_EQ(portrait->size(), (Size{2, 2}));
    EXPECT_EQ(portrait->pixelAt(0, 0)->r, 0); // the top is kept
    EXPECT_EQ(portrait->pixelAt(0, 1)->r, 10);

    // At scale 2 the square is cut in pixels, so it is the whole top square still.
    auto retina = RHCImageUtility::cutIntoImageToSquare(Image::fromPixels(2, 6, rows, 2));
    // At scale 2 these 2 × 6 pixels measure 1 × 3 points, so a cut made in points would leave one
    // pixel instead of two. The result comes back at scale 1.
    EXPECT_EQ(retina->pixelWidth(), 2);
    EXPECT_EQ(retina->pixelHeight(), 2);
    EXPECT_EQ(retina->scale(), 1);
}

} // namespace

/*
 * Checks when two cairo images count as equal, what compareImages and comparePngFiles report when
 * they don't, and when a diff image is written. The tests paint flat images through Surface, alter
 * single pixels with set, and hand the raw surfaces over as actual first, expected second. Pixels
 * are 32-bit words written 0xAARRGGBB, and direct access to them has to be framed by cairo's flush
 * and mark-dirty calls.
 */
#include "ui/render/ImageCompare.h"

#include "support/PlatformTest.h"

#include <cairo.h>
#include <filesystem>
#include <functional>

namespace {

using namespace ui;

// Works for 32-bit formats and coordinates inside the surface; nothing here checks either. The
// stride is in bytes, so the row offset is added to the byte pointer before the cast, and x then
// counts whole pixels.
uint32_t pixelOf(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                             y * cairo_image_surface_get_stride(s))[x];
}

// Owns its cairo surface and destroys it at the end of scope. Copying is deleted because two
// owners would release the same reference twice.
struct Surface {
    cairo_surface_t* s;
    Surface(int width, int height, uint32_t fill, cairo_format_t format = CAIRO_FORMAT_ARGB32)
        : s(cairo_image_surface_create(format, width, height)) {
        cairo_t* cr = cairo_create(s);
        // Cairo takes channels as fractions from 0 to 1, red first: 0xFF808080 becomes three times
        // 128/255 with alpha 1.
        cairo_set_source_rgba(cr, ((fill >> 16) & 0xFF) / 255.0, ((fill >> 8) & 0xFF) / 255.0, (fill & 0xFF) / 255.0,
                              ((fill >> 24) & 0xFF) / 255.0);
        // SOURCE stores the fill with its own alpha instead of blending it over what is there.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
    }
    ~Surface() { cairo_surface_destroy(s); }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // The word is stored as given. ARGB32 holds premultiplied colour, so a translucent pixel would
    // have to be passed already multiplied; the callers here use full alpha.
    void set(int x, int y, uint32_t pixel) {
        cairo_surface_flush(s);
        auto* row =
            reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        row[x] = pixel;
        // Tells cairo that memory changed behind its back, so it doesn't go on using older cached
        // contents.
        cairo_surface_mark_dirty(s);
    }
};

TEST(ImageCompareTest, ToleratesSmallChannelAndPixelDifferences) {
    struct Case {
        const char* name;
        std::function<void(Surface&)> change;
        bool matches;
        size_t different;
        int maxDifference;
    };
    // 100x100 pixels: the default lets 10 pixels (0.1%) differ beyond 3 levels per channel.
    const std::vector<Case> cases{
        {"identical", [](Surface&) {}, true, 0, 0},
        {"every pixel off by the tolerance",
         [](Surface& s) {
             // Blue goes from 0x80 to 0x83, exactly 3 levels: no pixel counts as different, yet
             // the largest difference is still reported.
             for (int y = 0; y < 100; ++y)
                 for (int x = 0; x < 100; ++x)
                     s.set(x, y, 0xFF808083);
         },
         true, 0, 3},
        {"ten pixels far off",
         [](Surface& s) {
             // Red rises by 127 while green and blue fall by 128, hence the maximum of 0x80. Ten
             // pixels are exactly the share allowed.
             for (int i = 0; i < 10; ++i)
                 s.set(i, i, 0xFFFF0000);
         },
         true, 10, 0x80},
        {"eleven pixels far off",
         [](Surface& s) {
             // One pixel more than the 10 allowed among 10000 turns the result around.
             for (int i = 0; i < 11; ++i)
                 s.set(i, 50, 0xFF000000);
         },
         false, 11, 0x80},
        {"every pixel one past the tolerance",
         [](Surface& s) {
             // Four levels is one too many, so all 10000 pixels count although none is far off.
             for (int y = 0; y < 100; ++y)
                 for (int x = 0; x < 100; ++x)
                     s.set(x, y, 0xFF808084);
         },
         false, 10000, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each case, since change alters the actual image in place.
        Surface expected(100, 100, 0xFF808080);
        Surface actual(100, 100, 0xFF808080);
        c.change(actual);
        auto result = compareImages(actual.s, expected.s);
        EXPECT_EQ(result.matches, c.matches) << result.describe();
        EXPECT_EQ(result.differentPixels, c.different);
        EXPECT_EQ(result.maxChannelDifference, c.maxDifference);
        EXPECT_TRUE(result.error.empty());
    }
}

TEST(ImageCompareTest, WritesADiffImageOnlyOnFailure) {
    testing_support::TempDir dir;
    auto diffPath = (dir.path() / "diff.png").string();
    Surface expected(40, 30, 0xFFFFFFFF);
    Surface actual(40, 30, 0xFFFFFFFF);
    ImageCompareOptions options;
    options.diffPath = diffPath;
    EXPECT_TRUE(compareImages(actual.s, expected.s, options).matches);
    EXPECT_FALSE(std::filesystem::exists(diffPath));

    actual.set(7, 5, 0xFF0000FF);
    // One pixel of 1200 is about 0.08%, which the default share of 0.1% would let pass.
    options.maxDifferentFraction = 0;
    auto result = compareImages(actual.s, expected.s, options);
    EXPECT_FALSE(result.matches);
    // Blue on white loses all 255 levels of red and green.
    EXPECT_EQ(result.describe(), "1 of 1200 pixels differ (largest channel difference 255)");
    cairo_surface_t* diff = cairo_image_surface_create_from_png(diffPath.c_str());
    // On failure cairo returns a surface in an error state, not null, so the status has to be read
    // before the pixels.
    ASSERT_EQ(cairo_surface_status(diff), CAIRO_STATUS_SUCCESS);
    // The differing pixel is marked in opaque red; the actual image had blue there.
    EXPECT_EQ(pixelOf(diff, 7, 5), 0xFFFF0000u);
    // Elsewhere the expected image, faded: white stays white.
    EXPECT_EQ(pixelOf(diff, 0, 0), 0xFFFFFFFFu);
    cairo_surface_destroy(diff);
}

TEST(ImageCompareTest, ReadsFilesAndFormatsAndRefusesWhatItCannotCompare) {
    testing_support::TempDir dir;
    auto opaquePath = (dir.path() / "opaque.png").string();
    // An image without alpha equals the same colour with full alpha.
    Surface rgb(20, 20, 0xFF336699, CAIRO_FORMAT_RGB24);
    ASSERT_EQ(cairo_surface_write_to_png(rgb.s, opaquePath.c_str()), CAIRO_STATUS_SUCCESS);
    Surface argb(20, 20, 0xFF336699);
    // RGB24 leaves the top byte of each pixel unused, so it can't be compared as alpha.
    EXPECT_TRUE(compareImages(rgb.s, argb.s).matches);
    auto argbPath = (dir.path() / "argb.png").string();
    ASSERT_EQ(cairo_surface_write_to_png(argb.s, argbPath.c_str()), CAIRO_STATUS_SUCCESS);
    EXPECT_TRUE(comparePngFiles(opaquePath, argbPath).matches);

    auto diffPath = (dir.path() / "diff.png").string();
    Surface larger(21, 20, 0xFF336699);
    ImageCompareOptions options;
    options.diffPath = diffPath;
    // Different sizes are reported through error and not as a count of pixels.
    auto sizes = compareImages(larger.s, argb.s, options);
    EXPECT_FALSE(sizes.matches);
    EXPECT_EQ(sizes.error, "sizes differ: 21x20 against 20x20 expected");

    auto missing = comparePngFiles((dir.path() / "none.png").string(), argbPath, options);
    EXPECT_FALSE(missing.matches);
    EXPECT_NE(missing.error.find("none.png"), std::string::npos);
    EXPECT_FALSE(compareImages(nullptr, argb.s).matches);
    // Neither the size mismatch nor the missing file, both given this path, may leave a diff
    // behind.
    EXPECT_FALSE(std::filesystem::exists(diffPath));
}

} // namespace

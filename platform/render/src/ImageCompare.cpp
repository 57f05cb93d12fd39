/*
 * Compares two cairo images channel by channel and judges them by the share of pixels that differ
 * too much. Files are loaded first and then take the same path as surfaces already in memory. Both
 * sides are redrawn as ARGB32 and must agree in size before any pixel is read, because the loops
 * index both with the same coordinates. A mismatch can also leave a picture of where the
 * differences lie.
 */
#include "ui/render/ImageCompare.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace ui {

namespace {

// Takes over one reference to the surface and drops it at scope end, which covers the early
// returns. Copying is off because two holders would destroy the same reference twice.
struct SurfaceRef {
    cairo_surface_t* surface = nullptr;
    explicit SurfaceRef(cairo_surface_t* s) : surface(s) {}
    ~SurfaceRef() {
        if (surface)
            cairo_surface_destroy(surface);
    }
    SurfaceRef(const SurfaceRef&) = delete;
    SurfaceRef& operator=(const SurfaceRef&) = delete;
};

// Cairo reports a failed load as a non-null surface in an error state, so the null check alone is
// not enough. The type check matters because the size and data calls work on image surfaces only.
bool usable(cairo_surface_t* surface) {
    return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
           cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE;
}

// The image as ARGB32, so both sides are read the same way (an RGB24 PNG gets opaque alpha).
cairo_surface_t* toArgb(cairo_surface_t* source) {
    int width = cairo_image_surface_get_width(source);
    int height = cairo_image_surface_get_height(source);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(copy);
    // SOURCE replaces the destination, alpha included, instead of blending over it. The caller
    // owns the returned copy.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy);
    return copy;
}

uint32_t pixelAt(cairo_surface_t* surface, int x, int y) {
    // Rows are found by stride, which may be larger than width * 4. The fixed 4 bytes per pixel
    // hold only for 32-bit formats such as toArgb's result, and x and y must lie inside the image.
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    uint32_t pixel;
    std::copy_n(row + x * 4, 4, reinterpret_cast<unsigned char*>(&pixel));
    return pixel;
}

int channelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    // Takes the four bytes in turn, alpha too: 0xFF102030 against 0xFF122530 differs by 2 and 5,
    // so the result is 5.
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return most;
}

std::string sizeText(cairo_surface_t* s) {
    return std::to_string(cairo_image_surface_get_width(s)) + "x" + std::to_string(cairo_image_surface_get_height(s));
}

// Both images must be ARGB32 and of equal size. The test is the one compareImages counts with, so
// the red pixels are exactly those in differentPixels.
void writeDiff(cairo_surface_t* actual, cairo_surface_t* expected, int tolerance, const std::string& path) {
    int width = cairo_image_surface_get_width(expected);
    int height = cairo_image_surface_get_height(expected);
    SurfaceRef diff(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_surface_flush(diff.surface);
    unsigned char* data = cairo_image_surface_get_data(diff.surface);
    int stride = cairo_image_surface_get_stride(diff.surface);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t e = pixelAt(expected, x, y);
            if (channelDifference(pixelAt(actual, x, y), e) > tolerance) {
                row[x] = 0xFFFF0000u;
                continue;
            }
            // The expected picture faded towards white, so the red stands out and the screen is still known.
            uint32_t grey = (((e >> 16) & 0xFF) + ((e >> 8) & 0xFF) + (e & 0xFF)) / 3;
            // Keeps a quarter of the distance from white: black (0) becomes 255 - 63 = 192 and
            // white stays 255.
            uint32_t faded = 255 - (255 - grey) / 4;
            row[x] = 0xFF000000u | (faded << 16) | (faded << 8) | faded;
        }
    }
    // Cairo has to be told that the pixels were changed behind its back before it uses the surface
    // again.
    cairo_surface_mark_dirty(diff.surface);
    cairo_surface_write_to_png(diff.surface, path.c_str());
}

} // namespace

std::string ImageCompareResult::describe() const {
    if (!error.empty())
        return error;
    return std::to_string(differentPixels) + " of " + std::to_string(totalPixels) +
           " pixels differ (largest channel difference " + std::to_string(maxChannelDifference) + ")";
}

ImageCompareResult compareImages(cairo_surface_t* actualSource, cairo_surface_t* expectedSource,
                                 const ImageCompareOptions& options) {
    ImageCompareResult result;
    if (!usable(actualSource) || !usable(expectedSource)) {
        result.error = !usable(actualSource) ? "the actual image cannot be read" : "the expected image cannot be read";
        return result;
    }
    SurfaceRef actual(toArgb(actualSource));
    SurfaceRef expected(toArgb(expectedSource));
    if (cairo_image_surface_get_width(actual.surface) != cairo_image_surface_get_width(expected.surface) ||
        cairo_image_surface_get_height(actual.surface) != cairo_image_surface_get_height(expected.surface)) {
        result.error =
            "sizes differ: " + sizeText(actual.surface) + " against " + sizeText(expected.surface) + " expected";
        return result;
    }
    int width = cairo_image_surface_get_width(expected.surface);
    int height = cairo_image_surface_get_height(expected.surface);
    result.totalPixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int difference = channelDifference(pixelAt(actual.surface, x, y), pixelAt(expected.surface, x, y));
            // Recorded before the tolerance is applied, so a matching result can still show a
            // small non-zero maximum.
            result.maxChannelDifference = std::max(result.maxChannelDifference, difference);
            if (difference > options.channelTolerance)
                ++result.differentPixels;
        }
    // The limit itself still passes: at 0.001, a 100x100 image matches with 10 differing pixels
    // and fails with 11. An image without pixels has fraction 0.
    result.matches = result.differentFraction() <= options.maxDifferentFraction;
    if (!result.matches && !options.diffPath.empty())
        writeDiff(actual.surface, expected.surface, options.channelTolerance, options.diffPath);
    return result;
}

ImageCompareResult comparePngFiles(const std::string& actualPath, const std::string& expectedPath,
                                   const ImageCompareOptions& options) {
    SurfaceRef actual(cairo_image_surface_create_from_png(actualPath.c_str()));
    SurfaceRef expected(cairo_image_surface_create_from_png(expectedPath.c_str()));
    ImageCompareResult result;
    // Checked here as well as in compareImages so that the message can name the file; when both
    // are unreadable, the actual one is reported.
    if (!usable(actual.surface))
        result.error = "cannot read " + actualPath;
    else if (!usable(expected.surface))
        result.error = "cannot read " + expectedPath;
    else
        return compareImages(actual.surface, expected.surface, options);
    return result;
}

} // namespace ui

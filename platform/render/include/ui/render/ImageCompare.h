#pragma once

#include <cstddef>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// How close two pictures must be to count as the same: antialiasing and colour-emoji scaling move edge
// pixels by a little, and a handful of pixels may move by more.
struct ImageCompareOptions {
    // The largest difference (0-255) in any channel of a pixel that still counts as equal.
    int channelTolerance = 3;
    // The share of pixels (0-1) that may differ by more than the tolerance.
    double maxDifferentFraction = 0.001;
    // Where a picture of the differences goes when the images do not match (the expected image faded, the
    // differing pixels red); none when empty.
    std::string diffPath;
};

struct ImageCompareResult {
    bool matches = false;
    size_t differentPixels = 0;
    size_t totalPixels = 0;
    // The largest channel difference over all pixels.
    int maxChannelDifference = 0;
    // Why nothing was compared (a file that cannot be read, sizes that differ); empty otherwise.
    std::string error;

    double differentFraction() const {
        return totalPixels ? static_cast<double>(differentPixels) / static_cast<double>(totalPixels) : 0;
    }
    // One line for a test's failure message.
    std::string describe() const;
};

// Compares two images pixel by pixel (premultiplied ARGB, any cairo image format).
ImageCompareResult compareImages(cairo_surface_t* actual, cairo_surface_t* expected,
                                 const ImageCompareOptions& options = {});
ImageCompareResult comparePngFiles(const std::string& actualPath, const std::string& expectedPath,
                                   const ImageCompareOptions& options = {});

} // namespace ui

#pragma once

#include "ui/Geometry.h"
#include "ui/Image.h"

#include <cstdint>
#include <string_view>

// Camera pictures (a bitmap plus an orientation flag) made upright, scaled, rotated and cut. Results are new
// up-oriented images at scale 1, or the input itself where said; the input never changes.
class RHCImageUtility {
public:
    static double degreeToRadian(double degrees);
    static ui::Size swapWidthAndHeightWithImageSize(ui::Size size);
    // Pixel size from the data's header; the zero size when unreadable.
    static ui::Size imageSizeWithData(std::string_view data);
    // The orientation baked in and the longer side brought down to maxSide pixels (long pictures keep their
    // short side). Throws std::logic_error "Invalid image orientation" for an unknown orientation.
    static ui::ImageRef scaleAndRotateImage(const ui::ImageRef& image, int64_t maxSide);
    static ui::ImageRef correctOrientationWithImage(const ui::ImageRef& image);
    // Redraws the picture as if it carried that orientation; 0 gives the image itself, values outside 0..7
    // nothing.
    static ui::ImageRef rotateImage(const ui::ImageRef& image, int64_t orientation);
    // Turned clockwise by the degrees into the box the turned picture needs. Main run loop only.
    static ui::ImageRef rotateRightWithImage(const ui::ImageRef& image, double degrees);
    // The top square of a portrait picture, the middle square of a landscape one.
    static ui::ImageRef cutIntoImageToSquare(const ui::ImageRef& image);
};

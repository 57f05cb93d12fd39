#pragma once

#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

#include <optional>

// Plain-colour images, tinted and faded copies, scaling before uploads and upright redrawing of camera
// images. Sizes are in points; made and scaled images are at scale 1, tinted and faded ones at the screen's.
struct UIImageQBAdditions {
    static ui::ImageRef imageWithColor(const ui::Color& color);
    static ui::ImageRef imageWithColor(const ui::Color& color, ui::Size size);
    // Without a colour the image itself; else the colour where the image is opaque.
    static ui::ImageRef imageWithImageTintColor(const ui::ImageRef& image, std::optional<ui::Color> tintColor);
    static ui::ImageRef imageWithImageAlpha(const ui::ImageRef& image, double alpha);
    // Nothing (and a log line) when the image cannot be drawn at that size.
    static ui::ImageRef scaleImageToSize(const ui::ImageRef& image, ui::Size size);
    // Factors of 0 or less give the image itself.
    static ui::ImageRef scaleImageProportion(const ui::ImageRef& image, double proportion);
    static ui::ImageRef scaleImageMaxWidth(const ui::ImageRef& image, double maxWidth);
    // The narrower side at most m; uploads use 800.
    static ui::ImageRef scaleImageNarrowSideMaxWidth(const ui::ImageRef& image, double maxWidth);
    // The pixels turned upright; the image itself when it already is.
    static ui::ImageRef fixOrientation(const ui::ImageRef& image);
};

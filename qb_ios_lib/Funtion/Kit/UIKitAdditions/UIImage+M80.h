#pragma once

#include "ui/Geometry.h"
#include "ui/Image.h"

#include <filesystem>

// Image scaling, saving and orientation fixing of the kit. Sizes are in points.
struct UIImageM80 {
    // Redrawn into floor(W) × floor(H) points at scale 1, not opaque.
    static ui::ImageRef m80DrawImage(const ui::ImageRef& image, ui::Size size);
    // Fitted inside the box; the image itself when it already fits, nothing when a side is 0.
    static ui::ImageRef m80InternalScaled(const ui::ImageRef& image, ui::Size size);
    // Covering the box; the image itself when it is smaller than the box, nothing when a side is 0.
    static ui::ImageRef m80ExternalScaled(const ui::ImageRef& image, ui::Size size);
    // Brought down to about that many square points; the image itself when already within 1 %.
    static ui::ImageRef m80ScaledWithPixels(const ui::ImageRef& image, double pixels);
    // JPEG at the quality (0 to 1), written atomically; false when nothing was written.
    static bool m80SaveAsJPEG(const ui::ImageRef& image, const std::filesystem::path& path, double quality);
    // The image itself when already up.
    static ui::ImageRef m80FixOrientation(const ui::ImageRef& image);
};

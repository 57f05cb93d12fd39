/*
 * Scales pictures while keeping their proportions, and saves or uprights them. The fitting and
 * covering methods work out a target size and leave the redraw to m80DrawImage, which rounds it
 * down to whole points; scaling by area goes through the fitting method.
 */
#include "Funtion/Kit/UIKitAdditions/UIImage+M80.h"

#include "Funtion/Kit/UIKitAdditions/RHCImageUtility.h"
#include "platform/Files.h"

#include <cmath>

using ui::ImageRef;
using ui::Size;

ImageRef UIImageM80::m80DrawImage(const ImageRef& image, Size size) {
    if (!image)
        return nullptr;
    return image->scaledTo({std::floor(size.width), std::floor(size.height)}, 1);
}

ImageRef UIImageM80::m80InternalScaled(const ImageRef& image, Size box) {
    if (!image)
        return nullptr;
    double w = image->size().width, h = image->size().height, W = box.width, H = box.height;
    // Tested before the zero check, so an empty picture in an ordinary box comes back as it is.
    if (w <= W && h <= H)
        return image;
    if (W == 0 || H == 0 || w == 0 || h == 0)
        return nullptr;
    // The relatively longer side decides: 400 × 200 in a 100 × 100 box gives 2 > 1, so 100 × 50.
    Size size = w / h > W / H ? Size{W, W * h / w} : Size{H * w / h, H};
    return m80DrawImage(image, size);
}

ImageRef UIImageM80::m80ExternalScaled(const ImageRef& image, Size box) {
    if (!image)
        return nullptr;
    double w = image->size().width, h = image->size().height, W = box.width, H = box.height;
    if (w < W || h < H)
        return image;
    if (w == 0 || h == 0)
        return nullptr;
    // The opposite choice to fitting: 400 × 200 over 100 × 100 becomes 200 × 100.
    Size size = w / h > W / H ? Size{H * w / h, H} : Size{W, W * h / w};
    return m80DrawImage(image, size);
}

ImageRef UIImageM80::m80ScaledWithPixels(const ImageRef& image, double pixels) {
    if (!image)
        return nullptr;
    double w = image->size().width, h = image->size().height;
    if (pixels == 0 || w * h < pixels)
        return image;
    // Area shrinks with the square of the side: 400 × 200 brought to 20000 gives r = 2, so 200 ×
    // 100.
    double r = std::sqrt(w * h / pixels);
    if (std::abs(r - 1) <= 0.01)
        return image;
    return m80InternalScaled(image, {w / r, h / r});
}

bool UIImageM80::m80SaveAsJPEG(const ImageRef& image, const std::filesystem::path& path, double quality) {
    if (!image || path.empty())
        return false;
    auto data = image->jpegData(quality);
    if (!data || data->empty())
        return false;
    return platform::writeFileAtomically(path, *data);
}

ImageRef UIImageM80::m80FixOrientation(const ImageRef& image) {
    return RHCImageUtility::correctOrientationWithImage(image);
}

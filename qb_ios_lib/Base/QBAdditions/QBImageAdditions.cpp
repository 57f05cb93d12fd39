/*
 * Makes flat-colour images and altered copies of existing ones. Tinting and fading draw onto a
 * fresh canvas of the same point size, while the proportion and width limits only work out a
 * target size and leave the drawing to scaleImageToSize. When there is nothing to change, the
 * input itself comes back rather than a copy, so a caller may hold the same image as before. A
 * null image gives null throughout.
 */
#include "Base/QBAdditions/QBImageAdditions.h"

#include "ui/Screen.h"

#include <cairo.h>
#include <cmath>
#include <spdlog/spdlog.h>

using ui::ImageRef;

ImageRef UIImageQBAdditions::imageWithColor(const ui::Color& color) {
    return imageWithColor(color, {1, 1});
}

ImageRef UIImageQBAdditions::imageWithColor(const ui::Color& color, ui::Size size) {
    return ui::Image::withColor(color, size, 1);
}

ImageRef UIImageQBAdditions::imageWithImageTintColor(const ImageRef& image, std::optional<ui::Color> tintColor) {
    if (!tintColor || !image)
        return image;
    ui::Size size = image->size();
    return ui::Image::draw(size, ui::Screen::main().scale(), false, [&](cairo_t* cr) {
        // The colour has to be down first: DEST_IN multiplies what is already on the canvas by the
        // alpha of what is drawn next.
        cairo_set_source_rgba(cr, tintColor->red, tintColor->green, tintColor->blue, tintColor->alpha);
        cairo_paint(cr);
        // Keeps the colour only where the image covers.
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
        image->drawInRect(cr, {0, 0, size.width, size.height});
    });
}

ImageRef UIImageQBAdditions::imageWithImageAlpha(const ImageRef& image, double alpha) {
    if (!image)
        return nullptr;
    ui::Size size = image->size();
    return ui::Image::draw(size, ui::Screen::main().scale(), false, [&](cairo_t* cr) {
        // Over transparent pixels MULTIPLY gives the source unchanged, so only alpha fades the
        // result.
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        image->drawInRect(cr, {0, 0, size.width, size.height}, alpha);
    });
}

ImageRef UIImageQBAdditions::scaleImageToSize(const ImageRef& image, ui::Size size) {
    // A null image and a failed scaling end in the same log line and null result.
    ImageRef scaled = image ? image->scaledTo(size, 1) : nullptr;
    if (!scaled)
        spdlog::warn("could not scale image");
    return scaled;
}

ImageRef UIImageQBAdditions::scaleImageProportion(const ImageRef& image, double proportion) {
    // Written as a negation so that NaN is turned away too; "proportion <= 0" would let it
    // through.
    if (!image || !(proportion > 0))
        return image;
    ui::Size size = image->size();
    return scaleImageToSize(image, {size.width * proportion, size.height * proportion});
}

ImageRef UIImageQBAdditions::scaleImageMaxWidth(const ImageRef& image, double maxWidth) {
    if (!image)
        return image;
    ui::Size size = image->size();
    if (size.width <= maxWidth)
        return image;
    // Keeps the aspect ratio: 1000 x 333 with a limit of 800 becomes 800 x 267, as 266.4 is
    // rounded up.
    return scaleImageToSize(image, {std::ceil(maxWidth), std::ceil(size.height * maxWidth / size.width)});
}

ImageRef UIImageQBAdditions::scaleImageNarrowSideMaxWidth(const ImageRef& image, double m) {
    if (!image)
        return image;
    double w = image->size().width, h = image->size().height;
    // Portrait: the width is the narrow side. With m = 800, 3000 x 4000 becomes 800 x 1067.
    if (h > w) {
        if (m < w)
            return scaleImageToSize(image, {std::ceil(m), std::ceil(h * m / w)});
        return image;
    }
    // Landscape and square images are limited by their height.
    if (m < h)
        return scaleImageToSize(image, {std::ceil(w * m / h), std::ceil(m)});
    return image;
}

ImageRef UIImageQBAdditions::fixOrientation(const ImageRef& image) {
    if (!image || image->imageOrientation() == ui::ImageOrientation::Up)
        return image;
    // One pixel per point, as the redraw into a plain bitmap makes it.
    return image->scaledTo(image->size(), 1);
}

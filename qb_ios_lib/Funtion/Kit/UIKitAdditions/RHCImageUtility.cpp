#include "Funtion/Kit/UIKitAdditions/RHCImageUtility.h"

#include "platform/MainLoopChecker.h"

#include <cmath>
#include <stdexcept>

using ui::AffineTransform;
using ui::ImageRef;
using ui::Rect;
using ui::Size;

namespace {

constexpr double kPi = 3.141592653589793;

// Draws the stored bitmap the way the platform's bitmap drawing does: into rect with the bitmap's first row at
// the rectangle's far (y-up) edge, through ctm into a new bitmap of the given pixel size at scale 1.
ImageRef drawBitmap(const ui::Image& image, Size pixels, const Rect& rect, const AffineTransform& ctm) {
    double W = image.pixelWidth(), H = image.pixelHeight();
    AffineTransform place(rect.size.width / W, 0, 0, -rect.size.height / H, rect.origin.x,
                          rect.origin.y + rect.size.height);
    AffineTransform toPixels = place.concat(ctm);
    return ui::Image::draw(pixels, 1, false, [&](cairo_t* cr) { image.drawBitmap(cr, toPixels); });
}

// Operations that read only the bitmap work on the upright picture, so an oriented one is not distorted.
ImageRef uprightOf(const ImageRef& image) {
    return image->imageOrientation() == ui::ImageOrientation::Up ? image : image->upright();
}

} // namespace

double RHCImageUtility::degreeToRadian(double degrees) {
    return degrees * kPi / 180;
}

Size RHCImageUtility::swapWidthAndHeightWithImageSize(Size size) {
    return {size.height, size.width};
}

Size RHCImageUtility::imageSizeWithData(std::string_view data) {
    auto size = ui::Image::pixelSizeOfData(data);
    if (!size)
        return {};
    return {static_cast<float>(size->width), static_cast<float>(size->height)};
}

ImageRef RHCImageUtility::scaleAndRotateImage(const ImageRef& image, int64_t maxSide) {
    if (!image)
        return nullptr;
    int orientation = static_cast<int>(image->imageOrientation());
    if (orientation < 0 || orientation > 7)
        throw std::logic_error("Invalid image orientation");
    double w = image->size().width, h = image->size().height;
    double W = image->pixelWidth(), H = image->pixelHeight();
    double S = static_cast<double>(maxSide);
    const double longRatio = static_cast<double>(2.9f);
    if (h >= longRatio * w || w >= longRatio * h) {
        if (w > h && h >= S)
            S = S * w / h;
        else if (h > w && w >= S)
            S = S * h / w;
        else
            S = std::max(w, h);
        S = std::trunc(S);
    }
    Size bounds{W, H};
    if (!(W <= S && H <= S)) {
        double ratio = W / H;
        if (ratio > 1)
            bounds = {S, std::round(static_cast<float>(S / ratio))};
        else
            bounds = {std::round(static_cast<float>(S * ratio)), S};
    }
    double k = bounds.width / W;

    AffineTransform t;
    bool exchanged = true;
    switch (orientation) {
    case 0:
        exchanged = false;
        break;
    case 1:
        t = AffineTransform::makeTranslation(W, H).rotated(kPi);
        exchanged = false;
        break;
    case 2:
        t = AffineTransform::makeTranslation(0, W).rotated(3 * kPi / 2);
        break;
    case 3:
        t = AffineTransform::makeTranslation(H, 0).rotated(kPi / 2);
        break;
    case 4:
        t = AffineTransform::makeTranslation(W, 0).scaled(-1, 1);
        exchanged = false;
        break;
    case 5:
        t = AffineTransform::makeTranslation(0, H).scaled(1, -1);
        exchanged = false;
        break;
    // The mirrored quarter turns: under the flip of the unmirrored ones each of these transforms makes the
    // other's picture, so each takes the other's; under the other flip they would land partly off the canvas.
    case 6:
        t = AffineTransform::makeScale(-1, 1).rotated(kPi / 2);
        break;
    case 7:
        t = AffineTransform::makeTranslation(H, W).scaled(-1, 1).rotated(3 * kPi / 2);
        break;
    }
    if (exchanged)
        bounds = swapWidthAndHeightWithImageSize(bounds);
    AffineTransform flip = exchanged ? AffineTransform::makeScale(-k, k).translated(-H, 0)
                                     : AffineTransform::makeScale(k, -k).translated(0, -H);
    return drawBitmap(*image, bounds, {0, 0, W, H}, t.concat(flip));
}

ImageRef RHCImageUtility::correctOrientationWithImage(const ImageRef& image) {
    if (!image || image->imageOrientation() == ui::ImageOrientation::Up)
        return image;
    int o = static_cast<int>(image->imageOrientation());
    double w = image->size().width, h = image->size().height;
    AffineTransform t;
    if (o == 1 || o == 5)
        t = t.translated(w, h).rotated(kPi);
    else if (o == 2 || o == 6)
        t = t.translated(w, 0).rotated(kPi / 2);
    else if (o == 3 || o == 7)
        t = t.translated(0, h).rotated(-kPi / 2);
    if (o == 4 || o == 5)
        t = t.translated(w, 0).scaled(-1, 1);
    else if (o == 6 || o == 7)
        t = t.translated(h, 0).scaled(-1, 1);
    // A plain bitmap context is y-up.
    AffineTransform device(1, 0, 0, -1, 0, h);
    bool quarter = ui::Image::swapsSides(image->imageOrientation());
    Rect rect = quarter ? Rect{0, 0, h, w} : Rect{0, 0, w, h};
    return drawBitmap(*image, {w, h}, rect, t.concat(device));
}

ImageRef RHCImageUtility::rotateImage(const ImageRef& source, int64_t orientation) {
    if (orientation == 0)
        return source;
    if (orientation < 0 || orientation > 7 || !source)
        return nullptr;
    ImageRef image = uprightOf(source);
    double w = image->size().width, h = image->size().height;
    AffineTransform t;
    Size out{w, h};
    switch (orientation) {
    case 1:
        t = AffineTransform::makeTranslation(w, h).rotated(degreeToRadian(180));
        break;
    case 2:
        t = AffineTransform::makeTranslation(0, w).rotated(degreeToRadian(-90));
        out = swapWidthAndHeightWithImageSize(out);
        break;
    case 3:
        t = AffineTransform::makeTranslation(h, 0).rotated(degreeToRadian(90));
        out = swapWidthAndHeightWithImageSize(out);
        break;
    case 4:
        t = AffineTransform::makeTranslation(w, 0).scaled(-1, 1);
        break;
    case 5:
        t = AffineTransform::makeTranslation(0, h).scaled(1, -1);
        break;
    // As in scaleAndRotateImage: under this flip each mirrored quarter turn's own transform makes the other's
    // picture, so each takes the other's.
    case 6:
        t = AffineTransform::makeScale(-1, 1).rotated(degreeToRadian(90));
        out = swapWidthAndHeightWithImageSize(out);
        break;
    case 7:
        t = AffineTransform::makeTranslation(h, w).scaled(-1, 1).rotated(degreeToRadian(-90));
        out = swapWidthAndHeightWithImageSize(out);
        break;
    }
    bool quarter = orientation == 2 || orientation == 3 || orientation == 6 || orientation == 7;
    AffineTransform flip = quarter ? AffineTransform::makeScale(-1, 1).translated(-h, 0)
                                   : AffineTransform::makeScale(1, -1).translated(0, -h);
    return drawBitmap(*image, out, {0, 0, w, h}, t.concat(flip));
}

ImageRef RHCImageUtility::rotateRightWithImage(const ImageRef& source, double degrees) {
    MV_CHECK_MAIN_LOOP();
    if (!source)
        return nullptr;
    ImageRef image = uprightOf(source);
    double a = degreeToRadian(degrees);
    double w = image->size().width, h = image->size().height;
    // The frame a view of the picture's size takes when given the rotation.
    Size box = AffineTransform::makeRotation(a).apply(Rect{-w / 2, -h / 2, w, h}).size;
    AffineTransform ctm = AffineTransform::makeTranslation(box.width / 2, box.height / 2).rotated(a).scaled(1, -1);
    return drawBitmap(*image, box, {-w / 2, -h / 2, w, h}, ctm);
}

ImageRef RHCImageUtility::cutIntoImageToSquare(const ImageRef& source) {
    if (!source)
        return nullptr;
    double w = source->size().width, h = source->size().height;
    if (w == h)
        return source;
    // Cut in pixels of the upright picture, so scale and orientation do not shift the square.
    ImageRef image = uprightOf(source);
    double W = image->pixelWidth(), H = image->pixelHeight();
    Rect square = H > W ? Rect{0, 0, W, W} : Rect{std::floor((W - H) / 2), 0, H, H};
    auto cut = image->cropped(square);
    return cut ? cut->withScale(1, ui::ImageOrientation::Up) : nullptr;
}

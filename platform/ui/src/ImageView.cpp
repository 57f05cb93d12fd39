#include "ui/ImageView.h"

#include "platform/RunLoop.h"

#include <cmath>

namespace ui {

ImageView::ImageView() : ImageView(Rect{}) {}

ImageView::ImageView(const Rect& frame) : View(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

ImageView::ImageView(ImageRef image, ImageRef highlightedImage) : ImageView(Rect{}) {
    // Sized to the image, as the platform's initialiser does.
    if (image)
        setFrame({0, 0, image->size().width, image->size().height});
    image_ = std::move(image);
    highlightedImage_ = std::move(highlightedImage);
}

void ImageView::setImage(ImageRef image) {
    if (image == image_)
        return;
    image_ = std::move(image);
    setNeedsDisplay();
    invalidateIntrinsicContentSize();
}

void ImageView::setHighlightedImage(ImageRef image) {
    highlightedImage_ = std::move(image);
    setNeedsDisplay();
}

void ImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    setNeedsDisplay();
}

void ImageView::setAnimationImages(std::vector<ImageRef> images) {
    animationImages_ = std::move(images);
    if (animationImages_.empty())
        animating_ = false;
}

void ImageView::startAnimating() {
    if (animationImages_.empty())
        return;
    animating_ = true;
    animationStart_ = platform::RunLoop::main().now();
    setNeedsDisplay();
}

void ImageView::stopAnimating() {
    animating_ = false;
    setNeedsDisplay();
}

double ImageView::frameDuration() const {
    double total = animationDuration_ > 0 ? animationDuration_ : animationImages_.size() / 30.0;
    return total / static_cast<double>(animationImages_.size());
}

bool ImageView::isAnimating() const {
    if (!animating_ || animationImages_.empty())
        return false;
    if (animationRepeatCount_ <= 0)
        return true;
    double elapsed = platform::RunLoop::main().now() - animationStart_;
    return elapsed < frameDuration() * static_cast<double>(animationImages_.size()) * animationRepeatCount_;
}

ImageRef ImageView::displayedImage() const {
    if (isAnimating()) {
        double elapsed = platform::RunLoop::main().now() - animationStart_;
        double step = frameDuration();
        auto index = step > 0 ? static_cast<size_t>(std::floor(elapsed / step + 1e-9)) : 0;
        return animationImages_[index % animationImages_.size()];
    }
    if (highlighted_ && highlightedImage_)
        return highlightedImage_;
    return image_;
}

Rect ImageView::contentFrame(ContentMode mode, Size image, const Rect& bounds) {
    double bw = bounds.size.width, bh = bounds.size.height;
    double x = bounds.origin.x, y = bounds.origin.y;
    double iw = image.width, ih = image.height;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw:
        return bounds;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        if (iw <= 0 || ih <= 0)
            return bounds;
        double k = mode == ContentMode::ScaleAspectFit ? std::min(bw / iw, bh / ih) : std::max(bw / iw, bh / ih);
        double w = iw * k, h = ih * k;
        return {x + (bw - w) / 2, y + (bh - h) / 2, w, h};
    }
    case ContentMode::Center:
        return {x + (bw - iw) / 2, y + (bh - ih) / 2, iw, ih};
    case ContentMode::Top:
        return {x + (bw - iw) / 2, y, iw, ih};
    case ContentMode::Bottom:
        return {x + (bw - iw) / 2, y + bh - ih, iw, ih};
    case ContentMode::Left:
        return {x, y + (bh - ih) / 2, iw, ih};
    case ContentMode::Right:
        return {x + bw - iw, y + (bh - ih) / 2, iw, ih};
    case ContentMode::TopLeft:
        return {x, y, iw, ih};
    case ContentMode::TopRight:
        return {x + bw - iw, y, iw, ih};
    case ContentMode::BottomLeft:
        return {x, y + bh - ih, iw, ih};
    case ContentMode::BottomRight:
        return {x + bw - iw, y + bh - ih, iw, ih};
    }
    return bounds;
}

Size ImageView::sizeThatFits(Size size) const {
    auto image = displayedImage();
    return image ? image->size() : View::sizeThatFits(size);
}

Size ImageView::intrinsicContentSize() const {
    auto image = displayedImage();
    return image ? image->size() : View::intrinsicContentSize();
}

void ImageView::drawRect(cairo_t* cr, const Rect& rect) {
    auto image = displayedImage();
    if (!image)
        return;
    // Stretchable images fill the bounds whatever the mode, as the platform draws them.
    Rect frame = image->isResizable() ? rect : contentFrame(contentMode(), image->size(), rect);
    if (image->isTemplate())
        image->drawTintedInRect(cr, frame, tintColor());
    else
        image->drawInRect(cr, frame);
}

} // namespace ui

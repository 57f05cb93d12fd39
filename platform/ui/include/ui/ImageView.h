#pragma once

#include "ui/Image.h"
#include "ui/View.h"

#include <vector>

namespace ui {

// Shows an image placed by the content mode; interaction is off by default, as the platform has it. A
// template image is drawn in the view's tint colour.
// Frame animations keep time on the main run loop's clock: the frame shown is worked out when asked.
class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const Rect& frame);
    explicit ImageView(ImageRef image, ImageRef highlightedImage = nullptr);

    const ImageRef& image() const { return image_; }
    // Virtual: views that load images stop their load when an image is set through this type.
    virtual void setImage(ImageRef image);
    const ImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImageRef image);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    const std::vector<ImageRef>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<ImageRef> images);
    // 0 means a thirtieth of a second per frame.
    double animationDuration() const { return animationDuration_; }
    void setAnimationDuration(double seconds) { animationDuration_ = seconds; }
    // 0 repeats for ever.
    int animationRepeatCount() const { return animationRepeatCount_; }
    void setAnimationRepeatCount(int count) { animationRepeatCount_ = count; }
    void startAnimating();
    void stopAnimating();
    // False again once a counted animation has played out.
    bool isAnimating() const;
    // What is drawn now: the animation's frame while animating, else the (highlighted) image.
    ImageRef displayedImage() const;

    // Where an image of the size lies in the bounds under the mode.
    static Rect contentFrame(ContentMode mode, Size imageSize, const Rect& bounds);

    // The image's size; the current size when there is no image.
    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;
    void drawRect(cairo_t* cr, const Rect& rect) override;

private:
    double frameDuration() const;

    ImageRef image_;
    ImageRef highlightedImage_;
    bool highlighted_ = false;
    std::vector<ImageRef> animationImages_;
    double animationDuration_ = 0;
    int animationRepeatCount_ = 0;
    bool animating_ = false;
    double animationStart_ = 0;
};

using ImageViewRef = std::shared_ptr<ImageView>;

} // namespace ui

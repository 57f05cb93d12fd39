#pragma once

#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"

#include <memory>

// The cropper's zooming picture: its own delegate, the image view being the view that zooms. A double tap on the
// picture zooms in to the maximum around the tap, or back out to the minimum when already at the maximum.
class QBLImageCropperScrollView : public ui::ScrollView, public ui::ScrollViewDelegate {
public:
    // Made through create(), which makes the view its own delegate.
    explicit QBLImageCropperScrollView(const ui::Rect& frame = {});
    static std::shared_ptr<QBLImageCropperScrollView> create(const ui::Rect& frame = {});

    const std::shared_ptr<ui::ImageView>& imageView() const { return imageView_; }
    const ui::ImageRef& image() const { return image_; }
    // Shows the picture and resets the zoom and its limits for it.
    void setImage(ui::ImageRef image);
    ui::Rect imageViewFrame() const { return imageView_->frame(); }

    // The picture's size in points: zoom 1, then the limits for the bounds.
    void layoutPageViewWithSize(ui::Size size);
    // Maximum 4 ÷ the screen's scale; minimum the scale that shows the whole picture; the zoom fills the width.
    void setMaxMinZoomScalesForCurrentBoundsWithSize(ui::Size size);

    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;

private:
    void handleDoubleTap(ui::GestureRecognizer& recognizer);

    std::shared_ptr<ui::ImageView> imageView_;
    ui::ImageRef image_;
};

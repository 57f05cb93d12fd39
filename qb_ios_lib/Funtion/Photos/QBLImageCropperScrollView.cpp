/*
 * Shows one picture in an image view that the scroll view zooms, acting as its own zoom delegate.
 * Setting a picture first brings the zoom back to 1, lays the image view out at the picture's
 * size, and then derives new limits from the current bounds, so the bounds must be set before the
 * picture.
 */
#include "Funtion/Photos/QBLImageCropperScrollView.h"

#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

#include <algorithm>

QBLImageCropperScrollView::QBLImageCropperScrollView(const ui::Rect& frame) : ui::ScrollView(frame) {
    imageView_ = ui::View::create<ui::ImageView>();
    imageView_->setUserInteractionEnabled(true);
    addSubview(imageView_);
}

std::shared_ptr<QBLImageCropperScrollView> QBLImageCropperScrollView::create(const ui::Rect& frame) {
    auto view = ui::View::create<QBLImageCropperScrollView>(frame);
    // Needs the shared pointer, which does not exist yet inside the constructor.
    view->setDelegate(view);
    auto doubleTap = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    // The view owns the image view, which holds the recognizer and its action; a strong pointer
    // here would close that ring and keep the view alive.
    std::weak_ptr<QBLImageCropperScrollView> weak = view;
    doubleTap->addAction([weak](ui::GestureRecognizer& recognizer) {
        if (auto self = weak.lock())
            self->handleDoubleTap(recognizer);
    });
    view->imageView_->addGestureRecognizer(doubleTap);
    return view;
}

void QBLImageCropperScrollView::setImage(ui::ImageRef image) {
    image_ = std::move(image);
    imageView_->setImage(image_);
    layoutPageViewWithSize(image_ ? image_->size() : ui::Size{});
}

void QBLImageCropperScrollView::layoutPageViewWithSize(ui::Size size) {
    setMinimumZoomScale(1);
    setMaximumZoomScale(1);
    setZoomScale(1);
    setContentSize({});
    // Clears what an earlier zoom left behind, so that the frame below is in unscaled picture
    // points.
    imageView_->setTransform(ui::AffineTransform::identity());
    imageView_->setFrame({0, 0, size.width, size.height});
    setContentSize(size);
    setMaxMinZoomScalesForCurrentBoundsWithSize(size);
    setNeedsLayout();
}

void QBLImageCropperScrollView::setMaxMinZoomScalesForCurrentBoundsWithSize(ui::Size size) {
    // Avoids dividing by zero; an empty picture stays at zoom 1.
    if (size.width <= 0 || size.height <= 0)
        return;
    const double screenScale = ui::Screen::main().scale();
    setMaximumZoomScale(screenScale > 0 ? 4 / screenScale : 4);
    const ui::Size bounds = this->bounds().size;
    setMinimumZoomScale(std::min(bounds.width / size.width, bounds.height / size.height));
    // With bounds 320 × 480 and a picture of 1000 × 3000 the minimum is min(0.32, 0.16) = 0.16,
    // while the starting zoom is 0.32, so the picture fills the width and runs on below.
    setZoomScale(bounds.width / size.width);
    setContentOffset({0, 0});
}

std::shared_ptr<ui::View> QBLImageCropperScrollView::viewForZoomingInScrollView(ui::ScrollView&) {
    return imageView_;
}

void QBLImageCropperScrollView::handleDoubleTap(ui::GestureRecognizer& recognizer) {
    if (zoomScale() < maximumZoomScale()) {
        // Taken in the image view's coordinates, which zoomToRect works in.
        const ui::Point at = recognizer.locationInView(imageView_.get());
        // So small a rectangle asks for more than the maximum zoom, so the zoom ends at that
        // maximum.
        zoomToRect({at.x, at.y, 1, 1}, true);
    } else {
        setZoomScale(minimumZoomScale(), true);
    }
}

/*
 * Builds a zoomable picture page and keeps its picture fitted and centred. The nesting is page,
 * scroll view, container, image view; zoom scales the container, so the failure picture sits
 * beside the scroll view and keeps its size. A new image or address ends in layoutPhoto, which
 * sets the zoom limits and opening zoom from photoSize_, so the photo size has to be set before
 * the picture. layoutSubviews then centres the container, and repeats the fit when the scroll
 * view's size differs from the one remembered in laidOutFor_.
 */
#include "Interface/Photos/QBLPhotoPageView.h"

#include "Interface/Skin/QBSkin.h"

#include "ui/Color.h"
#include "ui/Screen.h"

#include "platform/SharedFrom.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace {

// A page's scroll view leaves a pan along an axis it cannot scroll to the pager around it, as the platform's
// does: a picture that fits its page pages on with the finger instead of swallowing the drag.
class PageScrollView : public ui::ScrollView {
public:
    using ui::ScrollView::ScrollView;

    // Compares the drag's larger axis with the room to scroll on that axis. For a translation of
    // (12, 5) only x counts: if the minimum and maximum x offsets are equal, the pan is refused.
    // Equal movement on both axes counts as horizontal.
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override {
        if (&recognizer == panGestureRecognizer().get()) {
            const ui::Point t = panGestureRecognizer()->translationInView(this);
            const ui::Point lo = minimumContentOffset();
            const ui::Point hi = maximumContentOffset();
            if (std::abs(t.x) >= std::abs(t.y) && !(hi.x > lo.x))
                return false;
            if (std::abs(t.y) > std::abs(t.x) && !(hi.y > lo.y))
                return false;
        }
        return ui::ScrollView::gestureRecognizerShouldBegin(recognizer);
    }
};

} // namespace

std::shared_ptr<QBLPhotoPageView> QBLPhotoPageView::make(const ui::Rect& frame) {
    auto view = std::make_shared<QBLPhotoPageView>(frame);
    // Wiring comes after make_shared because connect needs a shared reference to the page, which
    // does not exist while the constructor runs.
    view->connect();
    return view;
}

QBLPhotoPageView::QBLPhotoPageView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::blackColor());
    scrollView_ = std::make_shared<PageScrollView>(bounds());
    scrollView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    scrollView_->setBackgroundColor(ui::Color::clearColor());
    scrollView_->setDecelerationRate(ui::ScrollView::kDecelerationRateFast);
    scrollView_->setShowsHorizontalScrollIndicator(false);
    scrollView_->setShowsVerticalScrollIndicator(true);
    addSubview(scrollView_);

    containerView_ = std::make_shared<ui::View>(bounds());
    containerView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    containerView_->setUserInteractionEnabled(true);
    scrollView_->addSubview(containerView_);

    staticImageView_ = std::make_shared<MVImageView>(containerView_->bounds());
    staticImageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    staticImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    containerView_->addSubview(staticImageView_);

    // Over the page at its own size, not zoomed with the picture: shown while the address would not load.
    loadFailedImageView_ = std::make_shared<ui::ImageView>(QBSkin::sharedManager()->imageForKey(kLoadFailedImage));
    loadFailedImageView_->setUserInteractionEnabled(false);
    loadFailedImageView_->setHidden(true);
    addSubview(loadFailedImageView_);

    doubleTap_ = std::make_shared<ui::TapGestureRecognizer>();
    doubleTap_->setNumberOfTapsRequired(2);
    singleTap_ = std::make_shared<ui::TapGestureRecognizer>();
    // Without this the first tap of a double tap would already be reported as a single one. The
    // price is that a single tap is reported only once the double tap can no longer happen.
    singleTap_->requireGestureRecognizerToFail(doubleTap_);
    containerView_->addGestureRecognizer(doubleTap_);
    containerView_->addGestureRecognizer(singleTap_);
}

void QBLPhotoPageView::connect() {
    auto self = sharedFrom(this);
    std::weak_ptr<QBLPhotoPageView> weak = self;
    // The page owns the image view that stores this block, so a shared reference captured here
    // would form a cycle and neither would be freed.
    staticImageView_->setCompletedBlock([weak](bool loaded, const ui::ImageRef&) {
        if (auto page = weak.lock())
            page->loadFailedImageView_->setHidden(loaded);
    });
    scrollView_->setDelegate(self);
    doubleTap_->addTarget(self, &QBLPhotoPageView::handleDoubleTap);
    singleTap_->addTarget(self, &QBLPhotoPageView::handleSingleTap);
}

void QBLPhotoPageView::setImage(ui::ImageRef image) {
    loadFailedImageView_->setHidden(true);
    // Copied before the move below, so image() still returns the picture after the image view has
    // taken its own reference.
    image_ = image;
    staticImageView_->setImage(std::move(image));
    layoutPhoto();
}

void QBLPhotoPageView::setImageUrl(const std::optional<std::string>& imageUrl) {
    // Must be compared before the new address is handed over. Setting the same address again
    // leaves the failure picture as it is until the load reports its result.
    if (imageUrl != staticImageView_->imageUrl())
        loadFailedImageView_->setHidden(true);
    imageUrl_ = imageUrl;
    staticImageView_->setImageUrl(imageUrl);
    layoutPhoto();
}

void QBLPhotoPageView::layoutPhoto() {
    // Zoom goes back to 1 before the container gets its frame, since the photo size is meant at
    // zoom 1; under an old zoom the new frame would be mixed with the previous picture's scale.
    scrollView_->setMinimumZoomScale(1);
    scrollView_->setMaximumZoomScale(1);
    scrollView_->setZoomScale(1);
    scrollView_->setContentSize({});

    containerView_->setFrame({0, 0, photoSize_.width, photoSize_.height});
    scrollView_->setContentSize(photoSize_);

    const double screenScale = ui::Screen::main().scale();
    // The limit falls as the screen scale rises: 2 at scale 2, about 1.33 at scale 3. A scale of
    // zero or less gives 4 instead of a division by zero.
    scrollView_->setMaximumZoomScale(screenScale > 0 ? 4 / screenScale : 4);
    const ui::Size bounds = scrollView_->bounds().size;
    laidOutFor_ = bounds;
    // A zero photo size would divide by zero; such a page simply does not zoom.
    const double xScale = photoSize_.width > 0 ? bounds.width / photoSize_.width : 1;
    const double yScale = photoSize_.height > 0 ? bounds.height / photoSize_.height : 1;
    // The minimum shows the whole picture, while the opening zoom fills the width. An 800 x 2400
    // photo on a 400 x 600 page gives 0.5 and 0.25: it opens at 0.5, 400 wide and 1200 high, and
    // can be zoomed out to 0.25.
    scrollView_->setMinimumZoomScale(std::min(xScale, yScale));
    scrollView_->setZoomScale(xScale);
    ui::Rect frame = containerView_->frame();
    frame.origin = {0, 0};
    containerView_->setFrame(frame);
    scrollView_->setContentOffset({0, 0});
    // The container was just put at the origin; the layout pass requested here centres it if it is
    // smaller than the page.
    setNeedsLayout();
}

void QBLPhotoPageView::layoutSubviews() {
    ui::View::layoutSubviews();
    const ui::Size bounds = scrollView_->bounds().size;
    // A picture laid out for another page size (a cell sized after its picture came) is fitted again.
    if (laidOutFor_ && !(*laidOutFor_ == bounds)) {
        // Records the new size in laidOutFor_, so the fit runs once per size change. It also
        // resets the user's zoom and scroll position.
        layoutPhoto();
    }
    ui::Rect frame = containerView_->frame();
    ui::Rect centred = frame;
    // Only an axis with spare room is centred. A container 301 wide on a 400 wide page goes to x =
    // 49, rounded down from 49.5; one wider than the page starts at 0 so that its left edge can be
    // reached.
    centred.origin.x = frame.width() < bounds.width ? std::floor((bounds.width - frame.width()) / 2) : 0;
    centred.origin.y = frame.height() < bounds.height ? std::floor((bounds.height - frame.height()) / 2) : 0;
    if (!(centred == frame))
        containerView_->setFrame(centred);
    const ui::Size content = scrollView_->contentSize();
    scrollView_->setContentSize({std::floor(content.width), std::floor(content.height)});
    if (const auto& failed = loadFailedImageView_->image()) {
        const ui::Size size = failed->size();
        const ui::Rect page = this->bounds();
        loadFailedImageView_->setFrame({std::floor(page.midX() - size.width / 2),
                                        std::floor(page.midY() - size.height / 2), size.width, size.height});
    }
}

std::shared_ptr<ui::View> QBLPhotoPageView::viewForZoomingInScrollView(ui::ScrollView&) {
    return containerView_;
}

void QBLPhotoPageView::scrollViewDidZoom(ui::ScrollView&) {
    // Kept centred at every step of a zoom.
    setNeedsLayout();
    layoutIfNeeded();
}

void QBLPhotoPageView::handleDoubleTap(ui::GestureRecognizer& recognizer) {
    if (scrollView_->zoomScale() < scrollView_->maximumZoomScale()) {
        const ui::Point point = recognizer.locationInView(containerView_.get());
        // A rectangle of one point asks for far more zoom than is allowed, so the zoom stops at
        // the maximum, around the finger. The point is taken in the container's coordinates, which
        // are the ones zoomToRect works in.
        scrollView_->zoomToRect({point.x, point.y, 1, 1}, true);
    } else {
        scrollView_->setZoomScale(scrollView_->minimumZoomScale(), true);
    }
}

void QBLPhotoPageView::handleSingleTap(ui::GestureRecognizer&) {
    spdlog::info("pageView tap");
    if (auto d = delegate())
        d->tapPhotoPageView(*this);
}

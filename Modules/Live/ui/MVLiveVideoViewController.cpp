/*
 * Lays the room's video over a whiteboard picture and switches the video between full size and a
 * small framed thumbnail. Setting a picture address flips showWhiteBoardImage_, masks or unmasks
 * the video's layer, and then applies transformForVideo. That method works from the flag, the
 * status bar's orientation and the video's bounds, so appearing and rotating can call it again to
 * get the right placement. The views come from viewDidLoad, so the view must be loaded before a
 * picture is set.
 */
#include "LiveUI/MVLiveVideoViewController.h"

#include "LiveUI/MVLiveLayout.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"

#include "platform/Application.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

#include <cairo.h>

#include <algorithm>
#include <numbers>

namespace {

using A = ui::LayoutAttribute;
using MVLiveLayout::pinEdges;

// A stroked segment in its superlayer's coordinates, with no fill.
class MVLiveVideoLineLayer : public ui::Layer {
public:
    MVLiveVideoLineLayer(ui::Point a, ui::Point b) : a_(a), b_(b) {}

    // Saving and restoring the context keeps the colour and line width from leaking into whatever
    // is drawn next.
    void drawInContext(cairo_t* cr) override {
        cairo_save(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_set_line_width(cr, MVLiveVideoViewController::kFrameWidth);
        cairo_move_to(cr, a_.x, a_.y);
        cairo_line_to(cr, b_.x, b_.y);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

private:
    ui::Point a_, b_;
};

int statusBarOrientation() {
    return platform::Application::shared().statusBarOrientation();
}

bool isPortrait(int orientation) {
    return orientation == ui::InterfaceOrientationPortrait || orientation == ui::InterfaceOrientationPortraitUpsideDown;
}

} // namespace

void MVLiveVideoViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationBar(*this)->setHidden(true);
    // Creates videoView_, so it has to come before the background image is set on it.
    buildViews();
    videoView_->setImage(QBSkin::sharedManager()->imageForResourceName("live_background.jpg"));
}

void MVLiveVideoViewController::buildViews() {
    const auto root = view();
    root->setBackgroundColor(ui::Color::blackColor());
    // The picture lies behind the video: the thumbnail shows over it.
    whiteBoardImageView_ = ui::View::create<MVImageView>();
    whiteBoardImageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    whiteBoardImageView_->setBackgroundColor(ui::Color::blackColor());
    whiteBoardImageView_->setHidden(true);
    root->insertSubviewAt(whiteBoardImageView_, 0);
    pinEdges(whiteBoardImageView_, root);

    videoView_ = ui::View::create<ui::ImageView>();
    videoView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    videoView_->setClipsToBounds(true);
    videoView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->insertSubviewAbove(videoView_, whiteBoardImageView_);
    // Centred, so that a quarter turn of the portrait-sized video fills a landscape room.
    ui::anchor(videoView_, A::CenterX).equalTo(ui::anchor(root, A::CenterX))->setActive(true);
    ui::anchor(videoView_, A::CenterY).equalTo(ui::anchor(root, A::CenterY))->setActive(true);
    // Fixed constants, not ties to the root, keep the video portrait-shaped when the room turns.
    // They are set again on attaching, when the screen may have another size.
    const auto screen = ui::Screen::main().size();
    videoWidthCt_ = ui::anchor(videoView_, A::Width).equalToConstant(screen.width);
    videoWidthCt_->setActive(true);
    videoHeightCt_ = ui::anchor(videoView_, A::Height).equalToConstant(screen.height);
    videoHeightCt_->setActive(true);
}

void MVLiveVideoViewController::viewWillAppear(bool animated) {
    MV_CHECK_MAIN_LOOP();
    ui::ViewController::viewWillAppear(animated);
    // The orientation may have changed while the screen was out of sight.
    if (videoView_)
        videoView_->setTransform(transformForVideo());
}

void MVLiveVideoViewController::viewWillTransitionToSize(ui::Size size, ui::TransitionCoordinator& coordinator) {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewWillTransitionToSize(size, coordinator);
    auto weak = weakFrom(this);
    // The transform is worked out inside the animation, from the orientation at that moment. The
    // mask is left alone: both thumbnail rectangles have sides of 93 and 130, so the scale and the
    // band come out the same.
    coordinator.animateAlongsideTransition(
        [weak] {
            if (auto self = weak.lock(); self && self->videoView_)
                self->videoView_->setTransform(self->transformForVideo());
        },
        nullptr);
}

void MVLiveVideoViewController::addViewControllerToParentViewController(
    const std::shared_ptr<ui::ViewController>& parent, const std::shared_ptr<ui::View>& superview) {
    MV_CHECK_MAIN_LOOP();
    if (!parent || !superview)
        return;
    parent->addChildViewController(sharedFrom(this));
    // Asking for the view comes before the constants below are set, because the two size
    // constraints are made while the view loads.
    const auto root = view();
    superview->insertSubviewAt(root, 0);
    pinEdges(root, superview);
    didMoveToParentViewController(parent.get());
    const auto screen = ui::Screen::main().size();
    videoWidthCt_->setConstant(screen.width);
    videoHeightCt_->setConstant(screen.height);
}

ui::Rect MVLiveVideoViewController::thumbnailRect() const {
    MV_CHECK_MAIN_LOOP();
    return isPortrait(statusBarOrientation()) ? kPortraitThumbnail : kLandscapeThumbnail;
}

// Bounds are not affected by the view's transform, so the answer is the same whether or not the
// video is already shrunk. A 375-point-wide video and a short side of 93 give 93 / 375 = 0.248; a
// missing or unsized video gives 1.
double MVLiveVideoViewController::scaleForThumbnail(ui::Size size) const {
    MV_CHECK_MAIN_LOOP();
    const double width = videoView_ ? videoView_->bounds().size.width : 0;
    return width > 0 ? std::min(size.width, size.height) / width : 1;
}

ui::AffineTransform MVLiveVideoViewController::transformForThumbnailVideo(const ui::Rect& rect,
                                                                          ui::Size originSize) const {
    MV_CHECK_MAIN_LOOP();
    const double s = scaleForThumbnail(rect.size);
    const double w = originSize.width;
    const double h = originSize.height;
    // The scaled video is centred on the rectangle and may stick out of it. For 375 x 667 in
    // portrait, s is 0.248, the scaled size 93 x 165.4, tx 15 and ty 64 - 17.7 = 46.3.
    const double tx = rect.origin.x - (w * s - rect.size.width) / 2;
    const double ty = rect.origin.y - (h * s - rect.size.height) / 2;
    // A view's transform acts about its centre, so the room's half size is taken off and the
    // scaled half size added back. The offsets are divided by s because the scale applies to them
    // too. With the numbers above the centre goes from (187.5, 333.5) to (61.5, 129), the middle
    // of the portrait rectangle.
    return ui::AffineTransform::makeTranslation(-w / 2, -h / 2).scaled(s, s).translated(w / 2 + tx / s, h / 2 + ty / s);
}

ui::AffineTransform MVLiveVideoViewController::transformForVideo() const {
    MV_CHECK_MAIN_LOOP();
    const int orientation = statusBarOrientation();
    const auto quarter = std::numbers::pi / 2;
    // Full screen needs no scale or shift: the view is centred, so a quarter turn alone makes 375
    // x 667 cover 667 x 375.
    if (!showWhiteBoardImage_) {
        if (orientation == ui::InterfaceOrientationLandscapeRight)
            return ui::AffineTransform::makeRotation(-quarter);
        if (orientation == ui::InterfaceOrientationLandscapeLeft)
            return ui::AffineTransform::makeRotation(quarter);
        return ui::AffineTransform::identity();
    }
    const ui::Size size = videoView_ ? videoView_->bounds().size : ui::Size{};
    const ui::Rect rect = thumbnailRect();
    if (orientation == ui::InterfaceOrientationPortrait)
        return transformForThumbnailVideo(rect, size);
    // After the quarter turn the video's width and height have traded places, so the thumbnail is
    // worked out for the turned size. The turn is applied first, then the shrink and move.
    const ui::Size swapped{size.height, size.width};
    if (orientation == ui::InterfaceOrientationLandscapeRight)
        return ui::AffineTransform::makeRotation(-quarter).concat(transformForThumbnailVideo(rect, swapped));
    if (orientation == ui::InterfaceOrientationLandscapeLeft)
        return ui::AffineTransform::makeRotation(quarter).concat(transformForThumbnailVideo(rect, swapped));
    return ui::AffineTransform::identity();
}

std::shared_ptr<ui::Layer> MVLiveVideoViewController::linePointA(ui::Point pointA, ui::Point pointB) const {
    MV_CHECK_MAIN_LOOP();
    auto line = std::make_shared<MVLiveVideoLineLayer>(pointA, pointB);
    line->setOpacity(1);
    line->setBackgroundColor(ui::Color::clearColor());
    // The layer covers the video's bounds, so the points can be given in the video's own
    // coordinates.
    if (videoView_)
        line->setFrame(videoView_->bounds());
    return line;
}

void MVLiveVideoViewController::modifyVideoSizeFullScreen(bool fullScreen) {
    MV_CHECK_MAIN_LOOP();
    if (!videoView_)
        return;
    auto& layer = videoView_->layer();
    if (fullScreen) {
        // Both lines are dropped, not just hidden, so that the next thumbnail makes new ones for
        // the size the video has then.
        for (auto* line : {&topLineLayer_, &bottomLineLayer_}) {
            if (*line)
                (*line)->removeFromSuperlayer();
            line->reset();
        }
        layer.setMask(nullptr);
        return;
    }
    const ui::Rect rect = thumbnailRect();
    const double s = scaleForThumbnail(rect.size);
    const double width = videoView_->bounds().size.width;
    const double height = videoView_->bounds().size.height;
    // Dividing by the scale turns the thumbnail's long side into the video's unscaled coordinates.
    // With s = 0.248 the band is 130 / 0.248 = 524.2 high, and in a 667-high video it starts at
    // 71.4.
    const double band = std::max(rect.size.width, rect.size.height) / s;
    const double top = (height - band) / 2;
    auto mask = ui::Layer::create();
    // A mask works by its opacity, so any opaque colour would do here.
    mask->setBackgroundColor(ui::Color::blackColor());
    mask->setFrame({0, top, width, band});
    layer.setMask(mask);
    // The mask also cuts off the top and bottom of the layer's border, so two lines stand in for
    // them at the band's edges. A second picture set while the thumbnail is up finds the lines
    // already there and adds no more.
    if (!topLineLayer_) {
        topLineLayer_ = linePointA({0, top}, {width, top});
        layer.addSublayer(topLineLayer_);
    }
    if (!bottomLineLayer_) {
        bottomLineLayer_ = linePointA({0, top + band}, {width, top + band});
        layer.addSublayer(bottomLineLayer_);
    }
}

void MVLiveVideoViewController::setWhiteBoardImageWithUrl(const std::optional<std::string>& url) {
    MV_CHECK_MAIN_LOOP();
    // The video's size comes from its constraints.
    view()->layoutIfNeeded();
    auto weak = weakFrom(this);
    if (url && !url->empty()) {
        // Set before the animation, since transformForVideo reads it to choose the thumbnail.
        showWhiteBoardImage_ = true;
        whiteBoardImageView_->setHidden(false);
        whiteBoardImageView_->setImageUrl(url);
        // The crop is applied at once; the move, the scale and the border belong to the animation
        // that follows.
        modifyVideoSizeFullScreen(false);
        ui::View::animateWithDuration(
            kAnimationDuration,
            [weak] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->videoView_->setTransform(self->transformForVideo());
                self->videoView_->layer().setBorderWidth(kFrameWidth);
                self->videoView_->layer().setBorderColor(ui::Color::whiteColor());
            },
            [weak](bool) {
                // A removal since the shrink began leaves the video full screen: there is no thumbnail to report.
                auto self = weak.lock();
                if (self && self->showWhiteBoardImage_ && self->videoZoomCompleteBlock_)
                    self->videoZoomCompleteBlock_();
            });
        return;
    }
    // Cleared first so that transformForVideo gives the full-screen placement again, and so that a
    // shrink still running does not report its end.
    showWhiteBoardImage_ = false;
    whiteBoardImageView_->setImageUrl(std::nullopt);
    videoView_->layer().setBorderWidth(0);
    modifyVideoSizeFullScreen(true);
    // Outside upright portrait the change is made at once, without animation. In portrait the
    // picture view stays unhidden behind the growing video until the animation ends.
    if (statusBarOrientation() != ui::InterfaceOrientationPortrait) {
        videoView_->setTransform(transformForVideo());
        whiteBoardImageView_->setHidden(true);
        return;
    }
    ui::View::animateWithDuration(
        kAnimationDuration,
        [weak] {
            if (auto self = weak.lock())
                self->videoView_->setTransform(self->transformForVideo());
        },
        [weak](bool) {
            // A picture shown again while the video grew back stays in sight.
            auto self = weak.lock();
            if (self && !self->showWhiteBoardImage_)
                self->whiteBoardImageView_->setHidden(true);
        });
}

/*
 * Keeps a picture round and makes its overlays the first time each is needed. The flag band is a
 * subview and is cut by the circle, while the hat and the dot are siblings above the avatar in its
 * superview, so hiding, moving and resizing must be passed on to them by hand. Band and hat are
 * image views that load by address, and whether one is in use is read from that address; the dot
 * goes by the stored status. Overlays are hidden rather than destroyed, ready for the next value.
 */
#include "Interface/ImageView/MVAvatarImageView.h"

#include "Interface/Skin/QBSkin.h"

#include <spdlog/spdlog.h>

#include <cmath>

using ui::LayoutAttribute;

namespace {

// Gives the skin key for a status, or null for a value without an image, which setStatus() takes
// as a sign to leave the dot's image alone.
const char* statusImageName(int64_t status) {
    switch (status) {
    case 1:
        return "icon_online_status_online";
    case 2:
        return "icon_online_status_busy";
    case 3:
        return "icon_online_status_offline";
    default:
        return nullptr;
    }
}

ui::ImageRef defaultHead() {
    return QBSkin::sharedManager()->imageForKey(MVAvatarImageView::kDefaultHead);
}

} // namespace

MVAvatarImageView::MVAvatarImageView() {
    buildUI();
}

MVAvatarImageView::MVAvatarImageView(const ui::Rect& frame) : MVImageView(frame) {
    buildUI();
}

void MVAvatarImageView::buildUI() {
    setContentMode(ui::ContentMode::ScaleAspectFill);
    setClipsToBounds(true);
    // Half the width makes a circle of a square view. The width may still change after
    // construction, so layoutSubviews() sets the radius again.
    layer().setCornerRadius(bounds().size.width / 2);
    // A view under construction has no load to cancel, so showing the image directly is enough.
    showImage(defaultHead());
}

// With half the width as radius r, the point at 45 degrees lies sqrt(r * r / 2) from the centre on
// each axis, rounded up to a whole unit. A width of 70 gives r = 35, sqrt(612.5) = 24.7 and so 25.
double MVAvatarImageView::statusOffset(double width) {
    const double half = width / 2;
    return std::ceil(std::sqrt(half * half / 2));
}

void MVAvatarImageView::layoutSubviews() {
    MVImageView::layoutSubviews();
    layer().setCornerRadius(bounds().size.width / 2);
    // Both constraints are made together with the dot, so testing the dot covers them too.
    if (statusImageView_) {
        const double k = statusOffset(bounds().size.width);
        statusImageViewCenterXCt_->setConstant(k);
        statusImageViewCenterYCt_->setConstant(k);
    }
}

void MVAvatarImageView::setFrame(const ui::Rect& frame) {
    MVImageView::setFrame(frame);
    overlaysFollow();
}

void MVAvatarImageView::setBounds(const ui::Rect& bounds) {
    MVImageView::setBounds(bounds);
    overlaysFollow();
}

void MVAvatarImageView::setCenter(ui::Point center) {
    MVImageView::setCenter(center);
    overlaysFollow();
}

// Runs after each change of frame, bounds or centre. The band needs nothing here, because it is
// pinned inside the avatar and laid out with it.
void MVAvatarImageView::overlaysFollow() {
    if (!hatImageView_ && !statusImageView_)
        return;
    if (statusImageView_) {
        const double k = statusOffset(bounds().size.width);
        // The offset depends on the width alone, so a plain move leaves the constants as they are.
        // Both hold the same value, so comparing one is enough.
        if (statusImageViewCenterXCt_->constant() != k) {
            statusImageViewCenterXCt_->setConstant(k);
            statusImageViewCenterYCt_->setConstant(k);
        }
    }
    if (auto superview = this->superview())
        superview->setNeedsLayout();
}

// Both branches cancel the earlier load before showing the default head. The address is kept in a
// field of its own, because the base class clears its imageUrl() on this path. An empty text goes
// through setImageWithURL(), which reports false to the completed block; no address at all does
// not call the block.
void MVAvatarImageView::setAvatarUrl(const std::optional<std::string>& url) {
    avatarUrl_ = url;
    if (url)
        setImageWithURL(url, defaultHead());
    else
        setImage(defaultHead());
}

// Relies on cancelDownloadImage() clearing the address when an overlay is put away, whereas a
// finished load keeps it.
bool MVAvatarImageView::isInUse(const std::shared_ptr<MVImageView>& overlay) {
    return overlay && overlay->imageUrl().has_value();
}

// Giving the address the overlay already has starts no new load and only makes it visible.
void MVAvatarImageView::setOverlayUrl(const std::shared_ptr<MVImageView>& overlay,
                                      const std::optional<std::string>& url) {
    overlay->setImageUrl(url);
    overlay->setHidden(false);
}

void MVAvatarImageView::setJackUrl(const std::optional<std::string>& url) {
    if (url && !url->empty()) {
        if (!jackImageView_)
            jackImageView_ = makeJack();
        setOverlayUrl(jackImageView_, url);
    } else if (jackImageView_) {
        // Cancelling also clears the address, so showing the avatar again later leaves the band
        // hidden.
        jackImageView_->setHidden(true);
        jackImageView_->cancelDownloadImage();
    }
}

void MVAvatarImageView::setHatUrl(const std::optional<std::string>& url) {
    if (url && !url->empty()) {
        if (!hatImageView_)
            hatImageView_ = makeHat();
        // There is no hat while the avatar has no superview. The address is not remembered then,
        // so it has to be set again once the avatar is in place.
        if (hatImageView_)
            setOverlayUrl(hatImageView_, url);
    } else if (hatImageView_) {
        hatImageView_->setHidden(true);
        hatImageView_->cancelDownloadImage();
    }
}

void MVAvatarImageView::setStatus(int64_t status) {
    // Stored before anything can return early, so status() gives the new value even when no dot
    // could be made.
    status_ = status;
    if (status == 0) {
        if (statusImageView_)
            statusImageView_->setHidden(true);
        return;
    }
    if (!statusImageView_)
        statusImageView_ = makeStatusDot();
    if (!statusImageView_)
        return;
    if (auto name = statusImageName(status))
        statusImageView_->setImage(QBSkin::sharedManager()->imageForKey(name));
    statusImageView_->setHidden(false);
}

void MVAvatarImageView::setHidden(bool hidden) {
    MVImageView::setHidden(hidden);
    // Overlays not in use stay hidden, so a reused avatar never shows a dot or band of an earlier person.
    if (jackImageView_)
        jackImageView_->setHidden(hidden || !isInUse(jackImageView_));
    if (hatImageView_)
        hatImageView_->setHidden(hidden || !isInUse(hatImageView_));
    if (statusImageView_)
        statusImageView_->setHidden(hidden || status_ == 0);
}

// Makes a new recognizer on each call, so a further target is added beside the earlier ones.
std::shared_ptr<ui::TapGestureRecognizer> MVAvatarImageView::prepareTap() {
    setUserInteractionEnabled(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    addGestureRecognizer(tap);
    return tap;
}

void MVAvatarImageView::addTarget(ui::GestureRecognizer::Action action) {
    prepareTap()->addAction(std::move(action));
}

std::shared_ptr<MVImageView> MVAvatarImageView::makeJack() {
    // A shared_ptr must already own the avatar here, which is not yet so in its constructor; the
    // overlays are therefore made later, on demand.
    auto self = shared_from_this();
    auto jack = std::make_shared<MVImageView>();
    jack->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Comes before the constraints, which need both views in one hierarchy.
    addSubview(jack);
    ui::LayoutConstraint::activateConstraints({
        ui::anchor(jack, LayoutAttribute::Left).equalTo(ui::anchor(self, LayoutAttribute::Left)),
        ui::anchor(jack, LayoutAttribute::Right).equalTo(ui::anchor(self, LayoutAttribute::Right)),
        ui::anchor(jack, LayoutAttribute::Bottom).equalTo(ui::anchor(self, LayoutAttribute::Bottom)),
        ui::anchor(jack, LayoutAttribute::Height)
            .equalTo(ui::anchor(jack, LayoutAttribute::Width), kJackHeightRatio, 0),
    });
    return jack;
}

std::shared_ptr<MVImageView> MVAvatarImageView::makeHat() {
    auto superview = this->superview();
    if (!superview) {
        spdlog::warn("MVAvatarImageView: a hat needs the avatar in a superview");
        return nullptr;
    }
    auto self = shared_from_this();
    // An invisible helper that marks the hat's foot. In an avatar 80 square it is 70 high and
    // stands on the bottom edge, so its top lies 10 below the avatar's top. The hat ends there and
    // is about 33 high, so it rises about 23 above the avatar.
    hatPlaceholderView_ = std::make_shared<ui::View>();
    hatPlaceholderView_->setHidden(true);
    hatPlaceholderView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(hatPlaceholderView_);
    auto anchorView = hatPlaceholderView_;
    auto hat = std::make_shared<MVImageView>();
    hat->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The avatar clips its subviews, so a hat inside it would lose the part above the top edge.
    superview->insertSubviewAbove(hat, self);
    ui::LayoutConstraint::activateConstraints({
        ui::anchor(anchorView, LayoutAttribute::Left).equalTo(ui::anchor(self, LayoutAttribute::Left)),
        ui::anchor(anchorView, LayoutAttribute::Right).equalTo(ui::anchor(self, LayoutAttribute::Right)),
        ui::anchor(anchorView, LayoutAttribute::Bottom).equalTo(ui::anchor(self, LayoutAttribute::Bottom)),
        ui::anchor(anchorView, LayoutAttribute::Height)
            .equalTo(ui::anchor(anchorView, LayoutAttribute::Width), kHatAnchorRatio, 0),
        ui::anchor(hat, LayoutAttribute::Left).equalTo(ui::anchor(self, LayoutAttribute::Left)),
        ui::anchor(hat, LayoutAttribute::Right).equalTo(ui::anchor(self, LayoutAttribute::Right)),
        ui::anchor(hat, LayoutAttribute::Bottom).equalTo(ui::anchor(anchorView, LayoutAttribute::Top)),
        ui::anchor(hat, LayoutAttribute::Height).equalTo(ui::anchor(hat, LayoutAttribute::Width), kHatHeightRatio, 0),
    });
    return hat;
}

std::shared_ptr<ui::ImageView> MVAvatarImageView::makeStatusDot() {
    auto superview = this->superview();
    if (!superview) {
        spdlog::warn("MVAvatarImageView: a status dot needs the avatar in a superview");
        return nullptr;
    }
    auto self = shared_from_this();
    auto dot = std::make_shared<ui::ImageView>();
    dot->setTranslatesAutoresizingMaskIntoConstraints(false);
    // As a subview the dot would be cut by the round clipping, since its centre sits on the rim.
    superview->insertSubviewAbove(dot, self);
    const double k = statusOffset(bounds().size.width);
    // The two centre constraints are kept in members because their constants must follow the
    // avatar's width; the dot's own size is fixed.
    statusImageViewCenterXCt_ =
        ui::anchor(dot, LayoutAttribute::CenterX).equalTo(ui::anchor(self, LayoutAttribute::CenterX), k);
    statusImageViewCenterYCt_ =
        ui::anchor(dot, LayoutAttribute::CenterY).equalTo(ui::anchor(self, LayoutAttribute::CenterY), k);
    // These tie two siblings together, so they belong to the superview that holds both.
    ui::addConstraints(*superview, {statusImageViewCenterXCt_, statusImageViewCenterYCt_});
    ui::LayoutConstraint::activateConstraints({
        ui::anchor(dot, LayoutAttribute::Width).equalToConstant(kStatusSide),
        ui::anchor(dot, LayoutAttribute::Height).equalToConstant(kStatusSide),
    });
    return dot;
}

/*
 * Shows the owner, a status tip and the remaining time as a transparent layer over the video. The
 * session is read once, in viewDidLoad, for the avatar and name; everything later comes in through
 * the setters. setTip, setTimeString and setIsTipInCenter store their value and call applyState,
 * which writes the stored values to the views once they exist. They may therefore be called before
 * the view is loaded, and viewDidLoad catches up at its end.
 */
#include "LiveUI/MVLiveInfoViewController.h"
#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveStyle.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/MVPalette.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Font.h"

namespace {

using A = ui::LayoutAttribute;
using MVLiveLayout::pin;

constexpr double kInfoAvatarSide = 40;
constexpr double kInfoTop = 25;
constexpr double kInfoMargin = 15;

// White text stays readable over any video.
void shade(ui::View& view) {
    view.layer().setShadowColor(ui::Color::blackColor());
    view.layer().setShadowOpacity(0.5);
    view.layer().setShadowOffset({0, 1});
    view.layer().setShadowRadius(1);
}

} // namespace

// Only stores the session; the view is not loaded here, so the owner shown is the one the session
// has when viewDidLoad runs.
std::shared_ptr<MVLiveInfoViewController>
MVLiveInfoViewController::initWithLiveSession(const std::shared_ptr<MVLiveBaseSession>& liveSession) {
    MV_CHECK_MAIN_LOOP();
    auto screen = std::make_shared<MVLiveInfoViewController>();
    screen->liveSession_ = liveSession;
    return screen;
}

void MVLiveInfoViewController::viewDidLoad() {
    MV_CHECK_MAIN_LOOP();
    MVViewController::viewDidLoad();
    UIViewControllerCustomNavigationBar::qb_navigationBar(*this)->setHidden(true);
    view()->setBackgroundColor(ui::Color::clearColor());
    // Must come before the lines below, which use the avatar, the label and, in applyState, the
    // tip's constraint.
    buildViews();
    // The session, its live or the live's owner may each be missing; the layer then has no avatar
    // URL and an empty name.
    const auto live = liveSession_ ? liveSession_->live() : nullptr;
    const auto owner = live ? live->owner : nullptr;
    avatarImageView_->setAvatarUrl(owner ? owner->avatarThumbUrl : std::nullopt);
    nameLabel_->setText(owner ? owner->nickname() : std::string());
    applyState();
}

void MVLiveInfoViewController::buildViews() {
    const auto root = view();
    avatarImageView_ = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kInfoAvatarSide, kInfoAvatarSide});
    nameLabel_ = ui::View::create<ui::Label>();
    nameLabel_->setFont(ui::Font::boldSystemFontOfSize(15));
    nameLabel_->setTextColor(ui::Color::whiteColor());
    tipLabel_ = ui::View::create<ui::Label>();
    tipLabel_->setFont(ui::Font::systemFontOfSize(16));
    tipLabel_->setTextColor(ui::Color::whiteColor());
    tipLabel_->setTextAlignment(ui::TextAlignment::Center);
    tipLabel_->setNumberOfLines(0);
    bnTime_ = ui::View::create<ui::Button>();
    // The button serves as a rounded label, so it must not take taps.
    bnTime_->setUserInteractionEnabled(false);
    bnTime_->titleLabel()->setFont(ui::Font::systemFontOfSize(13));
    bnTime_->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    bnTime_->setBackgroundColor(MVLiveStyle::kOverVideo);
    // Half of the 24-point height set below, which makes the ends fully round; change both
    // together.
    bnTime_->layer().setCornerRadius(12);
    bnTime_->setContentEdgeInsets({0, 10, 0, 10});
    for (const auto& view :
         std::initializer_list<std::shared_ptr<ui::View>>{avatarImageView_, nameLabel_, tipLabel_, bnTime_}) {
        // Without this the frames would be turned into constraints that clash with the ones below.
        // Each view also has to be in the root before it is pinned to it.
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(view);
    }
    // Only the two bare labels need a shadow; the time button has a background of its own.
    shade(*nameLabel_);
    shade(*tipLabel_);
    pin(avatarImageView_, A::Left, root, A::Left, kInfoMargin);
    pin(avatarImageView_, A::Top, root, A::Top, kInfoTop);
    // The frame given at creation no longer sets the size once constraints do, so the side is
    // stated again.
    ui::anchor(avatarImageView_, A::Width).equalToConstant(kInfoAvatarSide)->setActive(true);
    ui::anchor(avatarImageView_, A::Height).equalToConstant(kInfoAvatarSide)->setActive(true);
    pin(nameLabel_, A::Left, avatarImageView_, A::Right, 8);
    pin(nameLabel_, A::CenterY, avatarImageView_, A::CenterY);
    pin(bnTime_, A::Right, root, A::Right, -kInfoMargin);
    pin(bnTime_, A::CenterY, avatarImageView_, A::CenterY);
    ui::anchor(bnTime_, A::Height).equalToConstant(24)->setActive(true);
    // An upper limit, not a fixed edge: a short name keeps its own width, a long one stops 8
    // points before the time button.
    ui::LayoutConstraint::constraintWithItem(nameLabel_, A::Right, ui::LayoutRelation::LessThanOrEqual, bnTime_,
                                             A::Left, 1, -8)
        ->setActive(true);
    pin(tipLabel_, A::Left, root, A::Left, 30);
    pin(tipLabel_, A::Right, root, A::Right, -30);
    // Kept in a member because applyState moves the tip by changing this constant alone.
    tipLabelCenterYCt_ = ui::anchor(tipLabel_, A::CenterY).equalTo(ui::anchor(root, A::CenterY), kTipRaisedOffset);
    tipLabelCenterYCt_->setActive(true);
}

void MVLiveInfoViewController::viewWillAppear(bool) {
    MV_CHECK_MAIN_LOOP();
}

void MVLiveInfoViewController::addViewControllerToParentViewController(
    const std::shared_ptr<ui::ViewController>& parent, const std::shared_ptr<ui::View>& superview) {
    MV_CHECK_MAIN_LOOP();
    if (!parent || !superview)
        return;
    // The child is added to its parent before its view goes in, and told of the move last.
    // sharedFrom needs this object to be owned by a shared_ptr already.
    parent->addChildViewController(sharedFrom(this));
    // Loads the view if needed, so viewDidLoad may run here. It has to be in the superview before
    // its edges are pinned.
    const auto root = view();
    root->setTranslatesAutoresizingMaskIntoConstraints(false);
    superview->insertSubviewAt(root, 0);
    MVLiveLayout::pinEdges(root, superview);
    didMoveToParentViewController(parent.get());
}

// The avatar and name show until the room first says otherwise.
void MVLiveInfoViewController::applyState() {
    // Before loading there are no labels to write to; the values wait in the members for
    // viewDidLoad.
    if (!isViewLoaded())
        return;
    tipLabel_->setText(tip_.value_or(""));
    const bool hasTime = timeString_ && !timeString_->empty();
    bnTime_->setTitle(hasTime ? *timeString_ : std::string(), ui::ControlStateNormal);
    bnTime_->setHidden(!hasTime);
    // 0 puts the tip in the middle, -80 puts it 80 points above.
    tipLabelCenterYCt_->setConstant(isTipInCenter_ ? 0 : kTipRaisedOffset);
}

void MVLiveInfoViewController::setTip(const std::optional<std::string>& tip) {
    MV_CHECK_MAIN_LOOP();
    tip_ = tip;
    applyState();
}

void MVLiveInfoViewController::setTimeString(const std::optional<std::string>& timeString) {
    MV_CHECK_MAIN_LOOP();
    timeString_ = timeString;
    applyState();
}

void MVLiveInfoViewController::setShowUserAvatarAndName(bool show) {
    MV_CHECK_MAIN_LOOP();
    showUserAvatarAndName_ = show;
    // The setter loads the view, so a flag given before the panel is shown is not lost.
    view();
    // Set here directly and not in applyState, so changes of the tip or time leave the avatar and
    // name as they are.
    avatarImageView_->setHidden(!show);
    nameLabel_->setHidden(!show);
}

void MVLiveInfoViewController::setIsTipInCenter(bool inCenter) {
    MV_CHECK_MAIN_LOOP();
    isTipInCenter_ = inCenter;
    applyState();
}

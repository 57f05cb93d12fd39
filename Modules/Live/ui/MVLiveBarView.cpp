/*
 * Builds the live room's bottom bar in code, through a builder registered as the nib of the
 * class's name. The builder makes and pins the buttons, then connects them to outlets by name; the
 * view's constructor binds the same names to its fields, so the two lists must match. After
 * loading, awakeFromNib decides whether the reward button shows, and addViewToSuperview places the
 * bar with constraints.
 */
#include "LiveUI/MVLiveBarView.h"
#include "LiveUI/MVLiveLayout.h"
#include "LiveUI/MVLiveStyle.h"

#include "LiveUI/MVLiveRewardView.h"

#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

#include "platform/SharedFrom.h"
#include "ui/Font.h"

namespace {

using A = ui::LayoutAttribute;
using MVLiveLayout::pin;

constexpr double kBarButtonSide = 40;
constexpr double kBarMargin = 15;
constexpr double kBarGap = 12;

// Fixes the button's size and vertical centre only: the caller must still pin it horizontally. The
// corner radius is half the side, 40 / 2 = 20, which makes the square a circle.
std::shared_ptr<ui::Button> roundButton(const std::shared_ptr<ui::View>& bar, const std::string& image) {
    auto button = ui::View::create<ui::Button>();
    button->setImage(QBSkin::sharedManager()->imageForKey(image), ui::ControlStateNormal);
    button->setBackgroundColor(MVLiveStyle::kOverVideo);
    button->layer().setCornerRadius(kBarButtonSide / 2);
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->addSubview(button);
    pin(button, A::CenterY, bar, A::CenterY);
    ui::anchor(button, A::Height).equalToConstant(kBarButtonSide)->setActive(true);
    ui::anchor(button, A::Width).equalToConstant(kBarButtonSide)->setActive(true);
    return button;
}

// Two chains of pins share the bar: people list and keyboard run from the left edge, more, share
// and reward from the right. The people button has no width constraint, so it grows with its count
// and pushes the keyboard button along.
std::vector<ui::ViewRef> buildLiveBar(ui::NibContext& context) {
    auto bar = std::make_shared<MVLiveBarView>();
    bar->setFrame({0, 0, 375, MVLiveBarView::kBarHeight});
    bar->setBackgroundColor(ui::Color::clearColor());
    auto users = ui::View::create<ui::Button>();
    users->setImage(QBSkin::sharedManager()->imageForKey("icon_live_bar_users"), ui::ControlStateNormal);
    users->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    users->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
    users->setBackgroundColor(MVLiveStyle::kOverVideo);
    users->layer().setCornerRadius(kBarButtonSide / 2);
    users->setContentEdgeInsets({0, 12, 0, 14});
    // Equal and opposite insets move the title 6 to the right of the icon without narrowing it.
    users->setTitleEdgeInsets({0, 6, 0, -6});
    users->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->addSubview(users);
    pin(users, A::Left, bar, A::Left, kBarMargin);
    pin(users, A::CenterY, bar, A::CenterY);
    ui::anchor(users, A::Height).equalToConstant(kBarButtonSide)->setActive(true);
    auto keyboard = roundButton(bar, "icon_live_bar_keyboard");
    pin(keyboard, A::Left, users, A::Right, kBarGap);
    auto more = roundButton(bar, "icon_live_bar_more");
    // Right-hand offsets are negative because they point inwards. Right edges lie 15 from the
    // bar's edge for more, 15 + 40 + 12 = 67 for share and 119 for reward.
    pin(more, A::Right, bar, A::Right, -kBarMargin);
    auto share = roundButton(bar, "icon_live_bar_share");
    pin(share, A::Right, more, A::Left, -kBarGap);
    auto reward = roundButton(bar, "icon_live_bar_reward");
    pin(reward, A::Right, share, A::Left, -kBarGap);
    context.connectOutlet(*bar, "bnUsers", users);
    context.connectOutlet(*bar, "bnReward", reward);
    context.connectOutlet(*bar, "bnShare", share);
    context.connectOutlet(*bar, "bnKeyboard", keyboard);
    context.connectOutlet(*bar, "bnMore", more);
    return {bar};
}

} // namespace

std::shared_ptr<MVLiveBarView> MVLiveBarView::liveBarView() {
    // The builder is registered once; later bars reuse it.
    if (!ui::Nib::hasNib(kClassName))
        MVNib::registerNib(kClassName, buildLiveBar);
    return ui::Nib::loadLast<MVLiveBarView>(kClassName);
}

MVLiveBarView::MVLiveBarView() {
    bindOutlet("bnUsers", bnUsers_);
    bindOutlet("bnReward", bnReward_);
    bindOutlet("bnShare", bnShare_);
    bindOutlet("bnKeyboard", bnKeyboard_);
    bindOutlet("bnMore", bnMore_);
}

// No other button is pinned to the reward button, so hiding it moves nothing.
void MVLiveBarView::awakeFromNib() {
    ui::View::awakeFromNib();
    // Without a valid configured amount the pop-up would have nothing to draw from.
    if (bnReward_ && !MVLiveRewardView::hasLiveRewards())
        bnReward_->setHidden(true);
}

void MVLiveBarView::addViewToSuperview(const std::shared_ptr<ui::View>& superview) {
    if (!superview)
        return;
    auto self = sharedFrom(this);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    superview->insertSubviewAt(self, 0);
    pin(self, A::Bottom, superview, A::Bottom);
    pin(self, A::Left, superview, A::Left);
    pin(self, A::Right, superview, A::Right);
    ui::anchor(self, A::Height).equalToConstant(kBarHeight)->setActive(true);
}

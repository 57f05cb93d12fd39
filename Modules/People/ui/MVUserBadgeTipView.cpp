/*
 * Builds the badge card from constraints and fills it for one badge. The constructor binds members
 * to outlet names, loads the layout that connects them, then decides once whether the badge counts
 * as earned. That one decision picks the picture, the decoration and the title colour, so they
 * cannot disagree. The height is fitted at the end because it depends on the texts.
 */
#include "PeopleUI/MVUserBadgeTipView.h"

#include "Interface/Skin/QBSkin.h"

#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "platform/Localized.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

#include <utility>
#include <vector>

namespace {

constexpr double kEffectSide = 150;
constexpr double kBadgeSide = 90;
constexpr double kCloseSide = 30;
constexpr double kTextInset = 20;

using ui::LayoutAttribute;

// Ties an edge or centre to another view; fix() below sets a size that depends on no other view.
void pinTip(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute, const std::shared_ptr<ui::View>& to,
            LayoutAttribute toAttribute, double constant = 0) {
    ui::anchor(view, attribute).equalTo(ui::anchor(to, toAttribute), 1, constant)->setActive(true);
}

void fix(const std::shared_ptr<ui::View>& view, LayoutAttribute attribute, double value) {
    ui::anchor(view, attribute).equalToConstant(value)->setActive(true);
}

std::shared_ptr<ui::Label> centredLabel(double fontSize) {
    auto label = ui::View::create<ui::Label>();
    label->setFont(ui::Font::systemFontOfSize(fontSize));
    label->setTextAlignment(ui::TextAlignment::Center);
    // 0 lifts the line limit, so long texts wrap and make the card taller.
    label->setNumberOfLines(0);
    return label;
}

std::vector<std::shared_ptr<ui::View>> buildTipLayout(ui::NibContext& context) {
    // The 320 is a starting height; the bottom constraint below ties the real one to the texts.
    auto panel = ui::View::create(ui::Rect{0, 0, MVUserBadgeTipView::kWidth, 320});
    auto effect = ui::View::create<ui::ImageView>();
    effect->setContentMode(ui::ContentMode::ScaleAspectFit);
    auto badge = ui::View::create<MVImageView>();
    badge->setContentMode(ui::ContentMode::ScaleAspectFit);
    auto title = centredLabel(17);
    auto content = centredLabel(14);
    auto close = ui::View::create<ui::Button>();
    close->setTitle("\u00d7", ui::ControlStateNormal);
    close->titleLabel()->setFont(ui::Font::systemFontOfSize(22));
    close->setTitleColor(MVPeopleStyle::kBadgeTipClose, ui::ControlStateNormal);
    // The order is the stacking order: the badge lies over the decoration, and the close button
    // comes last so nothing covers it. With the autoresizing translation left on, the views' empty
    // frames would turn into constraints that clash with those below.
    for (const auto& view : std::vector<std::shared_ptr<ui::View>>{effect, badge, title, content, close}) {
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        panel->addSubview(view);
    }

    pinTip(effect, LayoutAttribute::CenterX, panel, LayoutAttribute::CenterX);
    pinTip(effect, LayoutAttribute::Top, panel, LayoutAttribute::Top, 20);
    fix(effect, LayoutAttribute::Width, kEffectSide);
    fix(effect, LayoutAttribute::Height, kEffectSide);
    // Both centres coincide, which leaves (150 - 90) / 2 = 30 of decoration around the badge.
    pinTip(badge, LayoutAttribute::CenterX, effect, LayoutAttribute::CenterX);
    pinTip(badge, LayoutAttribute::CenterY, effect, LayoutAttribute::CenterY);
    fix(badge, LayoutAttribute::Width, kBadgeSide);
    fix(badge, LayoutAttribute::Height, kBadgeSide);
    // With 20 on both sides of a 270-wide card the texts wrap at 230.
    pinTip(title, LayoutAttribute::Left, panel, LayoutAttribute::Left, kTextInset);
    pinTip(title, LayoutAttribute::Right, panel, LayoutAttribute::Right, -kTextInset);
    pinTip(title, LayoutAttribute::Top, effect, LayoutAttribute::Bottom, 10);
    pinTip(content, LayoutAttribute::Left, panel, LayoutAttribute::Left, kTextInset);
    pinTip(content, LayoutAttribute::Right, panel, LayoutAttribute::Right, -kTextInset);
    pinTip(content, LayoutAttribute::Top, title, LayoutAttribute::Bottom, 8);
    // Closes the vertical chain, without which the card's height would not follow the texts: 20 +
    // 150 + 10 + title + 8 + content + 25, so 213 plus the two text heights.
    pinTip(panel, LayoutAttribute::Bottom, content, LayoutAttribute::Bottom, 25);
    pinTip(close, LayoutAttribute::Top, panel, LayoutAttribute::Top, 5);
    pinTip(close, LayoutAttribute::Right, panel, LayoutAttribute::Right, -5);
    fix(close, LayoutAttribute::Width, kCloseSide);
    fix(close, LayoutAttribute::Height, kCloseSide);

    context.connectOutlet("effectImageView", effect);
    context.connectOutlet("imageView", badge);
    context.connectOutlet("titleLabel", title);
    context.connectOutlet("contentLabel", content);
    context.connectOutlet("cancelButton", close);
    context.connectAction(*close, ui::ControlEventTouchUpInside, "onCancel:");
    return {panel};
}

} // namespace

void MVUserBadgeTipView::registerNib() {
    // Guards against registering twice, as both the constructor and outside callers may come here.
    if (!ui::Nib::hasNib(kNibName))
        MVNib::registerNib(kNibName, buildTipLayout);
}

// A null badge is replaced by a new model, so the code below reads badge_ without testing it.
MVUserBadgeTipView::MVUserBadgeTipView(std::shared_ptr<MVUserBadgeModel> badge, bool isReceiveNewBadge)
    : badge_(badge ? std::move(badge) : MVUserBadgeModel::create()) {
    bindOutlet("effectImageView", effectImageView_);
    bindOutlet("imageView", imageView_);
    bindOutlet("titleLabel", titleLabel_);
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("cancelButton", cancelButton_);
    bindAction("onCancel:", [this](ui::Control&) { onCancel(); });
    registerNib();
    loadPopViewNibNamed(kNibName);
    // A load that left one of these out ends here, before its first use.
    if (!popView() || !titleLabel_ || !contentLabel_ || !imageView_ || !effectImageView_)
        return;
    popView()->setBackgroundColor(ui::Color::whiteColor());

    // A badge just received counts as earned even if its count is still 0; opened from a list, a
    // count of 0 gives the grey look.
    const bool earned = isReceiveNewBadge || badge_->count > 0;
    imageUrl_ = earned ? badge_->imageUrl : badge_->grayImageUrl;
    effectImageName_ = earned ? kEffectImage : kGrayEffectImage;
    imageView_->setImageUrl(imageUrl_);
    effectImageView_->setImage(QBSkin::sharedManager()->imageForKey(effectImageName_));
    titleLabel_->setText(badge_->name.value_or(""));
    titleLabel_->setTextColor(earned ? kEarnedTitleColor : kGrayTitleColor);
    // The congratulation replaces the badge's own description; a missing description becomes empty
    // text.
    contentLabel_->setText(isReceiveNewBadge ? platform::localized(kNewBadgeText) : badge_->content.value_or(""));
    contentLabel_->setTextColor(kContentColor);
    // Comes after both texts are set, since they decide how many lines the card must hold.
    heightToFitWithWidth(kWidth);
}

void MVUserBadgeTipView::onCancel() {
    hide();
}

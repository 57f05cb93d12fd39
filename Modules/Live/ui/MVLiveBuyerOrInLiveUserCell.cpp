/*
 * Lays out one row of a live's people list in code and fills it with a person. The builder
 * connects the avatar, name and mark by the outlet names that the constructor binds, so a renamed
 * outlet must change in both places. setCellWithAvatarUrl sets all the parts that are connected,
 * which lets a reused row drop the previous person's data.
 */
#include "LiveUI/MVLiveBuyerOrInLiveUserCell.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"

namespace {

constexpr double kUserAvatarSide = 45;
constexpr double kUserGap = 10;

// The row is 65 high and the avatar 45, so centring leaves 10 above and below.
std::vector<ui::ViewRef> buildLiveUserCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVLiveBuyerOrInLiveUserCell>(MVLiveBuyerOrInLiveUserCell::cellHeight());
    const auto& content = cell->contentView();
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kUserAvatarSide, kUserAvatarSide});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, kUserAvatarSide);
    fix(avatar, A::Height, kUserAvatarSide);
    auto name = label(15, kTitleColor);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kUserGap);
    pin(name, A::CenterY, content, A::CenterY);
    auto flag = ui::View::create<ui::ImageView>();
    flag->setContentMode(ui::ContentMode::Center);
    add(content, flag);
    // The mark hangs on the name's right edge and moves with it. The limit below keeps the name
    // kMargin + 50 away from the row's edge: 5 for the gap and 45 for the mark, before the margin.
    pin(flag, A::Left, name, A::Right, kUserGap / 2);
    pin(flag, A::CenterY, content, A::CenterY);
    // A long name gives way to the mark.
    ui::LayoutConstraint::constraintWithItem(name, A::Right, ui::LayoutRelation::LessThanOrEqual, content, A::Right, 1,
                                             -kMargin - 50)
        ->setActive(true);
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "flagImageView", flag);
    return {cell};
}

} // namespace

std::shared_ptr<MVLiveBuyerOrInLiveUserCell> MVLiveBuyerOrInLiveUserCell::cell() {
    return MVCellLayout::load<MVLiveBuyerOrInLiveUserCell>(kClassName, buildLiveUserCell);
}

MVLiveBuyerOrInLiveUserCell::MVLiveBuyerOrInLiveUserCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("flagImageView", flagImageView_);
}

void MVLiveBuyerOrInLiveUserCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
}

void MVLiveBuyerOrInLiveUserCell::setCellWithAvatarUrl(const std::optional<std::string>& avatarUrl,
                                                       const std::string& name, bool showAnchorFlag,
                                                       bool showAssistantFlag) {
    if (avatarImageView_)
        avatarImageView_->setAvatarUrl(avatarUrl);
    if (nameLabel_)
        nameLabel_->setText(name);
    if (!flagImageView_)
        return;
    // The marks contain text, so there is an image per language: the anchor's mark in Chinese is
    // "icon_live_chat_anchor_flag_white_cn".
    const char* suffix = MVAppConfigManager::isChineseLanguage() ? "_cn" : "_en";
    // Staying empty means no mark.
    std::string flag;
    if (showAnchorFlag)
        flag = std::string("icon_live_chat_anchor_flag_white") + suffix;
    else if (showAssistantFlag)
        flag = std::string("icon_live_chat_assistant_flag_white") + suffix;
    flagImageView_->setHidden(flag.empty());
    // The image is cleared as well as hidden, so a reused row keeps no earlier mark.
    flagImageView_->setImage(flag.empty() ? nullptr : QBSkin::sharedManager()->imageForKey(flag));
}

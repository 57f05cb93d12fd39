/*
 * Builds the conversation row of the messages tab in code and fills it from a row model. The
 * layout function creates the views, ties them together with constraints and connects them as
 * named outlets, which the cell's constructor has bound to its members under the same names.
 * cell() joins the two through the layout loader, and setCellWithMessageInfoViewModel then writes
 * a model into whichever outlets are connected. The hidden flags, the quiet width and the group
 * mark are written on both outcomes, so a refilled cell shows no mark of its previous model.
 */
#include "ChatUI/MVMessageInfoCell.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "ui/Screen.h"

namespace {

constexpr double kAvatarSide = 50;
constexpr double kSpecialSide = 16;
constexpr double kBadgeHeight = 18;
constexpr double kNameFontSize = 16;
constexpr double kTimeFontSize = 12;
constexpr double kGap = 10;

// The upper line is chained from the right edge leftwards: time, quiet mark, group mark and then
// the name. The name is pinned on both sides, so it gets the width the others leave. A view must
// be created and added before the next one is pinned to it, which fixes the order of the blocks.
std::vector<ui::ViewRef> buildMessageInfoLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVMessageInfoCell>(MVMessageInfoCell::cellHeight());
    const auto& content = cell->contentView();

    auto avatar = ui::View::create<MVAvatarImageView>();
    add(content, avatar);
    fix(avatar, A::Width, kAvatarSide);
    fix(avatar, A::Height, kAvatarSide);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);

    // Both views take the same 16 by 16 square in the avatar's lower right corner. The mask is
    // added first, so the picture comes after it in the content view.
    auto mask = ui::View::create<ui::ImageView>();
    auto special = ui::View::create<MVImageView>();
    for (const auto& view : std::initializer_list<ui::ViewRef>{mask, special}) {
        add(content, view);
        fix(view, A::Width, kSpecialSide);
        fix(view, A::Height, kSpecialSide);
        pin(view, A::Right, avatar, A::Right);
        pin(view, A::Bottom, avatar, A::Bottom);
    }

    auto time = label(kTimeFontSize, kSubtitleColor);
    add(content, time);
    pin(time, A::Right, content, A::Right, -kMargin);
    // The two lines of text are placed around the row's centre: this one ends 4 above it and the
    // badge starts 6 below it, which leaves 10 between them at either row height.
    pin(time, A::Bottom, content, A::CenterY, -4);

    auto quiet = ui::View::create<ui::ImageView>(QBSkin::sharedManager()->imageForKey("icon_message_quiet"));
    add(content, quiet);
    // The constraint is kept because the fill changes it. At 0 the group mark ends 10 + 0 + 4 = 14
    // left of the time; at kQuietWidth it ends 10 + 26 + 4 = 40 left of it, and the name shrinks
    // by the same 26.
    auto quietWidth = fix(quiet, A::Width, 0);
    fix(quiet, A::Height, MVMessageInfoCell::kFlagHeight);
    pin(quiet, A::Right, time, A::Left, -kGap);
    pin(quiet, A::CenterY, time, A::CenterY);

    auto flag = ui::View::create<ui::ImageView>();
    add(content, flag);
    fix(flag, A::Width, MVMessageInfoCell::kFlagWidth);
    fix(flag, A::Height, MVMessageInfoCell::kFlagHeight);
    pin(flag, A::Right, quiet, A::Left, -4);
    pin(flag, A::CenterY, time, A::CenterY);

    auto name = label(kNameFontSize, kTitleColor);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kGap);
    pin(name, A::Right, flag, A::Left, -4);
    pin(name, A::CenterY, time, A::CenterY);

    auto badge = std::make_shared<MVBadgeView>();
    add(content, badge);
    fix(badge, A::Height, kBadgeHeight);
    pin(badge, A::Right, content, A::Right, -kMargin);
    pin(badge, A::Top, content, A::CenterY, 6);

    auto preview = label(14, kSubtitleColor);
    add(content, preview);
    pin(preview, A::Left, name, A::Left);
    // Reserves a fixed 2 * 18 = 36 for the badge plus a gap of 10, whatever the count is, so the
    // preview's right edge does not move when the badge changes. A badge wider than 36 eats into
    // the gap.
    pin(preview, A::Right, content, A::Right, -(kMargin + 2 * kBadgeHeight + kGap));
    pin(preview, A::CenterY, badge, A::CenterY);

    // These names must match the bindOutlet names in the constructor. The fill skips an outlet
    // that stayed null, so a mismatch could show up only as a part that never changes.
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "specialImageView", special);
    context.connectOutlet(*cell, "specialMaskImageView", mask);
    context.connectOutlet(*cell, "groupFlagImageView", flag);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "contentLabel", preview);
    context.connectOutlet(*cell, "timeLabel", time);
    context.connectOutlet(*cell, "badgeView", badge);
    context.connectOutlet(*cell, "quietView", quiet);
    context.connectOutlet(*cell, "quietViewWidthCt", quietWidth);
    return {cell};
}

// The mutex mark wins when both flags are set. The suffix goes onto the skin key, so a plain group
// asks for icon_group_flag_cn in the Chinese interface and icon_group_flag_en otherwise.
ui::ImageRef groupFlagImage(const MVMessageInfoViewModel& model) {
    const char* suffix = MVAppConfigManager::isChineseLanguage() ? "_cn" : "_en";
    if (model.isShowMutexGroupFlag)
        return QBSkin::sharedManager()->imageForKey(std::string("icon_mutex_group_flag") + suffix);
    if (model.isShowGroupFlag)
        return QBSkin::sharedManager()->imageForKey(std::string("icon_group_flag") + suffix);
    // Keeps the mark's room so names line up.
    return ui::Image::withColor(ui::Color::clearColor(),
                                {MVMessageInfoCell::kFlagWidth, MVMessageInfoCell::kFlagHeight},
                                ui::Screen::main().scale());
}

} // namespace

std::shared_ptr<MVMessageInfoCell> MVMessageInfoCell::cell() {
    return MVCellLayout::load<MVMessageInfoCell>(kClassName, buildMessageInfoLayout);
}

// The layout builder takes its row height from here too, so a table that uses this value agrees
// with the constraints.
double MVMessageInfoCell::cellHeight() {
    return MVCellLayout::byIdiom(kHeight, kPadHeight);
}

// Runs when the builder creates the cell, before it connects anything, so the names are already
// known by the time the views arrive.
MVMessageInfoCell::MVMessageInfoCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("specialImageView", specialImageView_);
    bindOutlet("specialMaskImageView", specialMaskImageView_);
    bindOutlet("groupFlagImageView", groupFlagImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("timeLabel", timeLabel_);
    bindOutlet("badgeView", badgeView_);
    bindOutlet("quietView", quietView_);
    bindOutlet("quietViewWidthCt", quietViewWidthCt_);
}

// The base class goes first so that these settings have the last word; only the bottom separator
// stays visible.
void MVMessageInfoCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
}

void MVMessageInfoCell::setCellWithMessageInfoViewModel(const MVMessageInfoViewModel& model) {
    if (avatarImageView_) {
        // A ready picture wins over the address. The fixed rows bring a skin icon, while chat rows
        // leave avatarImage empty and load by address.
        if (model.avatarImage)
            avatarImageView_->setImage(model.avatarImage);
        else
            avatarImageView_->setAvatarUrl(model.avatarUrl);
    }
    if (nameLabel_)
        nameLabel_->setText(model.title);
    if (contentLabel_)
        contentLabel_->setAttributedText(model.detail);
    if (timeLabel_)
        timeLabel_->setText(model.timeString);
    const bool hasSpecial = !model.specialTypeImageUrl.empty();
    if (specialImageView_) {
        specialImageView_->setHidden(!hasSpecial);
        // With no address the view is only hidden and keeps its earlier picture, so the hidden
        // flag must be set on each fill.
        if (hasSpecial)
            specialImageView_->setImageUrl(model.specialTypeImageUrl);
    }
    if (specialMaskImageView_) {
        specialMaskImageView_->setHidden(!hasSpecial);
        if (hasSpecial)
            specialMaskImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_featured_ring"));
    }
    if (quietView_)
        quietView_->setHidden(!model.isShowMuteFlag);
    // Hiding the view does not release its width; the constraint has to go to 0 as well for the
    // group mark and the name to move right.
    if (quietViewWidthCt_)
        quietViewWidthCt_->setConstant(model.isShowMuteFlag ? kQuietWidth : 0);
    if (groupFlagImageView_)
        groupFlagImageView_->setImage(groupFlagImage(model));
    if (badgeView_)
        badgeView_->setBadge(MVUtils::stringWithBadge(model.badge, kBadgeMax));
}

/*
 * Builds and fills a one-line row for a group: avatar, name, member count and owner mark, laid out
 * from left to right. The layout is made in code but wired like a nib: the builder connects views
 * to outlet names, the constructor binds those names to members, and awakeFromNib then sets the
 * fixed state. After that setCellWithChatGroupBrief can be called again and again, as it sets each
 * of the four views anew.
 */
#include "ChatGroupUI/MVChatGroupForUserDetailCell.h"

#include "ChatGroupUI/MVChatGroupStyle.h"

#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"

#include <string>

namespace {

using A = ui::LayoutAttribute;

constexpr double kOwnerGap = 10;
constexpr double kOwnerWidth = 30;
constexpr double kOwnerHeight = 16;
// What the count and the mark need beside the name.
constexpr double kNameRoomOnRight = 120;

std::vector<ui::ViewRef> buildForUserLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    auto cell = row<MVChatGroupForUserDetailCell>(MVChatGroupForUserDetailCell::cellHeight());
    const auto& content = cell->contentView();
    const double side = MVChatGroupForUserDetailCell::avatarSide();
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, side, side});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    // Only the width has a constant; the height is pinned to it. Changing this one constraint, as
    // buildUI does, resizes the avatar in both directions and keeps it square.
    auto width = fix(avatar, A::Width, side);
    pin(avatar, A::Height, avatar, A::Width);
    auto name = label(15, MVChatGroupStyle::kGroupName);
    name->setLineBreakMode(ui::LineBreakMode::TruncateTail);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kOwnerGap);
    pin(name, A::CenterY, content, A::CenterY);
    auto num = label(13, MVChatGroupStyle::kGroupDetail);
    add(content, num);
    // The count hangs on the name's right edge, not on the row's, so it follows directly after a
    // short name.
    pin(num, A::Left, name, A::Right, 4);
    pin(num, A::CenterY, content, A::CenterY);
    auto owner = label(10, MVChatGroupStyle::kJoinWhite);
    owner->setTextAlignment(ui::TextAlignment::Center);
    owner->setBackgroundColor(MVChatGroupStyle::kJoinGreen);
    owner->layer().setCornerRadius(3);
    owner->setClipsToBounds(true);
    add(content, owner);
    fix(owner, A::Width, kOwnerWidth);
    fix(owner, A::Height, kOwnerHeight);
    // The gaps of 4 and 6 and the mark's 30 use 40 of the 120 points kept free, which leaves 80
    // for the count and the space at the edge. In a row 320 wide the name ends at 200 at the
    // latest; a count 50 wide then puts the mark from 260 to 290.
    pin(owner, A::Left, num, A::Right, 6);
    pin(owner, A::CenterY, content, A::CenterY);
    // The count and the mark stay whole; a long name gives way.
    if (auto room = ui::LayoutConstraint::constraintWithItem(name, A::Right, ui::LayoutRelation::LessThanOrEqual,
                                                             content, A::Right, 1, -kNameRoomOnRight))
        room->setActive(true);
    // These names must match the bindOutlet names in the constructor, so change both lists
    // together.
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "numLabel", num);
    context.connectOutlet(*cell, "ownerLabel", owner);
    context.connectOutlet(*cell, "avatarImageViewWidthCt", width);
    return {cell};
}

} // namespace

std::shared_ptr<MVChatGroupForUserDetailCell> MVChatGroupForUserDetailCell::cell() {
    return MVCellLayout::load<MVChatGroupForUserDetailCell>(kClassName, buildForUserLayout);
}

double MVChatGroupForUserDetailCell::cellHeight() {
    return MVCellLayout::byIdiom(55, 70);
}

// The avatar is centred in the row, which leaves 10 points above and below it on a phone (55 - 35)
// and 12.5 on a pad (70 - 45).
double MVChatGroupForUserDetailCell::avatarSide() {
    return MVCellLayout::byIdiom(35, 45);
}

MVChatGroupForUserDetailCell::MVChatGroupForUserDetailCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("numLabel", numLabel_);
    bindOutlet("ownerLabel", ownerLabel_);
    bindOutlet("avatarImageViewWidthCt", avatarImageViewWidthCt_);
}

// The outlets have to be connected before buildUI, which sets the mark's text and the avatar's
// width through them.
void MVChatGroupForUserDetailCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVChatGroupForUserDetailCell::buildUI() {
    setSeparatorsHidden(true);
    if (ownerLabel_) {
        ownerLabel_->setText(platform::localized("群主"));
        // Hidden until setCellWithChatGroupBrief decides, so a cell not yet filled claims no
        // owner.
        ownerLabel_->setHidden(true);
    }
    // The layout may have been registered on another idiom; the width follows the screen now.
    if (avatarImageViewWidthCt_)
        avatarImageViewWidthCt_->setConstant(avatarSide());
}

// A null brief is allowed and gives an empty name, a count of 0 and no mark. Nothing is skipped
// for missing data, so a reused cell keeps no value from the group it showed before.
void MVChatGroupForUserDetailCell::setCellWithChatGroupBrief(const std::shared_ptr<const MVChatGroupBriefModel>& brief,
                                                             const std::shared_ptr<const MVUserModel>& user,
                                                             bool isShowOwnerFlagIfNeeded) {
    // No brief is passed on as no address at all, which is distinct from a brief whose address is
    // empty.
    if (avatarImageView_)
        avatarImageView_->setAvatarUrl(brief ? std::optional<std::string>(brief->avatarThumbUrl) : std::nullopt);
    if (nameLabel_)
        nameLabel_->setText(brief ? brief->name : std::string());
    if (numLabel_)
        numLabel_->setText("(" + std::to_string(brief ? brief->memberCount : 0) + platform::localized("人_Group") +
                           ")");
    // The mark needs the flag, both models and a matching id. The test for 0 keeps an account
    // without an id from matching a group without a creator: 7 and 7 show the mark, 0 and 0 do
    // not.
    if (ownerLabel_)
        ownerLabel_->setHidden(
            !(isShowOwnerFlagIfNeeded && brief && user && user->mid != 0 && brief->createrId == user->mid));
}

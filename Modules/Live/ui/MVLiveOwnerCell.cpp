/*
 * Builds the owner row of a live in code and fills it from a user. cell() runs buildLiveOwnerCell,
 * which creates the views and constraints and publishes seven of them as named outlets; the
 * constructor binds the same names to the members, and awakeFromNib then applies sizes and the
 * flag picture. After that setCellWithUser may be called again for another user, since it sets
 * each shown value afresh.
 */
#include "LiveUI/MVLiveOwnerCell.h"

#include "Funtion/Kit/Categories/NSString+M80.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"

namespace {

constexpr double kLiveOwnerGap = 10;

// The outlet names connected at the end must match those bound in the constructor letter for
// letter. The setters skip a member that is null, so an outlet left unconnected shows up as a
// missing update, not a crash.
std::vector<ui::ViewRef> buildLiveOwnerCell(ui::NibContext& context) {
    using MVCellLayout::kMargin;
    using MVCellLayout::kSubtitleColor;
    using MVCellLayout::kTitleColor;
    using A = ui::LayoutAttribute;
    auto cell = MVCellLayout::row<MVLiveOwnerCell>(MVLiveOwnerCell::cellHeight());
    const auto& content = cell->contentView();
    const double side = MVLiveOwnerCell::avatarSide();
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, side, side});
    MVCellLayout::add(content, avatar);
    MVCellLayout::pin(avatar, A::Left, content, A::Left, kMargin);
    MVCellLayout::pin(avatar, A::CenterY, content, A::CenterY);
    // Only the width has a constant; the height is tied to it, so changing this one constraint
    // through its outlet resizes the avatar as a square.
    auto avatarWidth = MVCellLayout::fix(avatar, A::Width, side);
    ui::anchor(avatar, A::Height).equalTo(ui::anchor(avatar, A::Width))->setActive(true);
    auto flag = ui::View::create<ui::ImageView>();
    MVCellLayout::add(content, flag);
    MVCellLayout::pin(flag, A::Left, avatar, A::Right, kLiveOwnerGap);
    MVCellLayout::pin(flag, A::Bottom, content, A::CenterY, -4);
    // Width and right gap are kept as outlets because both drop to 0 for an unsigned user. The
    // height stays at 14, so the name, centred on the flag, does not move vertically.
    auto flagWidth = MVCellLayout::fix(flag, A::Width, MVLiveOwnerCell::kSignedFlagWidth);
    MVCellLayout::fix(flag, A::Height, MVLiveOwnerCell::kSignedFlagWidth);
    auto name = MVCellLayout::label(MVCellLayout::byIdiom(16, 19), kTitleColor);
    MVCellLayout::add(content, name);
    // With a flag the name starts 10 + 14 + 5 = 29 points right of the avatar, without one 10
    // points, in line with the signature below.
    auto flagGap = MVCellLayout::pin(name, A::Left, flag, A::Right, MVLiveOwnerCell::kSignedFlagGap);
    MVCellLayout::pin(name, A::CenterY, flag, A::CenterY);
    auto arrow = ui::View::create<ui::ImageView>(QBSkin::sharedManager()->imageForKey("cell_arrow_right"));
    MVCellLayout::add(content, arrow);
    MVCellLayout::pin(arrow, A::Right, content, A::Right, -kMargin);
    MVCellLayout::pin(arrow, A::CenterY, content, A::CenterY);
    MVCellLayout::fix(arrow, A::Width, 8);
    MVCellLayout::fix(arrow, A::Height, 13);
    MVCellLayout::pin(name, A::Right, arrow, A::Left, -kLiveOwnerGap);
    auto sign = MVCellLayout::label(MVCellLayout::byIdiom(13, 16), kSubtitleColor);
    MVCellLayout::add(content, sign);
    MVCellLayout::pin(sign, A::Left, avatar, A::Right, kLiveOwnerGap);
    MVCellLayout::pin(sign, A::Top, content, A::CenterY, 4);
    MVCellLayout::pin(sign, A::Right, arrow, A::Left, -kLiveOwnerGap);
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "signLabel", sign);
    context.connectOutlet(*cell, "signedFlagImageView", flag);
    context.connectOutlet(*cell, "avatarImageViewWidthCt", avatarWidth);
    context.connectOutlet(*cell, "signedFlagImageViewWidthCt", flagWidth);
    context.connectOutlet(*cell, "signedFlagImageViewRightCt", flagGap);
    return {cell};
}

} // namespace

std::shared_ptr<MVLiveOwnerCell> MVLiveOwnerCell::cell() {
    return MVCellLayout::load<MVLiveOwnerCell>(kClassName, buildLiveOwnerCell);
}

double MVLiveOwnerCell::cellHeight() {
    return MVCellLayout::byIdiom(75, 105);
}

double MVLiveOwnerCell::avatarSide() {
    return MVCellLayout::byIdiom(35, 45);
}

// Each member stays null until its outlet is connected under the same name, hence the null checks
// in buildUI and setCellWithUser.
MVLiveOwnerCell::MVLiveOwnerCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("signLabel", signLabel_);
    bindOutlet("signedFlagImageView", signedFlagImageView_);
    bindOutlet("avatarImageViewWidthCt", avatarImageViewWidthCt_);
    bindOutlet("signedFlagImageViewWidthCt", signedFlagImageViewWidthCt_);
    bindOutlet("signedFlagImageViewRightCt", signedFlagImageViewRightCt_);
}

void MVLiveOwnerCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVLiveOwnerCell::buildUI() {
    setSeparatorsHidden(true);
    setCellHeight(cellHeight());
    if (avatarImageViewWidthCt_)
        avatarImageViewWidthCt_->setConstant(avatarSide());
    if (signedFlagImageView_)
        signedFlagImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_teacher_signed"));
}

// A null user blanks the texts, passes empty picture addresses and hides the flag, so nothing of
// an earlier user stays in the row.
void MVLiveOwnerCell::setCellWithUser(const std::shared_ptr<MVUserModel>& user) {
    if (avatarImageView_) {
        avatarImageView_->setAvatarUrl(user ? user->avatarThumbUrl : std::nullopt);
        avatarImageView_->setHatUrl(user ? std::optional<std::string>(user->hatTypeImageUrl()) : std::nullopt);
        avatarImageView_->setJackUrl(user ? user->jackUrl() : std::nullopt);
    }
    if (nameLabel_)
        nameLabel_->setText(user ? user->nickname() : std::string());
    if (signLabel_)
        signLabel_->setText(user ? NSStringM80::m80Trim(user->sign.value_or("")) : std::string());
    // Only type 1 counts as signed; any other value, like a missing user, collapses the flag.
    const bool isSigned = user && user->signedType() == 1;
    if (signedFlagImageView_)
        signedFlagImageView_->setHidden(!isSigned);
    // Hiding the image alone would leave its space in the layout, so the width and the gap go to 0
    // with it.
    if (signedFlagImageViewWidthCt_)
        signedFlagImageViewWidthCt_->setConstant(isSigned ? kSignedFlagWidth : 0);
    if (signedFlagImageViewRightCt_)
        signedFlagImageViewRightCt_->setConstant(isSigned ? kSignedFlagGap : 0);
}

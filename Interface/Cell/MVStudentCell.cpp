/*
 * Builds a list row with an avatar at the left and a name that takes the remaining width. cell()
 * loads the layout, whose views reach the members through the outlets bound in the constructor,
 * and awakeFromNib() then chooses the lines. Each use of the row fills it through
 * setCellWithAvatarUrl().
 */
#include "Interface/Cell/MVStudentCell.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

// In the 65-point row this leaves 10 points above and below the avatar.
constexpr double kAvatarSide = 45;
constexpr double kStudentCellGap = 10;

std::vector<ui::ViewRef> buildStudentCellLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVStudentCell>(MVStudentCell::kHeight);
    const auto& content = cell->contentView();
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, kAvatarSide, kAvatarSide});
    auto name = label(15, kTitleColor);
    add(content, avatar);
    add(content, name);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, kAvatarSide);
    fix(avatar, A::Height, kAvatarSide);
    pin(name, A::Left, avatar, A::Right, kStudentCellGap);
    // Pinned at both sides, so a long name is held between the avatar and the margin instead of
    // running past the edge.
    pin(name, A::Right, content, A::Right, -kMargin);
    pin(name, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    return {cell};
}

} // namespace

std::shared_ptr<MVStudentCell> MVStudentCell::cell() {
    return MVCellLayout::load<MVStudentCell>(kClassName, buildStudentCellLayout);
}

MVStudentCell::MVStudentCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
}

void MVStudentCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVStudentCell::buildUI() {
    setSeparatorTopHidden(true);
    // QBTableViewCell::setSectionLocation() reads the middle flag for rows with another row below
    // and the bottom flag for the last or only row.
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
}

void MVStudentCell::setCellWithAvatarUrl(const std::string& avatarUrl, const std::string& name) {
    if (avatarImageView_)
        avatarImageView_->setAvatarUrl(avatarUrl);
    if (nameLabel_)
        nameLabel_->setText(name);
}

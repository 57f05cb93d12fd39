/*
 * Lays out the teacher row in code and fills it from a teacher model. cell() runs the builder
 * through the nib loader: the builder creates the row, whose constructor binds outlet names to
 * members, and then connects the views under those same names. awakeFromNib sets what stays the
 * same for every teacher, and setCellWithTeacher sets the rest. The flag's width and gap
 * constraints are outlets too, so that the name can close up when there is no flag.
 */
#include "CourseUI/MVCourseOwnerCell.h"

#include "CourseUI/MVCourseRowsLayout.h"

#include "Funtion/Kit/Categories/NSString+M80.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"

namespace {

constexpr double kOwnerAvatarSide = 45;
constexpr double kOwnerGap = 10;

std::vector<ui::ViewRef> buildCourseOwnerCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCourseOwnerCell>(MVCourseOwnerCell::cellHeight());
    const auto& content = cell->contentView();
    const double side = MVCourseRowsLayout::byIdiom(kOwnerAvatarSide, 60);
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, side, side});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, side);
    fix(avatar, A::Height, side);
    auto flag = ui::View::create<ui::ImageView>();
    add(content, flag);
    pin(flag, A::Left, avatar, A::Right, kOwnerGap);
    // Flag and name sit above the centre line and the introduction below it. The flag ends 4 above
    // and the introduction starts 4 below, which leaves 8 between the two lines whatever the row
    // height.
    pin(flag, A::Bottom, content, A::CenterY, -4);
    // Kept in a variable, unlike the height, because setCellWithTeacher changes it later.
    auto flagWidth = fix(flag, A::Width, MVCourseOwnerCell::kSignedFlagWidth);
    fix(flag, A::Height, MVCourseOwnerCell::kSignedFlagWidth);
    auto name = label(16, kTitleColor);
    add(content, name);
    // With the flag shown the name starts 10 + 14 + 5 = 29 after the avatar; with width and gap at
    // 0 it starts 10 after it, in line with the introduction.
    auto flagGap = pin(name, A::Left, flag, A::Right, MVCourseOwnerCell::kSignedFlagGap);
    pin(name, A::CenterY, flag, A::CenterY);
    auto arrow = ui::View::create<ui::ImageView>(QBSkin::sharedManager()->imageForKey("cell_arrow_right"));
    add(content, arrow);
    pin(arrow, A::Right, content, A::Right, -kMargin);
    pin(arrow, A::CenterY, content, A::CenterY);
    fix(arrow, A::Width, 8);
    fix(arrow, A::Height, 13);
    pin(name, A::Right, arrow, A::Left, -kOwnerGap);
    auto sign = label(13, kSubtitleColor);
    add(content, sign);
    pin(sign, A::Left, avatar, A::Right, kOwnerGap);
    pin(sign, A::Top, content, A::CenterY, 4);
    pin(sign, A::Right, arrow, A::Left, -kOwnerGap);
    // These names must match the bindOutlet calls in the constructor letter for letter, since the
    // strings are the sole link between view and member.
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "signLabel", sign);
    context.connectOutlet(*cell, "signedFlagImageView", flag);
    context.connectOutlet(*cell, "signedFlagImageViewWidthCt", flagWidth);
    context.connectOutlet(*cell, "signedFlagImageViewRightCt", flagGap);
    return {cell};
}

} // namespace

std::shared_ptr<MVCourseOwnerCell> MVCourseOwnerCell::cell() {
    return MVCellLayout::load<MVCourseOwnerCell>(kClassName, buildCourseOwnerCell);
}

double MVCourseOwnerCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(75, 90);
}

MVCourseOwnerCell::MVCourseOwnerCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("signLabel", signLabel_);
    bindOutlet("signedFlagImageView", signedFlagImageView_);
    bindOutlet("signedFlagImageViewWidthCt", signedFlagImageViewWidthCt_);
    bindOutlet("signedFlagImageViewRightCt", signedFlagImageViewRightCt_);
}

void MVCourseOwnerCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorsHidden(true);
    if (signedFlagImageView_)
        signedFlagImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_teacher_signed"));
}

// A null teacher empties the row instead of leaving it alone, so a row used before keeps nothing
// of its former teacher. Each outlet is tested first, so a row without some of its views can still
// be filled.
void MVCourseOwnerCell::setCellWithTeacher(const std::shared_ptr<MVTeacherModel>& teacher) {
    if (avatarImageView_) {
        avatarImageView_->setAvatarUrl(teacher ? teacher->avatarThumbUrl : std::nullopt);
        // The explicit optional gives both branches of the conditional a common type with nullopt.
        avatarImageView_->setHatUrl(teacher ? std::optional<std::string>(teacher->hatTypeImageUrl()) : std::nullopt);
        avatarImageView_->setJackUrl(teacher ? teacher->jackUrl() : std::nullopt);
        avatarImageView_->setStatus(teacher ? teacher->status : 0);
    }
    if (nameLabel_)
        nameLabel_->setText(teacher ? teacher->nickname() : std::string());
    if (signLabel_)
        signLabel_->setText(teacher ? NSStringM80::m80Trim(teacher->sign.value_or("")) : std::string());
    // Signed type 1 alone counts as signed; another value, or no teacher, hides the flag.
    const bool isSigned = teacher && teacher->signedType() == 1;
    if (signedFlagImageView_)
        signedFlagImageView_->setHidden(!isSigned);
    // Hiding a view does not release its constraints, so width and gap are set to 0 as well. Both
    // branches write a value, because a reused row may come from a teacher of the other kind.
    if (signedFlagImageViewWidthCt_)
        signedFlagImageViewWidthCt_->setConstant(isSigned ? kSignedFlagWidth : 0);
    if (signedFlagImageViewRightCt_)
        signedFlagImageViewRightCt_->setConstant(isSigned ? kSignedFlagGap : 0);
}

// Leaves the teacher model untouched, so the next setCellWithTeacher puts the model's own status
// back.
void MVCourseOwnerCell::setStatusWithStatus(int64_t status) {
    if (avatarImageView_)
        avatarImageView_->setStatus(status);
}

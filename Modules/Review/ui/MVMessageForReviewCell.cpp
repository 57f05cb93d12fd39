/*
 * Lays out a comment notice row in code and fills it from a notice model. cell loads the layout
 * under the class name, which connects the avatar and the labels to the outlets bound in the
 * constructor; only then can setCellWithReviewModel write to them.
 */
#include "ReviewUI/MVMessageForReviewCell.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"

namespace {

constexpr double kAvatarSide = 50;
constexpr double kGap = 10;

// The row is arranged around its vertical centre: the avatar sits on it, name and time above it
// and the comment below.
std::vector<ui::ViewRef> buildLayout(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVMessageForReviewCell>(MVMessageForReviewCell::kHeight);
    const auto& content = cell->contentView();

    auto avatar = ui::View::create<MVAvatarImageView>();
    add(content, avatar);
    fix(avatar, A::Width, kAvatarSide);
    fix(avatar, A::Height, kAvatarSide);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);

    auto time = label(12, kSubtitleColor);
    add(content, time);
    pin(time, A::Right, content, A::Right, -kMargin);
    // The time ends 4 above the centre and the comment starts 6 below it, which leaves 10 between
    // the two lines.
    pin(time, A::Bottom, content, A::CenterY, -4);

    auto name = label(16, kTitleColor);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kGap);
    // The name ends 10 before the time, so a long name can't run underneath it.
    pin(name, A::Right, time, A::Left, -kGap);
    pin(name, A::CenterY, time, A::CenterY);

    auto text = label(14, kSubtitleColor);
    add(content, text);
    pin(text, A::Left, name, A::Left);
    pin(text, A::Right, content, A::Right, -kMargin);
    pin(text, A::Top, content, A::CenterY, 6);

    // The outlet names must be the same as those bound in the constructor.
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "contentLabel", text);
    context.connectOutlet(*cell, "timeLabel", time);
    return {cell};
}

} // namespace

std::shared_ptr<MVMessageForReviewCell> MVMessageForReviewCell::cell() {
    return MVCellLayout::load<MVMessageForReviewCell>(kClassName, buildLayout);
}

MVMessageForReviewCell::MVMessageForReviewCell() {
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("contentLabel", contentLabel_);
    bindOutlet("timeLabel", timeLabel_);
}

void MVMessageForReviewCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
}

void MVMessageForReviewCell::setCellWithReviewModel(const MVReviewMessageModel& notice) {
    // Avatar and name are set even when the notice has no user, so a reused cell does not keep the
    // previous commenter's.
    avatarImageView_->setAvatarUrl(notice.user ? notice.user->avatarThumbUrl : std::nullopt);
    nameLabel_->setText(notice.user ? notice.user->nickname() : std::string());
    contentLabel_->setText(notice.text);
    timeLabel_->setText(MVUtils::readableTimeFromNowDefaultWithTime(static_cast<double>(notice.createdTime)));
}

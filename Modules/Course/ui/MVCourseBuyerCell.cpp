/*
 * Builds and fills the row for one course buyer, with the avatar and name at the left and two
 * minute counts stacked at the right. cell() loads the row through buildCourseBuyerCell, which
 * connects each view under a name the constructor has bound to a field. setCellWithDealInfo then
 * writes each connected view on each call, so a reused row keeps nothing of the buyer before.
 */
#include "CourseUI/MVCourseBuyerCell.h"

#include "CourseUI/MVCourseRowsLayout.h"

#include "Interface/Cell/MVCellLayout.h"

namespace {

constexpr double kBuyerGap = 10;

std::vector<ui::ViewRef> buildCourseBuyerCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCourseBuyerCell>(MVCourseBuyerCell::cellHeight());
    const auto& content = cell->contentView();
    // Goes with cellHeight(): 45 in a row of 65 leaves 10 points above and below, and on a pad 60
    // in 85 leaves 12.5.
    const double side = MVCourseRowsLayout::byIdiom(45, 60);
    auto avatar = ui::View::create<MVAvatarImageView>(ui::Rect{0, 0, side, side});
    add(content, avatar);
    pin(avatar, A::Left, content, A::Left, kMargin);
    pin(avatar, A::CenterY, content, A::CenterY);
    fix(avatar, A::Width, side);
    fix(avatar, A::Height, side);
    auto total = label(13, kDetailColor);
    total->setTextAlignment(ui::TextAlignment::Right);
    add(content, total);
    pin(total, A::Right, content, A::Right, -kMargin);
    // The bought minutes end 2 points above the middle line and the used minutes start 2 below it,
    // which leaves 4 between them.
    pin(total, A::Bottom, content, A::CenterY, -2);
    auto learn = label(13, kGreenColor);
    learn->setTextAlignment(ui::TextAlignment::Right);
    add(content, learn);
    pin(learn, A::Right, content, A::Right, -kMargin);
    pin(learn, A::Top, content, A::CenterY, 2);
    auto name = label(15, kTitleColor);
    add(content, name);
    pin(name, A::Left, avatar, A::Right, kBuyerGap);
    pin(name, A::CenterY, content, A::CenterY);
    // The name's right edge follows the left edge of the bought minutes, so it moves with the
    // width of that text.
    pin(name, A::Right, total, A::Left, -kBuyerGap);
    context.connectOutlet(*cell, "avatarImageView", avatar);
    context.connectOutlet(*cell, "nameLabel", name);
    context.connectOutlet(*cell, "totalLabel", total);
    context.connectOutlet(*cell, "learnLabel", learn);
    return {cell};
}

} // namespace

std::shared_ptr<MVCourseBuyerCell> MVCourseBuyerCell::cell() {
    return MVCellLayout::load<MVCourseBuyerCell>(kClassName, buildCourseBuyerCell);
}

double MVCourseBuyerCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(65, 85);
}

MVCourseBuyerCell::MVCourseBuyerCell() {
    // The strings must match those given to connectOutlet in the builder; a name changed on one
    // side only leaves its field unconnected.
    bindOutlet("avatarImageView", avatarImageView_);
    bindOutlet("nameLabel", nameLabel_);
    bindOutlet("totalLabel", totalLabel_);
    bindOutlet("learnLabel", learnLabel_);
}

void MVCourseBuyerCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(false);
}

void MVCourseBuyerCell::setCellWithDealInfo(const std::shared_ptr<MVCourseDealInfoModel>& dealInfo) {
    // A null deal clears everything, while a deal without a buyer clears only the avatar and name
    // and still shows its minutes.
    const auto buyer = dealInfo ? dealInfo->buyerUser : nullptr;
    if (avatarImageView_)
        avatarImageView_->setAvatarUrl(buyer ? buyer->avatarThumbUrl : std::nullopt);
    if (nameLabel_)
        nameLabel_->setText(buyer ? buyer->nickname() : std::string());
    if (totalLabel_)
        totalLabel_->setText(dealInfo ? MVCourseRowsLayout::format("购买%@分钟", {dealInfo->durationByMinuteString()})
                                      : std::string());
    if (learnLabel_)
        learnLabel_->setText(dealInfo ? MVCourseRowsLayout::format("完成%@分钟", {dealInfo->elapseByMinuteString()})
                                      : std::string());
}

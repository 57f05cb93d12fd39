/*
 * Shows the buyers of a course in one table row, with a caption on the left, the buyer count on
 * the right and as many avatars between them as fit. The builder creates the fixed views and hands
 * them over by outlet name; awakeFromNib then sets the caption and its width. setCellWithStudents
 * stores the purchases and forces a layout pass, in which layoutAvatars places the avatars and
 * reuses the image views of the pass before. The tag of an avatar is its index in students_, and a
 * tap uses it to find the buyer for the delegate.
 */
#include "CourseUI/MVCourseStudentsCell.h"

#include "CourseUI/MVCoursePhotoCell.h"
#include "CourseUI/MVCourseRowsLayout.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"

namespace {

std::vector<ui::ViewRef> buildCourseStudentsCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCourseStudentsCell>(MVCourseStudentsCell::cellHeight());
    const auto& content = cell->contentView();
    auto title = label(15, kSubtitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    // A starting width: awakeFromNib replaces it with captionWidth() through the outlet, and
    // layoutAvatars reads the same constraint to place the first avatar.
    auto width = fix(title, A::Width, 61);
    auto arrow = ui::View::create<ui::ImageView>(QBSkin::sharedManager()->imageForKey("cell_arrow_right"));
    add(content, arrow);
    pin(arrow, A::Right, content, A::Right, -kMargin);
    pin(arrow, A::CenterY, content, A::CenterY);
    fix(arrow, A::Width, 8);
    fix(arrow, A::Height, 13);
    auto count = label(14, kDetailColor);
    count->setTextAlignment(ui::TextAlignment::Right);
    add(content, count);
    pin(count, A::Right, content, A::Right, -MVCourseStudentsCell::kRightRoom);
    pin(count, A::CenterY, content, A::CenterY);
    context.connectOutlet(*cell, "buyersTitleLabel", title);
    context.connectOutlet(*cell, "numLabel", count);
    context.connectOutlet(*cell, "buyersTitleLabelWidthCt", width);
    return {cell};
}

} // namespace

std::shared_ptr<MVCourseStudentsCell> MVCourseStudentsCell::cell() {
    return MVCellLayout::load<MVCourseStudentsCell>(kClassName, buildCourseStudentsCell);
}

double MVCourseStudentsCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(48, 68);
}

double MVCourseStudentsCell::itemSide() {
    return MVCourseRowsLayout::byIdiom(27, 36);
}

// The step includes the gap: 42 - 27 and 51 - 36 both leave 15 between neighbouring avatars.
double MVCourseStudentsCell::itemStep() {
    return MVCourseRowsLayout::byIdiom(42, 51);
}

// The names must match, character for character, the ones buildCourseStudentsCell connects.
MVCourseStudentsCell::MVCourseStudentsCell() {
    bindOutlet("buyersTitleLabel", buyersTitleLabel_);
    bindOutlet("numLabel", numLabel_);
    bindOutlet("buyersTitleLabelWidthCt", buyersTitleLabelWidthCt_);
}

void MVCourseStudentsCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    avatarImageViews_.clear();
    avatarImageViewsCache_.clear();
    if (buyersTitleLabel_)
        buyersTitleLabel_->setText(platform::localized("购买的人"));
    if (buyersTitleLabelWidthCt_)
        buyersTitleLabelWidthCt_->setConstant(MVCourseRowsLayout::captionWidth());
}

void MVCourseStudentsCell::setCellWithStudents(const std::vector<std::shared_ptr<MVCourseDealInfoModel>>& students,
                                               int64_t inCourseNum,
                                               const std::shared_ptr<MVCourseStudentsCellDelegate>& delegate) {
    students_ = students;
    delegate_ = delegate;
    // The count goes in before the layout, because the width of this label decides how much room
    // the avatars get.
    if (numLabel_)
        numLabel_->setText(MVUtils::readableNumberWithNumber(inCourseNum));
    setNeedsLayout();
    layoutIfNeeded();
}

void MVCourseStudentsCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    // layoutAvatars moves subviews and lays out the content view, which can lead back here; the
    // flag makes a nested call return before it touches the avatar lists being rebuilt.
    if (inAvatarLayout_)
        return;
    inAvatarLayout_ = true;
    layoutAvatars();
    inAvatarLayout_ = false;
}

void MVCourseStudentsCell::layoutAvatars() {
    for (auto& avatar : avatarImageViews_) {
        avatar->removeFromSuperview();
        // The move leaves null pointers behind in avatarImageViews_, so the clear after the loop
        // has to stay.
        avatarImageViewsCache_.push_back(std::move(avatar));
    }
    avatarImageViews_.clear();

    // Brings the frame of numLabel_ up to date with its text before the width is read below.
    contentView()->layoutIfNeeded();
    const double x0 = (buyersTitleLabelWidthCt_ ? buyersTitleLabelWidthCt_->constant() : 0) + 30;
    const double numWidth = numLabel_ ? numLabel_->frame().width() : 0;
    // With a caption width of 61, x0 is 91, and a step of 42 starts the avatars at 91, 133 and
    // 175. The room is measured on the screen, not on the cell.
    const double room = ui::Screen::main().size().width - kRightRoom - numWidth - x0;
    const double side = itemSide();
    const double step = itemStep();
    // The room always limits the buyers, shown or folded.
    const size_t count = MVCoursePhotoCell::shownCount(students_.size(), room, step, true);
    for (size_t i = 0; i < count; ++i) {
        auto avatar = dequeueAvatarImageView();
        avatar->setTag(static_cast<long>(i));
        avatar->setFrame({x0 + static_cast<double>(i) * step, kItemTop, side, side});
        contentView()->addSubview(avatar);
        const auto& purchase = students_[i];
        // A purchase without a buyer still takes its slot, and passing no URL replaces the one a
        // recycled view had from its last buyer.
        const auto buyer = purchase ? purchase->buyerUser : nullptr;
        avatar->setAvatarUrl(buyer ? buyer->avatarThumbUrl : std::nullopt);
        avatarImageViews_.push_back(avatar);
    }
}

MVAvatarImageViewRef MVCourseStudentsCell::dequeueAvatarImageView() {
    if (!avatarImageViewsCache_.empty()) {
        auto avatar = std::move(avatarImageViewsCache_.front());
        avatarImageViewsCache_.erase(avatarImageViewsCache_.begin());
        return avatar;
    }
    auto avatar = ui::View::create<MVAvatarImageView>();
    // The target is attached once, at creation; a recycled view comes back from the cache with it.
    avatar->addTarget(sharedFrom(this), &MVCourseStudentsCell::avatarTapped);
    return avatar;
}

void MVCourseStudentsCell::avatarTapped(ui::GestureRecognizer& recognizer) {
    auto* view = recognizer.view();
    if (!view || view->tag() < 0 || static_cast<size_t>(view->tag()) >= students_.size())
        return;
    const auto& purchase = students_[static_cast<size_t>(view->tag())];
    // A purchase whose buyer the reply left out has nobody to open.
    auto delegate = delegate_.lock();
    if (delegate && purchase && purchase->buyerUser)
        delegate->avatarClickedAtCell(*this, purchase->buyerUser);
}

/*
 * Shows a course's buyers as a strip of avatars that is laid out again on each layout pass.
 * setCellWithStudents stores the purchases and forces a pass; layoutSubviews then hands the strip
 * the sizes, a maker and a filler. The strip tags each avatar with its index in the purchases, and
 * a tap uses that tag to find the buyer for the delegate.
 */
#include "CourseUI/MVCourseStudentsCell.h"

#include "CourseUI/MVCourseRowsLayout.h"
#include "CourseUI/MVCourseStripLayout.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"

std::shared_ptr<MVCourseStudentsCell> MVCourseStudentsCell::cell() {
    return MVCellLayout::load<MVCourseStudentsCell>(kClassName, [](ui::NibContext& context) {
        return MVCourseStripLayout::build<MVCourseStudentsCell>(context, cellHeight(), "buyersTitleLabel", "numLabel",
                                                                "buyersTitleLabelWidthCt");
    });
}

double MVCourseStudentsCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(48, 68);
}

double MVCourseStudentsCell::itemSide() {
    return MVCourseRowsLayout::byIdiom(27, 36);
}

double MVCourseStudentsCell::itemStep() {
    return MVCourseRowsLayout::byIdiom(42, 51);
}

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
    // Starts with no avatars, neither shown nor cached.
    avatarStrip_ = {};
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
    // The number is set before the layout is forced, because its width decides how many avatars
    // fit.
    if (numLabel_)
        numLabel_->setText(MVUtils::readableNumberWithNumber(inCourseNum));
    setNeedsLayout();
    layoutIfNeeded();
}

void MVCourseStudentsCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    if (inAvatarLayout_)
        return;
    // The strip solves the content's constraints and adds subviews while it works. Should that
    // lead back here, a nested pass would take views off the row while the outer one is still
    // placing them.
    inAvatarLayout_ = true;
    layoutAvatars();
    inAvatarLayout_ = false;
}

void MVCourseStudentsCell::layoutAvatars() {
    // The room always limits the buyers.
    avatarStrip_.layout(
        *contentView(), students_.size(), true, students_.size(),
        buyersTitleLabelWidthCt_ ? buyersTitleLabelWidthCt_->constant() : 0, numLabel_.get(), itemSide(), itemStep(),
        [this] {
            auto avatar = ui::View::create<MVAvatarImageView>();
            // The target is set once, when the view is made. A reused avatar keeps it and is told
            // apart by its new tag.
            avatar->addTarget(sharedFrom(this), &MVCourseStudentsCell::avatarTapped);
            return avatar;
        },
        [this](MVAvatarImageView& avatar, size_t i) {
            const auto& purchase = students_[i];
            const auto buyer = purchase ? purchase->buyerUser : nullptr;
            // Set for a missing buyer too, since a reused avatar may still carry another person's
            // address.
            avatar.setAvatarUrl(buyer ? buyer->avatarThumbUrl : std::nullopt);
        });
}

void MVCourseStudentsCell::avatarTapped(ui::GestureRecognizer& recognizer) {
    auto* view = recognizer.view();
    // The tag is checked against the current purchases before it is used as an index.
    if (!view || view->tag() < 0 || static_cast<size_t>(view->tag()) >= students_.size())
        return;
    const auto& purchase = students_[static_cast<size_t>(view->tag())];
    // A purchase whose buyer the reply left out has nobody to open.
    auto delegate = delegate_.lock();
    if (delegate && purchase && purchase->buyerUser)
        delegate->avatarClickedAtCell(*this, purchase->buyerUser);
}

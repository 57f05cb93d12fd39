/*
 * Shows course photos as a strip of tappable thumbnails, leaving the placing and reuse of the
 * views to the strip helper. The setters store photos and fold state and ask for layout;
 * layoutSubviews then runs the strip, which calls back here to make a thumbnail or to fill one. A
 * tap travels back through the thumbnail's tag to the delegate, which is held weakly.
 */
#include "CourseUI/MVCoursePhotoCell.h"

#include "CourseUI/MVCourseRowsLayout.h"
#include "CourseUI/MVCourseStripLayout.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"

std::shared_ptr<MVCoursePhotoCell> MVCoursePhotoCell::cell() {
    return MVCellLayout::load<MVCoursePhotoCell>(kClassName, [](ui::NibContext& context) {
        // The three names must match those bound in the constructor, or the members stay
        // unconnected.
        return MVCourseStripLayout::build<MVCoursePhotoCell>(context, cellHeight(), "sTitleLabel", "numLabel",
                                                             "sTitleLabelWidthCt");
    });
}

double MVCoursePhotoCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(75, 100);
}

double MVCoursePhotoCell::itemSide() {
    return MVCourseRowsLayout::byIdiom(55, 80);
}

// Measured from one thumbnail's start to the next, so the gap is the step less the side: 70 - 55 =
// 15, and 95 - 80 = 15 on a pad.
double MVCoursePhotoCell::itemStep() {
    return MVCourseRowsLayout::byIdiom(70, 95);
}

size_t MVCoursePhotoCell::shownCount(size_t photoCount, double room, double step, bool showAll) {
    return MVCourseStripLayout::shownCount(photoCount, room, step, showAll, kFoldedPhotos);
}

MVCoursePhotoCell::MVCoursePhotoCell() {
    bindOutlet("sTitleLabel", sTitleLabel_);
    bindOutlet("numLabel", numLabel_);
    bindOutlet("sTitleLabelWidthCt", sTitleLabelWidthCt_);
}

void MVCoursePhotoCell::awakeFromNib() {
    MVTableViewCell::awakeFromNib();
    setSeparatorsHidden(true);
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    photoStrip_ = {};
    if (sTitleLabel_)
        sTitleLabel_->setText(platform::localized("课程图片_cell"));
    auto current = QBViewControllerUtils::currentViewController();
    // Decided once, when the row wakes, from the page in view at that moment; a later change of
    // page does not alter the width. The cast yields null when there is no current page, which
    // counts as another page.
    const bool onTeacherCoursePage = dynamic_cast<const MVTeacherCoursePageMark*>(current.get()) != nullptr;
    if (sTitleLabelWidthCt_)
        sTitleLabelWidthCt_->setConstant(MVCourseRowsLayout::photoCaptionWidth(onTeacherCoursePage));
}

// The count is separate from the photos handed over, so the label can show a total larger than the
// number of thumbnails available.
void MVCoursePhotoCell::setCellWithPhotos(const std::vector<std::shared_ptr<MVImageModel>>& photos, int64_t photoCount,
                                          const std::shared_ptr<MVCoursePhotoCellDelegate>& delegate) {
    photos_ = photos;
    delegate_ = delegate;
    if (numLabel_)
        numLabel_->setText(MVUtils::readableNumberWithNumber(photoCount));
    // A reused row must drop the thumbnails of its former photos even when nothing else changed.
    setNeedsLayout();
    // Lays out at once, so the strip already matches the new photos on return. photos_ must
    // therefore be set before this point.
    layoutIfNeeded();
}

// Marks the row for a later layout pass instead of forcing one, and does nothing when the state is
// unchanged.
void MVCoursePhotoCell::setShowAllPhotos(bool showAll) {
    if (showAllPhotos_ == showAll)
        return;
    showAllPhotos_ = showAll;
    setNeedsLayout();
}

void MVCoursePhotoCell::layoutSubviews() {
    MVTableViewCell::layoutSubviews();
    // Adding the thumbnails marks the row for layout again.
    if (inPhotoLayout_)
        return;
    // Stays set for the whole of layoutPhotos, so a nested pass runs the base layout but does not
    // enter the strip again while its views are being changed.
    inPhotoLayout_ = true;
    layoutPhotos();
    inPhotoLayout_ = false;
}

void MVCoursePhotoCell::layoutPhotos() {
    // The first callback makes a thumbnail and the second fills the one for photo i. Both use this
    // row directly, so they are meant for the duration of this call. Without a width constraint
    // the caption counts as 0 wide.
    photoStrip_.layout(
        *contentView(), photos_.size(), showAllPhotos_, kFoldedPhotos,
        sTitleLabelWidthCt_ ? sTitleLabelWidthCt_->constant() : 0, numLabel_.get(), itemSide(), itemStep(),
        [this] { return makePhotoImageView(); },
        [this](MVImageView& view, size_t i) {
            const auto& photo = photos_[i];
            // A null photo, a missing address and an empty one all end in clearing the image, so a
            // reused thumbnail does not go on showing its former photo.
            auto url = photo ? photo->thumbUrl : std::nullopt;
            if (url && !url->empty())
                view.setImageUrl(url);
            else
                view.setImage(nullptr);
        });
}

std::shared_ptr<MVImageView> MVCoursePhotoCell::makePhotoImageView() {
    auto view = ui::View::create<MVImageView>();
    view->setBackgroundColor(MVPalette::kImagePlaceholder);
    view->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill can draw beyond the square when a photo is not square itself; clipping keeps it
    // off its neighbours.
    view->setClipsToBounds(true);
    view->setUserInteractionEnabled(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    // sharedFrom(this) requires the row to be owned by a shared pointer already, so thumbnails
    // cannot be made from the constructor.
    tap->addTarget(sharedFrom(this), &MVCoursePhotoCell::photoTapped);
    view->addGestureRecognizer(tap);
    return view;
}

// The tag is passed on as the photo's index without a range check here, so the tags must follow
// the order of photos_. If the delegate has gone, the tap is dropped.
void MVCoursePhotoCell::photoTapped(ui::GestureRecognizer& recognizer) {
    auto* view = recognizer.view();
    if (!view)
        return;
    if (auto delegate = delegate_.lock())
        delegate->photoClickedAtCell(*this, view->tag());
}

/*
 * Builds and lays out a table row with a caption, a strip of photo thumbnails, a count and an
 * arrow. The fixed parts are built in code and joined to the cell's members through named outlets,
 * while the thumbnails are placed by hand in each layout pass. Setting photos or the show-all flag
 * asks for layout, which returns the shown image views to a cache and takes as many as fit back
 * out. A tap reports the thumbnail's index to a weakly held delegate.
 */
#include "CourseUI/MVCoursePhotoCell.h"

#include "CourseUI/MVCourseRowsLayout.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<ui::ViewRef> buildCoursePhotoCell(ui::NibContext& context) {
    using namespace MVCellLayout;
    using A = ui::LayoutAttribute;
    auto cell = row<MVCoursePhotoCell>(MVCoursePhotoCell::cellHeight());
    const auto& content = cell->contentView();
    auto title = label(15, kSubtitleColor);
    add(content, title);
    pin(title, A::Left, content, A::Left, kMargin);
    pin(title, A::CenterY, content, A::CenterY);
    // A starting width; awakeFromNib replaces the constant, and layoutPhotos reads it to place the
    // first thumbnail.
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
    // The count gets no width constraint, so its width follows its text and decides how much room
    // the thumbnails have.
    pin(count, A::Right, content, A::Right, -MVCoursePhotoCell::kRightRoom);
    pin(count, A::CenterY, content, A::CenterY);
    // These names must match the ones bound in the constructor, or the members stay unset.
    context.connectOutlet(*cell, "sTitleLabel", title);
    context.connectOutlet(*cell, "numLabel", count);
    context.connectOutlet(*cell, "sTitleLabelWidthCt", width);
    return {cell};
}

} // namespace

std::shared_ptr<MVCoursePhotoCell> MVCoursePhotoCell::cell() {
    return MVCellLayout::load<MVCoursePhotoCell>(kClassName, buildCoursePhotoCell);
}

double MVCoursePhotoCell::cellHeight() {
    return MVCourseRowsLayout::byIdiom(75, 100);
}

double MVCoursePhotoCell::itemSide() {
    return MVCourseRowsLayout::byIdiom(55, 80);
}

// Distance between the left edges of neighbouring thumbnails: the side plus a gap of 15 on either
// idiom.
double MVCoursePhotoCell::itemStep() {
    return MVCourseRowsLayout::byIdiom(70, 95);
}

// Folded, the row shows at most kFoldedPhotos without looking at the room. Unfolded, it shows as
// many whole steps as fit: room 250 with step 70 gives trunc(3.57) = 3, or 2 if there are just 2
// photos.
size_t MVCoursePhotoCell::shownCount(size_t photoCount, double room, double step, bool showAll) {
    if (!showAll)
        return std::min(photoCount, kFoldedPhotos);
    // Written as negated comparisons so that a NaN also ends in 0; a zero step never reaches the
    // division.
    if (!(step > 0) || !(room >= step))
        return 0;
    const double fit = std::trunc(room / step);
    // Compared as doubles before the cast, so a huge quotient is never converted to size_t.
    return fit >= static_cast<double>(photoCount) ? photoCount : static_cast<size_t>(fit);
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
    photoImageViews_.clear();
    photoImageViewsCache_.clear();
    if (sTitleLabel_)
        sTitleLabel_->setText(platform::localized("课程图片_cell"));
    auto current = QBViewControllerUtils::currentViewController();
    // The caption width depends on the screen showing when the cell is created, and is not worked
    // out again when the row is reused.
    const bool onTeacherCoursePage = dynamic_cast<const MVTeacherCoursePageMark*>(current.get()) != nullptr;
    if (sTitleLabelWidthCt_)
        sTitleLabelWidthCt_->setConstant(MVCourseRowsLayout::photoCaptionWidth(onTeacherCoursePage));
}

// photoCount feeds the count label alone and may differ from photos.size(), which limits the
// thumbnails.
void MVCoursePhotoCell::setCellWithPhotos(const std::vector<std::shared_ptr<MVImageModel>>& photos, int64_t photoCount,
                                          const std::shared_ptr<MVCoursePhotoCellDelegate>& delegate) {
    photos_ = photos;
    delegate_ = delegate;
    if (numLabel_)
        numLabel_->setText(MVUtils::readableNumberWithNumber(photoCount));
    // A reused row must drop the thumbnails of its former photos even when nothing else changed.
    setNeedsLayout();
    layoutIfNeeded();
}

// Takes effect in the next layout pass; an unchanged value costs no layout.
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
    inPhotoLayout_ = true;
    layoutPhotos();
    inPhotoLayout_ = false;
}

void MVCoursePhotoCell::layoutPhotos() {
    // Views go back to the cache instead of being destroyed, so reused rows do not build image
    // views and recognisers afresh.
    for (auto& view : photoImageViews_) {
        view->removeFromSuperview();
        photoImageViewsCache_.push_back(std::move(view));
    }
    photoImageViews_.clear();

    // The count's width decides the room, so its constraints are solved first.
    contentView()->layoutIfNeeded();
    // The caption starts one margin in, and the thumbnails start 30 past its width. With a width
    // of 61 and a step of 70, x0 is 91 and the third thumbnail starts at 91 + 2 * 70 = 231.
    const double x0 = (sTitleLabelWidthCt_ ? sTitleLabelWidthCt_->constant() : 0) + 30;
    const double numWidth = numLabel_ ? numLabel_->frame().width() : 0;
    const double room = ui::Screen::main().size().width - kRightRoom - numWidth - x0;
    const double side = itemSide();
    const double step = itemStep();
    const size_t count = shownCount(photos_.size(), room, step, showAllPhotos_);
    for (size_t i = 0; i < count; ++i) {
        auto view = dequeuePhotoImageView();
        // Tag, frame and image are set anew each time, as a cached view may have stood at another
        // index.
        view->setTag(static_cast<long>(i));
        view->setFrame({x0 + static_cast<double>(i) * step, kItemTop, side, side});
        const auto& photo = photos_[i];
        auto url = photo ? photo->thumbUrl : std::nullopt;
        if (url && !url->empty())
            view->setImageUrl(url);
        else
            view->setImage(nullptr);
        contentView()->addSubview(view);
        photoImageViews_.push_back(view);
    }
}

// Takes the oldest cached view, or builds one. The tap recogniser is added just on building, so a
// recycled view does not collect several.
std::shared_ptr<MVImageView> MVCoursePhotoCell::dequeuePhotoImageView() {
    if (!photoImageViewsCache_.empty()) {
        auto view = std::move(photoImageViewsCache_.front());
        photoImageViewsCache_.erase(photoImageViewsCache_.begin());
        return view;
    }
    auto view = ui::View::create<MVImageView>();
    view->setBackgroundColor(MVPalette::kImagePlaceholder);
    view->setContentMode(ui::ContentMode::ScaleAspectFill);
    view->setClipsToBounds(true);
    view->setUserInteractionEnabled(true);
    auto tap = std::make_shared<ui::TapGestureRecognizer>();
    tap->addTarget(sharedFrom(this), &MVCoursePhotoCell::photoTapped);
    view->addGestureRecognizer(tap);
    return view;
}

// Reads the tag at the time of the tap, so a recycled view reports its present index. Nothing
// happens once the delegate has gone.
void MVCoursePhotoCell::photoTapped(ui::GestureRecognizer& recognizer) {
    auto* view = recognizer.view();
    if (!view)
        return;
    if (auto delegate = delegate_.lock())
        delegate->photoClickedAtCell(*this, view->tag());
}

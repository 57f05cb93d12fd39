/*
 * Fills a fixed-height album row and passes reported plays on to the album it currently holds. The
 * factory creates the row and then wakes it, which attaches the subviews and registers the
 * observer once. Each later call with an album replaces the held model and texts, and layout
 * centres the cover and aligns both text lines to it.
 */
#include "ProgramUI/MVProgramAlbumStripCell.h"

#include "ProgramUI/MVProgramStyle.h"

#include "Program/MVProgramPlayCount.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <algorithm>

namespace {

constexpr double kAlbumStripCellHeight = 80;
constexpr double kAlbumStripCellMargin = 15;
constexpr double kAlbumStripCellPhotoSide = 56;

} // namespace

std::shared_ptr<MVProgramAlbumStripCell> MVProgramAlbumStripCell::cell() {
    MV_CHECK_MAIN_LOOP();
    auto cell = ui::View::create<MVProgramAlbumStripCell>();
    // Called after creation because building the row takes a weak reference to it, which needs an
    // existing shared owner.
    cell->awakeFromNib();
    return cell;
}

MVProgramAlbumStripCell::MVProgramAlbumStripCell() {
    photoImageView_ = ui::View::create<MVImageView>();
    titleLabel_ = MVCellLayout::label(15, MVCellLayout::kTitleColor);
    programCountLabel_ = MVCellLayout::label(12, MVCellLayout::kDetailColor);
}

double MVProgramAlbumStripCell::cellHeight() {
    MV_CHECK_MAIN_LOOP();
    return kAlbumStripCellHeight;
}

void MVProgramAlbumStripCell::awakeFromNib() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::awakeFromNib();
    buildUI();
}

void MVProgramAlbumStripCell::buildUI() {
    // A repeated awakeFromNib must not build the row twice or register its observer again.
    if (built_)
        return;
    built_ = true;
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    photoImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    photoImageView_->setBackgroundColor(MVProgramStyle::kPhotoBackground);
    photoImageView_->setClipsToBounds(true);
    for (const ui::ViewRef& part : std::initializer_list<ui::ViewRef>{photoImageView_, titleLabel_, programCountLabel_})
        contentView()->addSubview(part);
    auto weak = weakFrom(this);
    playToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kGlobalNotificationPlayProgram, nullptr, [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                MVProgramPlayCount::raiseAlbumOnNotification(notification, self->programAlbum_.get());
        });
}

void MVProgramAlbumStripCell::setCellWithProgramAlbum(const std::shared_ptr<MVProgramAlbumModel>& programAlbum) {
    MV_CHECK_MAIN_LOOP();
    // An empty model stands in for null, so the reads below need no checks.
    programAlbum_ = programAlbum ? programAlbum : MVProgramAlbumModel::create();
    photoImageView_->setImageUrl(programAlbum_->avatarImageUrl);
    titleLabel_->setText(programAlbum_->title.value_or(""));
    programCountLabel_->setText(platform::fillPlaceholders(
        platform::localized("%@个节目"), {MVUtils::readableNumberWithNumber(programAlbum_->programCount)}));
    setNeedsLayout();
}

void MVProgramAlbumStripCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // In a content height of 80 the cover starts at (80 - 56) / 2 = 12, the title at 20 and the
    // count at 12 + 56 - 8 - 16 = 44. The texts start at 15 + 56 + 12 = 83, so a width of 375
    // leaves them 277.
    const double top = (bounds.height() - kAlbumStripCellPhotoSide) / 2;
    photoImageView_->setFrame({kAlbumStripCellMargin, top, kAlbumStripCellPhotoSide, kAlbumStripCellPhotoSide});
    const double left = kAlbumStripCellMargin + kAlbumStripCellPhotoSide + 12;
    const double width = std::max(0.0, bounds.width() - left - kAlbumStripCellMargin);
    titleLabel_->setFrame({left, top + 8, width, 20});
    programCountLabel_->setFrame({left, top + kAlbumStripCellPhotoSide - 8 - 16, width, 16});
}

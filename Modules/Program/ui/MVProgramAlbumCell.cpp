/*
 * Builds and lays out an album tile and keeps its play count current. cell() makes the parts,
 * sizes the tile and then runs build, which assembles the views and starts listening for reported
 * plays. setCellWithProgramAlbum fills in the texts and cover; both it and the play observer ask
 * for a new layout, because positions in the strip depend on the width of the play count.
 */
#include "ProgramUI/MVProgramAlbumCell.h"

#include "ProgramUI/MVProgramStyle.h"

#include "Program/MVProgramPlayCount.h"

#include "Base/MVUtils.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAlbumCellSpacing = 15;
constexpr double kAlbumCellCoverCorner = 4;
constexpr double kAlbumCellIconSide = 12;

} // namespace

std::shared_ptr<MVProgramAlbumCell> MVProgramAlbumCell::cell() {
    MV_CHECK_MAIN_LOOP();
    auto tile = ui::View::create<MVProgramAlbumCell>();
    const auto size = cellSize();
    tile->setFrame({0, 0, size.width, size.height});
    // Runs after create has returned, since build takes a weak reference to the tile and no shared
    // pointer owns it during its constructor. A tile made without cell() has its parts, but they
    // are not added to it and it hears no plays.
    tile->build();
    return tile;
}

MVProgramAlbumCell::MVProgramAlbumCell() {
    coverImageView_ = ui::View::create<MVImageView>();
    programCountLabel_ = MVCellLayout::label(11, MVProgramStyle::kTextOnPicture);
    playImageView_ = ui::View::create<ui::ImageView>();
    playCountLabel_ = MVCellLayout::label(11, MVProgramStyle::kTextOnPicture);
    playCountLabel_->setTextAlignment(ui::TextAlignment::Right);
    titleLabel_ = MVCellLayout::label(13, MVCellLayout::kTitleColor);
    transparentBanner_ = ui::View::create<ui::ImageView>();
}

void MVProgramAlbumCell::build() {
    coverImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    coverImageView_->setBackgroundColor(MVProgramStyle::kPhotoBackground);
    auto* skin = QBSkin::sharedManager().get();
    if (auto banner = skin->imageForKey("bg_dark_tansparent_bar_little"))
        transparentBanner_->setImage(banner->resizableWithCapInsets({5, 5, 5, 5}));
    playImageView_->setImage(skin->imageForKey("icon_play_video_num"));
    // The order is the stacking order: the strip goes over the cover, and the counts and icon over
    // the strip.
    for (const ui::ViewRef& part : std::initializer_list<ui::ViewRef>{
             coverImageView_, transparentBanner_, programCountLabel_, playImageView_, playCountLabel_, titleLabel_})
        contentView()->addSubview(part);
    // The tile holds the observer's token, so a strong capture here could keep the tile alive
    // through its own observer.
    auto weak = weakFrom(this);
    playToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kGlobalNotificationPlayProgram, nullptr, [weak](const platform::Notification& notification) {
            auto self = weak.lock();
            if (self && MVProgramPlayCount::raiseAlbumOnNotification(notification, self->programAlbum_.get())) {
                self->playCountLabel_->setText(MVUtils::readableNumberWithNumber(self->programAlbum_->playCount));
                self->setNeedsLayout();
            }
        });
}

double MVProgramAlbumCell::cellSpacing() {
    MV_CHECK_MAIN_LOOP();
    return kAlbumCellSpacing;
}

ui::Size MVProgramAlbumCell::cellSize() {
    MV_CHECK_MAIN_LOOP();
    const double screenWidth = ui::Screen::main().size().width;
    // The gaps include both outer margins. A phone 375 wide gives (375 − 45) ÷ 2 = 165 and a
    // height of 114; a pad 768 wide gives (768 − 60) ÷ 3 = 236.
    const double width = ui::Screen::main().isPad() ? (screenWidth - 4 * kAlbumCellSpacing) / 3
                                                    : (screenWidth - 3 * kAlbumCellSpacing) / 2;
    return {width, width * 114 / 165};
}

void MVProgramAlbumCell::setCellWithProgramAlbum(const std::shared_ptr<MVProgramAlbumModel>& programAlbum) {
    MV_CHECK_MAIN_LOOP();
    if (!programAlbum)
        return;
    programAlbum_ = programAlbum;
    coverImageView_->layer().setCornerRadius(kAlbumCellCoverCorner);
    coverImageView_->setClipsToBounds(true);
    coverImageView_->setImageUrl(programAlbum->avatarImageUrl);
    playCountLabel_->setText(MVUtils::readableNumberWithNumber(programAlbum->playCount));
    programCountLabel_->setText(platform::fillPlaceholders(
        platform::localized("%@个节目"), {MVUtils::readableNumberWithNumber(programAlbum->programCount)}));
    // A missing title is written as empty text, so a reused tile does not keep the previous
    // album's title.
    titleLabel_->setText(programAlbum->title.value_or(""));
    setNeedsLayout();
}

void MVProgramAlbumCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    ui::CollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // For contents of 165 by 114, the cover is 92 high, the strip starts at 72 and the title at
    // 92.
    const double coverHeight = std::max(0.0, bounds.height() - kTitleHeight);
    coverImageView_->setFrame({0, 0, bounds.width(), coverHeight});
    const double bannerTop = std::max(0.0, coverHeight - kBannerHeight);
    transparentBanner_->setFrame({0, bannerTop, bounds.width(), coverHeight - bannerTop});
    // The strip is laid out from the right. In a width of 165, a play count 20 wide starts at 139
    // and the icon at 124; the program count then gets 124 − 12 = 112, from 6 to 118, which leaves
    // 6 before the icon.
    const double playWidth = std::ceil(playCountLabel_->sizeThatFits({0, 0}).width);
    playCountLabel_->setFrame({bounds.width() - 6 - playWidth, bannerTop, playWidth, kBannerHeight});
    playImageView_->setFrame({bounds.width() - 6 - playWidth - 3 - kAlbumCellIconSide,
                              bannerTop + (kBannerHeight - kAlbumCellIconSide) / 2, kAlbumCellIconSide,
                              kAlbumCellIconSide});
    programCountLabel_->setFrame({6, bannerTop, std::max(0.0, playImageView_->frame().minX() - 12), kBannerHeight});
    titleLabel_->setFrame({0, coverHeight, bounds.width(), kTitleHeight});
}

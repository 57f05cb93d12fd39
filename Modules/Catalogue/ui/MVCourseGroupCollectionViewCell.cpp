/*
 * Builds and lays out a picture tile with an optional title bar beneath the picture. The two
 * setters fill the tile and record the height of the bar, and layoutSubviews later divides the
 * content area by that height. Tile sizes come from MVCatalogueLayout and the width of the main
 * screen, through static methods, so a collection layout can be set up before any tile exists.
 */
#include "CatalogueUI/MVCourseGroupCollectionViewCell.h"

#include "CatalogueUI/MVCatalogueLayout.h"
#include "CatalogueUI/MVCatalogueStyle.h"

#include "ui/Font.h"
#include "ui/Screen.h"

namespace {

// Read anew on each call, so sizes follow the screen's present width.
double groupTileScreenWidth() {
    return ui::Screen::main().size().width;
}

} // namespace

// build runs before the tile is handed out, because the setters and layoutSubviews use the
// subviews without null checks.
std::shared_ptr<MVCourseGroupCollectionViewCell> MVCourseGroupCollectionViewCell::cell() {
    auto cell = ui::View::create<MVCourseGroupCollectionViewCell>();
    cell->build();
    return cell;
}

double MVCourseGroupCollectionViewCell::cellSpacing() {
    return MVCatalogueLayout::kTileSpacing;
}

ui::Size MVCourseGroupCollectionViewCell::cellSizeWithTitle() {
    return MVCatalogueLayout::groupTileSizeWithTitle(groupTileScreenWidth());
}

ui::Size MVCourseGroupCollectionViewCell::cellSizeWithoutTitle() {
    return MVCatalogueLayout::groupTileSizeWithoutTitle(groupTileScreenWidth(), ui::Screen::main().isPad());
}

void MVCourseGroupCollectionViewCell::build() {
    contentView()->setClipsToBounds(true);
    thumbImageView_ = ui::View::create<MVImageView>();
    thumbImageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // Aspect fill lets a picture reach beyond its frame; without clipping it would spill over the
    // title bar.
    thumbImageView_->setClipsToBounds(true);
    thumbImageView_->setBackgroundColor(MVCatalogueStyle::kCoverPlaceholder);
    titleView_ = ui::View::create<ui::View>();
    titleView_->setBackgroundColor(MVCatalogueStyle::kTileTitleBar);
    titleLabel_ = ui::View::create<ui::Label>();
    titleLabel_->setFont(ui::Font::systemFontOfSize(13));
    titleLabel_->setTextColor(MVCatalogueStyle::kTileTitle);
    titleView_->addSubview(titleLabel_);
    contentView()->addSubview(thumbImageView_);
    contentView()->addSubview(titleView_);
}

void MVCourseGroupCollectionViewCell::setCellWithCourseGroup(const std::shared_ptr<MVCourseGroupModel>& group,
                                                             bool titleHidden) {
    // A null group leaves the tile exactly as it was, with the former picture and group.
    if (!group)
        return;
    group_ = group;
    thumbImageView_->setImageUrl(group->thumbImageUrl);
    // Zero height gives the whole tile to the picture. The layout pass asked for below is what
    // applies the new height.
    titleViewHeight_ = titleHidden ? 0 : MVCatalogueLayout::groupTileTitleHeight(groupTileScreenWidth());
    titleView_->setHidden(titleHidden);
    titleLabel_->setText(titleHidden ? std::string() : group->title.value_or(""));
    setNeedsLayout();
}

void MVCourseGroupCollectionViewCell::setCellWithImage(const ui::ImageRef& image) {
    group_.reset();
    // A reused tile may still be loading a group's cover, which would otherwise arrive late and
    // replace this image.
    thumbImageView_->cancelDownloadImage();
    thumbImageView_->setImage(image);
    titleViewHeight_ = 0;
    titleView_->setHidden(true);
    setNeedsLayout();
}

void MVCourseGroupCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const auto bounds = contentView()->bounds();
    // With content 100 high and a bar of 30, the picture gets 70 and the bar starts at y 70. The
    // clamp keeps the height from going negative while the bounds are still smaller than the bar.
    const double pictureHeight = std::max(0.0, bounds.size.height - titleViewHeight_);
    thumbImageView_->setFrame({0, 0, bounds.size.width, pictureHeight});
    titleView_->setFrame({0, pictureHeight, bounds.size.width, titleViewHeight_});
    // An inset of 8 on both sides takes 16 off the width, so a tile 120 wide leaves 104 for the
    // text.
    titleLabel_->setFrame({8, 0, std::max(0.0, bounds.size.width - 16), titleViewHeight_});
}

/*
 * Draws a grid header edged by two thin image lines. buildUI creates the lines and attaches them
 * to the content view, and layoutSubviews refits them whenever the cell is laid out, so their
 * first frames are provisional. The constructor already runs buildUI, which means the layout
 * methods and the hide setters can rely on both lines existing.
 */
#include "Interface/Cell/MVHeaderCollectionViewCell.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Cell/QBTableViewCell.h"

namespace {

// The thickness of one device pixel in points: 0.5 at scale 2, about 0.33 at scale 3. A scale of
// zero or less falls back to a full point, which avoids dividing by zero.
double hairline() {
    double scale = ui::Screen::main().scale();
    return scale > 0 ? 1 / scale : 1;
}

std::shared_ptr<ui::ImageView> makeLine(double width) {
    // The image is one point wide and is stretched to the line's width by the frame set below.
    auto line = ui::View::create<ui::ImageView>(
        UIImageQBAdditions::imageWithColor(QBTableViewCell::kSeparatorColor, {1, hairline()}));
    line->setFrame({0, 0, width, hairline()});
    line->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    line->setUserInteractionEnabled(false);
    return line;
}

std::vector<ui::ViewRef> buildHeaderCollectionViewCellLayout(ui::NibContext&) {
    auto cell = std::make_shared<MVHeaderCollectionViewCell>();
    cell->setFrame({0, 0, ui::Screen::main().size().width, 44});
    return {cell};
}

} // namespace

std::shared_ptr<MVHeaderCollectionViewCell> MVHeaderCollectionViewCell::cell() {
    return MVCellLayout::load<MVHeaderCollectionViewCell>(kClassName, buildHeaderCollectionViewCellLayout);
}

MVHeaderCollectionViewCell::MVHeaderCollectionViewCell() {
    buildUI();
}

void MVHeaderCollectionViewCell::awakeFromNib() {
    ui::CollectionViewCell::awakeFromNib();
    buildUI();
}

void MVHeaderCollectionViewCell::buildUI() {
    // Testing the top line is enough, as both are made together. The second run, from
    // awakeFromNib, reuses them and does not stack new lines over the old.
    if (!separatorTopImageView_) {
        separatorTopImageView_ = makeLine(bounds().width());
        separatorBottomImageView_ = makeLine(bounds().width());
    }
    contentView()->addSubview(separatorTopImageView_);
    contentView()->addSubview(separatorBottomImageView_);
    // Building again also shows both lines again, undoing an earlier hide.
    separatorTopImageView_->setHidden(false);
    separatorBottomImageView_->setHidden(false);
    setClipsToBounds(true);
    setBackgroundColor(kBackgroundColor);
}

void MVHeaderCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    ui::Rect b = bounds();
    // One pixel below the top edge.
    ui::Rect top = separatorTopImageView_->frame();
    top.origin.y = hairline();
    top.size.width = b.width();
    separatorTopImageView_->setFrame(top);
    ui::Rect bottom = separatorBottomImageView_->frame();
    // Puts the line's lower edge on the cell's: with a height of 44 and a line of 0.5, y is 43.5.
    bottom.origin.y = b.height() - bottom.height();
    // Subtracting the origin keeps the right end at the cell's edge even if the line has been
    // given a left indent.
    bottom.size.width = b.width() - bottom.origin.x;
    separatorBottomImageView_->setFrame(bottom);
}

void MVHeaderCollectionViewCell::setSeparatorTopHidden(bool hidden) {
    separatorTopImageView_->setHidden(hidden);
}

void MVHeaderCollectionViewCell::setSeparatorBottomHidden(bool hidden) {
    separatorBottomImageView_->setHidden(hidden);
}

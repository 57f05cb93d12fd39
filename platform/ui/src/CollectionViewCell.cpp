/*
 * Builds the reusable views of a collection view: one base that takes its frame, alpha and hidden
 * flag from layout attributes, and a cell that stacks up to three layers. From back to front these
 * are the background, the selected background and the content view. The selection and highlight
 * setters store a flag and then go through updateBackgrounds, which alone decides whether the
 * selected background shows.
 */
#include "ui/CollectionViewCell.h"

#include "ui/CollectionViewFlowLayout.h"

namespace ui {

CollectionReusableView::CollectionReusableView() = default;

CollectionReusableView::CollectionReusableView(const Rect& frame) : View(frame) {}

void CollectionReusableView::applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes) {
    setFrame(attributes.frame);
    setAlpha(attributes.alpha);
    setHidden(attributes.hidden);
}

CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect{}) {}

CollectionViewCell::CollectionViewCell(const Rect& frame) : CollectionReusableView(frame) {
    contentView_ = std::make_shared<View>(Rect{{}, frame.size});
    contentView_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    addSubview(contentView_);
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (view == backgroundView_)
        return;
    if (backgroundView_)
        backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        // Index 0 puts it behind the selected background and the content, whichever was set first.
        insertSubviewAt(backgroundView_, 0);
    }
    updateBackgrounds();
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (view == selectedBackgroundView_)
        return;
    if (selectedBackgroundView_)
        selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setFrame(bounds());
        // Above the background, below the content.
        insertSubviewBelow(selectedBackgroundView_, contentView_);
    }
    // A view set while the cell is already selected must show at once, and otherwise start hidden,
    // so the current flags are applied here.
    updateBackgrounds();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateBackgrounds();
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    updateBackgrounds();
}

void CollectionViewCell::prepareForReuse() {
    // A recycled cell must not show the state of the item it showed before.
    setHighlighted(false);
    setSelected(false);
}

void CollectionViewCell::layoutSubviews() {
    Rect whole{{}, bounds().size};
    contentView_->setFrame(whole);
    if (backgroundView_)
        backgroundView_->setFrame(whole);
    if (selectedBackgroundView_)
        selectedBackgroundView_->setFrame(whole);
}

void CollectionViewCell::updateBackgrounds() {
    // Either flag is enough: ending a highlight on a selected cell leaves this view visible.
    if (selectedBackgroundView_)
        selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

} // namespace ui

/*
 * Covers the cell's content view with one image view that follows its size.
 */
#include "Interface/Photos/QBImageGridCell.h"

QBImageGridCell::QBImageGridCell() {
    imageView_ = std::make_shared<ui::ImageView>(contentView()->bounds());
    imageView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    // ScaleAspectFill can draw past the view's edges, so they are clipped.
    imageView_->setClipsToBounds(true);
    contentView()->addSubview(imageView_);
}

void QBImageGridCell::setImage(ui::ImageRef image) {
    imageView_->setImage(std::move(image));
}

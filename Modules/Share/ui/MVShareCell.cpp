/*
 * Stacks a centred square picture over a one-line name, sized again at each layout from the cell's
 * bounds, and passes the cell's highlight on to the picture so that it swaps images.
 */
#include "ShareUI/MVShareCell.h"

#include "Interface/Skin/MVPalette.h"

#include "ui/Font.h"

#include <algorithm>

MVShareCell::MVShareCell() {
    imageView_ = ui::View::create<ui::ImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFit);
    label_ = ui::View::create<ui::Label>();
    label_->setFont(ui::Font::systemFontOfSize(kTitleFontSize));
    label_->setTextColor(MVPalette::kTextBody);
    label_->setTextAlignment(ui::TextAlignment::Center);
    contentView()->addSubview(imageView_);
    contentView()->addSubview(label_);
}

void MVShareCell::setCellWithImage(ui::ImageRef image, ui::ImageRef highlightedImage,
                                   const std::optional<std::string>& title) {
    imageView_->setImage(std::move(image));
    imageView_->setHighlightedImage(std::move(highlightedImage));
    label_->setText(title.value_or(""));
}

void MVShareCell::setHighlighted(bool highlighted) {
    ui::CollectionViewCell::setHighlighted(highlighted);
    imageView_->setHighlighted(highlighted);
}

void MVShareCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    // A square picture as wide as the cell leaves, with the name under it.
    const ui::Size size = contentView()->bounds().size;
    // A 60 by 90 cell leaves 90 - 20 - 6 = 64 in height, so the width decides and the side is 60.
    // Below 26 in height the difference turns negative, and the zero stops a negative frame.
    const double side = std::max(0.0, std::min(size.width, size.height - kTitleHeight - 6));
    imageView_->setFrame({(size.width - side) / 2, 0, side, side});
    // The name reaches 8 past the cell on both sides, giving longer names more room.
    label_->setFrame({-8, side + 6, size.width + 16, kTitleHeight});
}

/*
 * Builds and lays out one tile of a photo grid: the picture, a tip band across its foot and a
 * select button in the top right corner. The constructor makes the subviews once, the setters
 * change only what they show, and layoutSubviews places them from the current bounds. A picture
 * comes either directly through setImage or by address through setUrl, and both end in the same
 * image view.
 */
#include "MediaUI/MVPhotoCell.h"

#include "MediaUI/MVMediaStyle.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Text.h"

#include <utility>

MVPhotoCell::MVPhotoCell() {
    imageView_ = std::make_shared<MVImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setBackgroundColor(MVMediaStyle::kPlaceholder);
    addSubview(imageView_);
    avatarTipView_ = std::make_shared<ui::View>();
    avatarTipView_->setBackgroundColor(MVMediaStyle::kAvatarTip);
    avatarTipLabel_ = std::make_shared<ui::Label>();
    avatarTipLabel_->setText(kAvatarTipText);
    avatarTipLabel_->setTextColor(ui::Color::whiteColor());
    avatarTipLabel_->setFont(ui::Font::systemFontOfSize(12));
    avatarTipLabel_->setTextAlignment(ui::TextAlignment::Center);
    avatarTipView_->addSubview(avatarTipLabel_);
    // Hidden to match isAvatar_, which starts false.
    avatarTipView_->setHidden(true);
    addSubview(avatarTipView_);
    bnSelect_ = std::make_shared<ui::Button>();
    // Taps go to the grid, which keeps the selection.
    bnSelect_->setUserInteractionEnabled(false);
    addSubview(bnSelect_);
}

void MVPhotoCell::setImage(ui::ImageRef image) {
    image_ = std::move(image);
    imageView_->setImage(image_);
}

void MVPhotoCell::setUrl(const std::optional<std::string>& url) {
    // A reused tile must not show the previous photo while the new one loads.
    if (url != url_)
        imageView_->setImage(nullptr);
    url_ = url;
    imageView_->setImageUrl(url_);
}

void MVPhotoCell::setIsAvatar(bool isAvatar) {
    isAvatar_ = isAvatar;
    avatarTipView_->setHidden(!isAvatar);
}

void MVPhotoCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    imageView_->setFrame(b);
    avatarTipView_->setFrame({0, b.size.height - kTipHeight, b.size.width, kTipHeight});
    // Uses the band's bounds, so the band's own frame must be set first.
    avatarTipLabel_->setFrame(avatarTipView_->bounds());
    // In a tile 100 wide the button starts at 100 - 30 = 70 and touches the top and right edges.
    bnSelect_->setFrame({b.size.width - kSelectSide, 0, kSelectSide, kSelectSide});
}

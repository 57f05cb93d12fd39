/*
 * Builds a tile for a chosen photo with a delete mark over its top right corner. The mark is only
 * a picture; a larger button above it takes the tap and passes the cell to the delegate, which
 * decides what to remove.
 */
#include "MediaUI/MVPickerPhotoCell.h"

#include "Interface/Skin/QBSkin.h"

#include "ui/Control.h"

MVPickerPhotoCell::MVPickerPhotoCell() {
    imageView_ = std::make_shared<MVImageView>();
    imageView_->setContentMode(ui::ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    addSubview(imageView_);
    deleteImageView_ = std::make_shared<ui::ImageView>(QBSkin::sharedManager()->imageForKey("icon_create_post_delete"));
    addSubview(deleteImageView_);
    bnDelete_ = std::make_shared<ui::Button>();
    bnDelete_->addAction(
        [this](ui::Control&, const ui::Event*) {
            if (auto delegate = delegate_.lock())
                delegate->deleteClickedWithCreatPodcastPhotoCell(*this);
        },
        ui::ControlEventTouchUpInside);
    // Added last, so the button lies above the picture and the mark and gets the tap.
    addSubview(bnDelete_);
}

void MVPickerPhotoCell::setShowDeleteButton(bool show) {
    showDeleteButton_ = show;
    deleteImageView_->setHidden(!show);
    // Hidden along with the mark, since the button alone would still take taps on the corner.
    bnDelete_->setHidden(!show);
}

void MVPickerPhotoCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const ui::Rect b = bounds();
    // The picture leaves room for the mark to stand over its corner.
    const double inset = kDeleteSide / 2;
    // The picture's top right corner falls on the centre of the mark: if the side were 20 in a
    // cell 100 wide, the corner would be at (90, 10) and the mark would span 80 to 100 across and
    // 0 to 20 down.
    imageView_->setFrame({0, inset, b.size.width - inset, b.size.height - inset});
    deleteImageView_->setFrame({b.size.width - kDeleteSide, 0, kDeleteSide, kDeleteSide});
    // The button is bigger than the mark so that the corner is easy to hit.
    bnDelete_->setFrame({b.size.width - kDeleteSide * 1.5, 0, kDeleteSide * 1.5, kDeleteSide * 1.5});
}

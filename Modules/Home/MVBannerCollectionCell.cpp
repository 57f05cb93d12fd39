/*
 * Shows a row of banner pictures as a slide show built on first use, and reports a tapped page
 * together with the object stored at the same index.
 */
#include "Home/MVBannerCollectionCell.h"

#include "platform/SharedFrom.h"
#include "ui/Screen.h"

double MVBannerCollectionCell::cellHeight() {
    // Worked left to right in double, so nothing truncates: a width of 750 gives 308.
    return ui::Screen::main().size().width * 154 / 375;
}

const std::shared_ptr<SlideShow>& MVBannerCollectionCell::slideShow() {
    if (!slideShow_) {
        slideShow_ = std::make_shared<SlideShow>(ui::Rect{0, 0, ui::Screen::main().size().width, cellHeight()});
        // The cell owns the slide show, which keeps this block, so a strong capture would form a
        // cycle.
        std::weak_ptr<MVBannerCollectionCell> weakSelf = sharedFrom(this);
        slideShow_->setPageTappedBlock([weakSelf](long index) {
            if (auto self = weakSelf.lock())
                self->pageTapped(index);
        });
        contentView()->addSubview(slideShow_);
    }
    return slideShow_;
}

void MVBannerCollectionCell::setData(std::vector<Object> data, std::vector<std::string> imageUrls) {
    data_ = std::move(data);
    slideShow()->setImageUrls(std::move(imageUrls));
}

void MVBannerCollectionCell::pageTapped(long index) {
    if (!pageTappedBlock_)
        return;
    // A page past the objects (fewer objects than pictures) hands no object.
    Object object = index >= 0 && static_cast<size_t>(index) < data_.size() ? data_[index] : nullptr;
    pageTappedBlock_(object, index);
}

/*
 * Shows a carousel of banners in a grid cell and reports taps with the object behind the page.
 * setData stores the objects and passes the picture addresses to the slide show, which is created
 * on first use and calls loadBannerPicture for its pages. Objects and pictures are matched by
 * index alone, so both lists have to be in the same order.
 */
#include "Home/MVBannerCollectionCell.h"

#include "Interface/ImageView/MVImageView.h"
#include "Interface/Skin/MVPalette.h"

#include "platform/SharedFrom.h"
#include "ui/Screen.h"

namespace {

// Loads a page's picture behind the placeholder, which goes once the picture is there.
void loadBannerPicture(ui::ImageView& page, const std::string& address, const ui::ImageRef& defaultImage) {
    auto* web = dynamic_cast<MVImageView*>(&page);
    // A page of another image view class cannot load from an address and gets just the default
    // picture.
    if (!web) {
        page.setImage(defaultImage);
        return;
    }
    std::shared_ptr<MVBannerPlaceholderView> placeholder;
    for (const auto& subview : page.subviews())
        if (auto found = std::dynamic_pointer_cast<MVBannerPlaceholderView>(subview))
            placeholder = found;
    // An existing placeholder is used again, so a page that is loaded repeatedly does not collect
    // a new one each time.
    if (!placeholder) {
        placeholder = ui::View::create<MVBannerPlaceholderView>();
        placeholder->setFrame(page.bounds());
        placeholder->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
        page.addSubview(placeholder);
    }
    // An earlier load may have hidden it, so it is shown again before the next one starts.
    placeholder->setHidden(false);
    std::weak_ptr<MVBannerPlaceholderView> weak = placeholder;
    // Set before the load starts, so a quick result is not missed. A failed load passes false and
    // leaves the placeholder visible.
    web->setCompletedBlock([weak](bool loaded, const ui::ImageRef&) {
        if (auto shown = weak.lock())
            shown->setHidden(loaded);
    });
    web->setImageWithURL(address, defaultImage);
}

} // namespace

MVBannerPlaceholderView::MVBannerPlaceholderView() {
    setBackgroundColor(MVPalette::kImagePlaceholder);
    setUserInteractionEnabled(false);
}

double MVBannerCollectionCell::cellHeight() {
    // Keeps the proportion 375 to 154: a screen 750 wide gives a height of 308.
    return ui::Screen::main().size().width * 154 / 375;
}

const std::shared_ptr<SlideShow>& MVBannerCollectionCell::slideShow() {
    if (!slideShow_) {
        slideShow_ = std::make_shared<SlideShow>(ui::Rect{0, 0, ui::Screen::main().size().width, cellHeight()});
        // The cell owns the slide show, which holds this block; a strong pointer here would keep
        // both alive for good.
        std::weak_ptr<MVBannerCollectionCell> weakSelf = sharedFrom(this);
        slideShow_->setPageTappedBlock([weakSelf](long index) {
            if (auto self = weakSelf.lock())
                self->pageTapped(index);
        });
        slideShow_->setImageSetter(loadBannerPicture);
        contentView()->addSubview(slideShow_);
    }
    return slideShow_;
}

void MVBannerCollectionCell::setData(std::vector<Object> data, std::vector<std::string> imageUrls) {
    // Stored before the early return below, so taps hand out the new objects even when the
    // pictures are unchanged.
    data_ = std::move(data);
    const auto& show = slideShow();
    // Rebuilding would turn the carousel back to its first banner at every reload of the grid.
    if (show->isWebImage() && show->images() == imageUrls)
        return;
    show->setImageUrls(std::move(imageUrls));
}

void MVBannerCollectionCell::pageTapped(long index) {
    if (!pageTappedBlock_)
        return;
    // A page past the objects (fewer objects than pictures) hands no object.
    Object object = index >= 0 && static_cast<size_t>(index) < data_.size() ? data_[index] : nullptr;
    pageTappedBlock_(object, index);
}

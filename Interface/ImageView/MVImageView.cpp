/*
 * Ties web loads to a view whose content may change at any moment. New content passes through
 * cancelDownloadImage(), which raises load_; a completion brings the number it started with and is
 * dropped if the two differ. showImage() changes the picture without touching that count.
 */
#include "Interface/ImageView/MVImageView.h"

MVImageView::MVImageView() {
    buildUI();
}

MVImageView::MVImageView(const ui::Rect& frame) : ui::ImageView(frame) {
    buildUI();
}

MVImageView::~MVImageView() {
    if (operation_)
        operation_->cancel();
}

void MVImageView::setImage(ui::ImageRef image) {
    cancelDownloadImage();
    showImage(std::move(image));
}

void MVImageView::setImageUrl(const std::optional<std::string>& text) {
    if (text == imageUrl_)
        return;
    if (!text) {
        cancelDownloadImage();
        return;
    }
    setImageWithURL(text, nullptr);
    // Must follow the call, which clears the address while cancelling the earlier load.
    imageUrl_ = text;
}

void MVImageView::setImageWithURL(const std::optional<std::string>& url, ui::ImageRef defaultImage) {
    cancelDownloadImage();
    showImage(std::move(defaultImage));
    if (!url || url->empty()) {
        if (completedBlock_)
            completedBlock_(false, image());
        return;
    }
    // Read after the cancel above has raised the count, so it names this load. A completion that
    // runs inside the call below raises it again, which the comparison afterwards detects.
    const uint64_t load = load_;
    std::weak_ptr<ui::View> weak = weak_from_this();
    auto operation = MVWebImageManager::sharedManager()->loadImageWithURL(
        *url, MVWebImageLowPriority, [weak, load](const ui::ImageRef& loaded, std::optional<MVWebImageError>) {
            if (auto self = weak.lock())
                static_cast<MVImageView&>(*self).loadFinished(load, loaded);
        });
    // A memory hit has finished already and gives no operation; so does a refusal, which completes later and
    // has nothing to cancel.
    if (load == load_)
        operation_ = std::move(operation);
}

void MVImageView::loadFinished(uint64_t load, const ui::ImageRef& image) {
    if (load != load_)
        return;
    // The load is over: the next content starts a new one.
    ++load_;
    operation_.reset();
    if (image)
        showImage(image);
    // A failed load reports false with no image, though the default image stays on screen.
    if (completedBlock_)
        completedBlock_(image != nullptr, image);
}

void MVImageView::cancelDownloadImage() {
    ++load_;
    // The member is emptied and the count raised before cancel() runs, so a completion called from
    // within it would count as outdated.
    if (auto operation = std::move(operation_))
        operation->cancel();
    imageUrl_.reset();
}

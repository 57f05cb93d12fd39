#pragma once

#include "WebImage/MVWebImageManager.h"
#include "ui/ImageView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// An image view showing a local image or one loaded from a web address. Every new content (image, address,
// cancel, teardown) cancels the load in flight, so a reused view never shows a late image of an earlier
// address.
class MVImageView : public ui::ImageView {
public:
    using CompletedBlock = std::function<void(bool loaded, const ui::ImageRef& image)>;

    MVImageView();
    explicit MVImageView(const ui::Rect& frame);
    ~MVImageView() override;

    // Cancels the load, then shows the image.
    void setImage(ui::ImageRef image) override;

    const std::optional<std::string>& imageUrl() const { return imageUrl_; }
    // The same text again does nothing; none cancels the load and keeps the image shown.
    void setImageUrl(const std::optional<std::string>& text);
    // Shows the default image at once and the loaded image when it comes; an address that is not http(s)
    // requests nothing and leaves the default image. No address shows the default image.
    void setImageWithURL(const std::optional<std::string>& url, ui::ImageRef defaultImage);
    void cancelDownloadImage();

    const CompletedBlock& completedBlock() const { return completedBlock_; }
    void setCompletedBlock(CompletedBlock block) { completedBlock_ = std::move(block); }

    bool isLoading() const { return operation_ != nullptr; }

protected:
    // Shows an image without touching the load (the load's own result, subclasses' placeholders).
    void showImage(ui::ImageRef image) { ui::ImageView::setImage(std::move(image)); }

private:
    void buildUI() {}
    // Only the view's current load may show its result: a completion of an earlier one is dropped.
    void loadFinished(uint64_t load, const ui::ImageRef& image);

    std::optional<std::string> imageUrl_;
    CompletedBlock completedBlock_;
    std::shared_ptr<MVWebImageOperation> operation_;
    // Counts every change of content; a load's completion carries the count it began with.
    uint64_t load_ = 0;
};

using MVImageViewRef = std::shared_ptr<MVImageView>;

#pragma once

#include "Interface/ImageView/MVImageView.h"
#include "ui/GestureRecognizer.h"
#include "ui/Image.h"
#include "ui/ImageView.h"
#include "ui/ScrollView.h"
#include "ui/View.h"

#include <memory>
#include <optional>
#include <string>

class QBLPhotoPageView;

class QBLPhotoPageViewDelegate {
public:
    virtual ~QBLPhotoPageViewDelegate() = default;
    virtual void tapPhotoPageView(QBLPhotoPageView& pageView) = 0;
};

// One zoomable picture on black: a scroll view whose zooming content (the container) holds the image view. A
// picture opens fitted to the width of its photo size; a double tap zooms to the maximum around the finger, or
// back to the minimum when already there. Single taps wait for the double tap to fail.
class QBLPhotoPageView : public ui::View, public ui::ScrollViewDelegate {
public:
    // Shown in the middle of the page while the picture's address would not load.
    static constexpr const char* kLoadFailedImage = "load_pic_failed";

    // The scroll view, its delegate and the taps need the view's owner, so views are made here.
    static std::shared_ptr<QBLPhotoPageView> make(const ui::Rect& frame);
    explicit QBLPhotoPageView(const ui::Rect& frame);

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<ui::View>& containerView() const { return containerView_; }
    const std::shared_ptr<MVImageView>& staticImageView() const { return staticImageView_; }
    const std::shared_ptr<ui::ImageView>& loadFailedImageView() const { return loadFailedImageView_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& doubleTapRecognizer() const { return doubleTap_; }
    const std::shared_ptr<ui::TapGestureRecognizer>& singleTapRecognizer() const { return singleTap_; }

    ui::Size photoSize() const { return photoSize_; }
    // Used by the next layout of a picture.
    void setPhotoSize(ui::Size size) { photoSize_ = size; }
    const ui::ImageRef& image() const { return image_; }
    void setImage(ui::ImageRef image);
    const std::optional<std::string>& imageUrl() const { return imageUrl_; }
    // Loads the address through the image cache.
    void setImageUrl(const std::optional<std::string>& imageUrl);

    std::shared_ptr<QBLPhotoPageViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QBLPhotoPageViewDelegate>& delegate) { delegate_ = delegate; }

    // Zoom 1 at the photo size, then fitted to the width.
    void layoutPhoto();
    void layoutSubviews() override;

    std::shared_ptr<ui::View> viewForZoomingInScrollView(ui::ScrollView& scrollView) override;
    void scrollViewDidZoom(ui::ScrollView& scrollView) override;

private:
    void connect();
    void handleDoubleTap(ui::GestureRecognizer& recognizer);
    void handleSingleTap(ui::GestureRecognizer& recognizer);

    std::shared_ptr<ui::ScrollView> scrollView_;
    std::shared_ptr<ui::View> containerView_;
    std::shared_ptr<MVImageView> staticImageView_;
    std::shared_ptr<ui::ImageView> loadFailedImageView_;
    std::shared_ptr<ui::TapGestureRecognizer> doubleTap_;
    std::shared_ptr<ui::TapGestureRecognizer> singleTap_;
    ui::Size photoSize_;
    // The scroll view's size the picture was last fitted to; none before the first picture.
    std::optional<ui::Size> laidOutFor_;
    ui::ImageRef image_;
    std::optional<std::string> imageUrl_;
    std::weak_ptr<QBLPhotoPageViewDelegate> delegate_;
};

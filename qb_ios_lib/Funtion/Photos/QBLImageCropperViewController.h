#pragma once

#include "Funtion/Photos/QBLImageCropperOverlayView.h"
#include "Funtion/Photos/QBLImageCropperScrollView.h"
#include "Funtion/Photos/QBLPhotosStyle.h"
#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/ViewController.h"

#include <memory>

class QBLImageCropperViewController;

class QBLImageCropperViewControllerDelegate {
public:
    virtual ~QBLImageCropperViewControllerDelegate() = default;
    // The part of the picture under the crop rectangle, at the picture's own resolution; none when the
    // rectangle lies wholly off the picture.
    virtual void imageCropperViewControllerDidFinishCropperWithImage(QBLImageCropperViewController& cropper,
                                                                     const ui::ImageRef& image) = 0;
    virtual void imageCropperViewControllerDidCancel(QBLImageCropperViewController& cropper) = 0;
};

// Moves and zooms a picture under a fixed crop rectangle and hands back the part under it. It never dismisses
// or pops itself: its delegate does.
class QBLImageCropperViewController : public ui::ViewController {
public:
    static constexpr double kToolbarHeight = 73;
    static constexpr double kButtonMargin = 13;
    static constexpr double kButtonFontSize = 18;
    static constexpr ui::Color kToolbarColor = QBLPhotosStyle::kCropperToolbar;

    QBLImageCropperViewController(ui::Size cropSize, ui::ImageRef image);
    static std::shared_ptr<QBLImageCropperViewController> initWithCropSize(ui::Size cropSize, ui::ImageRef image);

    const std::shared_ptr<QBLImageCropperOverlayView>& markView();
    const std::shared_ptr<QBLImageCropperScrollView>& scrollView();
    const std::shared_ptr<ui::View>& toolbarView();
    const std::shared_ptr<ui::Button>& cancelButton();
    const std::shared_ptr<ui::Button>& chooseButton();

    ui::Size size() const { return size_; }
    const ui::ImageRef& image() const { return image_; }
    std::shared_ptr<QBLImageCropperViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QBLImageCropperViewControllerDelegate>& delegate) { delegate_ = delegate; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

    // The crop rectangle in the picture's points, each side rounded to the nearest whole number.
    ui::Rect cropRectInImage();
    void onChoose();
    void onCancel();

    // The picture redrawn upright; the picture itself when it already is.
    static ui::ImageRef fixOrientation(const ui::ImageRef& image);
    // The part of the upright picture inside the rectangle (the picture's points), cut to the picture and kept
    // at its resolution; none when nothing of the picture lies inside.
    static ui::ImageRef getSubImage(const ui::ImageRef& image, const ui::Rect& rect);

private:
    ui::Size size_;
    ui::ImageRef image_;
    std::weak_ptr<QBLImageCropperViewControllerDelegate> delegate_;
    std::shared_ptr<QBLImageCropperOverlayView> markView_;
    std::shared_ptr<QBLImageCropperScrollView> scrollView_;
    std::shared_ptr<ui::View> toolbarView_;
    std::shared_ptr<ui::Button> cancelButton_;
    std::shared_ptr<ui::Button> chooseButton_;
};

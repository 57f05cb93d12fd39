/*
 * Lets the user move and zoom a picture under a fixed crop rectangle and hands the cut-out to the
 * delegate. The scroll view, the dimming and the toolbar are built on first use, stacked when the
 * view loads, and placed at each layout pass; the picture itself is set during layout, once the
 * bounds are known. Choosing converts the crop rectangle into picture points, turns the picture
 * upright and cuts it; cancelling only tells the delegate. Neither closes the screen here.
 */
#include "Funtion/Photos/QBLImageCropperViewController.h"

#include "ui/Button.h"
#include "ui/Font.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"

#include "platform/Localized.h"
#include "platform/SharedFrom.h"

#include <cairo.h>

#include <cmath>

QBLImageCropperViewController::QBLImageCropperViewController(ui::Size cropSize, ui::ImageRef image)
    : size_(cropSize), image_(std::move(image)) {}

std::shared_ptr<QBLImageCropperViewController> QBLImageCropperViewController::initWithCropSize(ui::Size cropSize,
                                                                                               ui::ImageRef image) {
    return ui::ViewController::create<QBLImageCropperViewController>(cropSize, std::move(image));
}

const std::shared_ptr<QBLImageCropperOverlayView>& QBLImageCropperViewController::markView() {
    if (!markView_) {
        markView_ = ui::View::create<QBLImageCropperOverlayView>();
        // Follows the view's size, so its coordinates stay the same as those of the controller's
        // view.
        markView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    }
    return markView_;
}

const std::shared_ptr<QBLImageCropperScrollView>& QBLImageCropperViewController::scrollView() {
    if (!scrollView_) {
        scrollView_ = QBLImageCropperScrollView::create();
        scrollView_->setBackgroundColor(ui::Color::blackColor());
        scrollView_->setShowsHorizontalScrollIndicator(false);
        scrollView_->setShowsVerticalScrollIndicator(false);
        scrollView_->setAlwaysBounceHorizontal(true);
        scrollView_->setAlwaysBounceVertical(true);
        scrollView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    }
    return scrollView_;
}

const std::shared_ptr<ui::Button>& QBLImageCropperViewController::cancelButton() {
    // The buttons are made together with the toolbar, so asking for it first makes sure they
    // exist.
    toolbarView();
    return cancelButton_;
}

const std::shared_ptr<ui::Button>& QBLImageCropperViewController::chooseButton() {
    toolbarView();
    return chooseButton_;
}

const std::shared_ptr<ui::View>& QBLImageCropperViewController::toolbarView() {
    if (toolbarView_)
        return toolbarView_;
    // Set before the buttons are made, because makeButton adds them to this member.
    toolbarView_ = ui::View::create();
    toolbarView_->setBackgroundColor(kToolbarColor);
    toolbarView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleTopMargin);
    // The controller owns the toolbar and, through it, the button actions; a strong pointer in
    // them would keep the controller alive for ever.
    std::weak_ptr<QBLImageCropperViewController> weak = sharedFrom(this);
    auto makeButton = [&](const char* title, void (QBLImageCropperViewController::*action)()) {
        auto button = ui::View::create<ui::Button>();
        button->setTitle(platform::localized(title), ui::ControlStateNormal);
        button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
        button->titleLabel()->setFont(ui::Font::systemFontOfSize(kButtonFontSize));
        button->sizeToFit();
        button->addAction(
            [weak, action](ui::Control&, const ui::Event*) {
                // Does nothing if the controller has gone by the time of the tap.
                if (auto self = weak.lock())
                    ((*self).*action)();
            },
            ui::ControlEventTouchUpInside);
        toolbarView_->addSubview(button);
        return button;
    };
    cancelButton_ = makeButton("取消", &QBLImageCropperViewController::onCancel);
    chooseButton_ = makeButton("选取", &QBLImageCropperViewController::onChoose);
    return toolbarView_;
}

void QBLImageCropperViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The insets are computed during layout to suit the crop rectangle; automatic ones would shift
    // the picture against it.
    setAutomaticallyAdjustsScrollViewInsets(false);
    const ui::Rect bounds = view()->bounds();
    scrollView()->setFrame(bounds);
    markView()->setFrame(bounds);
    toolbarView()->setFrame({0, bounds.height() - kToolbarHeight, bounds.width(), kToolbarHeight});
    // The order is the stacking: picture at the bottom, dimming over it, toolbar on top where it
    // can be tapped. The getters above have already filled these members.
    view()->addSubview(scrollView_);
    view()->addSubview(markView_);
    view()->addSubview(toolbarView_);
}

void QBLImageCropperViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    ui::Window::setStatusBarHidden(true);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
}

void QBLImageCropperViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Undoes what viewWillAppear hid, so the next screen has its status bar and navigation bar.
    // Both are shown again whatever their state was before.
    ui::Window::setStatusBarHidden(false);
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(false);
}

void QBLImageCropperViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // Pinned to the screen's edges; the bar's buttons centred vertically, 13 points in from its ends.
    const ui::Rect bounds = view()->bounds();
    scrollView_->setFrame(bounds);
    markView_->setFrame(bounds);
    toolbarView_->setFrame({0, bounds.height() - kToolbarHeight, bounds.width(), kToolbarHeight});
    // A button 40 points wide gets its centre at 13 + 20 = 33, which puts its left edge at 13.
    cancelButton_->setCenter({kButtonMargin + cancelButton_->bounds().width() / 2, kToolbarHeight / 2});
    chooseButton_->setCenter(
        {bounds.width() - kButtonMargin - chooseButton_->bounds().width() / 2, kToolbarHeight / 2});

    // The picture is placed once; later passes leave the zoom and position as the user left them.
    if (scrollView_->image())
        return;
    // Comes after the frames, because the starting zoom is worked out from the scroll view's
    // bounds, and before the offset below, because setting a picture resets the offset to 0. With
    // no picture the check above never holds, so this part runs again at each pass.
    scrollView_->setImage(image_);
    const ui::Rect overlay = markView_->bounds();
    // Centres the crop rectangle: a 300 × 200 crop in a 320 × 480 view gives insets of 10 and 140.
    const double insetX = (overlay.width() - size_.width) / 2;
    const double insetY = (overlay.height() - size_.height) / 2;
    markView_->setClearRect({insetX, insetY, size_.width, size_.height});
    // Every part of the picture can be brought under the crop rectangle.
    scrollView_->setContentInset({insetY, insetX, insetY, insetX});
    // Read after the picture is set, so it is the size at the starting zoom.
    const ui::Size content = scrollView_->contentSize();
    // Puts the middle of the picture under the middle of the crop. With those insets and a content
    // of 320 × 400, x is 10 - 10 = 0 and y is 100 - 140 = -40, so the content's middle at 200
    // shows at 240, half of 480.
    scrollView_->setContentOffset(
        {(content.width - size_.width) / 2 - insetX, (content.height - size_.height) / 2 - insetY});
}

ui::Rect QBLImageCropperViewController::cropRectInImage() {
    // The conversion takes out scrolling and zoom: at zoom 0.5 a crop 300 points wide covers 600
    // points of the picture. The clear rectangle can be read as the view's coordinates because the
    // dimming fills the view from its origin.
    const ui::Rect inPicture = scrollView()->imageView()->convertRectFrom(markView()->clearRect(), view().get());
    // Rounds position and size separately to whole picture points.
    return {std::round(inPicture.minX()), std::round(inPicture.minY()), std::round(inPicture.width()),
            std::round(inPicture.height())};
}

void QBLImageCropperViewController::onChoose() {
    auto d = delegate();
    // With nobody to receive the result, the costly redraw and cut are skipped.
    if (!d)
        return;
    // The crop rectangle refers to the picture as shown, so the picture is turned upright before
    // cutting. Without a picture the delegate still gets its call, with nothing as the image.
    auto cropped = getSubImage(fixOrientation(image_), cropRectInImage());
    d->imageCropperViewControllerDidFinishCropperWithImage(*this, cropped);
}

void QBLImageCropperViewController::onCancel() {
    if (auto d = delegate())
        d->imageCropperViewControllerDidCancel(*this);
}

ui::ImageRef QBLImageCropperViewController::fixOrientation(const ui::ImageRef& image) {
    // An upright picture is returned as it is, so a repeated call costs no second redraw.
    if (!image || image->imageOrientation() == ui::ImageOrientation::Up)
        return image;
    // Stored pixels (sw × sh) mapped to the upright picture; a mirrored form flips before it turns.
    const double sw = image->pixelWidth(), sh = image->pixelHeight();
    // A quarter turn swaps width and height, which decides the size of the canvas below.
    const bool sideways = ui::Image::swapsSides(image->imageOrientation());
    ui::AffineTransform toUpright;
    // With the values as a, b, c, d, tx, ty, a point goes to x' = a·x + c·y + tx and y' = b·x +
    // d·y + ty. The last two move the turned picture back into the positive area.
    switch (image->imageOrientation()) {
    case ui::ImageOrientation::Up:
        break;
    case ui::ImageOrientation::Down:
        toUpright = {-1, 0, 0, -1, sw, sh};
        break;
    case ui::ImageOrientation::Left:
        toUpright = {0, -1, 1, 0, 0, sw};
        break;
    // A quarter turn clockwise: for 4 × 3 stored pixels, the corner (0, 0) goes to (3, 0) and (4,
    // 3) goes to (0, 4), which fills a 3 × 4 canvas.
    case ui::ImageOrientation::Right:
        toUpright = {0, 1, -1, 0, sh, 0};
        break;
    case ui::ImageOrientation::UpMirrored:
        toUpright = {-1, 0, 0, 1, sw, 0};
        break;
    case ui::ImageOrientation::DownMirrored:
        toUpright = {1, 0, 0, -1, 0, sh};
        break;
    case ui::ImageOrientation::LeftMirrored:
        // Swaps x and y, so nothing lands below 0 and no shift is needed.
        toUpright = {0, 1, 1, 0, 0, 0};
        break;
    case ui::ImageOrientation::RightMirrored:
        toUpright = {0, -1, -1, 0, sh, sw};
        break;
    }
    const ui::Size upright = sideways ? ui::Size{sh, sw} : ui::Size{sw, sh};
    // Drawn at scale 1, so a point is a pixel and the stored resolution is kept; the picture's own
    // scale is put back afterwards.
    auto drawn = ui::Image::draw(upright, 1, false, [&](cairo_t* cr) {
        // Copies the picture's alpha as it is instead of blending it with the canvas.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        image->drawBitmap(cr, toUpright);
    });
    // Same pixels per point as the picture had.
    return drawn ? drawn->withScale(image->scale(), ui::ImageOrientation::Up) : nullptr;
}

ui::ImageRef QBLImageCropperViewController::getSubImage(const ui::ImageRef& image, const ui::Rect& rect) {
    // Returns at once for the upright picture onChoose passes, and covers callers that pass a
    // turned one.
    auto upright = fixOrientation(image);
    if (!upright)
        return nullptr;
    const double scale = upright->scale();
    // The rectangle is in points but the cut is made in pixels: at scale 2, (10, 20, 100, 100)
    // becomes (20, 40, 200, 200).
    return upright->cropped({rect.minX() * scale, rect.minY() * scale, rect.width() * scale, rect.height() * scale});
}

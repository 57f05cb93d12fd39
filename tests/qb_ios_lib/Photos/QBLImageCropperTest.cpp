#include "Funtion/Photos/QBLImageCropperViewController.h"

#include "platform/StringTable.h"
#include "platform/kits/ImagePicker.h"
#include "support/PhoneWindow.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"
#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using namespace testing_support;

class CropRecorder : public QBLImageCropperViewControllerDelegate {
public:
    void imageCropperViewControllerDidFinishCropperWithImage(QBLImageCropperViewController&,
                                                             const ui::ImageRef& image) override {
        results.push_back(image);
    }
    void imageCropperViewControllerDidCancel(QBLImageCropperViewController&) override { ++cancels; }
    std::vector<ui::ImageRef> results;
    int cancels = 0;
};

class QBLImageCropperTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = makePhoneWindow(); // 375 × 667 at scale 2: the maximum zoom is 4 ÷ 2
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
    }

    // The cropper on a navigation stack, laid out and on screen.
    std::shared_ptr<QBLImageCropperViewController> show(ui::Size crop, ui::ImageRef image) {
        auto cropper = QBLImageCropperViewController::initWithCropSize(crop, std::move(image));
        cropper->setDelegate(recorder);
        navigation = std::make_shared<ui::NavigationController>(cropper);
        window->setRootViewController(navigation);
        driver->settle();
        return cropper;
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<CropRecorder> recorder = std::make_shared<CropRecorder>();
};

// First layout: the crop rectangle centred, insets that let every part reach it, the middle of the picture under
// it; the crop in the picture's points, rounded half away from zero.
TEST_F(QBLImageCropperTest, FirstLayoutPlacesThePictureAndTheCropRectangle) {
    struct Case {
        const char* name;
        ui::Size picture, crop;
        double zoom;
        ui::EdgeInsets inset; // top, left, bottom, right
        ui::Point offset;
        ui::Rect cut;
    } cases[] = {
        // Zoom fills the width: 375 ÷ 750.
        {"large photo", {750, 1000}, {300, 300}, 0.5, {183.5, 37.5, 183.5, 37.5}, {0, -83.5}, {75, 200, 600, 600}},
        // The crop is as wide as the screen: no side insets, still movable up and down.
        {"screen-wide crop", {750, 1000}, {375, 375}, 0.5, {146, 0, 146, 0}, {0, -83.5}, {0, 125, 750, 750}},
        // A small picture stops at the maximum zoom, 2; the crop is 50.5 points wide in it: 51, not 50.
        {"halves round away from zero",
         {100, 100},
         {101, 101},
         2,
         {283, 137, 283, 137},
         {-87.5, -233.5},
         {25, 25, 51, 51}},
        // 375 ÷ 333: x 77.7, y 206.1, width 177.6, height 88.8.
        {"fractions",
         {333, 501},
         {200, 100},
         375.0 / 333,
         {283.5, 87.5, 283.5, 87.5},
         {0, (501 * 375.0 / 333 - 100) / 2 - 283.5},
         {78, 206, 178, 89}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = ui::Image::withColor(ui::Color::grayColor(), c.picture);
        auto cropper = show(c.crop, picture);
        auto scroll = cropper->scrollView();
        EXPECT_EQ(scroll->image(), picture);
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), c.zoom);
        EXPECT_DOUBLE_EQ(scroll->maximumZoomScale(), 2);
        EXPECT_EQ(scroll->contentInset(), c.inset);
        EXPECT_NEAR(scroll->contentOffset().x, c.offset.x, 1e-9);
        EXPECT_NEAR(scroll->contentOffset().y, c.offset.y, 1e-9);
        EXPECT_EQ(cropper->markView()->clearRect(),
                  (ui::Rect{(375 - c.crop.width) / 2, (667 - c.crop.height) / 2, c.crop.width, c.crop.height}));
        EXPECT_EQ(cropper->cropRectInImage(), c.cut);
        // A later layout pass leaves what the user did alone.
        scroll->setZoomScale(scroll->maximumZoomScale());
        const auto offset = scroll->contentOffset();
        cropper->view()->setNeedsLayout();
        cropper->view()->layoutIfNeeded();
        EXPECT_EQ(scroll->contentOffset(), offset);
        EXPECT_EQ(scroll->zoomScale(), 2);
    }
}

// Each orientation redrawn upright, pixel by pixel at the corners. The stored picture is 40 × 20: red and green
// on top, blue and white below.
TEST_F(QBLImageCropperTest, FixOrientationTurnsEveryOrientationUpright) {
    using O = ui::ImageOrientation;
    struct Case {
        O orientation;
        int width, height;
        ui::Rgba8 topLeft, topRight, bottomLeft, bottomRight;
    } cases[] = {
        {O::Up, 40, 20, kRed, kGreen, kBlue, kWhite},           {O::Down, 40, 20, kWhite, kBlue, kGreen, kRed},
        {O::Left, 20, 40, kGreen, kWhite, kRed, kBlue},         {O::Right, 20, 40, kBlue, kRed, kWhite, kGreen},
        {O::UpMirrored, 40, 20, kGreen, kRed, kWhite, kBlue},   {O::DownMirrored, 40, 20, kBlue, kWhite, kRed, kGreen},
        {O::LeftMirrored, 20, 40, kRed, kBlue, kGreen, kWhite}, {O::RightMirrored, 20, 40, kWhite, kGreen, kBlue, kRed},
    };
    auto stored = quarteredImage(40, 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        auto oriented = stored->withScale(2, c.orientation);
        auto upright = QBLImageCropperViewController::fixOrientation(oriented);
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->imageOrientation(), O::Up);
        EXPECT_EQ(upright->scale(), 2);
        ASSERT_EQ(upright->pixelWidth(), c.width);
        ASSERT_EQ(upright->pixelHeight(), c.height);
        EXPECT_EQ(upright->pixelAt(0, 0), c.topLeft);
        EXPECT_EQ(upright->pixelAt(c.width - 1, 0), c.topRight);
        EXPECT_EQ(upright->pixelAt(0, c.height - 1), c.bottomLeft);
        EXPECT_EQ(upright->pixelAt(c.width - 1, c.height - 1), c.bottomRight);
        if (c.orientation == O::Up) {
            EXPECT_EQ(upright, oriented) << "an upright picture is used as it is";
        }
    }
    EXPECT_FALSE(QBLImageCropperViewController::fixOrientation(nullptr));
}

// The cut keeps the picture's resolution and is clipped to it.
TEST_F(QBLImageCropperTest, SubImageIsClippedToThePicture) {
    auto picture = quarteredImage(40, 20)->withScale(2, ui::ImageOrientation::Right); // 10 × 20 points upright
    struct Case {
        ui::Rect rect;
        int width, height; // pixels; 0: nothing
        ui::Rgba8 topLeft;
    } cases[] = {
        {{0, 0, 5, 10}, 10, 20, kBlue},    // the top-left quarter, at 2 pixels a point
        {{5, 10, 50, 50}, 10, 20, kGreen}, // past the bottom-right: only what lies on the picture
        {{-5, -5, 10, 10}, 10, 10, kBlue}, // past the top-left
        {{20, 0, 10, 10}, 0, 0, kBlue},    // wholly off: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ui::toString(c.rect));
        auto cut = QBLImageCropperViewController::getSubImage(picture, c.rect);
        if (c.width == 0) {
            EXPECT_FALSE(cut);
            continue;
        }
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->pixelWidth(), c.width);
        EXPECT_EQ(cut->pixelHeight(), c.height);
        EXPECT_EQ(cut->pixelAt(0, 0), c.topLeft);
    }
}

// A person's session: the bars hide, a pinch zooms the picture out below the crop size and a drag moves it; the
// cut is only what lies under the rectangle, smaller than the crop size. Cancel and choose reach the delegate.
TEST_F(QBLImageCropperTest, PinchAndDragThenChooseThroughTheScreen) {
    auto cropper = show({300, 300}, platform::CameraStandIn::testPattern({640, 480}));
    EXPECT_TRUE(ui::Window::isStatusBarHidden());
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    auto subviews = cropper->view()->subviews();
    ASSERT_EQ(subviews.size(), 3u);
    EXPECT_EQ(subviews[0], cropper->scrollView());
    EXPECT_EQ(subviews[1], cropper->markView());
    EXPECT_EQ(subviews[2], cropper->toolbarView());
    EXPECT_FALSE(cropper->markView()->isUserInteractionEnabled());
    EXPECT_EQ(cropper->toolbarView()->frame(), (ui::Rect{0, 667 - 73, 375, 73}));
    EXPECT_EQ(cropper->cancelButton()->frame().minX(), 13);
    EXPECT_EQ(cropper->chooseButton()->frame().maxX(), 375 - 13);
    EXPECT_TRUE(driver->savePng(screenshotPath("cropper-start.png")));

    // Pinched in to the minimum zoom (the whole picture on screen: 375 ÷ 640, 281 points high, lower than the
    // crop), then dragged right as far as the insets let the picture go.
    ASSERT_TRUE(driver->pinch({187.5, 333.5}, 200, 40));
    auto scroll = cropper->scrollView();
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 375.0 / 640);
    ui::DragOptions still;
    still.holdBeforeRelease = 0.5;
    ASSERT_TRUE(driver->drag(ui::Point{187.5, 333.5}, ui::Point{247.5, 393.5}, still));
    EXPECT_TRUE(driver->savePng(screenshotPath("cropper-zoomed-out.png")));
    const ui::Rect cut = cropper->cropRectInImage();
    EXPECT_EQ(cut, (ui::Rect{0, 0, 512, 512})) << "at the left edge; taller than the picture";
    ASSERT_TRUE(driver->tap(cropper->chooseButton()));
    ASSERT_EQ(recorder->results.size(), 1u);
    auto result = recorder->results[0];
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pixelWidth(), 512);
    EXPECT_EQ(result->pixelHeight(), 480) << "only the part on the picture";

    // Pinched out far: held at the maximum, 2; the cut is the crop size at half a point per point.
    ASSERT_TRUE(driver->pinch({187.5, 333.5}, 40, 600));
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    EXPECT_TRUE(driver->savePng(screenshotPath("cropper-zoomed-in.png")));
    ASSERT_TRUE(driver->tap(cropper->chooseButton()));
    ASSERT_EQ(recorder->results.size(), 2u);
    ASSERT_TRUE(recorder->results[1]);
    EXPECT_EQ(recorder->results[1]->pixelWidth(), 150);
    EXPECT_EQ(recorder->results[1]->pixelHeight(), 150);

    ASSERT_TRUE(driver->tap(cropper->cancelButton()));
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_EQ(navigation->topViewController(), cropper) << "the cropper never pops itself";

    // Leaving brings the bars back; a delegate that is gone is skipped.
    navigation->pushViewController(ui::ViewController::create(), false);
    driver->settle();
    EXPECT_FALSE(ui::Window::isStatusBarHidden());
    EXPECT_FALSE(navigation->isNavigationBarHidden());
    recorder.reset();
    cropper->onChoose();
    cropper->onCancel();
}

// The bar's buttons speak the interface's language and keep to the edges whatever their width.
TEST_F(QBLImageCropperTest, TheButtonsFollowTheLanguage) {
    for (const auto& [language, cancel, choose, shot] : {std::tuple{"zh-Hans-CN", "取消", "选取", "cropper-zh.png"},
                                                         std::tuple{"en-US", "Cancel", "Choose", "cropper-en.png"}}) {
        platform::StringTable::shared().setPreferredLanguages({language});
        auto cropper = show({300, 300}, platform::CameraStandIn::testPattern({640, 480}));
        EXPECT_EQ(cropper->cancelButton()->currentTitle().value_or(""), cancel);
        EXPECT_EQ(cropper->chooseButton()->currentTitle().value_or(""), choose);
        EXPECT_EQ(cropper->cancelButton()->frame().minX(), 13);
        EXPECT_EQ(cropper->chooseButton()->frame().maxX(), 375 - 13);
        EXPECT_TRUE(driver->savePng(screenshotPath(shot)));
    }
}

// A double tap zooms in to the maximum around the tap, the next one back out to the minimum.
TEST_F(QBLImageCropperTest, DoubleTapZoomsInAndOut) {
    auto cropper = show({300, 300}, platform::CameraStandIn::testPattern({640, 480}));
    auto scroll = cropper->scrollView();
    const double start = scroll->zoomScale();
    auto tapTwice = [&] {
        ASSERT_TRUE(driver->tap(ui::Point{187.5, 333.5}));
        driver->advance(0.1);
        ASSERT_TRUE(driver->tap(ui::Point{187.5, 333.5}));
        driver->settle();
    };
    tapTwice();
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2);
    tapTwice();
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), scroll->minimumZoomScale());
    EXPECT_DOUBLE_EQ(start, scroll->minimumZoomScale()) << "a wide picture starts at the width, which is the minimum";
}

} // namespace

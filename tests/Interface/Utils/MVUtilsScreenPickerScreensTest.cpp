/*
 * Plays the photo sheet of MVUtilsScreen by taps against the real picker screens, from the sheet's
 * entry through the grid or the camera to the image its caller receives. SetUp() seeds a photo
 * library in the sandbox and makes QBLSystemImagePicker the shared picker before a sheet is
 * opened. The tests open the sheet, go on with choose() and tap through what root presents,
 * settling between steps because the next screen must be up before it can be searched. Results
 * gather in selected and cancels, which run on across the picks of one test.
 */
#include "Interface/Utils/MVUtilsScreen.h"

#include "Funtion/Photos/QBLImageCropperViewController.h"
#include "Funtion/Photos/QBLSystemImagePicker.h"
#include "Interface/ActionSheet/QBActionSheetView.h"
#include "Interface/InterfaceTest.h"
#include "platform/kits/ImagePicker.h"
#include "platform/kits/Permissions.h"
#include "support/PhotoFixtures.h"
#include "ui/AlertView.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// The photo sheet as the running application has it: the system picker's own screens over the library, the
// camera's test pattern, and the cropper, all played by a person through the test driver.
class MVUtilsPickerScreensTest : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        root = ui::ViewController::create();
        window->setRootViewController(root);
        auto folder = sandboxRoot() / "PhotoLibrary";
        platform::seedSamplePhotos(folder);
        installPhotoLibrary(folder);
        auto permissions = platform::PermissionsStandIn::installed();
        // With this answer set, a first request for the camera is granted at once instead of
        // waiting at a prompt.
        permissions->setAnswerWhenAsked(platform::PermissionKind::Camera, true);
        platform::ImagePicker::setShared(std::make_shared<QBLSystemImagePicker>());
        driver->settle();
    }

    // Looks the entry up by title in the panel shown last, so the tests don't depend on the order
    // of the buttons. A failed ASSERT returns from this helper alone and the calling test runs on,
    // so the first failure in the log is the one to read.
    void choose(const std::string& title) {
        auto panels = ui::ButtonPanelView::visiblePanels();
        ASSERT_FALSE(panels.empty()) << "no sheet";
        auto sheet = std::dynamic_pointer_cast<QBActionSheetView>(panels.back());
        ASSERT_TRUE(sheet);
        for (long i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title) {
                ASSERT_TRUE(driver->tap(sheet->buttons()[static_cast<size_t>(i)]));
                driver->settle();
                return;
            }
        FAIL() << "no entry " << title;
    }

    std::shared_ptr<ui::ViewController> root;
    std::vector<ui::ImageRef> selected;
    int cancels = 0;
};

TEST_F(MVUtilsPickerScreensTest, SquareAvatarFromTheCameraOrTheAlbum) {
    auto select = [this](const ui::ImageRef& image) { selected.push_back(image); };
    MVUtilsScreen::pickSquarePhotoWithSelectedBlock(select, [this] { ++cancels; });
    driver->settle();
    choose("拍照");
    // The camera's screen has the same words on it as the sheet's entry. choose() has settled by
    // now, so this tap is for the camera.
    ASSERT_TRUE(driver->tap(driver->findViewWithText("拍照")));
    driver->settle();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->pixelWidth(), 480) << "the square of the 640 × 480 test pattern";
    EXPECT_EQ(selected[0]->pixelHeight(), 480);

    MVUtilsScreen::pickSquarePhotoWithSelectedBlock(select, [this] { ++cancels; });
    driver->settle();
    choose("从手机相册选择");
    auto grid = driver->findView<ui::ScrollView>(root->presentedViewController()->view());
    ASSERT_TRUE(grid);
    auto cells = driver->findViews<ui::Button>(grid);
    ASSERT_EQ(cells.size(), 4u);
    ASSERT_TRUE(driver->tap(cells[0]));
    driver->settle();
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[1]->pixelWidth(), selected[1]->pixelHeight());
    EXPECT_FALSE(root->presentedViewController());

    // Cancelled in the grid: the sheet's caller hears the cancel.
    MVUtilsScreen::pickSquarePhotoWithSelectedBlock(select, [this] { ++cancels; });
    driver->settle();
    choose("从手机相册选择");
    ASSERT_TRUE(driver->tap(driver->findViewWithText("取消")));
    driver->settle();
    // The two finished picks above left the count at 0, so this 1 comes from the cancel in the
    // grid.
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(selected.size(), 2u);
}

TEST_F(MVUtilsPickerScreensTest, CustomSizeGoesThroughTheCropper) {
    MVUtilsScreen::pickPhotoWithCustomSize(
        {300, 200}, [this](const ui::ImageRef& image) { selected.push_back(image); }, [this] { ++cancels; });
    driver->settle();
    choose("从手机相册选择");
    auto grid = driver->findView<ui::ScrollView>(root->presentedViewController()->view());
    ASSERT_TRUE(grid);
    ASSERT_TRUE(driver->tap(driver->findViews<ui::Button>(grid).at(1)));
    driver->settle();
    // The cropper is not presented by itself: root presents a navigation controller that has the
    // cropper on top.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(root->presentedViewController());
    ASSERT_TRUE(navigation);
    auto cropper = std::dynamic_pointer_cast<QBLImageCropperViewController>(navigation->topViewController());
    ASSERT_TRUE(cropper);
    EXPECT_FALSE(screenshot("picker-cropper-over-album").empty());
    ASSERT_TRUE(driver->tap(cropper->chooseButton()));
    driver->settle();
    ASSERT_EQ(selected.size(), 1u);
    // 300 / 200 is 1.5, so the cut must be wider than it is high. The exact pixel size is not
    // checked.
    EXPECT_GT(selected[0]->pixelWidth(), selected[0]->pixelHeight()) << "a 3 : 2 cut";
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_EQ(cancels, 0);
}

} // namespace

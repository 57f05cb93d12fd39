#include "Funtion/Photos/QBLImagePicker.h"
#include "Funtion/Photos/QBLImageCropperViewController.h"
#include "Funtion/Photos/QBLImagePickerHelper.h"
#include "Funtion/Photos/QBLSystemImagePicker.h"

#include "platform/kits/ImagePicker.h"
#include "platform/kits/Permissions.h"
#include "support/PhoneWindow.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace testing_support;
using platform::ImagePickerSourceType;

// What a finish block heard: each call's image (none for nil).
struct Heard {
    std::vector<ui::ImageRef> images;
    // The block captures this, so the Heard must stay alive and in place for as long as a picker
    // may still call it.
    std::function<void(const ui::ImageRef&)> block() {
        return [this](const ui::ImageRef& image) { images.push_back(image); };
    }
};

// Fixture with a bare root screen in a key window, a driver that plays the user, and one known
// picture to pick. A pick given no screen of its own presents from the top screen, which is the
// root until a test puts something over it.
class QBLImagePickerTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = makePhoneWindow();
        root = ui::ViewController::create();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        // Deliberately not square: a square edit gives 20 × 20 pixels and the untouched original
        // stays 40 × 20, so the size tells them apart.
        photo = quarteredImage(40, 20);
    }

    // The system picker up over the screen, once it has settled.
    std::shared_ptr<platform::ImagePickerController> shownPicker() {
        // Settling lets the presentation finish first. The result is null when the root presents
        // nothing, or presents something other than a picker.
        driver->settle();
        return std::dynamic_pointer_cast<platform::ImagePickerController>(root->presentedViewController());
    }

public:
    // Public because the case lambdas reach photo and driver through a QBLImagePickerTest
    // reference; a test body is a member of a derived class, which may not touch protected members
    // through a reference to the base.
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::unique_ptr<ui::TestDriver> driver;
    ui::ImageRef photo;
};

// The helper's picks as the user answers them: what the block hears and whether the picker is gone after.
TEST_F(QBLImagePickerTest, HelperAnswersEachPickOnceWithTheRightPicture) {
    struct Case {
        const char* name;
        bool camera;
        bool square;
        bool hasCamera;
        // Plays the user's answer; null marks a case where no picker may appear at all.
        std::function<void(platform::ImagePickerController&, const ui::ImageRef&)> user;
        // 0 nil, 1 the original, 2 the centred square
        int expected;
    };
    const Case cases[] = {
        {"no camera: nil at once", true, false, false, nullptr, 0},
        {"camera photo", true, false, true, [](auto& p, auto& img) { p.pickImage(img); }, 1},
        {"square camera photo", true, true, true, [](auto& p, auto& img) { p.pickImage(img); }, 2},
        {"album photo", false, false, true, [](auto& p, auto& img) { p.pickImage(img); }, 1},
        {"square album photo", false, true, true, [](auto& p, auto& img) { p.pickImage(img); }, 2},
        {"album cancelled", false, true, true, [](auto& p, auto&) { p.cancel(); }, 0},
        {"album without camera still opens", false, false, false, [](auto& p, auto& img) { p.pickImage(img); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::CameraStandIn::shared()->setFrontAvailable(c.hasCamera);
        platform::CameraStandIn::shared()->setRearAvailable(c.hasCamera);
        Heard heard;
        if (c.camera)
            QBLImagePickerHelper::pickPhotoFromCameraCanEditing(c.square, nullptr, heard.block());
        else
            QBLImagePickerHelper::pickPhotoFromAlbumCanEditing(c.square, nullptr, heard.block());
        if (c.user) {
            // With a picker to show, the request must return before the block is called; only the
            // case without a camera is answered inside the request itself.
            ASSERT_EQ(heard.images.size(), 0u) << "nothing before the user answers";
            auto picker = shownPicker();
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker, QBLImagePickerHelper::sharedInstance()->imagePickerController());
            EXPECT_EQ(picker->sourceType(),
                      c.camera ? ImagePickerSourceType::Camera : ImagePickerSourceType::PhotoLibrary);
            EXPECT_EQ(picker->allowsEditing(), c.square);
            EXPECT_EQ(picker->modalPresentationStyle(), ui::ModalPresentationStyle::OverCurrentContext);
            c.user(*picker, photo);
            // A second answer from a confused picker reaches nobody.
            c.user(*picker, photo);
        } else {
            EXPECT_FALSE(root->presentedViewController()) << "nothing is shown without a camera";
        }
        // Counted before the screen settles, so the answer has to arrive during pickImage or
        // cancel and not wait for the picker to close. Exactly one entry also shows that the
        // repeated answer was dropped.
        ASSERT_EQ(heard.images.size(), 1u);
        const auto& got = heard.images[0];
        switch (c.expected) {
        case 0:
            EXPECT_FALSE(got);
            break;
        case 1:
            EXPECT_EQ(got, photo);
            break;
        case 2:
            ASSERT_TRUE(got);
            // The square's side is the shorter side, 20. It starts at column (40 - 20) ÷ 2 = 10,
            // so its first pixel is column 10 of the original, in the red quarter, and its last is
            // column 29 of the bottom row, in the white one.
            EXPECT_EQ(got->pixelWidth(), 20);
            EXPECT_EQ(got->pixelHeight(), 20);
            // The middle of a 40 × 20 picture: left half red over blue, right half green over white.
            EXPECT_EQ(got->pixelAt(0, 0), kRed);
            EXPECT_EQ(got->pixelAt(19, 19), kWhite);
            break;
        }
        driver->settle();
        EXPECT_FALSE(root->presentedViewController()) << "the picker is closed";
        // The helper must let go of the presenting screen after an answer, or a finished pick
        // would keep that screen alive.
        EXPECT_FALSE(QBLImagePickerHelper::sharedInstance()->viewController());
    }
}

// Two picks with no answer between them: the first names its screen, the second leaves the choice
// to the helper.
TEST_F(QBLImagePickerTest, ANewPickReplacesThePendingOneAndPresentsFromTheGivenScreen) {
    auto inner = ui::ViewController::create();
    root->presentViewController(inner, false);
    Heard first, second;
    QBLImagePickerHelper::pickPhotoFromCameraWithViewController(inner, first.block());
    auto picker = shownPicker();
    // The root does present something here, namely inner, so it is the failed cast to a picker
    // that gives null.
    ASSERT_FALSE(picker) << "presented from the given screen, not the root";
    auto shown = std::dynamic_pointer_cast<platform::ImagePickerController>(inner->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(QBLImagePickerHelper::sharedInstance()->viewController(), inner);
    // Taking the picker off the screen is not an answer, so the first block is still pending when
    // the second pick begins.
    shown->dismissViewControllerAnimated(false);

    // The next pick goes from the top screen (inner, presented over the root) and takes over the block.
    QBLImagePickerHelper::pickPhotoFromAlbumWithFinishBlock(second.block());
    driver->settle();
    auto latest = std::dynamic_pointer_cast<platform::ImagePickerController>(inner->presentedViewController());
    ASSERT_TRUE(latest);
    latest->pickImage(photo);
    EXPECT_TRUE(first.images.empty()) << "the replaced caller hears nothing";
    ASSERT_EQ(second.images.size(), 1u);
    EXPECT_EQ(second.images[0], photo);
}

TEST_F(QBLImagePickerTest, AccessAndCameraQuestions) {
    auto permissions = platform::PermissionsStandIn::installed();
    struct Case {
        platform::PermissionStatus status;
        bool granted;
    };
    for (auto c : {Case{platform::PermissionStatus::Authorized, true}, Case{platform::PermissionStatus::Denied, false},
                   Case{platform::PermissionStatus::Restricted, false}}) {
        SCOPED_TRACE(static_cast<int>(c.status));
        permissions->setAuthorizationStatus(platform::PermissionKind::Camera, c.status);
        permissions->setAuthorizationStatus(platform::PermissionKind::PhotoLibrary, c.status);
        // Fresh optionals for each status keep "not answered yet" apart from "answered no".
        std::optional<bool> camera, album;
        QBLImagePickerHelper::requestAccessForCameraWithCompletionHandler([&](bool granted) { camera = granted; });
        QBLImagePickerHelper::requestAccessForAlbumWithCompletionHandler([&](bool granted) { album = granted; });
        // This tests whether the optionals hold a value, not what the value is; a refusal
        // delivered too early would fail it as well.
        EXPECT_FALSE(camera || album) << "answers come later on the main run loop";
        runUntilIdle();
        EXPECT_EQ(camera, c.granted);
        EXPECT_EQ(album, c.granted);
    }
    // Never asked: the user's answer at the prompt decides; no block is fine.
    permissions = std::make_shared<platform::PermissionsStandIn>();
    platform::Permissions::setShared(permissions);
    permissions->setAnswerWhenAsked(platform::PermissionKind::Camera, true);
    std::optional<bool> camera;
    QBLImagePickerHelper::requestAccessForCameraWithCompletionHandler([&](bool granted) { camera = granted; });
    QBLImagePickerHelper::requestAccessForAlbumWithCompletionHandler(nullptr);
    runUntilIdle();
    EXPECT_EQ(camera, true);

    // Each camera answers for itself.
    auto cameras = platform::CameraStandIn::shared();
    for (auto [front, rear] : {std::pair{true, true}, {false, true}, {true, false}, {false, false}}) {
        cameras->setFrontAvailable(front);
        cameras->setRearAvailable(rear);
        EXPECT_EQ(QBLImagePickerHelper::isFrontCameraAvailable(), front);
        EXPECT_EQ(QBLImagePickerHelper::isRearCameraAvailable(), rear);
        EXPECT_EQ(platform::ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera), front || rear);
    }
}

// The cropping picker: the photo goes to the cropper on the picker's own stack when a size is asked for.
TEST_F(QBLImagePickerTest, CropPickerHandsOverTheCutOrNothingAsTheUserGoes) {
    const ui::Size crop{100, 100};
    struct Case {
        const char* name;
        ui::Size crop;
        // 1 asks for the camera, 2 for the photo library.
        int type;
        bool hasCamera;
        std::function<void(platform::ImagePickerController&, QBLImagePickerTest&)> user;
        // -1 nothing heard yet, 0 nil, 1 the original, 2 a cut
        int expected;
        // True only when the cropper is cancelled on the album path: the user is back at the list
        // and may still choose, so the block stays pending.
        bool pickerStaysUp;
    };
    const Case cases[] = {
        {"no camera: nil at once", crop, 1, false, nullptr, 0, false},
        {"zero size: the uncropped original",
         {0, 0},
         2,
         true,
         [](auto& p, auto& t) { p.pickImage(t.photo); },
         1,
         false},
        {"picker cancelled", crop, 2, true, [](auto& p, auto&) { p.cancel(); }, 0, false},
        {"cropper chosen", crop, 2, true,
         [](auto& p, auto& t) {
             p.pickImage(t.photo);
             t.driver->settle();
             auto cropper = std::dynamic_pointer_cast<QBLImageCropperViewController>(p.topViewController());
             // A failed assertion here leaves only the lambda; the test body carries on with the
             // checks after the call.
             ASSERT_TRUE(cropper);
             EXPECT_EQ(cropper->size(), (ui::Size{100, 100}));
             EXPECT_EQ(cropper->image(), t.photo);
             EXPECT_TRUE(t.driver->tap(cropper->chooseButton()));
         },
         2, false},
        {"album cropper cancelled: back to the list, nothing heard", crop, 2, true,
         [](auto& p, auto& t) {
             p.pickImage(t.photo);
             t.driver->settle();
             auto cropper = std::dynamic_pointer_cast<QBLImageCropperViewController>(p.topViewController());
             ASSERT_TRUE(cropper);
             EXPECT_TRUE(t.driver->tap(cropper->cancelButton()));
             t.driver->settle();
             // Only the picker's first screen is left. The cropper does not pop itself on cancel,
             // so its delegate has to do it.
             EXPECT_EQ(p.viewControllers().size(), 1u);
         },
         -1, true},
        {"camera cropper cancelled: closed, and the caller hears nil", crop, 1, true,
         [](auto& p, auto& t) {
             p.pickImage(t.photo);
             t.driver->settle();
             auto cropper = std::dynamic_pointer_cast<QBLImageCropperViewController>(p.topViewController());
             ASSERT_TRUE(cropper);
             EXPECT_TRUE(t.driver->tap(cropper->cancelButton()));
         },
         0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::CameraStandIn::shared()->setRearAvailable(c.hasCamera);
        platform::CameraStandIn::shared()->setFrontAvailable(c.hasCamera);
        Heard heard;
        QBLImagePicker::pickPhotoWithCropSizeTypeFinishBlock(c.crop, c.type, heard.block());
        if (c.user) {
            auto picker = shownPicker();
            ASSERT_TRUE(picker);
            EXPECT_EQ(picker->sourceType(),
                      c.type == 1 ? ImagePickerSourceType::Camera : ImagePickerSourceType::PhotoLibrary);
            // The picker's own square editing stays off, because the cut to the requested size is
            // the cropper's work.
            EXPECT_FALSE(picker->allowsEditing());
            // The camera shows its viewfinder with the shutter, the library its grid under the title.
            EXPECT_EQ(driver->findViewWithText("拍照", picker->view()) != nullptr, c.type == 1);
            EXPECT_EQ(driver->findViewWithText("照片", picker->view()) != nullptr, c.type != 1);
            c.user(*picker, *this);
        }
        // Lets the pop or the closing finish before the screen is checked; some of the lambdas
        // return straight after their tap.
        driver->settle();
        if (c.expected < 0) {
            EXPECT_TRUE(heard.images.empty());
        } else {
            ASSERT_EQ(heard.images.size(), 1u);
            if (c.expected == 0)
                EXPECT_FALSE(heard.images[0]);
            else if (c.expected == 1)
                EXPECT_EQ(heard.images[0], photo);
            else
                EXPECT_TRUE(heard.images[0] && heard.images[0] != photo);
        }
        EXPECT_EQ(root->presentedViewController() != nullptr, c.pickerStaysUp);
        // Closes the list left up by the cancelled album crop. Otherwise the next case would find
        // this old picker on the root instead of its own.
        if (auto up = root->presentedViewController())
            up->dismissViewControllerAnimated(false);
    }
}

// The application's picker runs on the helpers and hands over PNG bytes, or none.
TEST_F(QBLImagePickerTest, SystemPickerBridgesRequestsToTheHelpers) {
    QBLSystemImagePicker picker;
    std::vector<std::optional<std::string>> heard;
    auto record = [&](std::optional<std::string> data) { heard.push_back(std::move(data)); };

    // The second value is the editing flag, which must reach the picker as allowsEditing.
    picker.pickImage({ImagePickerSourceType::PhotoLibrary, true, {}}, record);
    auto shown = shownPicker();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->allowsEditing());
    shown->pickImage(photo);
    ASSERT_EQ(heard.size(), 1u);
    ASSERT_TRUE(heard[0]);
    // The bytes are decoded again so that the picture itself is checked; 20 pixels is the shorter
    // side of the 40 × 20 photo.
    auto decoded = ui::Image::decode(*heard[0]);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 20) << "square-edited";
    // The first picker must be gone before the next request is made.
    driver->settle();

    platform::CameraStandIn::shared()->setRearAvailable(false);
    platform::CameraStandIn::shared()->setFrontAvailable(false);
    EXPECT_FALSE(picker.isSourceTypeAvailable(ImagePickerSourceType::Camera));
    picker.pickImage({ImagePickerSourceType::Camera, false, {120, 120}}, record);
    // No settling in between: without a camera the answer comes before pickImage returns. It is an
    // empty optional, and even an empty string would fail the next check.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_FALSE(heard[1]);
}

// A person at the window: the square album pick shows the library's grid (the sample pictures of a first
// start), a tap chooses; the camera shows its viewfinder, the shutter takes the test pattern.
TEST_F(QBLImagePickerTest, APersonPicksThroughTheStandInScreens) {
    auto folder = sandboxRoot() / "PhotoLibrary";
    ASSERT_EQ(platform::seedSamplePhotos(folder), 4);
    installPhotoLibrary(folder);
    Heard heard;
    QBLImagePickerHelper::pickSquarePhotoFromAlbumWithFinishBlock(heard.block());
    driver->settle();
    EXPECT_TRUE(driver->savePng(screenshotPath("picker-library.png")));
    auto grid = driver->findView<ui::ScrollView>(root->presentedViewController()->view());
    ASSERT_TRUE(grid);
    auto cells = driver->findViews<ui::Button>(grid);
    // One button for each of the four seeded pictures.
    ASSERT_EQ(cells.size(), 4u);
    ASSERT_TRUE(driver->tap(cells.back()));
    ASSERT_EQ(heard.images.size(), 1u);
    ASSERT_TRUE(heard.images[0]);
    // Compares the sides with each other, so the test does not depend on the sample pictures'
    // sizes.
    EXPECT_EQ(heard.images[0]->pixelWidth(), heard.images[0]->pixelHeight()) << "square-edited";
    driver->settle();
    EXPECT_FALSE(root->presentedViewController());

    // The same Heard is used again, so the camera's photo is the second entry.
    QBLImagePickerHelper::pickPhotoFromCameraWithFinishBlock(heard.block());
    driver->settle();
    EXPECT_TRUE(driver->savePng(screenshotPath("picker-camera.png")));
    ASSERT_TRUE(driver->tap(driver->findViewWithText("拍照")));
    ASSERT_EQ(heard.images.size(), 2u);
    ASSERT_TRUE(heard.images[1]);
    // The full width of the test pattern, since this pick asks for no square edit.
    EXPECT_EQ(heard.images[1]->pixelWidth(), 640);
    driver->settle();
    EXPECT_FALSE(root->presentedViewController());
}

} // namespace

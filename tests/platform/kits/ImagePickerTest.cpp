/*
 * Checks the image picker and the photo library behind it, first through direct pick calls, then
 * through taps on a window, and last through the library's own listing. Picks travel from the
 * picker to a recording delegate, whose list and cancel count the tests read afterwards. Library
 * tests work in a folder under the test's sandbox. Listings and thumbnails are made on workers and
 * reach the test through the main loop, so the loop has to be run before results are read.
 */
#include "platform/kits/ImagePicker.h"

#include "platform/StringTable.h"
#include "platform/kits/PhotoLibrary.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"
#include "ui/BarButtonItem.h"
#include "ui/ImageView.h"
#include "ui/NavigationItem.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace testing_support;
using platform::ImagePickerController;
using platform::ImagePickerInfo;

// Keeps a copy of each pick in the order it arrives and counts cancels. It does not dismiss the
// picker, so a presented screen stays up for further taps until the test dismisses it.
class InfoRecorder : public platform::ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController&,
                                                            const ImagePickerInfo& info) override {
        picked.push_back(info);
    }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancels; }
    std::vector<ImagePickerInfo> picked;
    int cancels = 0;
};

// GoogleTest builds a new fixture for each test, so the recorder starts empty every time. Within
// one test it may serve several pickers, and the indexes into its list then run on across them.
class ImagePickerTest : public PlatformTest {
protected:
    std::shared_ptr<InfoRecorder> recorder = std::make_shared<InfoRecorder>();
};

// What the picker hands over by what it offers: pictures (edited or not) or movies with their file.
TEST_F(ImagePickerTest, PickerHandsOverPicturesOrMoviesAsConfigured) {
    // Wider than high on purpose: an edited pick is squared to the shorter side, so 30 × 10
    // becomes 10 × 10 and differs visibly from the original.
    auto picture = quarteredImage(30, 10);
    ImagePickerController picker;
    picker.setDelegate(recorder);
    EXPECT_TRUE(picker.pickImage(picture));
    picker.setAllowsEditing(true);
    EXPECT_TRUE(picker.pickImage(picture));
    // A refused pick returns false and reaches no delegate. Of the six pick calls in this test
    // three are refused, which is why the recorder ends with exactly three entries.
    EXPECT_FALSE(picker.pickImage(nullptr));
    EXPECT_FALSE(picker.pickMovie("/tmp/a.mov")) << "pictures only";

    // Replaces the accepted types rather than adding to them: pictures, taken a moment ago, are
    // refused from here on.
    picker.setMediaTypes({platform::kImagePickerMediaTypeMovie});
    picker.setVideoQuality(platform::ImagePickerQualityType::IFrame960x540);
    EXPECT_EQ(static_cast<int>(picker.videoQuality()), 5);
    EXPECT_FALSE(picker.pickImage(picture)) << "movies only";
    EXPECT_TRUE(picker.pickMovie("/library/clip.mov"));
    picker.cancel();

    ASSERT_EQ(recorder->picked.size(), 3u);
    EXPECT_EQ(recorder->picked[0].mediaType, platform::kImagePickerMediaTypeImage);
    // Compares pointers, so the delegate must receive the very image that was picked, not an equal
    // copy.
    EXPECT_EQ(recorder->picked[0].originalImage, picture);
    EXPECT_FALSE(recorder->picked[0].editedImage);
    ASSERT_TRUE(recorder->picked[1].editedImage);
    EXPECT_EQ(recorder->picked[1].editedImage->pixelWidth(), 10);
    EXPECT_EQ(recorder->picked[1].editedImage->pixelHeight(), 10);
    EXPECT_EQ(recorder->picked[2].mediaType, platform::kImagePickerMediaTypeMovie);
    EXPECT_EQ(recorder->picked[2].mediaURL, "/library/clip.mov");
    EXPECT_FALSE(recorder->picked[2].originalImage);
    EXPECT_EQ(recorder->cancels, 1);

    // A sideways photo is squared upright: a portrait shot (Right) of a 30 × 10 bitmap is 10 × 30 upright.
    auto square = ImagePickerController::squareEdited(picture->withScale(1, ui::ImageOrientation::Right));
    ASSERT_TRUE(square);
    // The size alone would not prove the turn, since the shorter side is 10 either way up. The
    // orientation shows that the result no longer relies on a rotation flag.
    EXPECT_EQ(square->imageOrientation(), ui::ImageOrientation::Up);
    EXPECT_EQ(square->pixelWidth(), 10);
    EXPECT_EQ(square->pixelHeight(), 10);
}

// The library screen lists the library's pictures, newest first, and a tap on one hands it over; the camera's
// shutter hands over what the camera sees.
TEST_F(ImagePickerTest, ScreensOfTheLibraryAndTheCamera) {
    auto folder = sandboxRoot() / "PhotoLibrary";
    auto photos = installPhotoLibrary(folder);
    // The two files differ in time and in shape: the times fix the order on the screen, and the
    // shapes tell later which one was tapped. The older file is written first, so the order of
    // writing is not the order expected.
    writeFile(folder / "old.jpg", jpegWithExif(quarteredImage(40, 20), {}), fileTimeAt(1500000000));
    writeFile(folder / "new.jpg", jpegWithExif(quarteredImage(20, 40), {}), fileTimeAt(1600000000));
    auto window = ui::View::create<ui::Window>(ui::Rect{0, 0, 320, 480});
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();

    auto library = std::make_shared<ImagePickerController>();
    library->setDelegate(recorder);
    root->presentViewController(library, false);
    // The list and the thumbnails come from the library's workers.
    for (int i = 0; i < 2; ++i) {
        photos->waitForPendingWork();
        runUntilIdle();
    }
    window->layoutIfNeeded();
    ASSERT_EQ(library->viewControllers().size(), 1u);
    // Relies on the screen's view tree: the first subview of its view holds the cells directly,
    // one per picture. A wrapper view added in between would break this lookup.
    auto thumbnails = library->viewControllers()[0]->view()->subviews()[0]->subviews();
    ASSERT_EQ(thumbnails.size(), 2u);
    for (const auto& cell : thumbnails) {
        const auto& parts = cell->subviews();
        EXPECT_TRUE(std::any_of(parts.begin(), parts.end(), [](const auto& part) {
            auto thumbnail = std::dynamic_pointer_cast<ui::ImageView>(part);
            return thumbnail && thumbnail->image();
        }));
    }
    // The first cell (top left, 4 to a row) is the newest picture: 20 × 40.
    window->tap({30, 64 + 30});
    ASSERT_EQ(recorder->picked.size(), 1u);
    ASSERT_TRUE(recorder->picked[0].originalImage);
    EXPECT_EQ(recorder->picked[0].originalImage->pixelWidth(), 20);
    EXPECT_EQ(recorder->picked[0].originalImage->pixelHeight(), 40);
    // Frees the root controller to present the camera next.
    library->dismissViewControllerAnimated(false);

    auto cameras = platform::CameraStandIn::shared();
    auto taken = quarteredImage(8, 8);
    // Serves one shot only. The first shutter tap hands over this 8 × 8 picture, and the second
    // falls back to the 640 × 480 pattern.
    cameras->setNextPicture(taken);
    auto camera = std::make_shared<ImagePickerController>();
    camera->setSourceType(platform::ImagePickerSourceType::Camera);
    camera->setDelegate(recorder);
    root->presentViewController(camera, false);
    window->layoutIfNeeded();
    // The shutter sits in the middle of the bottom bar; cancel at its left.
    window->tap({160, 480 - 48});
    window->tap({160, 480 - 48});
    window->tap({40, 480 - 48});
    // One pick from the library plus two shutter taps; the cancel tap adds to the other counter.
    ASSERT_EQ(recorder->picked.size(), 3u);
    EXPECT_EQ(recorder->picked[1].originalImage, taken);
    ASSERT_TRUE(recorder->picked[2].originalImage) << "then the test pattern";
    EXPECT_EQ(recorder->picked[2].originalImage->pixelWidth(), 640);
    EXPECT_EQ(recorder->picked[2].originalImage->pixelHeight(), 480);
    EXPECT_EQ(recorder->cancels, 1);
}

// The system's picker speaks the phone's language, as the application does.
TEST_F(ImagePickerTest, TheLibrarysWordsFollowTheLanguage) {
    installPhotoLibrary(sandboxRoot() / "PhotoLibrary");
    auto window = ui::View::create<ui::Window>(ui::Rect{0, 0, 320, 480});
    auto root = ui::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    ui::TestDriver driver(window);
    for (const auto& [language, title, cancel] :
         {std::tuple{"zh-Hans-CN", "照片", "取消"}, std::tuple{"en-US", "Photos", "Cancel"}}) {
        // Set before the picker is created, and a new picker is made for each language, so its
        // words are looked up under the language being tested.
        platform::StringTable::shared().setPreferredLanguages({language});
        auto library = std::make_shared<ImagePickerController>();
        root->presentViewController(library, false);
        window->layoutIfNeeded();
        ASSERT_EQ(library->viewControllers().size(), 1u);
        auto& screen = *library->viewControllers()[0];
        EXPECT_EQ(screen.title(), title);
        ASSERT_TRUE(screen.navigationItem()->rightBarButtonItem());
        // A button without a title compares as an empty string and fails the check instead of
        // throwing.
        EXPECT_EQ(screen.navigationItem()->rightBarButtonItem()->title().value_or(""), cancel);
        driver.settle();
        EXPECT_TRUE(driver.savePng(testing_support::screenshotPath(std::string("system-picker-") + language + ".png")));
        library->dismissViewControllerAnimated(false);
    }
}

TEST_F(ImagePickerTest, SamplesAreWrittenOnlyIntoALibraryThatDoesNotExistYet) {
    auto folder = sandboxRoot() / "PhotoLibrary";
    // The return value is the number of pictures written, here into a folder that does not exist
    // yet.
    EXPECT_EQ(platform::seedSamplePhotos(folder), 4);
    auto library = installPhotoLibrary(folder);
    platform::PhotoFetchOptions options;
    options.mediaType = platform::PhotoMediaType::Image;
    EXPECT_EQ(library->fetchAssets(options).size(), 4u);
    // Photos the user deleted are not brought back at the next start.
    for (auto& entry : fs::directory_iterator(folder))
        fs::remove(entry.path());
    // The folder's existence decides, not its contents: even an emptied library gets nothing.
    EXPECT_EQ(platform::seedSamplePhotos(folder), 0);
    EXPECT_TRUE(fs::is_empty(folder));
}

// The application draws its samples when the library is first used, not when it sets the library up, whichever
// comes first of a listing on a worker and a save.
TEST_F(ImagePickerTest, TheFirstListingFillsANewLibraryOnceAndTheLaunchDrawsNothing) {
    auto folder = sandboxRoot() / "PhotoLibrary";
    auto library = installPhotoLibrary(folder);
    // fs::remove deletes a directory only when it is empty, which holds here because nothing has
    // been written yet.
    fs::remove(folder); // as at a first start
    int fills = 0;
    library->setFirstListingFiller([&fills](const fs::path& at) {
        ++fills;
        platform::seedSamplePhotos(at);
    });
    // Installing the filler must not run it; this has to be checked before the first fetch, which
    // creates the folder.
    EXPECT_FALSE(fs::exists(folder));
    platform::PhotoFetchOptions options;
    options.mediaType = platform::PhotoMediaType::Image;
    std::vector<platform::PhotoAssetRef> listed;
    bool answered = false;
    library->fetchAssetsAsync(options, [&](std::vector<platform::PhotoAssetRef> assets) {
        listed = std::move(assets);
        answered = true;
    });
    // Runs the main loop until the callback has answered or the limit of 30 is reached. Asserting
    // here keeps the list from being read before it is filled.
    ASSERT_TRUE(loop().runUntil([&] { return answered; }, 30));
    EXPECT_EQ(listed.size(), 4u);
    // A second listing, this time synchronous, finds the same four pictures without calling the
    // filler again.
    EXPECT_EQ(library->fetchAssets(options).size(), 4u);
    EXPECT_EQ(fills, 1);
}

} // namespace

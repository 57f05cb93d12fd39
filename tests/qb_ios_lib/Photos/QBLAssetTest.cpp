/*
 * Checks the wrappers around photos in a library that is backed by a folder inside the test's
 * sandbox. A test writes picture files there, lists them through the assets helper and then asks
 * the wrappers for thumbnails, full images or keys. Results that arrive later are awaited by
 * turning the run loop, while the full resolution image must be read from another thread. A key
 * that finds no photo gives an empty wrapper instead of a null pointer. Saving pictures,
 * permission status and video frames are covered at the end.
 */
#include "Funtion/Photos/QBLAsset.h"
#include "Funtion/Photos/QBAssetsHelper.h"
#include "Funtion/Photos/QBLPhotoHelper.h"

#include "platform/Dispatch.h"
#include "platform/MainLoopChecker.h"
#include "platform/kits/Permissions.h"
#include "platform/kits/PhotoLibrary.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"

#include "ui/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::PermissionKind;
using platform::PermissionStatus;
using namespace testing_support;
using Assets = std::vector<std::shared_ptr<QBLAsset>>;

class QBLAssetTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Tests write their files into this folder, and the library installed on the next line
        // reads from it.
        folder = sandboxRoot() / "PhotoLibrary";
        library = installPhotoLibrary(folder);
    }

    // Turns the asynchronous listing into a plain return value. It fails the test if the block
    // runs before getSavedPhotoList returns, and then turns the loop until the block has run. An
    // optional is used so that an empty list can be told from no answer yet.
    Assets list() {
        std::optional<Assets> listed;
        QBAssetsHelper::sharedInstance()->getSavedPhotoList([&listed](const Assets& assets) { listed = assets; },
                                                            nullptr);
        EXPECT_FALSE(listed); // never inside the call
        EXPECT_TRUE(loop().runUntil([&] { return listed.has_value(); }));
        return listed.value_or(Assets{});
    }

    fs::path folder;
    std::shared_ptr<platform::PhotoLibrary> library;
};

TEST_F(QBLAssetTest, WrappersOfTheSamePhotoAreEqualAndEmptyOnesEqualNothing) {
    writeFile(folder / "a.jpg", jpegWithExif(quarteredImage(16, 8), {}), fileTimeAt(1600000000));
    writeFile(folder / "b.jpg", jpegWithExif(quarteredImage(16, 8), {}), fileTimeAt(1500000000));
    // The length of 24 is given because the text starts with a zero byte, and without a length the
    // string would end there. The literal is split after \x18 because the f that follows is also a
    // hex digit and would be read as part of the escape.
    writeFile(folder / "v.mp4",
              std::string("\0\0\0\x18"
                          "ftypmp42\0\0\0\0mp42isom",
                          24),
              fileTimeAt(1700000000));
    const Assets first = list();
    const Assets second = list();
    ASSERT_EQ(first.size(), 2u); // the video is not listed
    EXPECT_TRUE(first[0]->isEqual(*second[0]));
    EXPECT_FALSE(first[0]->isEqual(*first[1]));
    EXPECT_EQ(first[0]->localUrl(), first[0]->asset()->localIdentifier);
    EXPECT_EQ(first[0]->thumbWidth(), 0);
    EXPECT_EQ(first[0]->thumbHeight(), 0);

    // By key: the same photo; a key that names nothing: an empty wrapper, equal to nothing, not even itself.
    EXPECT_TRUE(QBLAsset::assetWithAssetUrl(first[1]->localUrl())->isEqual(*first[1]));
    const auto missing = QBLAsset::assetWithAssetUrl(std::string("00000000-0000-0000-0000-000000000000/L0/001"));
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->localUrl());
    EXPECT_FALSE(missing->isEqual(*missing));
    // Having no key at all gives an empty wrapper too, and two empty wrappers are not equal to
    // each other.
    EXPECT_FALSE(missing->isEqual(*QBLAsset::assetWithAssetUrl(std::nullopt)));
    EXPECT_FALSE(first[0]->isEqual(*missing));
    EXPECT_FALSE(QBLAsset::thumbImageWithAssetUrl(missing->localUrl(), {10, 10}));
    EXPECT_FALSE(QBLAsset::originalImageWithAssetUrl(std::string("nothing")));

    // By key, synchronously, the pictures themselves.
    auto thumb = QBLAsset::thumbImageWithAssetUrl(first[0]->localUrl(), {4, 4});
    ASSERT_TRUE(thumb);
    // Filling 4 by 4 from 16 by 8 uses the larger of the scales 4/16 and 4/8. At 0.5 the picture
    // becomes 8 by 4, so the height is 4 whether or not the width is cropped.
    EXPECT_EQ(thumb->pixelHeight(), 4); // aspect fill of 4 × 4 from 16 × 8
    auto original = QBLAsset::originalImageWithAssetUrl(first[0]->localUrl());
    ASSERT_TRUE(original);
    EXPECT_EQ(original->pixelWidth(), 16);
}

TEST_F(QBLAssetTest, ListIsEmptyAndLaterWithoutAccess) {
    writeFile(folder / "a.jpg", jpegWithExif(quarteredImage(8, 8), {}));
    // The photo exists on disk, so an empty list can only come from the refused permission. The
    // helper also checks that this answer comes later, just as a full one does.
    platform::PermissionsStandIn::installed()->setAuthorizationStatus(PermissionKind::PhotoLibrary,
                                                                      PermissionStatus::Denied);
    EXPECT_TRUE(list().empty());
}

TEST_F(QBLAssetTest, AsynchronousImageCanArriveTwiceAndNeverEmpty) {
    writeFile(folder / "a.jpg", jpegWithExif(quarteredImage(64, 64), {.orientation = 6}));
    const Assets assets = list();
    ASSERT_EQ(assets.size(), 1u);
    std::vector<ui::ImageRef> delivered;
    assets[0]->getImageWithSize({32, 32}, QBLAsset::Thumbnail,
                                [&delivered](const ui::ImageRef& image) { delivered.push_back(image); });
    // Two deliveries are expected, a smaller picture first and then one of the requested 32
    // pixels, so callers must accept being called again with a better image.
    ASSERT_TRUE(loop().runUntil([&] { return delivered.size() == 2; }));
    // Letting all remaining work finish before counting again would expose a third delivery.
    library->waitForPendingWork();
    runUntilIdle();
    ASSERT_EQ(delivered.size(), 2u);
    for (const auto& image : delivered)
        ASSERT_TRUE(image);
    EXPECT_LT(delivered[0]->pixelWidth(), delivered[1]->pixelWidth());
    EXPECT_EQ(delivered[1]->pixelWidth(), 32);

    // An empty wrapper never calls its block.
    int calls = 0;
    // A wrapper can be made around no asset at all. Pending work is drained before the check, so a
    // late call to the block would be noticed.
    QBLAsset::initWithAsset(nullptr)->getImageWithSize({32, 32}, QBLAsset::Thumbnail,
                                                       [&calls](const ui::ImageRef&) { ++calls; });
    library->waitForPendingWork();
    runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST_F(QBLAssetTest, FullResolutionImageIsReadOffTheMainLoopOnly) {
    writeFile(folder / "a.jpg", jpegWithExif(quarteredImage(32, 16), {.orientation = 8}));
    const Assets assets = list();
    ASSERT_EQ(assets.size(), 1u);

    // On the main loop the wait could never end; it answers nothing at once instead.
    EXPECT_FALSE(assets[0]->fullResolutionImage());

    ui::ImageRef image;
    // This starts as a real picture so that finding it empty afterwards proves the call returned
    // nothing, and not that it never ran.
    ui::ImageRef ofEmpty = ui::Image::withColor(ui::Color{}, {1, 1});
    // The main thread waits in join and does not turn its loop meanwhile, so the read has to
    // finish without any help from the main loop. Joining also makes both results safe to look at
    // from the main thread.
    std::thread worker([&] {
        ASSERT_FALSE(platform::MainLoopChecker::calledOnMainLoop());
        image = assets[0]->fullResolutionImage();
        ofEmpty = QBLAsset::initWithAsset(nullptr)->fullResolutionImage();
    });
    worker.join();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageOrientation(), ui::ImageOrientation::Up);
    // The file is stored 32 by 16 with orientation 8, a quarter turn, so the upright picture is 16
    // by 32.
    EXPECT_EQ(image->pixelWidth(), 16); // turned upright
    EXPECT_EQ(image->pixelHeight(), 32);
    // With orientation 8 the stored top right corner becomes the upright top left, so a pixel near
    // that corner shows whether the turn went the right way and not just whether the sides were
    // swapped.
    EXPECT_EQ(nearestQuarterColour(*image->pixelAt(1, 1)), kGreen);
    EXPECT_FALSE(ofEmpty);
}

TEST_F(QBLAssetTest, SavedPhotoComesBackAsAWrapperEqualToTheListedOne) {
    auto picture = quarteredImage(24, 12);
    std::optional<std::string> url;
    std::optional<platform::PhotoLibraryError> error;
    int calls = 0;
    QBLPhotoHelper::writeImageToSavedPhotosAlbum(picture, [&](const auto& u, const auto& e) {
        ++calls;
        url = u;
        error = e;
    });
    ASSERT_TRUE(loop().runUntil([&] { return calls > 0; }));
    ASSERT_TRUE(url);
    EXPECT_FALSE(error);

    // The address handed back by the save is enough to find the photo again, and the wrapper it
    // gives equals the one from a fresh listing.
    const auto saved = QBAssetsHelper::sharedInstance()->getAssetFromURL(*url);
    const Assets listed = list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_TRUE(saved->isEqual(*listed[0]));
    // JPEG at quality 0.5, stored as made.
    std::optional<std::string> stored;
    // The request is synchronous, so stored is filled before the comparison below. The stored
    // bytes must equal a direct encoding of the same picture, which shows that nothing encoded it
    // a second time.
    library->requestImageData(saved->asset(), platform::PhotoImageRequestOptions{.synchronous = true},
                              [&stored](std::optional<std::string> d, ui::ImageOrientation) { stored = d; });
    EXPECT_EQ(stored, picture->jpegData(0.5));

    // An address that names nothing: an empty wrapper, never none.
    const auto nothing = QBAssetsHelper::sharedInstance()->getAssetFromURL("assets-library://asset/asset.JPG?id=x");
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->asset());

    // No data: the library's error, and no address.
    calls = 0;
    QBLPhotoHelper::writeImageDataToSavedPhotosAlbum(std::nullopt, std::nullopt, [&](const auto& u, const auto& e) {
        ++calls;
        url = u;
        error = e;
    });
    ASSERT_TRUE(loop().runUntil([&] { return calls > 0; }));
    EXPECT_FALSE(url);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, platform::kPhotoLibraryDataEncodingError);
}

TEST_F(QBLAssetTest, AuthorisationIsReadAfreshWhenThePlatformAnswers) {
    auto permissions = platform::PermissionsStandIn::installed();
    permissions->setAuthorizationStatus(PermissionKind::PhotoLibrary, PermissionStatus::NotDetermined);
    EXPECT_EQ(QBLPhotoHelper::authorizationStatus(), QBLAuthorizationStatus::NotDetermined);
    std::optional<QBLAuthorizationStatus> answered;
    bool onMain = false;
    QBLPhotoHelper::requestAuthorization([&](QBLAuthorizationStatus status) {
        answered = status;
        onMain = platform::MainLoopChecker::calledOnMainLoop();
    });
    // The prompt is answered with a grant, but the block has not run yet. Passing on the granted
    // status directly would make the comparison with Restricted fail.
    ASSERT_TRUE(permissions->answerPrompt(PermissionKind::PhotoLibrary, true));
    // Changed again before the answer is handed on: the block sees the status of that moment.
    permissions->setAuthorizationStatus(PermissionKind::PhotoLibrary, PermissionStatus::Restricted);
    ASSERT_TRUE(loop().runUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(answered, QBLAuthorizationStatus::Restricted);
    EXPECT_TRUE(onMain);
    QBLPhotoHelper::requestAuthorization(nullptr); // no block: nothing to call
    runUntilIdle();
}

TEST_F(QBLAssetTest, VideoFirstFrameOfWhatIsNoVideoIsNothing) {
    // The name has a video extension but the content is plain text, so the extension alone must
    // not be enough to yield a frame.
    writeFile(sandboxRoot() / "fake.mp4", "not a video at all");
    // The paths cover no path, an empty one, a missing file, a file that is not a video and a
    // directory. Each must give no image, and a failure prints the path concerned.
    for (const auto& path : {std::optional<std::string>(), std::optional<std::string>(""),
                             std::optional<std::string>((sandboxRoot() / "missing.mp4").string()),
                             std::optional<std::string>((sandboxRoot() / "fake.mp4").string()),
                             std::optional<std::string>(sandboxRoot().string())})
        EXPECT_FALSE(QBLAsset::thumbVideoWithAssetPath(path)) << path.value_or("(none)");
}

} // namespace

/*
 * Checks the thumbnail grid, the full-screen browser it opens, and the helper between them that
 * presents, closes and saves pictures. Geometry is tested through static functions alone; the
 * other tests present the browser from a host controller in a phone window. Pictures come from a
 * local TLS service or are written straight into the disk cache, and saved ones go to a photo
 * library kept in the sandbox. Network loads, library work and interface updates finish
 * separately, so the tests wait for each of them before looking at the result.
 */
#include "support/FakeService.h"
#include "support/PhoneWindow.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "MediaUI/MVPhotoBrowserHelper.h"
#include "MediaUI/MVPhotoDisplayView.h"

#include "Base/Models/MVImageModel.h"
#include "Funtion/Cache/WZDiskCache.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Photos/QBLPhotoPageCell.h"
#include "Interface/Photos/QBLPhotoPageView.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Toast/QBToast.h"
#include "WebImage/MVWebImageManager.h"

#include "platform/kits/Permissions.h"
#include "platform/kits/PhotoLibrary.h"
#include "platform/net/HttpClient.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

struct HelperListener : MVPhotoBrowserHelperDelegate {
    std::vector<size_t> pages;
    void photoBrowserHelperDidDismissAtPageIndex(MVPhotoBrowserHelper&, size_t index) override {
        pages.push_back(index);
    }
};

// The same number gives the same string, so a test can hand an address to the browser and later
// use it as the cache key or the expected value.
std::string address(int i) {
    return "http://127.0.0.1:1/p" + std::to_string(i) + ".png";
}

// Thumbnail and original get different addresses, so a test can tell which of the two was passed
// on. A count of zero or less gives an empty list.
MVImageModel::Models pictures(int count) {
    MVImageModel::Models models;
    for (int i = 0; i < count; ++i) {
        auto model = std::make_shared<MVImageModel>();
        model->thumbUrl = "http://127.0.0.1:1/t" + std::to_string(i) + ".png";
        model->oriUrl = address(i);
        models.push_back(model);
    }
    return models;
}

TEST(PhotoDisplayViewGeometry, HeightsAndFramesFollowTheCountOnAPhone) {
    const double w = ui::Screen::main().bounds().size.width;
    ASSERT_FALSE(ui::Screen::main().isPad());
    // The 44 points match the grid test below: 15 at each side and two gaps of 7. On a screen 375
    // wide, one picture is 140.625 across and each of several is about 110.33.
    const double w1 = w * 120 / 320, wm = (w - 44) / 3;
    EXPECT_DOUBLE_EQ(MVPhotoDisplayView::imageWidthForOne(), w1);
    EXPECT_DOUBLE_EQ(MVPhotoDisplayView::imageWidthForMore(), wm);
    // Heights go by rows of three and stop growing at three rows. On a screen 375 wide, four
    // pictures need two rows, 2 * 110.33 + 7 rounded up to 228, and twelve need no more than seven
    // do. A negative count is treated like zero.
    struct Case {
        long count;
        double height;
    } heights[] = {{-1, 0},
                   {0, 0},
                   {1, std::ceil(w1)},
                   {2, std::ceil(wm)},
                   {3, std::ceil(wm)},
                   {4, std::ceil(2 * wm + 7)},
                   {6, std::ceil(2 * wm + 7)},
                   {7, std::ceil(3 * wm + 14)},
                   {12, std::ceil(3 * wm + 14)}};
    for (const auto& c : heights)
        EXPECT_DOUBLE_EQ(MVPhotoDisplayView::viewHeightWithImageCount(c.count), c.height) << c.count;

    // The side is narrowed to float before it is rounded up, because close to a whole number that
    // can change the result. On a screen 375 wide it is 111, so neighbouring cells start 118
    // apart.
    const double c = std::ceil(static_cast<float>(wm));
    const auto at = [&](int column, int row) { return ui::Rect{column * (c + 7), row * (c + 7), c, c}; };
    // Four pictures form a square of two by two, so index 3 is at column 1, row 1. With five there
    // are three columns and the same index starts the second row. Index 8 of nine is at column 2,
    // row 2, from 8 % 3 and 8 / 3.
    struct Place {
        long index, count;
        ui::Rect frame;
    } places[] = {{0, 1, {0, 0, std::ceil(w1), std::ceil(w1)}},
                  {1, 2, at(1, 0)},
                  {2, 4, at(0, 1)},
                  {3, 4, at(1, 1)},
                  {3, 5, at(0, 1)},
                  {8, 9, at(2, 2)}};
    for (const auto& p : places)
        EXPECT_EQ(MVPhotoDisplayView::frameForImageViewWithIndex(p.index, p.count), p.frame)
            << p.index << " of " << p.count;
}

class PhotoDisplayTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        folder = sandboxRoot() / "PhotoLibrary";
        // The library works on this sandbox folder, which lets a test later break saving by
        // replacing it.
        library = installPhotoLibrary(folder);
        window = makePhoneWindow();
        host = std::make_shared<MVViewController>();
        // The host needs a navigation controller around it, since presentedBrowser() asks that
        // controller for what is presented.
        window->setRootViewController(std::make_shared<MVNavigationController>(host));
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        listener = std::make_shared<HelperListener>();
    }
    void TearDown() override {
        driver.reset();
        window.reset();
        host.reset();
        PlatformTest::TearDown();
    }
    // Null when nothing is presented, and also when something other than a MVWebPhotoBrowser is.
    std::shared_ptr<MVWebPhotoBrowser> presentedBrowser() {
        return std::dynamic_pointer_cast<MVWebPhotoBrowser>(host->navigationController()->presentedViewController());
    }
    // The picture the browser would have loaded, in the image cache's disk store.
    void cacheOnDisk(const std::string& url) {
        auto bytes = ui::Image::withColor(ui::Color::blueColor(), {8, 8})->pngData();
        // Stored under the key the manager itself derives from the address, so a lookup for that
        // address finds the bytes without a download.
        MVWebImageManager::sharedManager()->diskCache()->setRaw(*bytes, MVWebImageManager::cacheKeyForURL(url));
    }
    // Returns the texts of all toasts on screen. Tests compare the whole list, so an extra toast
    // fails them as surely as a missing one.
    std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }
    void settle() {
        // Library work can queue work for the interface and the other way round, so the two are
        // drained in turn, three times over, instead of once each.
        for (int i = 0; i < 3; ++i) {
            library->waitForPendingWork();
            driver->runUntilIdle();
        }
    }

    std::filesystem::path folder;
    std::shared_ptr<platform::PhotoLibrary> library;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> host;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<HelperListener> listener;
};

TEST_F(PhotoDisplayTest, TheHelperOpensAtThePageAndForgetsTheBrowserWhenItCloses) {
    auto helper = std::make_shared<MVPhotoBrowserHelper>();
    helper->setDelegate(listener);
    // With no addresses there is nothing to show: no browser is presented and the helper keeps
    // none.
    helper->setImagesWithImageUrls({}, 0, true, host);
    driver->settle();
    EXPECT_FALSE(presentedBrowser());
    EXPECT_FALSE(helper->browser());

    FakeService service(FakeService::Transport::Tls);
    // Set before the first load, so that the client accepts the test service's certificate.
    platform::HttpClient::shared()->setCaFile(TestPki::instance().caFile);
    service.on("/page.png", FakeReply::bytes(*quarteredImage(60, 40)->pngData(), "image/png"));
    helper->setImagesWithImageUrls({address(0), address(1), service.url("/page.png")}, 2, true, host);
    driver->settle();
    // Settling the interface does not wait for the network, so the loop runs until no load is in
    // flight. The settle after it brings the arrived picture onto the page.
    loop().runUntil([&] { return MVWebImageManager::sharedManager()->loadsInFlight() == 0; });
    driver->settle();
    auto browser = presentedBrowser();
    ASSERT_TRUE(browser);
    EXPECT_EQ(helper->browser(), browser);
    EXPECT_EQ(browser->currentIndex(), 2u);
    EXPECT_FALSE(browser->downloadButton()->isHidden());
    EXPECT_TRUE(driver->savePng(screenshotPath("photo_browser_helper.png")));

    // A second open while it shows changes nothing.
    helper->setImagesWithImageUrls({address(5)}, 0, true, host);
    driver->settle();
    EXPECT_EQ(presentedBrowser(), browser);
    // Still the three addresses of the first open, not the single one just passed.
    EXPECT_EQ(helper->urls()->size(), 3u);

    helper->dismiss();
    driver->settle();
    EXPECT_FALSE(presentedBrowser());
    // The listener is told the page that was showing at the close, here the one it opened at.
    EXPECT_EQ(listener->pages, std::vector<size_t>{2});
    // Browser and addresses are both dropped, which lets the same helper open again further down.
    EXPECT_FALSE(helper->browser());
    EXPECT_FALSE(helper->urls());
    // A second close has nothing to close.
    helper->dismiss();
    // The listener hears of a close once, however often dismiss() is called.
    EXPECT_EQ(listener->pages.size(), 1u);

    // Without the download button asked, it stays hidden.
    helper->setImagesWithImageUrls({address(0)}, 0, false, host);
    driver->settle();
    ASSERT_TRUE(presentedBrowser());
    EXPECT_TRUE(presentedBrowser()->downloadButton()->isHidden());
}

TEST_F(PhotoDisplayTest, APictureThatWillNotLoadShowsTheFailedPicture) {
    FakeService service(FakeService::Transport::Tls);
    platform::HttpClient::shared()->setCaFile(TestPki::instance().caFile);
    service.on("/missing.png", FakeReply::text("gone").withStatus(404));
    // This reply arrives as a success with an image type, but its bytes cannot be decoded. It
    // fails at a later stage than the 404 and must end in the same failed picture.
    service.on("/not-a-picture.png", FakeReply::bytes("\x89PNG but nothing more", "image/png"));
    service.on("/page.png", FakeReply::bytes(*quarteredImage(60, 40)->pngData(), "image/png"));
    auto helper = std::make_shared<MVPhotoBrowserHelper>();
    const std::vector<std::string> urls = {service.url("/missing.png"), service.url("/not-a-picture.png"),
                                           service.url("/page.png")};
    // Brings a page on screen and returns its view once loading is over, or null without a browser
    // or cell. The order matters: the cell exists only after the scroll has been laid out, and the
    // result of a load can be judged only when none is in flight.
    auto pageShown = [&](size_t index) -> std::shared_ptr<QBLPhotoPageView> {
        auto browser = presentedBrowser();
        if (!browser)
            return nullptr;
        browser->collectionView()->scrollToItemAtIndexPath({0, static_cast<long>(index)},
                                                           ui::CollectionViewScrollPositionLeft, false);
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<QBLPhotoPageCell>(
            browser->collectionView()->cellForItemAtIndexPath({0, static_cast<long>(index)}));
        loop().runUntil([&] { return MVWebImageManager::sharedManager()->loadsInFlight() == 0; });
        driver->settle();
        return cell ? cell->pageView() : nullptr;
    };
    // Opens once on a page that fails and once on the page that loads, so that the first page
    // shown is covered both ways.
    for (size_t opened : {0, 2}) {
        SCOPED_TRACE(opened);
        helper->setImagesWithImageUrls(urls, opened, true, host);
        driver->settle();
        // Page 0 is visited again after the good page 2, to show that a failed page keeps no
        // picture from the one before it.
        for (size_t index : {size_t{0}, size_t{1}, size_t{2}, size_t{0}}) {
            SCOPED_TRACE(index);
            auto page = pageShown(index);
            ASSERT_TRUE(page);
            const bool loads = index == 2;
            // Exactly one of the two must show: the failed picture is hidden, and the page has an
            // image, just when the index is 2.
            EXPECT_EQ(page->loadFailedImageView()->isHidden(), loads);
            EXPECT_EQ(page->staticImageView()->image() != nullptr, loads);
            if (!loads) {
                ASSERT_TRUE(page->loadFailedImageView()->image());
                EXPECT_EQ(page->loadFailedImageView()->image(),
                          QBSkin::sharedManager()->imageForKey(QBLPhotoPageView::kLoadFailedImage));
                const ui::Rect shown = page->loadFailedImageView()->frame();
                // One point of tolerance allows for a frame rounded to whole points.
                EXPECT_NEAR(shown.midX(), page->bounds().midX(), 1);
                EXPECT_NEAR(shown.midY(), page->bounds().midY(), 1);
            }
            if (opened == 0 && index == 0)
                EXPECT_TRUE(driver->savePng(screenshotPath("photo_browser_load_failed.png")));
        }
        // An open is ignored while a browser is showing, so this one has to be closed before the
        // next round.
        helper->dismiss();
        driver->settle();
    }
}

TEST_F(PhotoDisplayTest, DownloadSavesOnlyALoadedPictureAndTellsTheOutcomeOfTheWrite) {
    auto helper = std::make_shared<MVPhotoBrowserHelper>();
    helper->setImagesWithImageUrls({address(0), address(1)}, 0, true, host);
    driver->settle();
    // Page 1's picture is placed in the cache and page 0's is not, which makes one page savable
    // and the other not.
    cacheOnDisk(address(1));

    // Not loaded yet: nothing at all.
    helper->downloadPhotoAtIndex(0);
    settle();
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(library->fetchAssets({}).empty());

    helper->downloadPhotoAtIndex(1);
    settle();
    EXPECT_EQ(toasts(), std::vector<std::string>{"保存成功"});
    EXPECT_EQ(library->fetchAssets({}).size(), 1u);
    // Runs past the toast's display time, given in milliseconds, plus a second, so the success
    // text is gone before the next list is compared.
    driver->advance(QBToast::kDurationMilliseconds / 1000.0 + 1);
    driver->settle();

    // The album cannot be written: only the failure is told.
    std::filesystem::remove_all(folder);
    writeFile(folder, "not a folder");
    helper->downloadPhotoAtIndex(1);
    settle();
    EXPECT_EQ(toasts(), std::vector<std::string>{"保存失败"});
    driver->advance(QBToast::kDurationMilliseconds / 1000.0 + 1);
    driver->settle();

    // Access refused: the tip, and no save.
    platform::PermissionsStandIn::installed()->setAuthorizationStatus(platform::PermissionKind::PhotoLibrary,
                                                                      platform::PermissionStatus::Denied);
    helper->downloadPhotoAtIndex(1);
    settle();
    // Whatever the tip says, success must not be among the texts; an empty list passes as well.
    for (const auto& text : toasts())
        EXPECT_NE(text, "保存成功");
}

TEST_F(PhotoDisplayTest, TheGridShowsNineThumbnailsAndATapOpensEveryPictureAtThatPlace) {
    auto grid = std::make_shared<MVPhotoDisplayView>();
    // Inset by 15 on both sides, and as high as three rows, since twelve pictures need no more
    // than nine.
    grid->setFrame(
        {15, 100, ui::Screen::main().bounds().size.width - 30, MVPhotoDisplayView::viewHeightWithImageCount(12)});
    host->view()->addSubview(grid);
    grid->setViewWithMvImages(pictures(12));
    for (long i = 0; i < 9; ++i) {
        auto thumb = grid->imageViewWithIndex(i);
        EXPECT_FALSE(thumb->isHidden()) << i;
        // Tags count from 1 while indexes count from 0, so the thumbnail at index 4 carries tag 5.
        EXPECT_EQ(thumb->tag(), i + 1);
        EXPECT_EQ(thumb->frame(), MVPhotoDisplayView::frameForImageViewWithIndex(i, 12));
    }
    // The three pictures beyond the ninth get no view at all, not even a hidden one.
    EXPECT_EQ(grid->subviews().size(), 9u);
    driver->settle();
    EXPECT_TRUE(driver->savePng(screenshotPath("photo_display_view.png")));

    ASSERT_TRUE(driver->tap(grid->imageViewWithIndex(4))) << driver->lastError();
    driver->settle();
    auto browser = presentedBrowser();
    ASSERT_TRUE(browser);
    ASSERT_TRUE(grid->photoBrowserHelper());
    // The browser receives all twelve pictures, including the three without a thumbnail. The last
    // address is the original's, not the thumbnail's.
    EXPECT_EQ(grid->photoBrowserHelper()->urls()->size(), 12u);
    EXPECT_EQ(grid->photoBrowserHelper()->urls()->back(), address(11));
    // The fifth thumbnail opens page 4, counted from zero.
    EXPECT_EQ(browser->currentIndex(), 4u);
    EXPECT_FALSE(browser->downloadButton()->isHidden());
    grid->photoBrowserHelper()->dismiss();
    driver->settle();

    // The same views are reused for a shorter list: the extra ones hide.
    grid->setViewWithMvImages(pictures(4));
    EXPECT_EQ(grid->subviews().size(), 9u);
    EXPECT_FALSE(grid->imageViewWithIndex(3)->isHidden());
    EXPECT_TRUE(grid->imageViewWithIndex(4)->isHidden());
    // A reused view is also placed anew: index 3 started the second row among twelve, and with
    // four pictures it moves to the second column.
    EXPECT_EQ(grid->imageViewWithIndex(3)->frame(), MVPhotoDisplayView::frameForImageViewWithIndex(3, 4));
}

} // namespace

/*
 * Exercises the photo grid inside a navigation stack, with a sandbox folder acting as the photo
 * library. A test fills the grid with models that are either remote addresses or library assets,
 * acts on it by touch, by direct calls or through the picker's delegate, and reads back the order,
 * the tile count and what the listener recorded. The grid sits in the host's view, and the picker
 * it opens is looked up on the host's navigation controller. Library files have to exist when the
 * grid is filled, as filling drops assets that are gone.
 */
#include "support/PhoneWindow.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "MediaUI/MVPohtoPickerView.h"
#include "MediaUI/QBAssetsMultiSelectionViewController.h"

#include "Base/Models/MVImageModel.h"
#include "Funtion/Photos/QBLAsset.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"

#include "platform/kits/PhotoLibrary.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

// Heights are kept as a list since the number of reports is checked too. The changes counter rises
// with edits, not with fills: a fill followed by one drag gives 1.
struct GridListener : MVPohtoPickerViewDelegate {
    std::vector<double> heights;
    int changes = 0;
    void pohtoPickerViewHeightDidChanged(MVPohtoPickerView&, double height) override { heights.push_back(height); }
    void photoChangedWithPohtoPickerView(MVPohtoPickerView&) override { ++changes; }
};

std::shared_ptr<MVImageModel> remote(const std::string& name) {
    auto model = std::make_shared<MVImageModel>();
    model->thumbUrl = "http://127.0.0.1:1/" + name + "_t.jpg";
    model->oriUrl = "http://127.0.0.1:1/" + name + ".jpg";
    return model;
}

class PohtoPickerViewTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        folder = sandboxRoot() / "PhotoLibrary";
        library = installPhotoLibrary(folder);
        window = makePhoneWindow();
        host = std::make_shared<MVViewController>();
        window->setRootViewController(std::make_shared<MVNavigationController>(host));
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        grid = MVPohtoPickerView::make({0, 80, ui::Screen::main().bounds().size.width, 400});
        host->view()->addSubview(grid);
        listener = std::make_shared<GridListener>();
    }
    void TearDown() override {
        // The course form test is a static hook that outlives the fixture, and one test stores a
        // lambda holding this in it, so it is cleared before the host goes away.
        MVPohtoPickerView::setCourseFormTest({});
        driver.reset();
        grid.reset();
        window.reset();
        host.reset();
        PlatformTest::TearDown();
    }

    // Library photos, newest first, as local models.
    std::vector<std::shared_ptr<QBLAsset>> addPhotos(int count) {
        // Each file is dated 60 seconds before the previous one, so the descending fetch returns
        // p0, p1, p2 and assets[1] is p1.jpg, which the removal test relies on.
        for (int i = 0; i < count; ++i)
            writeFile(folder / ("p" + std::to_string(i) + ".jpg"),
                      quarteredImage(40 + i, 40)->jpegData(0.8).value_or(""), fileTimeAt(1600000000 - i * 60));
        std::vector<std::shared_ptr<QBLAsset>> assets;
        platform::PhotoFetchOptions options;
        options.sort = platform::PhotoFetchOptions::Sort::CreationDateDescending;
        for (const auto& asset : library->fetchAssets(options))
            assets.push_back(QBLAsset::initWithAsset(asset));
        return assets;
    }
    static std::shared_ptr<MVImageModel> local(const std::shared_ptr<QBLAsset>& asset) {
        return MVImageModel::initWithLocalAsset(asset);
    }
    std::vector<std::string> order() const {
        std::vector<std::string> keys;
        for (const auto& model : grid->mvImages())
            keys.push_back(model->oriUrl.value_or(""));
        return keys;
    }
    ui::Point centreOf(long item) {
        // Layout runs first so that the grid has its cells in place. The point is in window
        // coordinates, for use with the driver; a missing cell is recorded as a failure and yields
        // the origin.
        window->layoutIfNeeded();
        auto cell = grid->cellForItemAtIndexPath({0, item});
        EXPECT_TRUE(cell) << item;
        return cell ? cell->convertPointTo(cell->bounds().center(), nullptr) : ui::Point{};
    }
    void dragItem(long from, long to) {
        // A press of 0.6 seconds picks the tile up before it is moved. The ASSERT macros leave
        // only this helper, so the calling test continues after a failure here and its later
        // checks may fail as a result.
        ASSERT_TRUE(driver->touchDown(centreOf(from)));
        driver->advance(0.6);
        ASSERT_TRUE(grid->isInteractivelyMoving());
        const ui::Point target = centreOf(to);
        ASSERT_TRUE(driver->touchMove(target));
        ASSERT_TRUE(driver->touchUp(target));
        driver->settle();
    }

    std::filesystem::path folder;
    std::shared_ptr<platform::PhotoLibrary> library;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> host;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVPohtoPickerView> grid;
    std::shared_ptr<GridListener> listener;
};

TEST(PohtoPickerViewGeometry, TileSideIsAQuarterOfTheWidthLessTheLeftInset) {
    // The sides fit an inset of width * 10 / 320 and a quarter rounded down: 320 gives (320 - 10)
    // / 4 = 77.5, so 77, and 768 gives (768 - 24) / 4 = 186.
    struct Case {
        double width;
        double side;
    } cases[] = {{320, 77}, {375, 90}, {414, 100}, {768, 186}};
    for (const auto& c : cases)
        EXPECT_EQ(MVPohtoPickerView::itemSide(c.width), c.side) << c.width;
}

TEST_F(PohtoPickerViewTest, TilesAndHeightFollowTheCountAndTheMaximum) {
    const double w = ui::Screen::main().bounds().size.width;
    // The spacings scale from a width of 320. There one row is 77 + 15 = 92 high and two rows are
    // 2 * 77 + 10 + 15 = 179.
    const double s = MVPohtoPickerView::itemSide(w), gap = w * 10 / 320, bottom = w * 15 / 320;
    struct Case {
        size_t max;
        int pictures;
        long items;
        bool addTile;
        int rows;
    } cases[] = {
        {9, 0, 1, true, 1},  {9, 3, 4, true, 1},  {9, 4, 5, true, 2}, {9, 8, 9, true, 3},
        {9, 9, 9, false, 3}, {2, 5, 2, false, 1}, // more than the maximum: only the first shown, all kept
    };
    for (const auto& c : cases) {
        MVImageModel::Models models;
        for (int i = 0; i < c.pictures; ++i)
            models.push_back(remote("r" + std::to_string(i)));
        listener->heights.clear();
        grid->setPickerViewWithMaxPhotoCount(c.max, models, listener);
        SCOPED_TRACE(testing::Message() << c.max << "/" << c.pictures);
        EXPECT_EQ(grid->photoCount(), static_cast<size_t>(c.pictures));
        EXPECT_EQ(grid->numberOfItemsInCollectionView(), c.items);
        // The index just past the pictures is where the add tile would be. Once the grid is full,
        // isImageAtIndex answers true there although no add tile is shown.
        EXPECT_EQ(!grid->isImageAtIndex(c.pictures), c.addTile);
        for (long i = 0; i < std::min<long>(c.pictures, c.items); ++i)
            EXPECT_TRUE(grid->isImageAtIndex(i));
        const double height = c.rows * s + (c.rows - 1) * gap + bottom;
        EXPECT_DOUBLE_EQ(grid->pickerViewHeight(), height);
        EXPECT_EQ(listener->heights, std::vector<double>{height});
    }
}

TEST_F(PohtoPickerViewTest, FillingDropsLocalPicturesGoneFromTheLibraryAndKeepsOrder) {
    auto assets = addPhotos(3);
    ASSERT_EQ(assets.size(), 3u);
    MVImageModel::Models models{local(assets[0]), remote("a"), local(assets[1]), local(assets[2])};
    grid->setPickerViewWithMaxPhotoCount(9, models, listener);
    EXPECT_EQ(grid->photoCount(), 4u);

    // p1.jpg is assets[1], so models[2] is the one dropped; the three left plus the add tile make
    // 4 items.
    std::filesystem::remove(folder / "p1.jpg");
    grid->setPickerViewWithMaxPhotoCount(9, models, listener);
    EXPECT_EQ(order(), (std::vector<std::string>{*models[0]->oriUrl, *models[1]->oriUrl, *models[3]->oriUrl}));
    EXPECT_EQ(grid->numberOfItemsInCollectionView(), 4);
    // No list at all is an empty grid.
    grid->setPickerViewWithMaxPhotoCount(9, std::nullopt, listener);
    EXPECT_EQ(grid->photoCount(), 0u);
}

// Follows a trip to the picker and back. The remote picture is not a library asset, so it is
// passed on as an offsetCount of 1, while the local ones go in as the selection in grid order.
// With 3 pictures the add tile is item 3.
TEST_F(PohtoPickerViewTest, TheAddTileOpensThePickerWithRemotePicturesCountedAndMergesItsAnswer) {
    auto assets = addPhotos(3);
    ASSERT_EQ(assets.size(), 3u);
    auto r = remote("r");
    grid->setPickerViewWithMaxPhotoCount(9, MVImageModel::Models{local(assets[0]), r, local(assets[1])}, listener);
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(grid->cellForItemAtIndexPath({0, 3})));
    driver->settle();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(host->navigationController()->presentedViewController());
    ASSERT_TRUE(navigation);
    auto picker = std::dynamic_pointer_cast<QBAssetsMultiSelectionViewController>(navigation->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->maximumSelect(), 9);
    EXPECT_EQ(picker->offsetCount(), 1);
    EXPECT_EQ(picker->bigImageFinishTitle(), "确定");
    ASSERT_EQ(picker->selectedAssets().size(), 2u);
    EXPECT_TRUE(picker->selectedAssets()[0]->isEqual(*assets[0]));
    EXPECT_TRUE(picker->selectedAssets()[1]->isEqual(*assets[1]));

    // Photo 0 unticked, photo 1 kept, photo 2 newly ticked: the remote one stays where it was.
    const int changesBefore = listener->changes;
    // The answer is given straight through the delegate, without touching the picker's own screen.
    // From 0, r, 1 and the answer 2, 1 the grid makes r, 1, 2: it drops what was unticked, leaves
    // the kept ones in order and appends the new one.
    picker->delegate()->assetsMultiSelectViewControllerWillComplete(*picker, {assets[2], assets[1]});
    driver->settle();
    EXPECT_EQ(order(), (std::vector<std::string>{*r->oriUrl, *assets[1]->localUrl(), *assets[2]->localUrl()}));
    EXPECT_EQ(listener->changes, changesBefore + 1);
    EXPECT_DOUBLE_EQ(listener->heights.back(), grid->pickerViewHeight());
    EXPECT_FALSE(host->navigationController()->presentedViewController());

    // Cancelling changes nothing.
    ASSERT_TRUE(driver->tap(grid->cellForItemAtIndexPath({0, 3})));
    driver->settle();
    navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(host->navigationController()->presentedViewController());
    ASSERT_TRUE(navigation);
    picker = std::dynamic_pointer_cast<QBAssetsMultiSelectionViewController>(navigation->topViewController());
    picker->delegate()->assetsMultiSelectViewControllerWillCancel(*picker);
    driver->settle();
    EXPECT_EQ(grid->photoCount(), 3u);
    EXPECT_FALSE(host->navigationController()->presentedViewController());
}

// The grid starts full, with 9 pictures and no add tile. Deleting one leaves 8 pictures and the
// add tile, so there are still 9 items in 3 rows, and the height is reported once although the row
// count is the same.
TEST_F(PohtoPickerViewTest, ImageTilesDoNothingOnATapAndDeleteBringsTheAddTileBack) {
    MVImageModel::Models models;
    for (int i = 0; i < 9; ++i)
        models.push_back(remote("r" + std::to_string(i)));
    grid->setPickerViewWithMaxPhotoCount(9, models, listener);
    window->layoutIfNeeded();
    auto tile = std::dynamic_pointer_cast<MVPickerPhotoCell>(grid->cellForItemAtIndexPath({0, 1}));
    ASSERT_TRUE(tile);
    ASSERT_TRUE(driver->tap(tile)) << driver->lastError();
    driver->settle();
    EXPECT_FALSE(host->navigationController()->presentedViewController());
    EXPECT_FALSE(tile->deleteImageView()->isHidden());

    listener->heights.clear();
    ASSERT_TRUE(driver->tap(tile->bnDelete()));
    driver->settle();
    EXPECT_EQ(grid->photoCount(), 8u);
    EXPECT_EQ(grid->mvImages()[1]->oriUrl, models[2]->oriUrl);
    EXPECT_EQ(grid->numberOfItemsInCollectionView(), 9);
    EXPECT_FALSE(grid->isImageAtIndex(8));
    EXPECT_EQ(listener->heights.size(), 1u);
    window->layoutIfNeeded();
    auto add = std::dynamic_pointer_cast<MVPickerPhotoCell>(grid->cellForItemAtIndexPath({0, 8}));
    ASSERT_TRUE(add);
    EXPECT_TRUE(add->bnDelete()->isHidden());
    EXPECT_TRUE(add->deleteImageView()->isHidden());
    // Out of range deletes are ignored.
    grid->deleteImageWithIndex(8);
    grid->deleteImageWithIndex(-1);
    // Valid indexes are 0 to 7 here: 8 is the add tile and -1 lies before the start.
    EXPECT_EQ(grid->photoCount(), 8u);
}

// With three pictures the add tile is item 3, so a drop on 0 to 2 is accepted and one on 3 is
// refused. A reorder raises the report flag when the course form test accepts the screen.
TEST_F(PohtoPickerViewTest, DraggingReordersImageTilesRefusesTheAddTileAndReportsOnceOnTheCourseForm) {
    auto assets = addPhotos(3);
    ASSERT_EQ(assets.size(), 3u);
    MVImageModel::Models models{local(assets[0]), remote("a"), local(assets[1])};
    grid->setPickerViewWithMaxPhotoCount(9, models, listener);
    window->layoutIfNeeded();
    EXPECT_TRUE(driver->savePng(screenshotPath("pohto_picker_view.png")));
    const auto key = [&](int i) { return *models[static_cast<size_t>(i)]->oriUrl; };
    MVPohtoPickerView::setCourseFormTest([this](const ui::ViewController& screen) { return &screen == host.get(); });

    // Item 0 is taken out and put in at 2, so 0, 1, 2 becomes 1, 2, 0.
    dragItem(0, 2);
    EXPECT_EQ(order(), (std::vector<std::string>{key(1), key(2), key(0)}));
    EXPECT_EQ(listener->changes, 1);
    EXPECT_TRUE(grid->hasReport());

    // Onto the add tile: refused, nothing changes.
    dragItem(0, 3);
    EXPECT_EQ(order(), (std::vector<std::string>{key(1), key(2), key(0)}));
    EXPECT_EQ(listener->changes, 1);
    // The add tile is never picked up.
    ASSERT_TRUE(driver->touchDown(centreOf(3)));
    driver->advance(0.6);
    EXPECT_FALSE(grid->isInteractivelyMoving());
    driver->touchUp();
    driver->settle();
    // Letting go of the add tile may open the picker, so it is closed if it came up; otherwise it
    // would cover the grid for the next drag.
    if (host->navigationController()->presentedViewController())
        host->navigationController()->dismissViewControllerAnimated(false);
    driver->settle();

    // On another form the flag stays down.
    auto other = MVPohtoPickerView::make({0, 80, ui::Screen::main().bounds().size.width, 400});
    host->view()->addSubview(other);
    grid->removeFromSuperview();
    // A new grid is needed because the old one already has its flag raised. The models list still
    // has its first order, so dragging 2 to 0 gives 2, 0, 1.
    grid = other;
    grid->setPickerViewWithMaxPhotoCount(9, models, listener);
    MVPohtoPickerView::setCourseFormTest([](const ui::ViewController&) { return false; });
    dragItem(2, 0);
    EXPECT_EQ(order(), (std::vector<std::string>{key(2), key(0), key(1)}));
    EXPECT_FALSE(grid->hasReport());
}

} // namespace

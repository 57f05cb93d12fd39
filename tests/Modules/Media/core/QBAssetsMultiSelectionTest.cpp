/*
 * Drives the photo picker through real taps in a phone-sized window and checks selection limits,
 * grid layout, titles, the camera, the big-picture browser and the delegate calls. The fixture
 * backs the photo library with image files in a sandbox folder, presents the picker from an opener
 * screen and records what the delegate receives. Since library answers arrive from worker threads,
 * the helpers settle the library and the main loop in turn before a test looks at the result.
 * Tests count photos as entries from 0, while the grid's item 0 is a special first cell, so entry
 * n sits at item n + 1.
 */
#include "support/PhoneWindow.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "MediaUI/MVPhotoBrowser.h"
#include "MediaUI/QBAssetsMultiSelectionViewController.h"

#include "Base/Models/MVImageModel.h"
#include "Funtion/Photos/QBLAsset.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Photos/QBImageEnableSelectGridCell.h"
#include "Interface/Toast/QBToast.h"

#include "platform/StringTable.h"
#include "platform/kits/ImagePicker.h"
#include "platform/kits/Permissions.h"
#include "platform/kits/PhotoLibrary.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Picker = QBAssetsMultiSelectionViewController;
using Assets = Picker::Assets;

// Records each delegate call for later checks and never dismisses the picker, so a test can see
// that the picker does not close by itself.
struct PickerListener : QBAssetsMultiSelectionViewControllerDelegate {
    int cancels = 0;
    std::vector<Assets> completions;
    std::vector<std::shared_ptr<QBLAsset>> cameraPhotos;
    std::vector<std::shared_ptr<Picker>> nested;
    std::vector<std::shared_ptr<MVImageModel>> images;
    int imageCompletions = 0;
    // Weak, because a strong pointer to itself would keep the listener alive forever. SetUp fills
    // it once the shared pointer exists.
    std::weak_ptr<PickerListener> self;

    void assetsMultiSelectViewControllerWillCancel(Picker&) override { ++cancels; }
    void assetsMultiSelectViewControllerWillComplete(Picker&, const Assets& assets) override {
        completions.push_back(assets);
    }
    void assetsMultiSelectViewControllerCameraComplete(Picker&, const std::shared_ptr<QBLAsset>& asset) override {
        cameraPhotos.push_back(asset);
    }
    void setViewControllerDelegete(Picker& picker) override {
        // Here the picker hands over a second picker it has made, which needs a delegate before it
        // is shown. Keeping it lets a test inspect it afterwards, and the cast is needed because
        // the shared pointer comes back as a base type.
        nested.push_back(std::static_pointer_cast<Picker>(picker.shared_from_this()));
        picker.setDelegate(self.lock());
    }
    void assetsMultiSelectViewControllerWillCompleteWithImage(Picker&,
                                                              const std::shared_ptr<MVImageModel>& image) override {
        ++imageCompletions;
        // The image may be null, which is how finishing with nothing chosen arrives in the image
        // list form.
        images.push_back(image);
    }
};

class PickerTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        folder = sandboxRoot() / "PhotoLibrary";
        library = installPhotoLibrary(folder);
        platform::PermissionsStandIn::installed()->setAuthorizationStatus(platform::PermissionKind::Camera,
                                                                          platform::PermissionStatus::Authorized);
        window = makePhoneWindow();
        opener = std::make_shared<MVViewController>();
        window->setRootViewController(std::make_shared<MVNavigationController>(opener));
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        listener = std::make_shared<PickerListener>();
        listener->self = listener;
    }
    void TearDown() override {
        // The driver was built on the window, so it goes first. The screens follow, before the
        // base class takes the platform down.
        driver.reset();
        picker.reset();
        window.reset();
        opener.reset();
        PlatformTest::TearDown();
    }

    // Photo i is the i-th newest, all taken yesterday: later than the run loop's manual clock, earlier than a
    // photo taken now.
    void addPhotos(int count, int first = 0) {
        const auto yesterday =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count() -
            86400;
        // Each step in i makes a photo one minute older, so p0.jpg lists first, and one pixel
        // wider, so the pictures differ. A nonzero first continues the numbering instead of
        // overwriting earlier files.
        for (int i = first; i < first + count; ++i)
            writeFile(folder / ("p" + std::to_string(i) + ".jpg"),
                      quarteredImage(40 + i, 40)->jpegData(0.8).value_or(""), fileTimeAt(yesterday - i * 60));
    }
    void present(std::shared_ptr<Picker> made) {
        picker = std::move(made);
        // The delegate and the finish title are set before the picker is presented, so they are in
        // place when its view loads.
        picker->setDelegate(listener);
        picker->setBigImageFinishTitle("确定");
        opener->presentViewController(std::make_shared<MVNavigationController>(picker), false);
        settle();
    }
    // Library answers come from its worker threads: let them in before looking. A toast shown on the way is
    // noted before settling lets it fade.
    void settle() {
        // One pass is not enough: an answer handled on the main loop can ask the library for more,
        // such as thumbnails after the list. Three rounds let such follow-up work finish.
        for (int i = 0; i < 3; ++i) {
            library->waitForPendingWork();
            driver->runUntilIdle();
            noteToast();
            library->waitForPendingWork();
            driver->settle();
        }
    }
    // Takes a grid item, with the camera cell at 0. It scrolls first and lays out at once, because
    // a grid holds cells only for the items near its visible area.
    std::shared_ptr<ui::CollectionViewCell> cellAt(long item) {
        auto grid = picker->collectionView();
        grid->scrollToItemAtIndexPath({0, item}, ui::CollectionViewScrollPositionCenteredVertically, false);
        window->layoutIfNeeded();
        return grid->cellForItemAtIndexPath({0, item});
    }
    // Takes a photo entry, so entry 0 is item 1. The result is null when the cell is not a photo
    // cell.
    std::shared_ptr<QBImageEnableSelectGridCell> photoCell(long entry) {
        return std::dynamic_pointer_cast<QBImageEnableSelectGridCell>(cellAt(entry + 1));
    }
    // Toggles the mark on a photo without opening the browser. The toast is noted before settling,
    // as it may be gone afterwards.
    void tapMark(long entry) {
        auto cell = photoCell(entry);
        ASSERT_TRUE(cell) << "entry " << entry;
        ASSERT_TRUE(driver->tap(cell->selectFlagIconButton())) << driver->lastError();
        noteToast();
        settle();
    }
    void tapCell(long item) {
        auto cell = cellAt(item);
        ASSERT_TRUE(cell) << "item " << item;
        // The driver taps at window coordinates. The cell's centre is therefore moved by the
        // cell's place in the content, back by the scrolled distance, and on by the grid's own
        // origin.
        ASSERT_TRUE(driver->tap(cell->contentView()->bounds().center() + cell->frame().origin -
                                picker->collectionView()->contentOffset() + picker->collectionView()->frame().origin))
            << driver->lastError();
        noteToast();
        settle();
    }
    std::string doneTitle() const {
        return picker->completeButton()->titleForState(ui::ControlStateNormal).value_or("");
    }
    // The keys of the chosen photos, in order.
    std::vector<std::string> chosenKeys() const {
        std::vector<std::string> keys;
        for (const auto& asset : picker->selectedAssets())
            keys.push_back(asset->localUrl().value_or(""));
        return keys;
    }
    std::string keyOf(long entry) const { return picker->assetPhotos().at(entry)->localUrl().value_or(""); }
    void noteToast() {
        auto toasts = QBToast::visibleToasts();
        // When no toast is visible the remembered text stays, so lastToast() can still return a
        // message that has faded. A test that expects no new toast must call clearToasts() first
        // if one was shown earlier.
        if (!toasts.empty())
            toast = toasts.back()->textLabel()->text();
    }
    std::string lastToast() {
        noteToast();
        return toast;
    }
    void clearToasts() {
        // Moves the time one second past the toast's full duration, so an old toast cannot be
        // noted again after the text is cleared.
        driver->advance(QBToast::kDurationMilliseconds / 1000.0 + 1);
        toast.clear();
    }
    // Null unless the browser is the top screen of the picker's navigation stack, so it also tells
    // whether a tap opened it.
    std::shared_ptr<MVPhotoBrowser> browser() const {
        auto navigation = picker->navigationController();
        return navigation ? std::dynamic_pointer_cast<MVPhotoBrowser>(navigation->topViewController()) : nullptr;
    }
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto path = screenshotPath(name + ".png");
        EXPECT_TRUE(driver->savePng(path));
        return path;
    }

    fs::path folder;
    std::shared_ptr<platform::PhotoLibrary> library;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> opener;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<PickerListener> listener;
    std::shared_ptr<Picker> picker;
    std::string toast;
};

TEST_F(PickerTest, PhotosChosenElsewhereCountAgainstTheMaximumAndNeverPastIt) {
    addPhotos(8);
    // Three of the nine places are already taken elsewhere, which leaves six. The six marks below
    // lead from 3/9 to 9/9.
    present(Picker::initWithMaximumSelectCount(9, 3));
    ASSERT_EQ(picker->assetPhotos().size(), 8u);
    EXPECT_EQ(doneTitle(), "确定(3/9)");
    for (long entry = 0; entry < 6; ++entry)
        tapMark(entry);
    EXPECT_TRUE(picker->hasReachesMaximumSelectValue());
    EXPECT_EQ(doneTitle(), "确定(9/9)");
    screenshot("photo_picker_full");

    tapMark(6);
    EXPECT_EQ(lastToast(), "最多只能选9张图片哦");
    // The selection holds only the photos marked here. The offset of 3 counts towards the limit
    // but adds no assets.
    EXPECT_EQ(picker->selectedAssets().size(), 6u);
    EXPECT_FALSE(photoCell(6)->selectedFlag());
    // Unmarking makes room again.
    tapMark(0);
    EXPECT_EQ(doneTitle(), "确定(8/9)");
    EXPECT_FALSE(photoCell(0)->selectedFlag());

    // An offset beyond the maximum: full at once, and the count never goes past the maximum.
    struct Case {
        long maximum, offset;
        std::string title;
        bool full;
    };
    // The shown count stays between 0 and the maximum: an offset of 5 with a maximum of 3 gives
    // 3/3, and an offset of -2 gives 0/3.
    for (const auto& c : std::vector<Case>{{3, 5, "确定(3/3)", true}, {3, -2, "确定(0/3)", false}}) {
        auto other = Picker::initWithMaximumSelectCount(c.maximum, c.offset);
        // These pickers are never presented, so their view is asked for directly before the button
        // is read.
        other->view();
        EXPECT_EQ(other->completeButton()->titleForState(ui::ControlStateNormal), c.title);
        EXPECT_EQ(other->hasReachesMaximumSelectValue(), c.full);
    }
}

TEST_F(PickerTest, ThePhoneGridHasFourColumnsAndThePadFive) {
    addPhotos(6);
    struct Case {
        ui::UserInterfaceIdiom idiom;
        double width, height;
        double side;
        long firstOfSecondRow;
    };
    // The sides follow from gaps of 2 points, rounded down: (375 - 3 * 2) / 4 = 92.25 gives 92,
    // and (768 - 4 * 2) / 5 gives 152. With four or five items in a row, the second row starts at
    // item 4 or 5.
    for (const auto& c : std::vector<Case>{{ui::UserInterfaceIdiom::Phone, 375, 667, 92, 4},
                                           {ui::UserInterfaceIdiom::Pad, 768, 1024, 152, 5}}) {
        // Idiom and screen size are set before the picker is made, so its layout is worked out for
        // this device.
        ui::Screen::main().setIdiom(c.idiom);
        ui::Screen::main().setSize({c.width, c.height});
        window->setFrame({0, 0, c.width, c.height});
        auto made = Picker::initWithMaximumSelectCount(9);
        present(made);
        const auto& values = Picker::layoutValues();
        EXPECT_DOUBLE_EQ(values.itemSide, c.side);
        // Pixel sizes are twice the point sizes, so a side of 92 points asks for thumbnails of 184
        // pixels.
        EXPECT_EQ(values.thumbnailPixelSize, (ui::Size{c.side * 2, c.side * 2}));
        EXPECT_EQ(values.browserPixelSize, (ui::Size{c.width * 2, c.height * 2}));
        auto grid = picker->collectionView();
        auto second = grid->layoutAttributesForItemAtIndexPath({0, c.firstOfSecondRow});
        ASSERT_TRUE(second);
        EXPECT_DOUBLE_EQ(second->frame.origin.x, 0);
        // An x of 0 and a y of one side plus the gap, 94 on the phone, show that this item really
        // opens the second row.
        EXPECT_DOUBLE_EQ(second->frame.origin.y, c.side + 2);
        opener->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(PickerTest, WithAMaximumOfOneASecondPhotoMovesTheChoice) {
    addPhotos(3);
    present(Picker::initWithMaximumSelectCount(1));
    tapMark(0);
    ASSERT_EQ(chosenKeys(), std::vector<std::string>{keyOf(0)});
    // A maximum of one swaps the choice instead of refusing it, so no limit toast may appear.
    tapMark(2);
    EXPECT_EQ(chosenKeys(), std::vector<std::string>{keyOf(2)});
    EXPECT_FALSE(photoCell(0)->selectedFlag());
    EXPECT_TRUE(photoCell(2)->selectedFlag());
    EXPECT_TRUE(lastToast().empty());

    // A tap on another photo's cell moves it as well, then opens the browser.
    tapCell(2);
    EXPECT_EQ(chosenKeys(), std::vector<std::string>{keyOf(1)});
    ASSERT_TRUE(browser());
    EXPECT_EQ(browser()->currentIndex(), 1u);
}

TEST_F(PickerTest, ATapOnAPhotoChoosesItWhenThereIsRoomAndAlwaysOpensTheBrowserThere) {
    addPhotos(4);
    present(Picker::initWithMaximumSelectCount(2));
    tapCell(3); // entry 2
    EXPECT_EQ(chosenKeys(), std::vector<std::string>{keyOf(2)});
    auto shown = browser();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->currentIndex(), 2u);
    EXPECT_TRUE(shown->bnSelect()->isSelected());
    EXPECT_EQ(shown->bnOk()->titleForState(ui::ControlStateNormal), "确定(1/2)");
    screenshot("photo_picker_browser");

    // In the browser: tick page 0, which fills the picker; page 1 is then refused with the toast.
    shown->collectionView()->setContentOffset({0, 0});
    ASSERT_TRUE(driver->tap(shown->bnSelect()));
    // The selection keeps the order of choosing, not the order in the grid, so entry 2 stays ahead
    // of entry 0.
    EXPECT_EQ(chosenKeys(), (std::vector<std::string>{keyOf(2), keyOf(0)}));
    EXPECT_EQ(shown->bnOk()->titleForState(ui::ControlStateNormal), "确定(2/2)");
    shown->collectionView()->setContentOffset({385, 0});
    ASSERT_TRUE(driver->tap(shown->bnSelect()));
    EXPECT_EQ(lastToast(), "最多只能选2张图片哦");
    EXPECT_FALSE(shown->bnSelect()->isSelected());
    EXPECT_EQ(picker->selectedAssets().size(), 2u);

    // Back in the grid, the marks show what the browser did; a full picker's cell tap only opens the browser.
    shown->popSelf();
    settle();
    // Without this the refusal from page 1 would still be remembered, and the check for no toast
    // below would fail.
    clearToasts();
    EXPECT_TRUE(photoCell(0)->selectedFlag());
    tapCell(2); // entry 1
    EXPECT_EQ(picker->selectedAssets().size(), 2u);
    EXPECT_TRUE(lastToast().empty());
    ASSERT_TRUE(browser());
    EXPECT_EQ(browser()->currentIndex(), 1u);
    browser()->popSelf();
    settle();

    // A chosen photo stays chosen; done hands the photos over in the order chosen.
    tapCell(1);
    EXPECT_EQ(chosenKeys(), (std::vector<std::string>{keyOf(2), keyOf(0)}));
    ASSERT_TRUE(driver->tap(browser()->bnOk()));
    ASSERT_EQ(listener->completions.size(), 1u);
    EXPECT_EQ(listener->completions[0].size(), 2u);
}

TEST_F(PickerTest, DoneWithNothingChosenHandsOverAnEmptyListAndCloseAsksTheDelegate) {
    addPhotos(2);
    present(Picker::initWithMaximumSelectCount(9));
    // Finishing with nothing chosen still counts as completion, so the cancel count must stay at
    // 0.
    ASSERT_TRUE(driver->tap(picker->completeButton()));
    ASSERT_EQ(listener->completions.size(), 1u);
    EXPECT_TRUE(listener->completions[0].empty());
    EXPECT_EQ(listener->cancels, 0);

    // The close button is a custom view inside the left bar item, so the tap has to go to that
    // view.
    auto close = UIViewControllerCustomNavigationBar::qb_navigationItem(*picker)->leftBarButtonItem();
    ASSERT_TRUE(close && close->customView());
    ASSERT_TRUE(driver->tap(close->customView())) << driver->lastError();
    EXPECT_EQ(listener->cancels, 1);
    // The picker stays until its delegate dismisses it.
    EXPECT_TRUE(opener->presentedViewController());
    picker->dismiss();
    settle();
    EXPECT_FALSE(opener->presentedViewController());
}

// The title, the done buttons and the limit toast speak the interface's language; a caller's own title stands as given.
TEST_F(PickerTest, TheTitleAndDoneButtonFollowTheLanguage) {
    addPhotos(3);
    for (const auto& [language, title, done, full] :
         {std::tuple{"zh-Hans-CN", "全部照片", "确定(2/2)", "最多只能选2张图片哦"},
          std::tuple{"en-US", "All Photos", "OK(2/2)", "You can choose at most 2 pictures"}}) {
        // The language is set before the picker is created, so its title and buttons are made in
        // that language.
        platform::StringTable::shared().setPreferredLanguages({language});
        present(Picker::initWithMaximumSelectCount(2));
        tapMark(0);
        tapMark(1);
        EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*picker)->title().value_or(""), title);
        EXPECT_EQ(doneTitle(), done);
        screenshot(std::string("picker-") + language);
        // The big picture's button too.
        tapCell(1);
        ASSERT_TRUE(browser());
        // The helper passes the same finish title in both rounds, yet the English round expects
        // "OK" here, so this label has to follow the language as well.
        EXPECT_EQ(browser()->bnOk()->titleForState(ui::ControlStateNormal).value_or(""), done);
        // A third picture is refused with the toast.
        browser()->collectionView()->setContentOffset({385 * 2, 0});
        ASSERT_TRUE(driver->tap(browser()->bnSelect()));
        EXPECT_EQ(lastToast(), full);
        clearToasts();
        picker->dismiss();
        settle();
    }
    auto named = Picker::initWithMaximumSelectCount(9);
    // English is still the preferred language from the last round, so a Chinese title here shows
    // that the caller's text is not replaced.
    named->setCustomTitle("我的相册");
    present(named);
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*picker)->title().value_or(""), "我的相册");
}

TEST_F(PickerTest, TheCameraPhotoComesFirstAndChosenUnlessThePickerIsFull) {
    addPhotos(2);
    present(Picker::initWithMaximumSelectCount(2));
    auto camera = platform::ImagePickerStandIn::installed();
    tapMark(1);

    // Cancelled: nothing.
    tapCell(0);
    ASSERT_EQ(camera->stage(), platform::ImagePickerStandIn::Stage::Choosing);
    EXPECT_EQ(camera->presentedRequest()->sourceType, platform::ImagePickerSourceType::Camera);
    // A cancelled camera must add no photo, and must leave the picker able to open the camera
    // again.
    ASSERT_TRUE(camera->cancel());
    settle();
    EXPECT_EQ(picker->assetPhotos().size(), 2u);

    tapCell(0);
    // The key is taken before the new photo arrives. Afterwards the same photo is entry 2, because
    // the camera photo goes in at the front.
    const std::string before = keyOf(1);
    ASSERT_TRUE(camera->choose(quarteredImage(60, 80)->jpegData(0.9).value_or("")));
    settle();
    ASSERT_EQ(picker->assetPhotos().size(), 3u);
    ASSERT_EQ(listener->cameraPhotos.size(), 1u);
    EXPECT_TRUE(listener->cameraPhotos[0]->isEqual(*picker->assetPhotos()[0]));
    // The photo marked earlier keeps its first place. The camera photo is listed first in the grid
    // but chosen second.
    EXPECT_EQ(chosenKeys(), (std::vector<std::string>{before, keyOf(0)}));
    EXPECT_TRUE(photoCell(0)->selectedFlag());
    screenshot("photo_picker_camera_photo");

    // Full now: the camera cell gives the toast and no camera.
    const int picks = camera->pickCount();
    tapCell(0);
    EXPECT_EQ(lastToast(), "最多只能选2张图片哦");
    EXPECT_EQ(camera->pickCount(), picks);

    // Bytes that are no picture cannot be saved.
    clearToasts();
    // Unmarking the camera photo frees one of the two places. Otherwise the camera cell would only
    // show the limit toast and the save would never be tried.
    tapMark(0);
    tapCell(0);
    ASSERT_TRUE(camera->choose("not a picture"));
    settle();
    EXPECT_EQ(lastToast(), "保存失败");
    EXPECT_EQ(picker->assetPhotos().size(), 3u);
    EXPECT_EQ(picker->selectedAssets().size(), 1u);
}

TEST_F(PickerTest, TheCameraPhotoItselfIsChosenWhereverItLists) {
    addPhotos(2);
    // A photo dated in the future lists before the one just taken.
    writeFile(folder / "future.jpg", quarteredImage(30, 30)->jpegData(0.8).value_or(""), fileTimeAt(4102444800));
    present(Picker::initWithMaximumSelectCount(3));
    auto camera = platform::ImagePickerStandIn::installed();
    tapCell(0);
    ASSERT_TRUE(camera->choose(quarteredImage(60, 80)->jpegData(0.9).value_or("")));
    settle();
    ASSERT_EQ(picker->assetPhotos().size(), 4u);
    ASSERT_EQ(listener->cameraPhotos.size(), 1u);
    // The future photo takes entry 0, so the new one is entry 1. A picker that simply chose the
    // first entry after a camera shot would mark the wrong photo.
    EXPECT_TRUE(listener->cameraPhotos[0]->isEqual(*picker->assetPhotos()[1]));
    EXPECT_EQ(chosenKeys(), (std::vector<std::string>{keyOf(1)}));
    EXPECT_FALSE(photoCell(0)->selectedFlag());
    EXPECT_TRUE(photoCell(1)->selectedFlag());
}

TEST_F(PickerTest, TheLibraryIsListedOffTheMainLoop) {
    addPhotos(3);
    // Both of the library's workers held: a list read on the main loop would come all the same.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto assets = library->fetchAssets({});
    // Each request's callback waits on the shared future, so the two requests occupy both workers
    // until the promise is fulfilled.
    for (int i = 0; i < 2; ++i)
        library->requestImageData(assets[0], std::nullopt,
                                  [released](std::optional<std::string>, ui::ImageOrientation) { released.wait(); });
    // The usual present helper is not used because it settles, and that waits for library work
    // which cannot finish while the workers are held.
    picker = Picker::initWithMaximumSelectCount(9);
    picker->setDelegate(listener);
    opener->presentViewController(std::make_shared<MVNavigationController>(picker), false);
    runUntilIdle();
    // The grid does not exist until the list arrives, though the done button already does.
    EXPECT_FALSE(picker->collectionView());
    EXPECT_EQ(doneTitle(), "确定(0/9)"); // the screen is up meanwhile
    // The workers must be released before settling, or the wait for pending work would never end.
    release.set_value();
    settle();
    ASSERT_TRUE(picker->collectionView());
    EXPECT_EQ(picker->assetPhotos().size(), 3u);
}

TEST_F(PickerTest, BackInTheForegroundPhotosDeletedMeanwhileLeaveTheSelectionInOrder) {
    addPhotos(5);
    present(Picker::initWithMaximumSelectCount(9));
    // The marking order differs from the grid order, so the check below can tell the two apart.
    for (long entry : {3, 0, 2, 1})
        tapMark(entry);
    const auto keys = chosenKeys();
    fs::remove(folder / "p0.jpg");
    fs::remove(folder / "p2.jpg");
    // The files are removed while the picker is open. The trip through the background is what
    // makes the test's picker look at the library again.
    driver->enterBackground();
    driver->becomeActive();
    settle();
    EXPECT_EQ(picker->assetPhotos().size(), 3u);
    // The keys were chosen as p3, p0, p2, p1. Removing p0 and p2 leaves the first and the last,
    // still in that order.
    EXPECT_EQ(chosenKeys(), (std::vector<std::string>{keys[0], keys[3]}));
    EXPECT_EQ(doneTitle(), "确定(2/9)");
}

TEST_F(PickerTest, TheImageListFormChoosesOneImageWhateverTheMaximum) {
    MVImageModel::Models images;
    for (int i = 0; i < 3; ++i) {
        auto image = std::make_shared<MVImageModel>();
        image->thumbUrl = "https://127.0.0.1:1/thumb" + std::to_string(i) + ".jpg";
        image->oriUrl = "https://127.0.0.1:1/ori" + std::to_string(i) + ".jpg";
        images.push_back(image);
    }
    present(Picker::initWithMaximumSelectCount(9, images));
    picker->setTag(2);
    // Three images plus the special first cell make four items.
    ASSERT_EQ(picker->collectionView()->numberOfItemsInSection(0), 4);
    EXPECT_EQ(doneTitle(), "确定(0/9)");

    tapMark(1);
    EXPECT_EQ(picker->selectedImage(), images[1]);
    // One image fills this form although the maximum is 9. The button and the toast still show the
    // 9 that was passed in.
    EXPECT_TRUE(picker->hasReachesMaximumSelectValue());
    EXPECT_EQ(doneTitle(), "确定(1/9)");
    tapMark(2);
    EXPECT_EQ(lastToast(), "最多只能选9张图片哦");
    EXPECT_EQ(picker->selectedImage(), images[1]);
    // A tap on another image while one is chosen only opens the browser, on the original address.
    tapCell(1);
    EXPECT_EQ(picker->selectedImage(), images[1]);
    ASSERT_TRUE(browser());
    auto page = browser()->collectionView()->visibleCells();
    ASSERT_FALSE(page.empty());
    browser()->popSelf();
    settle();

    ASSERT_TRUE(driver->tap(picker->completeButton()));
    ASSERT_EQ(listener->images.size(), 1u);
    EXPECT_EQ(listener->images[0], images[1]);
    // A second tap on the mark clears the choice, so the next completion delivers a null image.
    // The asset list callback stays unused throughout.
    tapMark(1);
    ASSERT_TRUE(driver->tap(picker->completeButton()));
    ASSERT_EQ(listener->images.size(), 2u);
    EXPECT_FALSE(listener->images[1]);
    EXPECT_TRUE(listener->completions.empty());

    // The first cell opens a library picker for the same use, with the delegate installed first.
    clearToasts();
    addPhotos(2);
    tapCell(0);
    ASSERT_EQ(listener->nested.size(), 1u);
    auto nested = listener->nested[0];
    // The second picker takes over the tag and the maximum but starts with an offset of 0. It
    // lists library photos, not given images.
    EXPECT_EQ(nested->tag(), 2);
    EXPECT_EQ(nested->maximumSelect(), 9);
    EXPECT_EQ(nested->offsetCount(), 0);
    EXPECT_FALSE(nested->isImageListForm());
    EXPECT_EQ(nested->bigImageFinishTitle(), "发送");
    EXPECT_EQ(nested->delegate(), listener);
    auto shown =
        std::dynamic_pointer_cast<MVNavigationController>(picker->navigationController()->presentedViewController());
    ASSERT_TRUE(shown);
    // The second picker is presented in a navigation controller of its own, above the first, and
    // is not pushed onto the first one's stack.
    EXPECT_EQ(shown->topViewController(), nested);
    EXPECT_EQ(nested->assetPhotos().size(), 2u);
    screenshot("photo_picker_nested");
}

} // namespace

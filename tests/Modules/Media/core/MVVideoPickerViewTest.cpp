/*
 * Tests the video slot, which holds either an add button or a poster with a delete mark, and the
 * album tile. VideoSlotTest hosts a slot in a navigation controller and records its deleted,
 * picked and poster callbacks in counters and lists. Videos reach the slot through setVideoPath or
 * through the picker opened by its add button, and expectEmpty() checks the return to the empty
 * state. Pictures come from a local TLS service, so those tests run the loop until a load has
 * arrived.
 */
#include "support/FakeService.h"
#include "support/PhoneWindow.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "MediaUI/MVPhotoCell.h"
#include "MediaUI/MVVideoPickerView.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"

#include "platform/kits/ImagePicker.h"
#include "platform/net/HttpClient.h"
#include "ui/Color.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testing_support;

class VideoSlotTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = makePhoneWindow();
        host = std::make_shared<MVViewController>();
        // The slot presents its picker through the navigation controller, so the host needs one
        // around it.
        window->setRootViewController(std::make_shared<MVNavigationController>(host));
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        slot = MVVideoPickerView::make({0, 80, 375, 200});
        // The three blocks capture the fixture and write to its members, so the slot must not
        // outlive it; TearDown releases the slot explicitly.
        slot->setVideoDeletedBlock([this] { ++deleted; });
        slot->setVideoPickedBlock([this](const std::string& path) { picked.push_back(path); });
        slot->setPosterLoadedBlock([this](const ui::ImageRef& poster) { posters.push_back(poster); });
        host->view()->addSubview(slot);
        window->layoutIfNeeded();
    }
    void TearDown() override {
        driver.reset();
        slot.reset();
        window.reset();
        host.reset();
        PlatformTest::TearDown();
    }
    std::shared_ptr<platform::ImagePickerController> shownPicker() {
        // Null both when nothing is presented and when the presented controller is of another
        // kind, so a null result is enough to show that the picker has closed.
        return std::dynamic_pointer_cast<platform::ImagePickerController>(
            host->navigationController()->presentedViewController());
    }
    // The empty state is a combination: no path, add button visible, poster and delete mark
    // hidden. Checking the four together catches a slot that clears its path but leaves a view
    // behind.
    void expectEmpty() {
        EXPECT_EQ(slot->pickedVideoPath(), "");
        EXPECT_FALSE(slot->addButton()->isHidden());
        EXPECT_TRUE(slot->posterView()->isHidden());
        EXPECT_TRUE(slot->deleteButton()->isHidden());
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> host;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVVideoPickerView> slot;
    int deleted = 0;
    std::vector<std::string> picked;
    std::vector<ui::ImageRef> posters;
};

TEST_F(VideoSlotTest, AVideoShowsItsPosterWithTheDeleteMarkAndDeletingEmptiesTheSlot) {
    expectEmpty();
    EXPECT_EQ(slot->addVideoLabel()->text(), "添加视频");
    EXPECT_EQ(slot->addButton()->frame().origin, (ui::Point{15, 0}));
    // The label is a strip 20 high along the bottom edge of the button, in the button's own
    // coordinates and as wide as the button.
    EXPECT_EQ(slot->addVideoLabel()->frame(),
              (ui::Rect{0, slot->addButton()->frame().size.height - 20, slot->addButton()->frame().size.width, 20}));

    FakeService service(FakeService::Transport::Tls);
    // The client must know the test authority before the first request, or the TLS connection to
    // the local service would not be accepted.
    platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
    service.on("/poster.png",
               FakeReply::bytes(*ui::Image::withColor(ui::Color::blueColor(), {32, 18})->pngData(), "image/png"));
    slot->setVideoPath(std::string("https://media.example/v.mp4"), service.url("/poster.png"));
    // The poster arrives asynchronously; waiting for the callback also ensures that the sizes
    // checked below come from the loaded image.
    ASSERT_TRUE(loop().runUntil([&] { return !posters.empty(); }));
    ASSERT_TRUE(posters[0]);
    EXPECT_EQ(slot->pickedVideoPath(), "https://media.example/v.mp4");
    EXPECT_TRUE(slot->addButton()->isHidden());
    EXPECT_FALSE(slot->posterView()->isHidden());
    EXPECT_FALSE(slot->deleteButton()->isHidden());

    // The poster's frame depends on the image's shape, so layout is forced after the image is
    // there.
    slot->setNeedsLayout();
    window->layoutIfNeeded();
    const ui::Rect poster = slot->posterView()->frame();
    EXPECT_EQ(poster.origin, (ui::Point{15, 15}));
    // The poster has a margin of 15 on both sides, which leaves 375 - 30 = 345 as its maximum
    // width.
    EXPECT_EQ(poster.size, slot->posterView()->preferredLocationWithMaxWidth(375 - 30).size);
    const ui::Rect mark = slot->deleteButton()->frame();
    // The mark overlaps the poster's top right corner by 5 in both directions. A mark 20 high
    // would start at y = 15 - 20 + 5 = 0.
    EXPECT_EQ(mark.origin, (ui::Point{poster.origin.x + poster.size.width - 5, 15 - mark.size.height + 5}));
    // The slot asks for the poster plus 15 on each of its four sides, so its size follows the
    // poster and not the 375 on offer.
    EXPECT_EQ(slot->preferredLocationWithMaxWidth(375),
              (ui::Rect{0, 0, poster.size.width + 30, poster.size.height + 30}));
    driver->settle();
    EXPECT_TRUE(driver->savePng(screenshotPath("video_picker_view.png")));

    ASSERT_TRUE(driver->tap(slot->deleteButton())) << driver->lastError();
    expectEmpty();
    // One tap gives one callback, and the slot is already empty without the owner doing anything.
    EXPECT_EQ(deleted, 1);
}

TEST_F(VideoSlotTest, TheAddButtonOpensAMoviesOnlyPickerAndAPickedMovieFillsTheSlot) {
    ASSERT_TRUE(driver->tap(slot->addButton())) << driver->lastError();
    driver->settle();
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->sourceType(), platform::ImagePickerSourceType::PhotoLibrary);
    EXPECT_EQ(picker->mediaTypes(), std::vector<std::string>{platform::kImagePickerMediaTypeMovie});
    EXPECT_FALSE(picker->allowsEditing());
    EXPECT_EQ(picker->videoQuality(), platform::ImagePickerQualityType::IFrame960x540);

    // Cancelling closes the picker and leaves the slot empty.
    picker->cancel();
    driver->settle();
    EXPECT_FALSE(shownPicker());
    expectEmpty();

    ASSERT_TRUE(driver->tap(slot->addButton()));
    driver->settle();
    // Fetched again because the second tap has to present a picker of its own after the first was
    // closed.
    picker = shownPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickMovie("/videos/clip.mov"));
    driver->settle();
    EXPECT_FALSE(shownPicker());
    // Holds exactly one entry, which also shows that the cancelled picker reported nothing.
    EXPECT_EQ(picked, std::vector<std::string>{"/videos/clip.mov"});
    EXPECT_EQ(slot->pickedVideoPath(), "/videos/clip.mov");
    EXPECT_TRUE(slot->addButton()->isHidden());
    EXPECT_FALSE(slot->deleteButton()->isHidden());
}

TEST_F(VideoSlotTest, AnAlbumTileClearsAReusedPictureAndShowsTheAvatarTipOnlyForTheAvatar) {
    auto cell = std::make_shared<MVPhotoCell>();
    cell->setFrame({0, 0, 100, 100});
    // The selection mark takes no touches itself, so taps on it are left to the views behind it.
    EXPECT_FALSE(cell->bnSelect()->isUserInteractionEnabled());
    EXPECT_TRUE(cell->avatarTipView()->isHidden());
    EXPECT_EQ(cell->avatarTipLabel()->text(), "编辑头像");

    FakeService service(FakeService::Transport::Tls);
    platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
    service.on("/a.png",
               FakeReply::bytes(*ui::Image::withColor(ui::Color::redColor(), {4, 4})->pngData(), "image/png"));
    // The reply is held back so the cleared state can be checked without racing the download.
    service.on("/b.png", FakeReply::bytes(*ui::Image::withColor(ui::Color::redColor(), {4, 4})->pngData(), "image/png")
                             .heldUntilReleased());
    cell->setUrl(service.url("/a.png"));
    ASSERT_TRUE(loop().runUntil([&] { return cell->imageView()->image() != nullptr; }));
    const auto shown = cell->imageView()->image();
    // The same address keeps what is shown; another clears it until its picture arrives.
    cell->setUrl(service.url("/a.png"));
    EXPECT_EQ(cell->imageView()->image(), shown);
    cell->setUrl(service.url("/b.png"));
    // Checked before the loop runs again: a reused tile must drop the old picture at once, or it
    // would show the wrong photo until the new one arrived.
    EXPECT_FALSE(cell->imageView()->image());
    EXPECT_EQ(cell->url(), service.url("/b.png"));
    service.releaseHeld();

    auto blue = ui::Image::withColor(ui::Color::blueColor(), {4, 4});
    // A picture set directly shows at once, even though an address was set before it.
    cell->setImage(blue);
    EXPECT_EQ(cell->image(), blue);
    EXPECT_EQ(cell->imageView()->image(), blue);
    cell->setIsAvatar(true);
    EXPECT_FALSE(cell->avatarTipView()->isHidden());
    // Switching back matters for reuse: a tile that showed the avatar must lose the tip when it is
    // given another photo.
    cell->setIsAvatar(false);
    EXPECT_TRUE(cell->avatarTipView()->isHidden());
}

} // namespace

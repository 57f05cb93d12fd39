/*
 * Checks the video poster view, its sizing rules and the play bar. PosterTest supplies a window, a
 * home controller and small generated videos whose coloured quarters reveal how a frame was
 * turned. A poster gets its picture either from the first frame of a local video, reported during
 * the call, or from a poster address, reported after the loop has run. Taps on the play button go
 * through the screen registry, while the play bar reports to PlayerListener, which stores the
 * calls as strings so that their order and number can be compared.
 */
#include "support/FakeService.h"
#include "support/PhoneWindow.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "MediaUI/MVAudioSliderView.h"
#include "MediaUI/MVPlayerView.h"
#include "MediaUI/MVVideoPosterView.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "WebImage/MVWebImageManager.h"

#include "platform/StringTable.h"
#include "platform/media/VideoFirstFrame.h"
#include "platform/net/HttpClient.h"

#include "ui/NavigationController.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "platform/media/TestPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace test_pattern = platform::test_pattern;
using test_pattern::Rgb;
using testing_support::FakeReply;
using testing_support::FakeService;

// The pattern's four colours after a lossy round trip: whichever is nearest.
Rgb nearestPatternColour(const ui::Rgba8& p) {
    Rgb best = test_pattern::kRed;
    // Starts at the largest int so the first colour is taken. The squared distance is at most 3 *
    // 255 * 255 = 195075, which fits easily; on a tie the earlier colour stays.
    int bestDistance = std::numeric_limits<int>::max();
    for (const Rgb& c :
         {test_pattern::kRed, test_pattern::kGreen, test_pattern::kBlue, test_pattern::kWhite, test_pattern::kBlack}) {
        const int dr = int(p.r) - c.r, dg = int(p.g) - c.g, db = int(p.b) - c.b;
        if (dr * dr + dg * dg + db * db < bestDistance) {
            bestDistance = dr * dr + dg * dg + db * db;
            best = c;
        }
    }
    return best;
}

// The centres of the picture's quarters as shown: top left, top right, bottom left, bottom right.
std::vector<Rgb> quarterCentres(const ui::ImageRef& image) {
    // Samples far from the colour borders, where compression blurs least. For 64 by 32 pixels the
    // points are (16,8), (48,8), (16,24) and (48,24). The image must not be null.
    const int w = image->pixelWidth(), h = image->pixelHeight();
    std::vector<Rgb> shown;
    for (auto [x, y] : {std::pair{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}})
        shown.push_back(nearestPatternColour(*image->pixelAt(x, y)));
    return shown;
}

struct PlayerListener : MVPlayerViewDelegate {
    std::vector<std::string> calls;
    // to_string writes six decimals, so tests match the prefix when the exact progress depends on
    // the layout.
    void progressChanged(double progress) override { calls.push_back("progressChanged " + std::to_string(progress)); }
    void playClicked() override { calls.push_back("playClicked"); }
    void stopClicked() override { calls.push_back("stopClicked"); }
};

class PosterTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        window = testing_support::makePhoneWindow();
        home = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    void TearDown() override {
        // The driver goes before the window it works on, and the platform base is torn down last.
        driver.reset();
        navigation.reset();
        home.reset();
        window.reset();
        PlatformTest::TearDown();
    }
    // The default frame is 300 by 170, on which the expected centre of the play button rests.
    std::shared_ptr<MVVideoPosterView> addPoster(const ui::Rect& frame = {20, 100, 300, 170}) {
        auto poster = ui::View::create<MVVideoPosterView>(frame);
        home->view()->addSubview(poster);
        return poster;
    }
    // Writes a one-second clip of 64 by 32 pixels and four frames. An empty clockwise value
    // differs from 0: the first leaves the rotation unset, the second sets it to none. The sides
    // differ in length so that a quarter turn also shows in the picture's size.
    std::filesystem::path video(const std::string& name, std::optional<int> clockwise) {
        test_pattern::Options options;
        options.width = 64;
        options.height = 32;
        options.seconds = 1;
        options.framesPerSecond = 4;
        options.clockwise = clockwise;
        const auto path = sandboxRoot() / name;
        const auto error = test_pattern::writeVideo(path, options);
        // The message is evaluated just when the check fails, which is when the optional holds an
        // error, so reading it here cannot hit an empty value.
        EXPECT_FALSE(error) << *error;
        return path;
    }
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto path = testing_support::screenshotPath(name + ".png");
        EXPECT_TRUE(driver->savePng(path));
        return path;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(PosterTest, PreferredSizes) {
    // Divided as float and then widened, to match kAspect. A double division would give
    // 0.5666666666..., which differs from the eighth decimal on and would fail the exact
    // comparisons below.
    const double f = 17.0F / 30.0F;
    ASSERT_DOUBLE_EQ(MVVideoPosterView::kAspect, 0.5666666626930237);
    const auto landscape = ui::Image::withColor(ui::Color::redColor(), {32, 18});
    const auto portrait = ui::Image::withColor(ui::Color::redColor(), {18, 32});
    const auto square = ui::Image::withColor(ui::Color::redColor(), {20, 20});
    struct Case {
        const char* name;
        ui::ImageRef image;
        double maxWidth;
        ui::Size size;
    };
    // Landscape pictures take the full width and a height of width times f. Portrait, square and
    // missing pictures are upright: above a width of 187 they stop at 187 by 330, otherwise the
    // height is width divided by f. At exactly 187 the division applies and gives slightly more
    // than 330.
    const std::vector<Case> cases = {
        {"landscape", landscape, 300, {300, 300 * f}},
        {"landscape narrow", landscape, 150, {150, 150 * f}},
        {"portrait", portrait, 300, {187, 330}},
        {"portrait narrow", portrait, 150, {150, 150 / f}},
        {"portrait at 187", portrait, 187, {187, 187 / f}},
        {"square", square, 300, {187, 330}},
        {"no image", nullptr, 120, {120, 120 / f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::Rect rect = MVVideoPosterView::preferredLocationMaxWidth(c.maxWidth, c.image);
        EXPECT_EQ(rect.origin, (ui::Point{0, 0}));
        EXPECT_DOUBLE_EQ(rect.size.width, c.size.width);
        EXPECT_DOUBLE_EQ(rect.size.height, c.size.height);
    }
    // The float ratio is a little below 17/30, so 300 * f comes out just under 170.
    EXPECT_LT(300 * f, 170);
    EXPECT_NEAR(150 / f, 264.7, 0.05);
    auto poster = addPoster();
    poster->setImage(landscape);
    EXPECT_DOUBLE_EQ(poster->preferredLocationWithMaxWidth(300).size.height, 300 * f);
    EXPECT_EQ(MVVideoPosterView::preferredHeightWithImage(landscape), 187);
    EXPECT_EQ(MVVideoPosterView::preferredHeightWithImage(square), 330);
    // A natural height of three quarters of the width: 200 gives 150.
    EXPECT_EQ(MVVideoPosterView::preferedNaturalHeightWithWidth(200), 150);
}

TEST_F(PosterTest, WithoutAPosterAddressShowsTheVideosFirstFrameUprightAndReportsItAtOnce) {
    using test_pattern::kBlue, test_pattern::kGreen, test_pattern::kRed, test_pattern::kWhite;
    struct Case {
        std::optional<int> clockwise;
        std::vector<Rgb> quarters; // as shown
    };
    // The colours move with the turn. At 90 degrees clockwise the bottom left quarter, blue, comes
    // to the top left and the top left, red, to the top right; two such turns give the row for
    // 180.
    const std::vector<Case> cases = {
        {std::nullopt, {kRed, kGreen, kBlue, kWhite}}, {0, {kRed, kGreen, kBlue, kWhite}},
        {90, {kBlue, kRed, kWhite, kGreen}},           {180, {kWhite, kBlue, kGreen, kRed}},
        {270, {kGreen, kWhite, kRed, kBlue}},
    };
    auto poster = addPoster();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clockwise.value_or(-1));
        const auto path = video("clip" + std::to_string(c.clockwise.value_or(-1)) + ".mov", c.clockwise);
        std::vector<ui::ImageRef> reported;
        // The block refers to this round's list, so it is replaced before the next video is set.
        poster->setVideoPosterLoadedBlock([&](const ui::ImageRef& image) { reported.push_back(image); });
        poster->setVideoPath(path.string(), std::nullopt);
        // Checked without running the loop: the frame of a local file is read and reported inside
        // setVideoPath.
        ASSERT_EQ(reported.size(), 1u);
        ASSERT_TRUE(reported[0]);
        EXPECT_EQ(poster->image(), reported[0]);
        EXPECT_EQ(poster->videoUrl(), path.string());
        // An empty optional compares unequal to both numbers, so the clip without a rotation
        // counts as not turned.
        const bool turned = c.clockwise == 90 || c.clockwise == 270;
        EXPECT_EQ(reported[0]->pixelWidth(), turned ? 32 : 64);
        EXPECT_EQ(reported[0]->pixelHeight(), turned ? 64 : 32);
        EXPECT_EQ(quarterCentres(reported[0]), c.quarters);
    }
    // The last list the block referred to is gone after the loop, so the block is removed before
    // another video is set.
    poster->setVideoPosterLoadedBlock(nullptr);
    // Reuses the clip written for the 90-degree case, in a frame with upright proportions.
    poster->setVideoPath((sandboxRoot() / "clip90.mov").string(), std::nullopt);
    poster->setFrame(ui::Rect{20, 100, 187, 330});
    screenshot("video_poster_turned");

    // A missing file, or a remote video without a poster (only local files are read), reports nothing to show,
    // at once.
    for (const std::string& path :
         {(sandboxRoot() / "missing.mov").string(), std::string("https://127.0.0.1:9/v.mov")}) {
        SCOPED_TRACE(path);
        std::vector<ui::ImageRef> reported;
        poster->setVideoPosterLoadedBlock([&](const ui::ImageRef& image) { reported.push_back(image); });
        poster->setVideoPath(path, std::nullopt);
        // One report holding null, so an owner waiting for the poster hears about the failure too.
        // The picture from the previous video is cleared as well.
        EXPECT_EQ(reported, std::vector<ui::ImageRef>{nullptr});
        EXPECT_FALSE(poster->image());
        poster->setVideoPosterLoadedBlock(nullptr);
    }
}

TEST_F(PosterTest, APosterAddressIsLoadedAndReportedAndAReusedViewDropsTheEarlierLoad) {
    FakeService service(FakeService::Transport::Tls);
    platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
    service.on("/poster.png",
               FakeReply::bytes(*ui::Image::withColor(ui::Color::blueColor(), {16, 9})->pngData(), "image/png"));
    // Held back so that the view can be given another video while this load is still open.
    service.on("/late.png",
               FakeReply::bytes(*ui::Image::withColor(ui::Color::redColor(), {16, 9})->pngData(), "image/png")
                   .heldUntilReleased());
    auto poster = addPoster();
    std::vector<ui::ImageRef> reported;
    poster->setVideoPosterLoadedBlock([&](const ui::ImageRef& image) { reported.push_back(image); });
    struct Case {
        const char* path;
        bool loaded;
    };
    // The second address has no reply registered, so the load fails and is reported as a null
    // picture.
    for (const auto& c : std::vector<Case>{{"/poster.png", true}, {"/missing.png", false}}) {
        SCOPED_TRACE(c.path);
        reported.clear();
        poster->setVideoPath("https://media.example/v.mp4", service.url(c.path));
        ASSERT_TRUE(loop().runUntil([&] { return !reported.empty(); }));
        EXPECT_EQ(reported[0] != nullptr, c.loaded);
    }

    // The view is reused for a local video while a poster is still on its way: only the frame is reported.
    reported.clear();
    poster->setVideoPath("https://media.example/w.mp4", service.url("/late.png"));
    // Waits until the request has reached the service; otherwise the switch below might happen
    // before there was a load to drop.
    ASSERT_TRUE(loop().runUntil([&] { return service.requestsTo("/late.png").size() == 1; }));
    const auto path = video("local.mov", std::nullopt);
    poster->setVideoPath(path.string(), std::nullopt);
    auto manager = MVWebImageManager::sharedManager();
    // Lets the abandoned load finish, so a wrong report would have had its chance to arrive.
    // Replies are released in each round, and 200 rounds of 0.05 s bound the wait to about 10 s.
    for (int i = 0; i < 200 && manager->loadsInFlight() > 0; ++i) {
        service.releaseHeld();
        loop().runUntil([&] { return manager->loadsInFlight() == 0; }, 0.05);
    }
    runUntilIdle();
    // A second entry would mean that the dropped load still reached the block.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(quarterCentres(poster->image())[0], test_pattern::kRed);
    EXPECT_EQ(poster->image(), reported[0]);
}

TEST_F(PosterTest, PlayOpensThePlaybackScreenForTheVideoAndAlwaysTellsTheBlock) {
    nlohmann::json opened;
    // Stands in for the real playback screen: it keeps the arguments and returns a plain
    // controller for the navigation to push.
    MVScreenRegistry::registerScreen(MVVideoPosterView::kPlaybackScreen, [&](const nlohmann::json& arguments) {
        opened = arguments;
        return std::make_shared<ui::ViewController>();
    });
    auto poster = addPoster();
    window->layoutIfNeeded();
    // The middle of the default 300 by 170 frame, in the poster's own coordinates.
    EXPECT_EQ(poster->playButton()->center(), (ui::Point{150, 85}));
    EXPECT_EQ(poster->playButton()->imageForState(ui::ControlStateNormal),
              QBSkin::sharedManager()->imageForKey("icon_live_play_gray"));
    std::vector<std::string> played;
    poster->setVideoPlayBlock([&](const std::string& url) { played.push_back(url); });

    // No address: nothing opens, the block still hears of the tap.
    ASSERT_TRUE(driver->tap(poster->playButton())) << driver->lastError();
    driver->settle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    // An unset address reaches the block as an empty string.
    EXPECT_EQ(played, std::vector<std::string>{""});

    poster->setVideoPath("https://media.example/v.mp4", std::string("https://media.example/v.jpg"));
    ASSERT_TRUE(driver->tap(poster->playButton()));
    driver->settle();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_TRUE(navigation->topViewController()->hidesBottomBarWhenPushed());
    // The video address is the sole argument passed on; the poster address set above is not part
    // of it.
    EXPECT_EQ(opened, (nlohmann::json{{"video_url", "https://media.example/v.mp4"}}));
    EXPECT_EQ(played, (std::vector<std::string>{"", "https://media.example/v.mp4"}));
}

TEST_F(PosterTest, TheDemoVideoIsTheTestPattern) {
    const std::filesystem::path fixture = std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "files/demo_pattern.mp4";
    auto frame = platform::videoFirstFrame(fixture);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelWidth(), 320);
    EXPECT_EQ(frame->pixelHeight(), 180);
    using test_pattern::kBlue, test_pattern::kGreen, test_pattern::kRed, test_pattern::kWhite;
    // At 320 by 180 the sampled points are (80,45), (240,45), (80,135) and (240,135), which the
    // black square at the left edge must not cover in the first frame.
    EXPECT_EQ(quarterCentres(frame), (std::vector<Rgb>{kRed, kGreen, kBlue, kWhite}));
    // The square starts at the left edge, halfway down.
    EXPECT_EQ(nearestPatternColour(*frame->pixelAt(20, 90)), test_pattern::kBlack);
    // The generator writes it again byte for byte.
    const auto again = sandboxRoot() / "again.mp4";
    ASSERT_FALSE(test_pattern::writeVideo(again, {}));
    EXPECT_EQ(std::filesystem::file_size(again), std::filesystem::file_size(fixture));
}

TEST_F(PosterTest, PlayBarLabelsButtonAndDrag) {
    auto bar = MVPlayerView::playerViewWithFrame(ui::Rect{0, 200, 375, 44});
    ASSERT_TRUE(bar);
    home->view()->addSubview(bar);
    window->layoutIfNeeded();
    auto listener = std::make_shared<PlayerListener>();
    bar->setDelegate(listener);
    EXPECT_EQ(bar->currentLabel()->text(), "00'00''");
    EXPECT_EQ(bar->durationLabel()->text(), "00'00''");
    EXPECT_FALSE(bar->isPlay());
    EXPECT_TRUE(bar->canDrag());
    // The slider fills its container, so the container alone decides its place and size.
    EXPECT_EQ(bar->progressSlider()->frame(), bar->progressSliderContainer()->bounds());

    struct Case {
        double progress;
        int64_t duration;
        const char* elapsed;
        const char* total;
    };
    // Progress is clamped to the end and seconds are cut, not rounded: 0.5 * 125 = 62.5 gives
    // 01'02'', and 1.5 counts as 1. A progress that is not a number shows the full length, and a
    // negative duration counts as zero.
    for (const auto& c : std::vector<Case>{{0.5, 125, "01'02''", "02'05''"},
                                           {1.5, 125, "02'05''", "02'05''"},
                                           {std::nan(""), 60, "01'00''", "01'00''"},
                                           {0.3, -40, "00'00''", "00'00''"}}) {
        SCOPED_TRACE(c.progress);
        bar->setProgress(c.progress, c.duration);
        EXPECT_EQ(bar->currentLabel()->text(), c.elapsed);
        EXPECT_EQ(bar->durationLabel()->text(), c.total);
    }

    auto skin = QBSkin::sharedManager();
    struct Button {
        bool isPlay;
        const char* icon;
        const char* call;
    };
    // The button shows the action on offer, so its icon and callback follow isPlay: a bar at rest
    // offers play, a playing one offers stop.
    for (const auto& b :
         std::vector<Button>{{false, "icon_post_play", "playClicked"}, {true, "icon_post_stop", "stopClicked"}}) {
        SCOPED_TRACE(b.isPlay);
        bar->setIsPlay(b.isPlay);
        EXPECT_EQ(bar->bnPlay()->imageForState(ui::ControlStateNormal), skin->imageForKey(b.icon));
        // The pressed icon has the same key with _hl added, so both images must change together
        // when the state does.
        EXPECT_EQ(bar->bnPlay()->imageForState(ui::ControlStateHighlighted),
                  skin->imageForKey(std::string(b.icon) + "_hl"));
        listener->calls.clear();
        ASSERT_TRUE(driver->tap(bar->bnPlay())) << driver->lastError();
        EXPECT_EQ(listener->calls, std::vector<std::string>{b.call});
        // The bar waits for its owner to say playback really changed.
        EXPECT_EQ(bar->isPlay(), b.isPlay);
    }
    bar->setProgress(0.4, 125);
    screenshot("play_bar_playing");

    // A drag ends in one seek; the labels keep the last step's time.
    listener->calls.clear();
    ASSERT_TRUE(driver->drag(bar->progressSlider()->bnProgress(), {50, 0})) << driver->lastError();
    ASSERT_EQ(listener->calls.size(), 1u);
    // A starts-with test: rfind limited to position 0 matches just at the beginning. The number
    // behind the prefix depends on the slider's width and is left open.
    EXPECT_EQ(listener->calls[0].rfind("progressChanged ", 0), 0u);
    EXPECT_GT(bar->progress(), 0.4);
    // The label follows the dragged progress of the 125 s set earlier, cut to whole seconds.
    EXPECT_EQ(bar->currentLabel()->text(), MVAudioSliderView::stringWithTime(std::trunc(125 * bar->progress())));

    listener->calls.clear();
    bar->setCanDrag(false);
    // The bar passes the setting on to its slider, which is what handles the drag.
    EXPECT_FALSE(bar->progressSlider()->canDrag());
    // The result is ignored on purpose, since what counts is that no seek reaches the delegate.
    driver->drag(bar->progressSlider()->bnProgress(), {50, 0});
    EXPECT_TRUE(listener->calls.empty());
}

} // namespace

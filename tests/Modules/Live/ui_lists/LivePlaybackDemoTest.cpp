// The playback screen on the real media engine against the demo service: Lily's video post, a picture without
// sound, shows its pictures in the screen's video layer and plays to its end.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "LiveUI/MVLivePlayBackViewController.h"
#include "MediaUI/MVAudioPlayer.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/media/FfmpegMediaEngine.h"
#include "platform/net/HttpClient.h"
#include "support/DemoClient.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

using nlohmann::json;

namespace {

// Starts a demo service in a temporary folder, installs the FFmpeg engine with a null sink and
// plays one post through the shared MVAudioPlayer. The fixture builds window, navigation and
// driver; the test signs in, finds the post's address in the service's listing and pushes the
// screen. From there the loop's clock drives playback, so the checks must follow the order of
// play: the picture first, then the end, when the screen leaves the stack.
constexpr char kPlaybackDemoSalt[] = "Vb3Rk8Tw6Nq1Ys5Jm2Hc";

class LivePlaybackDemoTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        service.emplace(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kPlaybackDemoSalt);
        platform::FfmpegMediaEngine::Options options;
        options.output = platform::FfmpegMediaEngine::Output::NullSink;
        platform::MediaEngine::setShared(std::make_shared<platform::FfmpegMediaEngine>(options));
        // The window is 375 by 667 points and a point is two pixels; the pixel lookup in the test
        // relies on the same factor of 2.
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    void TearDown() override {
        // The player is shared by the whole process, so it is stopped while its engine is still
        // installed; setShared(nullptr) below takes the engine away.
        MVAudioPlayer::sharedInstance()->stop();
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        screen.reset();
        driver.reset();
        window.reset();
        navigation.reset();
        platform::MediaEngine::setShared(nullptr);
        service.reset();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Lily's video post's address, as the service lists it.
    std::optional<std::string> lilysVideo() {
        const auto reply = testing_support::demoPost("ugc/live/getall", {{"type", 2}});
        if (!reply.data)
            return std::nullopt;
        std::optional<std::string> found;
        // A std::function, because the lambda calls itself by name and an auto variable can't be
        // used in its own initializer.
        std::function<void(const json&)> look = [&](const json& node) {
            // is_object comes first since value throws on other JSON types. A later match replaces
            // an earlier one, as the walk doesn't stop at the first.
            if (node.is_object() && node.value("title", std::string()) == "Colours and shapes" &&
                node.contains("video") && node["video"].is_string())
                found = node["video"].get<std::string>();
            // Iterating over a plain string or number yields that same value once, so without this
            // check look would call itself without end.
            if (node.is_object() || node.is_array())
                for (const auto& child : node)
                    look(child);
        };
        look(*reply.data);
        return found;
    }

    // Plays on in virtual time until the condition holds; false when it never does.
    bool playUntil(const std::function<bool()>& done) {
        // advance alone covers at most 400 x 0.05 = 20 seconds, so a post that hangs fails the
        // test instead of blocking it.
        for (int step = 0; step < 400 && !done(); ++step) {
            advance(0.05);
            loop().runUntil(done, 0.05);
        }
        return done();
    }

    testing_support::TempDir state;
    std::optional<testing_support::DemoServiceRun> service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVLivePlayBackViewController> screen;
};

} // namespace

TEST_F(LivePlaybackDemoTest, LilysVideoPostShowsItsPicturesAndPlaysToItsEnd) {
    ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1));
    const auto video = lilysVideo();
    ASSERT_TRUE(video);
    EXPECT_EQ(*video, (*service)->baseUrl() + "/files/demo_pattern.mp4");
    screen = MVLivePlayBackViewController::initWithVideoUrl(*video);
    navigation->pushViewController(screen, false);
    driver->settle();
    auto player = MVAudioPlayer::sharedInstance();
    ASSERT_TRUE(loop().runUntil([&] { return player->state() == QBLAudioPlayerStatePlaying; }, 20));
    // Taken once the player plays, so that loading time doesn't count towards the length checked
    // at the end.
    const double started = loop().now();
    ASSERT_TRUE(screen->videoSink());
    ASSERT_EQ(screen->layerPlayer()->videoSink(), screen->videoSink());
    ASSERT_TRUE(playUntil([&] { return screen->layerPlayer()->currentTime().seconds() >= 1; }));
    // Play position and picture are separate conditions; without this wait the screenshot could be
    // taken before the layer has a picture.
    ASSERT_TRUE(loop().runUntil([&] { return screen->playerLayer()->layer().contents() != nullptr; }, 20));
    EXPECT_FALSE(screen->playerLayer()->isHidden());
    EXPECT_EQ(navigation->topViewController(), screen);

    // Laid out, not settled: settling runs the clock on, to the post's end.
    window->layoutIfNeeded();
    const auto file = testing_support::screenshotPath("live_playback_demo_video.png");
    ASSERT_TRUE(driver->savePng(file));
    const auto shot = ui::Image::fromFile(file);
    ASSERT_TRUE(shot);
    // The picture fills the layer's width, letterboxed: its quarters show in the layer's middle band.
    const auto area = driver->visibleRectInWindow(*screen->playerLayer());
    ASSERT_GT(area.width(), 300);
    std::set<std::tuple<int, int, int>> colours;
    const double scale = 2;
    const double middle = area.minY() + area.height() / 2;
    for (double dy : {-60.0, -30.0, 30.0, 60.0})
        for (double x = area.minX() + 10; x < area.minX() + area.width() - 10; x += 20) {
            // Points become pixels here: x = 10 is read at pixel 20. A full width of 375 points
            // gives 18 columns, so 72 samples over the four rows.
            const auto p = shot->pixelAt(static_cast<int>(x * scale), static_cast<int>((middle + dy) * scale));
            ASSERT_TRUE(p);
            // Dividing by 64 sorts a channel into steps 0 to 3, so shades changed a little by
            // video coding still match: 250, 12, 8 becomes 3, 0, 0.
            colours.insert({p->r / 64, p->g / 64, p->b / 64});
        }
    EXPECT_GE(colours.size(), 4u);
    EXPECT_TRUE(colours.count({3, 0, 0})) << "red";
    EXPECT_TRUE(colours.count({0, 3, 0})) << "green";
    EXPECT_TRUE(colours.count({0, 0, 3})) << "blue";

    // The post plays to its end, then the screen closes.
    ASSERT_TRUE(playUntil([&] { return navigation->topViewController() != screen; }));
    EXPECT_GE(loop().now() - started, 2.85);
}

/*
 * Launches the application with a prepared account, splash configuration and image cache, then
 * checks when the splash appears, how it closes, and which action and analytics events follow.
 * What the launch reads has to be in place before launch(), so the helpers that store it come
 * first. Closing has two stages: isShow() turns false when the fade begins, but the window and the
 * hidden status bar last until it ends, so tests ask about both. The splash stays 3 s and fades
 * for 0.5 s, and the tests step the clock across these limits.
 */
#include "LaunchTest.h"

#include "Main/MVSplashActionModel.h"
#include "Main/MVSplashManager.h"
#include "Main/MVSplashView.h"

#include "Base/Services/QBAccountNotifications.h"
#include "Routing/MVRoutingHooks.h"

#include "support/FakeService.h"

#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/kits/Analytics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Takes the place of the route services, so that a splash action of type 1 ends as an entry in a
// list. Only the link is kept; the other three arguments are ignored.
class SharesRecorder : public MVRouteServices {
public:
    void shareLinkWithUrl(const std::string& url, const std::optional<std::string>&, const std::optional<std::string>&,
                          const std::optional<std::string>&) override {
        shared.push_back(url);
    }
    std::vector<std::string> shared;
};

class SplashTest : public LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        shares = std::make_shared<SharesRecorder>();
    }

    // A tap on it shares a link, which the test sees.
    static json splashObject(const std::string& url = kSplashUrl) {
        // The image address given here must be the one passed to cacheSplashImage(), or the splash
        // finds no cached picture and stays away.
        return {{"type", 1}, {"data", {{"url", "https://www.moravin.com/summer"}}}, {"image_url", url}};
    }

    // Brings the splash up for a signed-in user with everything it needs. The account,
    // configuration and image go in before launch(), which decides whether to show it.
    void launchShowing() {
        storeAccount(Stored::User);
        storeSplashConfig(splashObject());
        cacheSplashImage(kSplashUrl);
        launch();
        // Installed after the launch, so that the recorder is the last one installed when the tap
        // comes.
        MVRouteServices::install(shares);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(splash()->isShow());
    }

    static std::shared_ptr<MVSplashManager> splash() { return MVSplashManager::sharedManager(); }

    // The window the splash shows in is on screen.
    static bool splashWindowVisible() {
        // Asks the list of windows instead of the manager, whose isShow() is already false while
        // the window is still fading out.
        for (const auto& window : ui::Window::windowsByLevel())
            if (window->windowLevel() == MVSplashManager::kWindowLevel)
                return true;
        return false;
    }

    // The splash events that reached the analytics service, as "name/tag".
    static std::vector<std::string> splashEvents() {
        // Keeps the order in which the events arrived, so a comparison with a whole list checks
        // order and number too. An event without a tag ends in a bare slash.
        std::vector<std::string> seen;
        for (const auto& event : platform::Analytics::shared().events())
            if (event.name.find("splash") != std::string::npos)
                seen.push_back(event.name + "/" + event.attributes.value("tag", ""));
        return seen;
    }

    // The teacher edition has its own event name and the two student editions share one: the tag
    // "开屏图片展示" gives "t_splash_page/开屏图片展示" for teachers and "s_splash_page/开屏图片展示" for the
    // others.
    static std::string expectedEvent(const std::string& tag) {
        return forEdition(std::string("t_splash_page/"), std::string("s_splash_page/"), std::string("s_splash_page/")) +
               tag;
    }

    std::shared_ptr<SharesRecorder> shares;
};

// The first case has all that is needed and shows the splash; each of the others lacks one thing,
// the image, the configuration or a real user, and must not.
TEST_F(SplashTest, ShownOnlyToARealUserWithTheImageAlreadyCached) {
    const struct {
        const char* name;
        Stored stored;
        bool configured, cached, shown;
    } cases[] = {
        {"user, cached image", Stored::User, true, true, true},
        {"user, image not fetched yet", Stored::User, true, false, false},
        {"user, no splash configured", Stored::User, false, true, false},
        {"guest", Stored::Guest, true, true, false},
        {"signed out", Stored::None, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an application that has not launched yet, so the fixture is taken down
        // and set up by hand. The first round discards the set-up googletest made, and
        // googletest's own TearDown() closes the last round.
        TearDown();
        SetUp();
        // Asked for inside the round, after SetUp(), so that the address belongs to the service
        // this case runs with.
        const std::string url = service->url("/splash/summer.png");
        storeAccount(c.stored);
        if (c.configured)
            storeSplashConfig(splashObject(url));
        if (c.cached)
            cacheSplashImage(url);
        launch();
        EXPECT_EQ(splash()->isShow(), c.shown);
        EXPECT_EQ(splashWindowVisible(), c.shown);
        EXPECT_EQ(ui::Window::isStatusBarHidden(), c.shown);
        // Never fetched while the user waits.
        EXPECT_TRUE(service->requestsTo("/splash/summer.png").empty());
    }
}

TEST_F(SplashTest, TheFetchOfThisStartCachesTheImageForTheNextStart) {
    const std::string url = service->url("/splash/summer.png");
    cacheSplashImage("http://elsewhere.invalid/seed.png"); // only to make PNG bytes to serve
    auto png = MVWebImageManager::sharedManager()->diskCache()->rawForKey(
        MVWebImageManager::cacheKeyForURL("http://elsewhere.invalid/seed.png"));
    ASSERT_TRUE(png);
    service->on("/splash/summer.png", FakeReply::bytes(*png, "image/png"));
    const char* key = forEdition("splash_action_teacher", "splash_action_student", "splash_action_student_junior");
    service->on(apiPath("appconfig/get"),
                FakeReply::envelope({{"version", 2}, {"config", {{key, splashObject(url)}}}}));

    storeAccount(Stored::User);
    launch();
    // The image is not on disk yet, so this start goes on without a splash even though the
    // configuration names one.
    EXPECT_FALSE(splash()->isShow());
    auto disk = MVWebImageManager::sharedManager()->diskCache();
    // Waits for the file in the disk cache and not for the request, because the next start depends
    // on the stored image and a request alone does not prove it was stored.
    ASSERT_TRUE(
        loop().runUntil([&] { return disk->fileURLForKey(MVWebImageManager::cacheKeyForURL(url)).has_value(); }));
    EXPECT_EQ(service->requestsTo("/splash/summer.png").size(), 1u);

    // The disk cache outlasts the restart, so the second launch finds the image and can show it
    // straight away.
    restartProcess();
    launch();
    EXPECT_TRUE(splash()->isShow());
    ASSERT_TRUE(splash()->splashView());
    EXPECT_TRUE(splash()->splashView()->splashImageView()->image());
}

TEST_F(SplashTest, StaysThreeSecondsThenFadesForHalfASecond) {
    launchShowing();
    auto view = splash()->splashView();
    ASSERT_TRUE(view);
    EXPECT_EQ(splashEvents(), std::vector<std::string>{expectedEvent("开屏图片展示")});

    // 2.9 s is just short of the limit, and the 0.1 s that follows brings the clock to exactly 3
    // s, where the fade must begin.
    advance(2.9);
    EXPECT_TRUE(splash()->isShow());
    EXPECT_EQ(view->alpha(), 1);

    advance(0.1);
    EXPECT_FALSE(splash()->isShow());
    EXPECT_EQ(view->alpha(), 0); // the model value; the fade is running
    EXPECT_TRUE(splashWindowVisible());
    EXPECT_TRUE(ui::Window::isStatusBarHidden());

    advance(0.5);
    runUntilIdle();
    EXPECT_FALSE(splashWindowVisible());
    EXPECT_FALSE(view->superview());
    EXPECT_FALSE(splash()->window());
    EXPECT_FALSE(ui::Window::isStatusBarHidden());
    EXPECT_TRUE(shares->shared.empty());
}

TEST_F(SplashTest, ATapRunsTheActionOnceAndTheTimerLaterDoesNothing) {
    launchShowing();
    auto view = splash()->splashView();
    ASSERT_TRUE(view);
    // The splash has a window of its own, so it gets a driver made for that window.
    ui::TestDriver splashDriver(splash()->window());
    ASSERT_TRUE(splashDriver.tap(view->splashImageView())) << splashDriver.lastError();
    EXPECT_EQ(shares->shared, std::vector<std::string>{"https://www.moravin.com/summer"});
    // The splash counts as closed right after the tap, and the link has been shared by then: the
    // action does not wait for the fade.
    EXPECT_FALSE(splash()->isShow());

    driver->settle();
    EXPECT_FALSE(splashWindowVisible());
    advance(5); // past the 3-s timer
    EXPECT_EQ(shares->shared.size(), 1u);
    // One event for showing and one for the tap; a timer that closed the splash a second time
    // could add neither an event nor a share.
    EXPECT_EQ(splashEvents(), (std::vector<std::string>{expectedEvent("开屏图片展示"), expectedEvent("开屏图片点击")}));
}

TEST_F(SplashTest, SkipClosesWithoutTheAction) {
    launchShowing();
    auto skip = splash()->splashView()->bnSkip();
    ASSERT_TRUE(skip);
    EXPECT_EQ(skip->titleForState(ui::ControlStateNormal), "跳过");
    EXPECT_EQ(skip->layer().cornerRadius(), 4);
    ui::TestDriver splashDriver(splash()->window());
    ASSERT_TRUE(splashDriver.tap(splashDriver.findViewWithText("跳过"))) << splashDriver.lastError();
    EXPECT_FALSE(splash()->isShow());
    driver->settle();
    // Goes past the 3 s timer, so an action started late would be seen as well.
    advance(5);
    EXPECT_FALSE(splashWindowVisible());
    EXPECT_TRUE(shares->shared.empty());
    // Skipping reports its own tag and not the one for a tap on the picture.
    EXPECT_EQ(splashEvents(), (std::vector<std::string>{expectedEvent("开屏图片展示"), expectedEvent("点击“跳过”")}));
}

TEST_F(SplashTest, SignOutClosesTheSplashBeforeTheGuideComesAndSignInLeavesIt) {
    launchShowing();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Signing in while the splash is up changes neither the splash nor the root, which stays the
    // tab bar.
    center.post(kNotificationAccountUserDidSignIn);
    EXPECT_TRUE(splash()->isShow());
    EXPECT_TRUE(rootIsTabBar());

    // Filled when the guide screen is made. Comparing it with a list of a single false proves two
    // things at once: the guide was made exactly once, and the splash had already closed by then.
    std::vector<bool> splashShowingWhenGuideMade;
    MVScreenRegistry::registerScreen("MVGuideController", [&](const json&) {
        splashShowingWhenGuideMade.push_back(splash()->isShow());
        return std::make_shared<MVPlaceholderViewController>("MVGuideController", json::object());
    });
    center.post(kNotificationAccountUserDidSignOut);
    EXPECT_EQ(splashShowingWhenGuideMade, std::vector<bool>{false});
    EXPECT_TRUE(rootIsGuide());
    driver->settle();
    EXPECT_FALSE(splashWindowVisible());
}

TEST_F(SplashTest, ModelTakesTheActionFromTypeAndDataAndTheImageByDevice) {
    const json splashJson = {{"type", 1},
                             {"title", "not part of the action"},
                             {"data", {{"url", "https://a.b/c"}}},
                             {"image_url", "https://img/phone.png"},
                             {"image_url_ipad", "https://img/pad.png"}};
    const struct {
        const char* name;
        ui::UserInterfaceIdiom idiom;
        json padUrl;
        std::string expected;
    } cases[] = {
        {"phone", ui::UserInterfaceIdiom::Phone, "https://img/pad.png", "https://img/phone.png"},
        {"pad", ui::UserInterfaceIdiom::Pad, "https://img/pad.png", "https://img/pad.png"},
        {"pad, empty pad image", ui::UserInterfaceIdiom::Pad, "", "https://img/phone.png"},
        {"pad, pad image not a text", ui::UserInterfaceIdiom::Pad, 5, "https://img/phone.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Screen::main().setIdiom(c.idiom);
        auto source = splashJson;
        // Works on a copy, so each case changes only the pad image. The number 5 and the empty
        // text must both fall back to the phone image.
        source["image_url_ipad"] = c.padUrl;
        auto model = MVSplashActionModel::initWithJSONDictionary(source);
        EXPECT_EQ(model->imageUrl(), c.expected);
        ASSERT_TRUE(model->action());
        EXPECT_EQ(model->action()->type(), 1);
        // The source has a title next to type and data, but the action must not pick it up.
        EXPECT_FALSE(model->action()->title());
        EXPECT_EQ(model->action()->dataDic(), source["data"]);
    }
    // The idiom belongs to the shared main screen, so it is put back for the tests that follow.
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);

    // Nothing usable gives an action that does nothing and no image.
    auto empty = MVSplashActionModel::initWithJSONDictionary(json::array());
    // An array has none of the expected keys, yet the model still carries an action, of type 0, so
    // callers get an object and not null.
    EXPECT_EQ(empty->action()->type(), 0);
    EXPECT_EQ(empty->imageUrl(), "");
}

TEST_F(SplashTest, ScreenshotOverTheTabBar) {
    launchShowing();
    // Well inside the 3 s the splash stays, so it is captured before the fade.
    advance(1);
    auto path = screenshot("splash_over_tab_bar");
    ASSERT_FALSE(path.empty());
    auto skip = splash()->splashView()->bnSkip();
    // The skip button keeps 15 points from the right edge: 375 - 15 - 54 = 306.
    EXPECT_EQ(skip->frame(), (ui::Rect{375 - 15 - 54, 30, 54, 28}));
    EXPECT_EQ(splash()->splashView()->frame(), (ui::Rect{0, 0, 375, 667}));
}

} // namespace

/*
 * Launches the application delegate against a fake service and drives it through activation,
 * background, addresses, user activities and termination of its life. Each test stores its sign-in
 * state and sets its recorders or handlers first, then launches, then reads the effects on the
 * window, the requests or the shared managers. The start-up table is compared with the fixed list
 * below, less the steps not built. The clock moves when a test advances it, which lets request
 * stamps be compared exactly. The last test needs no launch: it feeds remote-control events to the
 * application object itself.
 */
#include "LaunchTest.h"

#include "Account/MVAccountManager.h"
#include "Interface/Base/MVViewController.h"
#include "Main/MVApplication.h"
#include "Media/MVAudioPlayer.h"
#include "Routing/MVRouteServices.h"
#include "Routing/MVSchemeHelper.h"

#include "Base/Services/QBAccountNotifications.h"
#include "Funtion/StartUp/GMPraiseManager.h"

#include "support/LogCapture.h"

#include "platform/Analytics.h"
#include "platform/Application.h"
#include "platform/AudioSession.h"
#include "platform/FakeMediaEngine.h"
#include "platform/NotificationCenter.h"
#include "platform/RemoteControlCenter.h"
#include "ui/NavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

using AppDelegateTest = LaunchTest;

// The start-up order of the application, every step named, whether its subsystem is built or not.
const std::vector<std::string> kStartUpOrder = {
    "ignoreBrokenPipe",
    "CrashReport",
    "HotfixManager",
    "statusBar",
    "logs",
    "imageCache",
    "MVCache",
    "MVAnalyticsHelper",
    "MVPayHelper",
    "MVSocialHelper",
    "MVAudioManager",
    "MVOnlineConfigManager",
    "QBAppSettingInfoManager",
    "MVAppConfigManager",
    "MVResourceManager",
    "MVCountryInfoManager",
    "MVAccountManager",
    "MVProfileManager",
    "MVXpnsManager",
    "MVCallManager",
    "MVChatGroupManager",
    "MVChatManager",
    "MVReviewMessageManagers",
    "MVMyReserveManager",
    "MVMyNoteManager",
    "MVChatGroupMyOwnerManager",
    "MVUserBadgeManager",
    "MVUserParameterManager",
    "MVUserInfoManager",
    "QBPushService",
    "MVCheckUpdateManager",
    "MVBannerManager",
    "MVAudioManagerSession",
    "userInterface",
    "MVSplashManager",
    "MVApnsManager",
};

// Steps whose subsystems are not part of the build yet; each leaves this list when its subsystem lands.
const std::set<std::string> kNotBuiltYet = {
    "MVPayHelper",
    "MVSocialHelper",
    "MVProfileManager",
    "MVCallManager",
    "MVChatGroupManager",
    "MVChatManager",
    "MVReviewMessageManagers",
    "MVMyReserveManager",
    "MVMyNoteManager",
    "MVChatGroupMyOwnerManager",
    "MVUserBadgeManager",
    "MVUserInfoManager",
    "MVBannerManager",
};

// Two comparisons: the whole table against the full list, and the steps that really ran against
// that list without the unbuilt ones.
TEST_F(AppDelegateTest, StartUpRunsEveryBuiltStepInOrder) {
    std::vector<std::string> recorded;
    // The recorder is set before the launch, since the steps run during it.
    AppDelegate::setStartUpRecorder([&](std::string_view step) { recorded.emplace_back(step); });
    launch();

    EXPECT_EQ(AppDelegate::startUpStepNames(true), kStartUpOrder);
    std::vector<std::string> expected;
    // Filtering keeps the list's order, so a built step that ran early or late fails the
    // comparison as surely as one that did not run.
    std::copy_if(kStartUpOrder.begin(), kStartUpOrder.end(), std::back_inserter(expected),
                 [](const std::string& step) { return !kNotBuiltYet.count(step); });
    EXPECT_EQ(recorded, expected);

    // What the steps leave behind.
    EXPECT_TRUE(platform::Analytics::shared().started());
    EXPECT_TRUE(platform::log::fileSink());
    EXPECT_FALSE(ui::Window::isStatusBarHidden());
    auto disk = MVWebImageManager::sharedManager()->diskCache();
    // The age limit is 7 × 86400, and the byte limit is 100 × 1024 × 1024.
    EXPECT_EQ(disk->ageLimit(), 604800);
    EXPECT_EQ(disk->byteLimit(), 104857600u);
    EXPECT_TRUE(GMPraisePromptService::shared());
    EXPECT_TRUE(delegate->window()->isKeyWindow());
}

// Only a stored user leads to the tab bar; a stored guest gets the guide just like someone with
// nothing stored.
TEST_F(AppDelegateTest, RootFollowsTheStoredSignInState) {
    const struct {
        Stored stored;
        bool tabBar;
    } cases[] = {{Stored::None, false}, {Stored::Guest, false}, {Stored::User, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        // Takes down the fixture that is up and builds a fresh one, so no case sees the account of
        // the one before. The test framework's own SetUp and TearDown close the pairs at both
        // ends.
        TearDown();
        SetUp();
        // Must come before the launch, which reads the stored account to choose the root.
        storeAccount(c.stored);
        launch();
        EXPECT_EQ(rootIsTabBar(), c.tabBar);
        EXPECT_EQ(rootIsGuide(), !c.tabBar);
        EXPECT_TRUE(delegate->window()->isKeyWindow());
    }
}

TEST_F(AppDelegateTest, UserSignInAndSignOutSwapTheRoot) {
    launch();
    ASSERT_TRUE(rootIsGuide());
    // Kept to compare by identity, as a second guide would look the same.
    auto firstGuide = root();
    auto& center = platform::NotificationCenter::defaultCenter();

    // A guest's sign-up is no reason to leave the guide.
    center.post(kNotificationAccountGuestDidSignUp);
    EXPECT_EQ(root(), firstGuide);

    // The root is checked straight after the post, so the swap happens within the notification and
    // not on a later turn.
    center.post(kNotificationAccountUserDidSignIn);
    EXPECT_TRUE(rootIsTabBar());
    EXPECT_TRUE(delegate->window()->isKeyWindow());

    center.post(kNotificationAccountUserDidSignOut);
    EXPECT_TRUE(rootIsGuide());
    EXPECT_NE(root(), firstGuide); // a new guide, not the old one kept
    EXPECT_TRUE(delegate->window()->isKeyWindow());
}

// The time stamps ("h_ts", milliseconds) of the configuration fetches the fake service received.
std::vector<uint64_t> configFetchTimes(const testing_support::FakeService& service) {
    // Requests without a JSON body are passed over, and one without a stamp counts as 0, which
    // matches no real time in the tests.
    std::vector<uint64_t> times;
    for (const auto& request : service.requestsTo("/mrapi/appconfig/get"))
        if (request.json)
            times.push_back(request.json->value("h_ts", uint64_t{0}));
    return times;
}

TEST_F(AppDelegateTest, ActivationFetchesTheConfigurationOnlyAfterMoreThan300SecondsAway) {
    // Uses the clock's seconds times 1000, cut to whole milliseconds, so the result can equal a
    // request's stamp.
    auto ms = [this] { return static_cast<uint64_t>(clock().now() * 1000.0); };
    const auto launchTime = ms();
    launch();
    ASSERT_TRUE(loop().runUntil([&] { return configFetchTimes(*service).size() == 1; }));
    // The stamp, and not just the count, ties the fetch to the launch.
    EXPECT_EQ(configFetchTimes(*service), std::vector<uint64_t>{launchTime});

    driver->enterBackground();
    EXPECT_EQ(delegate->lastDidEnterBackgroundTimestamp(), clock().now());
    // Exactly 300 seconds is still too short: the limit itself brings no fetch.
    advance(300);
    const auto after300 = ms();
    driver->becomeActive();

    // Going away again sets a new starting time, so the next stay counts 301 seconds and not 601.
    driver->enterBackground();
    advance(301);
    const auto after301 = ms();
    driver->becomeActive();

    // Waits for the stamp of the second return; waiting for a second request alone could be met by
    // a wrong one from the first.
    ASSERT_TRUE(loop().runUntil([&] {
        auto times = configFetchTimes(*service);
        return std::find(times.begin(), times.end(), after301) != times.end();
    }));
    // Gives any further request time to arrive before the counts are final.
    runUntilIdle();
    auto times = configFetchTimes(*service);
    EXPECT_EQ(std::count(times.begin(), times.end(), after300), 0);
    // One fetch from the launch and one from the return after 301 seconds.
    EXPECT_EQ(times.size(), 2u);
}

TEST_F(AppDelegateTest, ActivationsAreCountedForTheRatingPrompt) {
    launch();
    auto praise = GMPraiseManager::sharePraiseManager();
    const auto afterLaunch = praise->becomeActiveTimes();
    // The launch itself counts as the first activation, so the return below makes it 2.
    EXPECT_EQ(afterLaunch, 1);
    driver->enterBackground();
    driver->becomeActive();
    EXPECT_EQ(praise->becomeActiveTimes(), afterLaunch + 1);
}

TEST_F(AppDelegateTest, BackgroundRegistersTheKeepAlive) {
    launch();
    // The capture starts after the launch, so lines logged earlier do not enter the count.
    testing_support::LogCapture log;
    driver->enterBackground();
    auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "VOIP backgrounding accepted"), 1) << log.text();
}

TEST_F(AppDelegateTest, OpenURLOffersSocialThenPaymentThenTheScheme) {
    launch();
    // One address has the application's own scheme and one does not, which separates the last
    // step's answer from those of the kits.
    const std::string ownLink = MVSchemeHelper::applicationScheme() + "://jump/";
    const std::string foreign = "wx1234://pay/?ret=0";
    const struct {
        const char* name;
        std::string url;
        bool socialTakes, paymentTakes;
        std::vector<std::string> asked;
        bool answer;
    } cases[] = {
        {"social takes it", ownLink, true, true, {"social"}, true},
        {"payment takes it", foreign, false, true, {"social", "payment"}, true},
        {"the scheme takes it", ownLink, false, false, {"social", "payment"}, true},
        {"nobody takes it", foreign, false, false, {"social", "payment"}, false},
    };
    // Each round installs new handlers that write to that round's list. In the first case payment
    // would accept too, but must not be asked once social has.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        AppDelegate::setSocialOpenURLHandler([&](const std::string& url) {
            EXPECT_EQ(url, c.url);
            asked.push_back("social");
            return c.socialTakes;
        });
        AppDelegate::setPaymentOpenURLHandler([&](const std::string&) {
            asked.push_back("payment");
            return c.paymentTakes;
        });
        // The answer is true as soon as one of the three takes the address; the order of asking is
        // checked apart from it.
        EXPECT_EQ(delegate->openURL(c.url, "com.example.source"), c.answer);
        EXPECT_EQ(asked, c.asked);
    }

    // The older form asks the social kits alone; without any kit installed nothing takes an address.
    AppDelegate::setPaymentOpenURLHandler([](const std::string&) { return true; });
    // Payment would still accept here, so a false answer shows that the older form does not reach
    // it.
    AppDelegate::setSocialOpenURLHandler(nullptr);
    EXPECT_FALSE(delegate->handleOpenURL(ownLink));
    AppDelegate::setPaymentOpenURLHandler(nullptr);
    // With both handlers gone the scheme is still tried: it takes its own address and leaves the
    // foreign one.
    EXPECT_TRUE(delegate->openURL(ownLink, ""));
    EXPECT_FALSE(delegate->openURL(foreign, ""));
}

class RecordingRouteServices : public MVRouteServices {
public:
    // Notes the id and calls neither callback, so nothing further happens on the screen.
    void getUserProfileWithUserId(int64_t userId, UserSuccess, Failure) override { fetched.push_back(userId); }
    std::vector<int64_t> fetched;
};

TEST_F(AppDelegateTest, EveryUserActivityIsAnsweredButOnlyWebBrowsingIsHandled) {
    storeAccount(Stored::User);
    launch();
    auto services = std::make_shared<RecordingRouteServices>();
    // Installed before the activities are sent, so the profile lookup they cause lands in the
    // recorder.
    MVRouteServices::install(services);
    const std::string link = "https://www.moravin.com/vosel/web/share/applinks.html?type=2&id=77";

    // The same link under another activity type is answered with true but opens nothing.
    EXPECT_TRUE(delegate->continueUserActivity("com.moravin.handoff", link));
    EXPECT_TRUE(services->fetched.empty());
    // The link's id=77 must arrive as the number 77 in a single lookup.
    EXPECT_TRUE(delegate->continueUserActivity(std::string(AppDelegate::kActivityTypeBrowsingWeb), link));
    EXPECT_EQ(services->fetched, std::vector<int64_t>{77});
    EXPECT_TRUE(delegate->continueUserActivity(std::string(AppDelegate::kActivityTypeBrowsingWeb), "https://x.y/"));
}

// Gives an answer different from the delegate's fallback, so the test can tell which of them was
// used.
class RotatingScreen : public MVViewController {
public:
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskAllButUpsideDown; }
};

TEST_F(AppDelegateTest, OrientationsAreTheVisibleScreensWhenItIsOneOfOurs) {
    launch();
    auto window = delegate->window();
    auto rotating = std::make_shared<RotatingScreen>();
    auto navigation = std::make_shared<ui::NavigationController>(rotating);
    window->setRootViewController(navigation);
    driver->settle();
    // The root is a navigation controller, so the delegate has to look through it to the screen on
    // top.
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(window),
              unsigned(ui::InterfaceOrientationMaskAllButUpsideDown));

    // A plain controller that is no MVViewController now covers the rotating one, and the fallback
    // of 2 applies.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver->settle();
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(window), 2u);

    // Without a root there is no screen to ask, and the fallback holds as well.
    window->setRootViewController(nullptr);
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(window), 2u);
}

TEST_F(AppDelegateTest, AudioSessionIsSetUpAndRemoteControlsReachTheSharedPlayer) {
    auto engine = std::make_shared<platform::FakeMediaEngine>();
    // The fake engine is shared before the launch, so the player made later plays through it.
    platform::MediaEngine::setShared(engine);
    launch();
    auto& session = platform::AudioSession::shared();
    EXPECT_EQ(session.category(), platform::AudioSession::CategoryPlayAndRecord);
    // The 12 is 4 + 8, two option bits set together.
    EXPECT_EQ(session.categoryOptions(), 12u);
    EXPECT_TRUE(session.isActive());

    auto player = MVAudioPlayer::sharedInstance();
    auto& remote = platform::RemoteControlCenter::shared();
    player->playOrPausePodcast({std::string("https://media.example/a.aac"), 60, "Hello", "Cat", std::nullopt});
    // The item reports ready by hand; the podcast counts as playing after that.
    engine->lastItem()->becomeReady(60);
    runUntilIdle();
    ASSERT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    // The return value tells whether the event was taken, and the player's state tells that it
    // went to the shared player.
    EXPECT_TRUE(remote.send({2, platform::RemoteControlEvent::Pause}));
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    // A chat voice clip turns the remote controls off: they are dropped.
    player->playOrPauseVoice({std::string("https://media.example/v.aac"), 3});
    EXPECT_FALSE(remote.send({2, platform::RemoteControlEvent::Pause}));
    // The clip was never reported ready, so the player is still buffering; a pause that got
    // through would have changed that.
    EXPECT_EQ(player->state(), QBLAudioPlayerStateBuffering);
}

TEST_F(AppDelegateTest, LifeCycleReachesTheDelegateOnlyWhileItLives) {
    launch();
    // Releasing the delegate is the step under test. The driver goes as well, and the application
    // object is called directly from here on.
    delegate.reset();
    driver.reset();
    // The observers went with the delegate: the host may drive the application on without it.
    platform::Application::shared().enterBackground();
    // What counts is that both calls and the idle run get through with no delegate behind them.
    platform::Application::shared().enterForeground();
    runUntilIdle();
    SUCCEED();
}

} // namespace

namespace {

// Works on an application object of its own, without the launch fixture.
TEST(MVApplicationTest, RemoteControlsReachTheInstalledHandlerUnchanged) {
    MVApplication application;
    EXPECT_TRUE(application.canBecomeFirstResponder());
    application.remoteControlReceivedWithEvent({2, MVRemoteControlEvent::Pause}); // no handler yet: dropped
    std::vector<int64_t> subtypes;
    application.setRemoteControlHandler([&](const MVRemoteControlEvent& event) {
        EXPECT_EQ(event.type, MVRemoteControlEvent::kTypeRemoteControl);
        subtypes.push_back(event.subtype);
    });
    application.remoteControlReceivedWithEvent({2, MVRemoteControlEvent::TogglePlayPause});
    application.remoteControlReceivedWithEvent({2, MVRemoteControlEvent::NextTrack});
    // The pause sent before the handler was set is not in the list: it was dropped, not kept for
    // later delivery.
    EXPECT_EQ(subtypes, (std::vector<int64_t>{103, 104}));
}

} // namespace

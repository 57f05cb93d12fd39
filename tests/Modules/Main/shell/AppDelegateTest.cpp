/*
 * Launches the application delegate for the edition being built and checks its start-up table and
 * its behaviour afterwards. The table is read as data, giving each step's name, needs and whether
 * it is built, and is compared with what a recorder saw during the launch. One long test prepares
 * stored files, replies and deliberately wrong starting values, launches, and then runs one effect
 * check for each built step. The rest launch with a chosen account and drive the delegate by
 * notifications, clock, addresses and the application's life cycle. Recorders, handlers, stored
 * state and replies have to be in place before the launch that uses them.
 */
#include "LaunchTest.h"

#include "Account/MVAccountManager.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Toast/QBToast.h"
#include "Main/MVApplication.h"
#include "Main/MVSplashManager.h"
#include "MainStores/MVBadgeManager.h"
#include "MainStores/MVUserParameterManager.h"
#include "MediaUI/MVAudioPlayer.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVTeacherProfileManager.h"
#include "People/MVUserBadgeManager.h"
#include "People/MVUserLookup.h"
#include "PeopleUI/MVTeacherMyFollowersController.h"
#include "Push/Apns/QBApnsManager.h"
#include "Push/MVPushHooks.h"
#include "Push/PushService/QBPushService.h"
#include "Push/Xpns/MVXpnsManager.h"
#include "Resource/MVCountryInfoManager.h"
#include "Routing/MVRoutingHooks.h"
#include "RoutingUI/MVSchemeHelper.h"

#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Base/Services/QBAccountNotifications.h"
#include "Funtion/StartUp/GMPraiseManager.h"

#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/NotificationCenter.h"
#include "platform/RemoteNotifications.h"
#include "platform/Sandbox.h"
#include "platform/UserDefaults.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/CrashReporter.h"
#include "platform/kits/HotPatch.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FakeMediaEngine.h"
#include "platform/media/RemoteControlCenter.h"
#include "ui/NavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

using AppDelegateTest = LaunchTest;

// Every step names only earlier steps as its needs, and a built step only built ones, so each runs after what it
// relies on; the launch runs the built steps once each, in the table's order, and skips the others.
TEST_F(AppDelegateTest, EveryStartUpStepRunsAfterWhatItNeeds) {
    // Filled while the launch runs, so the recorder has to be set first.
    std::vector<std::string> recorded;
    AppDelegate::setStartUpRecorder([&](std::string_view step) { recorded.emplace_back(step); });
    launch();

    // The table also lists steps that are not built; the launch passes over them, and the list
    // made here does the same.
    const auto steps = AppDelegate::startUpSteps();
    std::vector<std::string> built;
    for (const auto& step : steps)
        if (step.built)
            built.push_back(step.name);
    // Comparing whole lists catches a step that is left out, repeated or moved.
    EXPECT_EQ(recorded, built);

    // One set holds the names passed so far and the other just the built ones, because a need can
    // come earlier in the table and still never run.
    std::set<std::string> earlier;
    std::set<std::string> earlierBuilt;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Sets would hide a repeated name, so it is checked before the insertion.
        EXPECT_FALSE(earlier.contains(step.name)) << "named twice";
        // The step's own name is not yet in the sets, so a step that names itself as a need fails
        // too.
        for (const auto& need : step.needs) {
            EXPECT_TRUE(earlier.contains(need)) << need << " does not come earlier";
            // An unbuilt step may rely on unbuilt ones, since neither runs; a built step may not.
            if (step.built) {
                EXPECT_TRUE(earlierBuilt.contains(need)) << need << " is not built, so it never runs";
            }
        }
        earlier.insert(step.name);
        if (step.built)
            earlierBuilt.insert(step.name);
    }
}

// A subsystem outside the shell gives a step its action: it runs once, in the step's place, and counts as built.
TEST_F(AppDelegateTest, AnInstalledActionRunsInItsStepsPlace) {
    std::vector<std::string> recorded;
    // Shared by both actions below, so a count of 1 covers two rules: the first ran once and the
    // second was not taken.
    int runs = 0;
    AppDelegate::setStartUpRecorder([&](std::string_view step) { recorded.emplace_back(step); });
    AppDelegate::setStartUpAction("MVChatManager", [&] {
        ++runs;
        recorded.emplace_back("action");
    });
    AppDelegate::setStartUpAction("MVAccountManager", [&] { ++runs; }); // has its own: kept
    launch();
    EXPECT_EQ(runs, 1);
    // The recorder is told of a step before its action runs, so the name must be followed at once
    // by "action".
    auto at = std::find(recorded.begin(), recorded.end(), "MVChatManager");
    // These two assertions guard the reads below, which must not go past the end of the list.
    ASSERT_NE(at, recorded.end());
    ASSERT_NE(at + 1, recorded.end());
    EXPECT_EQ(*(at + 1), "action");
    // The step keeps its place in the table even though its action came from outside: the push
    // step still runs before it.
    EXPECT_LT(std::find(recorded.begin(), recorded.end(), "MVXpnsManager"), at);
    const auto steps = AppDelegate::startUpSteps();
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(),
                            [](const auto& step) { return step.name == "MVChatManager" && step.built; }));
}

// What each built step leaves behind, seen from outside: a step that stopped running, or ran without its
// work, fails its own line. A new step needs a line here.
TEST_F(AppDelegateTest, EveryBuiltStartUpStepHasItsEffect) {
    using testing_support::FakeReply;
    // Whatever a previous test or the harness did, the launch must set these itself.
    struct sigaction previousPipe {};
    // Reads the present handler without changing it, so that it can be put back.
    sigaction(SIGPIPE, nullptr, &previousPipe);
    // With the default handler set here, an ignored signal found later can only come from the
    // launch.
    std::signal(SIGPIPE, SIG_DFL);
    // Restores the handler from its destructor, so it also happens when an assertion leaves the
    // test early.
    struct RestorePipe {
        struct sigaction action;
        ~RestorePipe() { sigaction(SIGPIPE, &action, nullptr); }
    } restorePipe{previousPipe};
    // Hidden on purpose: the status bar step then has something to change. The stale preference
    // below serves the same end.
    ui::Window::setStatusBarHidden(true, false);
    platform::UserDefaults::standard().setString("version_preference", "stale");

    const std::string base = "http://127.0.0.1:" + std::to_string(service->port());
    const std::string splashImage = base + "/img/splash.png";
    // Each edition reads its splash under its own key, and the configuration has to use the one
    // that fits this build.
    const char* splashKey =
        forEdition("splash_action_teacher", "splash_action_student", "splash_action_student_junior");
    storeAccount(Stored::User);
    // A previous run stored a splash whose image it cached, a share domain and a downloadable country table; this
    // run's fetch brings the same with a new splash image.
    auto configuration = [&](int version, const std::string& splashUrl) {
        // The version and the splash address differ between the stored and the fetched copy; the
        // share domain and the country table are the same in both.
        return json{
            {"version", version},
            {"config",
             {{"share_domain", "https://share.example"}, {splashKey, {{"type", 1}, {"image_url", splashUrl}}}}},
            {"resource",
             {{"country", {{"url", base + "/res/country.json"}, {"md5", "0123456789abcdef0123456789abcdef"}}}}}};
    };
    // The stored splash can be shown during the launch because its image is already in the cache;
    // the fetched one has to be downloaded first.
    cacheSplashImage(kSplashUrl);
    // The stored form wraps the service's answer in "responseDic" and repeats the version beside
    // it.
    const json stored = {{"responseDic", configuration(1, kSplashUrl)}, {"version", 1}};
    ASSERT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / "MVAppConfigManager", stored.dump()));
    // Version 2 follows the stored version 1 and names an image on the fake service, so its
    // download can be seen as a request.
    service->on(apiPath("appconfig/get"), FakeReply::envelope(configuration(2, splashImage)));
    // Offers 99.0.0 to an application at 1.0.0, which the check for updates turns into a badge on
    // the settings.
    service->on(apiPath("appconfig/version_check"),
                FakeReply::envelope({{"update", 1}, {"ver", "99.0.0"}, {"action", "redone"}}));

    // Listens from before the launch, as some of these notifications are posted during it.
    testing_support::NotificationRecorder posted({kMVCountryInfoManagerUpdatedNotification,
                                                  kMVXpnsManagerDidReceivePushMessageForChatNotification,
                                                  kQBApnsManagerDidReceiveRemoteNotification});
    const json launchNotice = {{"type", 1}};
    // A later step may undo an earlier one's work on purpose (the splash hides the status bar while it shows), so
    // the status bar is also read as each step begins.
    std::map<std::string, bool> statusBarHiddenAtStart;
    // Notes the state before each step does its work, so the entry of the following step shows
    // what the previous one left.
    AppDelegate::setStartUpRecorder(
        [&](std::string_view step) { statusBarHiddenAtStart[std::string(step)] = ui::Window::isStatusBarHidden(); });
    // The delegate is made and launched by hand here, because the launch options must carry a
    // remote notification.
    delegate = AppDelegate::create();
    ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(
        {{platform::RemoteNotifications::LaunchOptionsRemoteNotificationKey, launchNotice}}));
    runUntilIdle();
    // The fixture's driver is made for this window once the launch has settled.
    driver = std::make_unique<ui::TestDriver>(delegate->window());

    const auto steps = AppDelegate::startUpSteps();
    // Finds the named step, then the first built one after it. An unknown name or a last step
    // gives an empty string, and at() then throws instead of reading a wrong entry.
    auto nextBuiltStep = [&](const std::string& name) {
        auto it = std::find_if(steps.begin(), steps.end(), [&](const auto& step) { return step.name == name; });
        // The end is kept as it is and not moved one further, which would be undefined.
        it = std::find_if(it == steps.end() ? it : it + 1, steps.end(), [](const auto& step) { return step.built; });
        return it == steps.end() ? std::string() : it->name;
    };
    // Runs the loop until the path has been requested, and gives false if that does not happen in
    // time.
    auto requested = [&](const std::string& path) {
        return loop().runUntil([&] { return !service->requestsTo(path).empty(); });
    };
    // One check for each step name. The checks also act, posting notifications or showing toasts,
    // and they run in the table's order and not in the map's.
    const std::map<std::string, std::function<void()>> effects = {
        {"ignoreBrokenPipe",
         [] {
             struct sigaction now {};
             sigaction(SIGPIPE, nullptr, &now);
             EXPECT_EQ(now.sa_handler, SIG_IGN);
         }},
        {"CrashReport", [] { EXPECT_TRUE(platform::CrashReporter::shared().started()); }},
        {"HotfixManager", [] { EXPECT_TRUE(platform::HotPatch::shared().started()); }},
        {"statusBar",
         [&] {
             // The first line confirms the hidden starting state; without it the second could pass
             // though the step had done nothing.
             EXPECT_TRUE(statusBarHiddenAtStart.at("statusBar"));
             EXPECT_FALSE(statusBarHiddenAtStart.at(nextBuiltStep("statusBar")));
         }},
        {"logs", [] { EXPECT_TRUE(platform::log::fileSink()); }},
        {"imageCache",
         [] {
             // The age limit is 7 × 86400 and the byte limit 100 × 1024 × 1024.
             auto disk = MVWebImageManager::sharedManager()->diskCache();
             EXPECT_EQ(disk->ageLimit(), 604800);
             EXPECT_EQ(disk->byteLimit(), 104857600u);
         }},
        {"MVCache",
         [&] {
             // The voice cache makes its folder among the caches.
             EXPECT_TRUE(loop().runUntil([] {
                 // The error code keeps a folder that does not exist yet from throwing: the loop
                 // then finds no entry and the search is tried again.
                 std::error_code error;
                 for (const auto& entry : std::filesystem::directory_iterator(platform::Sandbox::caches(), error))
                     if (entry.path().extension() == ".QBLCache")
                         return true;
                 return false;
             }));
         }},
        {"MVAnalyticsHelper", [] { EXPECT_TRUE(platform::Analytics::shared().started()); }},
        {"MVAudioManager",
         [] {
             // The remote controls reach the audio manager through the application object.
             auto& remote = platform::RemoteControlCenter::shared();
             // Receiving is switched on for this check and put back to what it was, as later
             // checks share the control centre.
             const bool wasReceiving = remote.isReceiving();
             remote.beginReceivingRemoteControlEvents();
             EXPECT_TRUE(remote.send({2, platform::RemoteControlEvent::Pause}));
             if (!wasReceiving)
                 remote.endReceivingRemoteControlEvents();
         }},
        {"MVAudioManagerSession",
         [] {
             // Checked apart from the audio manager, since the session is set up by a step of its
             // own.
             auto& session = platform::AudioSession::shared();
             EXPECT_EQ(session.category(), platform::AudioSession::CategoryPlayAndRecord);
             EXPECT_TRUE(session.isActive());
         }},
        {"MVOnlineConfigManager", [] { EXPECT_TRUE(GMPraisePromptService::shared()); }},
        {"QBAppSettingInfoManager",
         [] { EXPECT_EQ(platform::UserDefaults::standard().stringForKey("version_preference"), "1.0.0"); }},
        {"MVAppConfigManager",
         [&] {
             // The stored and the fetched configuration agree on this value, so it holds whichever
             // was applied last.
             EXPECT_EQ(MVUrlManager::shareBaseUrl(), "https://share.example");
             // The launch's activation fetched the configuration, and its splash image went to the image cache.
             EXPECT_TRUE(requested("/img/splash.png"));
         }},
        {"MVResourceManager", [&] { EXPECT_TRUE(requested("/res/country.json")); }},
        {"MVCountryInfoManager", [&] { EXPECT_GE(posted.count(kMVCountryInfoManagerUpdatedNotification), 1u); }},
        {"MVAccountManager",
         [] {
             MVAccountManager::sharedManager()->showToast("bye");
             // The newest toast is the last in the list; others may still be showing from the
             // launch.
             auto toasts = QBToast::visibleToasts();
             // A failed assertion leaves this check alone, before back() is called on an empty
             // list.
             ASSERT_FALSE(toasts.empty());
             EXPECT_EQ(toasts.back()->textLabel()->text(), "bye");
         }},
        {"MVProfileManager",
         [&] {
             // The edition's form, refreshed on the account's data signal (student) or answering the service's
             // status orders (teacher).
             if (MVAppConfigManager::isStudent()) {
                 EXPECT_TRUE(MVStudentProfileManager::sharedManager());
                 // The manager must react to the signal by asking for the profile, so the request
                 // proves it is listening and not just made.
                 platform::NotificationCenter::defaultCenter().post(kNotificationAccountCanUpdateData);
                 EXPECT_TRUE(requested(apiPath("profile/stu/me")));
             } else {
                 // An assertion and not an expectation, because the pointer is followed below.
                 ASSERT_TRUE(MVTeacherProfileManager::sharedManager());
                 // The handler of status orders has to be this very manager, not a second one.
                 EXPECT_EQ(MVTeacherStatusHandler::shared(), MVTeacherProfileManager::sharedManager());
                 // The own followers' title counts the profile's followers.
                 MVTeacherProfileManager::sharedManager()->followerCount = 12;
                 // The number set on the manager comes back through the controller's hook, which
                 // shows that the launch joined the two.
                 EXPECT_EQ(MVTeacherMyFollowersController::ownFollowerCount(), 12);
             }
         }},
        {"MVUserBadgeManager",
         [] {
             // The factory passed here returns null, so a manager can come back only if the launch
             // has already made one.
             EXPECT_TRUE(
                 platform::Shared<MVUserBadgeManager>::get([] { return std::shared_ptr<MVUserBadgeManager>(); }));
         }},
        {"MVXpnsManager",
         [&] {
             // The push service's notice is posted by hand with chat data; the manager must pass
             // it on once as a chat message.
             platform::NotificationCenter::defaultCenter().post(kPushServiceReceivedNoticeMessageNotification, nullptr,
                                                                {{"data", json{{"type", 2001}, {"mid", 200}}}});
             EXPECT_EQ(posted.count(kMVXpnsManagerDidReceivePushMessageForChatNotification), 1u);
         }},
        {"MVUserParameterManager",
         [&] {
             platform::NotificationCenter::defaultCenter().post(kNotificationAccountCanUpdateData);
             // Only a student's settings are fetched; the teacher's manager asks for nothing.
             if (MVAppConfigManager::isStudent())
                 EXPECT_TRUE(requested(apiPath(MVUserParameterManager::kGetNotifySuffix)));
             else
                 EXPECT_TRUE(service->requestsTo(apiPath(MVUserParameterManager::kGetNotifySuffix)).empty());
         }},
        {"MVUserInfoManager",
         [] {
             // The configuration's customer-service user is looked up through the person model.
             EXPECT_TRUE(std::dynamic_pointer_cast<MVUserLookup>(MVUserLookupService::shared()));
         }},
        {"QBPushService", [&] { EXPECT_TRUE(requested(apiPath("route/route"))); }},
        {"MVCheckUpdateManager",
         [&] {
             // The launch's activation checked; a red-dot announcement reached the settings badge.
             EXPECT_TRUE(loop().runUntil([] { return MVBadgeManager::sharedManager()->mySettingBadge() == 1; }));
         }},
        {"userInterface",
         [&] {
             EXPECT_TRUE(rootIsTabBar());
             EXPECT_TRUE(delegate->window()->isKeyWindow());
             // The route from a user to a detail screen is filled in by the launch, so it must now
             // give a controller.
             EXPECT_TRUE(MVUserPageRoute::userDetailControllerWithUser(MVAccountManager::sharedManager()));
         }},
        {"MVSplashManager", [] { EXPECT_TRUE(MVSplashManager::sharedManager()->isShow()); }},
        {"MVApnsManager",
         [&] {
             // The notice in the launch options was announced once. The one delivered below takes
             // the same way and brings the count to 2.
             ASSERT_EQ(posted.count(kQBApnsManagerDidReceiveRemoteNotification), 1u);
             platform::RemoteNotifications::shared().deliverRemoteNotification({{"type", 2}});
             EXPECT_EQ(posted.count(kQBApnsManagerDidReceiveRemoteNotification), 2u);
         }},
    };
    // Unbuilt steps have no effect to look for and are passed over.
    for (const auto& step : steps) {
        if (!step.built)
            continue;
        SCOPED_TRACE(step.name);
        auto effect = effects.find(step.name);
        // A built step without an entry stops the test, naming the step through the trace.
        ASSERT_NE(effect, effects.end()) << "no effect listed";
        effect->second();
    }
}

// The account in storage decides the root at launch: a user gets the tabs, a guest or nobody gets
// the guide.
TEST_F(AppDelegateTest, RootFollowsTheStoredSignInState) {
    const struct {
        Stored stored;
        bool tabBar;
    } cases[] = {{Stored::None, false}, {Stored::Guest, false}, {Stored::User, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stored));
        // Each case needs a new delegate and clean storage, so the fixture is taken down and set
        // up again in the middle of the test.
        TearDown();
        SetUp();
        // Stored ahead of the launch, because the root is chosen while launching.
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
    // Held for the comparison by identity after signing out.
    auto firstGuide = root();
    auto& center = platform::NotificationCenter::defaultCenter();

    // A guest's sign-up is no reason to leave the guide.
    center.post(kNotificationAccountGuestDidSignUp);
    EXPECT_EQ(root(), firstGuide);

    // The new root is there as soon as the post returns; no loop is run in between. The window has
    // to stay the key window through the swap.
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
    // Collects the stamps in the order the service holds the requests. A body without a stamp
    // gives 0, and a request without a JSON body is left out.
    std::vector<uint64_t> times;
    for (const auto& request : service.requestsTo("/mrapi/appconfig/get"))
        if (request.json)
            times.push_back(request.json->value("h_ts", uint64_t{0}));
    return times;
}

TEST_F(AppDelegateTest, ActivationFetchesTheConfigurationOnlyAfterMoreThan300SecondsAway) {
    // Cut to whole milliseconds so that it can be compared for equality with the stamps in the
    // requests.
    auto ms = [this] { return static_cast<uint64_t>(clock().now() * 1000.0); };
    const auto launchTime = ms();
    // The launch's fetch gets a real answer, so the manager can finish it and post its update.
    service->on(apiPath("appconfig/get"), testing_support::FakeReply::envelope({{"version", 1}}));
    // Set up before the launch, or the update could be posted unseen.
    testing_support::NotificationRecorder updates({kMVAppConfigManagerUpdatedNotification});
    launch();
    // Answered, not only received: a fetch still in flight when the clock jumps 300 s would time out and be sent
    // again.
    ASSERT_TRUE(loop().runUntil([&] { return updates.count(kMVAppConfigManagerUpdatedNotification) == 1; }));
    EXPECT_EQ(configFetchTimes(*service), std::vector<uint64_t>{launchTime});

    // The time of leaving is recorded now, and the next activation measures against it.
    driver->enterBackground();
    EXPECT_EQ(delegate->lastDidEnterBackgroundTimestamp(), clock().now());
    // The clock is at the limit itself, 300 seconds, which must not be enough for a fetch.
    advance(300);
    const auto after300 = ms();
    driver->becomeActive();

    // Leaving again starts a new count, so the two stays are not added up: this one is 301 seconds
    // long.
    driver->enterBackground();
    advance(301);
    const auto after301 = ms();
    driver->becomeActive();

    // Looks for the stamp of this return; a count of 2 could also be reached by a fetch that came
    // too early.
    ASSERT_TRUE(loop().runUntil([&] {
        auto times = configFetchTimes(*service);
        return std::find(times.begin(), times.end(), after301) != times.end();
    }));
    // Lets late requests come in, so that the two counts below are final.
    runUntilIdle();
    auto times = configFetchTimes(*service);
    EXPECT_EQ(std::count(times.begin(), times.end(), after300), 0);
    // The launch's fetch and the one after 301 seconds.
    EXPECT_EQ(times.size(), 2u);
}

TEST_F(AppDelegateTest, ActivationsAreCountedForTheRatingPrompt) {
    launch();
    auto praise = GMPraiseManager::sharePraiseManager();
    const auto afterLaunch = praise->becomeActiveTimes();
    // The launch activates the application once, so the prompt's count begins at 1 and the return
    // from the background makes it 2.
    EXPECT_EQ(afterLaunch, 1);
    driver->enterBackground();
    driver->becomeActive();
    EXPECT_EQ(praise->becomeActiveTimes(), afterLaunch + 1);
}

TEST_F(AppDelegateTest, BackgroundRegistersTheKeepAlive) {
    launch();
    // Capturing from here on leaves the launch's log lines out of the count.
    testing_support::LogCapture log;
    driver->enterBackground();
    auto lines = log.lines();
    // Exactly one line: going to the background must not register the keep-alive twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "VOIP backgrounding accepted"), 1) << log.text();
}

TEST_F(AppDelegateTest, OpenURLOffersSocialThenPaymentThenTheScheme) {
    launch();
    // The own scheme lets the last step answer true, while the foreign address can be taken by a
    // kit alone.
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
    // The rows are built so that each stage in turn is the one that takes the address, and the
    // last row has no taker.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> asked;
        // Installed anew in each round, as the handlers refer to that round's list and values.
        AppDelegate::setSocialOpenURLHandler([&](const std::string& url) {
            EXPECT_EQ(url, c.url);
            asked.push_back("social");
            return c.socialTakes;
        });
        AppDelegate::setPaymentOpenURLHandler([&](const std::string&) {
            asked.push_back("payment");
            return c.paymentTakes;
        });
        // The answer and the list of those asked are checked separately: rows two and three give
        // the same pair of both and differ only in who accepted.
        EXPECT_EQ(delegate->openURL(c.url, "com.example.source"), c.answer);
        EXPECT_EQ(asked, c.asked);
    }

    // The older form asks the social kits alone; without any kit installed nothing takes an address.
    AppDelegate::setPaymentOpenURLHandler([](const std::string&) { return true; });
    // With the social handler gone and payment still willing, a false answer below proves that
    // payment was not asked.
    AppDelegate::setSocialOpenURLHandler(nullptr);
    EXPECT_FALSE(delegate->handleOpenURL(ownLink));
    AppDelegate::setPaymentOpenURLHandler(nullptr);
    // The scheme needs no kit, so its own address is still taken.
    EXPECT_TRUE(delegate->openURL(ownLink, ""));
    EXPECT_FALSE(delegate->openURL(foreign, ""));
}

class RecordingRouteServices : public MVRouteServices {
public:
    // Only records the id; as neither callback is called, the routing stays waiting and no screen
    // opens.
    void getUserProfileWithUserId(int64_t userId, UserSuccess, MVErrorFailure) override { fetched.push_back(userId); }
    std::vector<int64_t> fetched;
};

TEST_F(AppDelegateTest, EveryUserActivityIsAnsweredButOnlyWebBrowsingIsHandled) {
    storeAccount(Stored::User);
    launch();
    // Put in after the launch and before the first activity, so the lookups of this test reach the
    // recorder.
    auto services = std::make_shared<RecordingRouteServices>();
    MVRouteServices::install(services);
    const std::string link = "https://www.moravin.com/vosel/web/share/applinks.html?type=2&id=77";

    // An activity of another type gets true as its answer, though its link is not followed.
    EXPECT_TRUE(delegate->continueUserActivity("com.moravin.handoff", link));
    EXPECT_TRUE(services->fetched.empty());
    // Now the type fits, and id=77 in the link becomes one lookup of user 77.
    EXPECT_TRUE(delegate->continueUserActivity(std::string(AppDelegate::kActivityTypeBrowsingWeb), link));
    EXPECT_EQ(services->fetched, std::vector<int64_t>{77});
    EXPECT_TRUE(delegate->continueUserActivity(std::string(AppDelegate::kActivityTypeBrowsingWeb), "https://x.y/"));
}

class RotatingScreen : public MVViewController {
public:
    // Differs from the fallback of 2 that the delegate gives for other screens, so the source of
    // an answer can be told.
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskAllButUpsideDown; }
};

TEST_F(AppDelegateTest, OrientationsAreTheVisibleScreensWhenItIsOneOfOurs) {
    launch();
    auto window = delegate->window();
    auto rotating = std::make_shared<RotatingScreen>();
    auto navigation = std::make_shared<ui::NavigationController>(rotating);
    window->setRootViewController(navigation);
    driver->settle();
    // The answer comes from the screen on top of the navigation controller and not from the root
    // itself.
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(window),
              unsigned(ui::InterfaceOrientationMaskAllButUpsideDown));

    // The covering screen is not an MVViewController, so its own wishes are not asked and the
    // fallback is given.
    navigation->pushViewController(std::make_shared<ui::ViewController>(), false);
    driver->settle();
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(window), 2u);

    // An empty window is allowed and gets the fallback too.
    window->setRootViewController(nullptr);
    EXPECT_EQ(delegate->supportedInterfaceOrientationsForWindow(window), 2u);
}

TEST_F(AppDelegateTest, AudioSessionIsSetUpAndRemoteControlsReachTheSharedPlayer) {
    auto engine = std::make_shared<platform::FakeMediaEngine>();
    // Comes before the launch so that playback runs on the fake, whose items report ready when the
    // test says so.
    platform::MediaEngine::setShared(engine);
    launch();
    auto& session = platform::AudioSession::shared();
    EXPECT_EQ(session.category(), platform::AudioSession::CategoryPlayAndRecord);
    // Two option bits together, 4 + 8.
    EXPECT_EQ(session.categoryOptions(), 12u);
    EXPECT_TRUE(session.isActive());

    auto player = MVAudioPlayer::sharedInstance();
    auto& remote = platform::RemoteControlCenter::shared();
    player->playOrPausePodcast({std::string("https://media.example/a.aac"), 60, "Hello", "Cat", std::nullopt});
    // The podcast has to be ready before it counts as playing, and the pause below needs a playing
    // item.
    engine->lastItem()->becomeReady(60);
    runUntilIdle();
    ASSERT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    // Taken by the audio side and carried out: the return value shows the first, the state the
    // second.
    EXPECT_TRUE(remote.send({2, platform::RemoteControlEvent::Pause}));
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    // A chat voice clip turns the remote controls off: they are dropped.
    player->playOrPauseVoice({std::string("https://media.example/v.aac"), 3});
    EXPECT_FALSE(remote.send({2, platform::RemoteControlEvent::Pause}));
    // Still buffering, as the clip's item has not been made ready and the dropped pause changed
    // nothing.
    EXPECT_EQ(player->state(), QBLAudioPlayerStateBuffering);
}

TEST_F(AppDelegateTest, TerminateWritesTheSavesStillWaiting) {
    launch();
    // Lets more than the debounce's second pass, so saves begun by the launch are written and only
    // the two below are waiting.
    advance(1.1);
    auto file = platform::Sandbox::documents() / "MVUserParameterManager";
    MVUserParameterManager::sharedManager()->setTopUpLineRead(true);
    // Two changes in a row share one file, and both must be in it after the termination.
    MVUserParameterManager::sharedManager()->setCourseUpdateTime(1700000000123);

    // Ends within the debounce's second: the run loop does not turn again.
    delegate->applicationWillTerminate();

    // Read from the disk and not from the manager, whose memory would hold the new values in
    // either case.
    auto text = platform::readFile(file);
    ASSERT_TRUE(text);
    // With exceptions turned off, text that is not JSON gives a discarded value here instead of
    // throwing in the parser.
    auto stored = json::parse(*text, nullptr, false);
    // The fallback values, false and 0, differ from those set above, so a key that was not saved
    // fails the check.
    EXPECT_EQ(stored.value("topUpLineRead", false), true) << *text;
    EXPECT_EQ(stored.value("courseUpdateTime", int64_t(0)), 1700000000123) << *text;
}

TEST_F(AppDelegateTest, LifeCycleReachesTheDelegateOnlyWhileItLives) {
    launch();
    // Started after the launch, so the counts below belong to the cycles alone.
    testing_support::LogCapture log;
    auto praise = GMPraiseManager::sharePraiseManager();
    const auto activations = praise->becomeActiveTimes();
    auto& application = platform::Application::shared();
    // One trip to the background and back through the application object, without the driver, so
    // the same steps can be repeated when the driver is gone.
    auto cycle = [&] {
        application.enterBackground();
        application.enterForeground();
        runUntilIdle();
    };

    // The first cycle has a delegate and shows that both signs, the log line and the activation,
    // do appear.
    cycle();
    EXPECT_EQ(log.count("VOIP backgrounding accepted"), 1u);
    EXPECT_EQ(praise->becomeActiveTimes(), activations + 1);

    // The observers went with the delegate: the host drives the application on and nothing arrives.
    delegate.reset();
    // The driver is not needed further; the second cycle goes to the application alone.
    driver.reset();
    cycle();
    // Both numbers stay where the first cycle left them, so nothing of the second one was handled.
    EXPECT_EQ(log.count("VOIP backgrounding accepted"), 1u);
    EXPECT_EQ(praise->becomeActiveTimes(), activations + 1);
}

} // namespace

namespace {

// Needs no launch, as the application object hands events on by itself.
TEST(MVApplicationTest, RemoteControlsReachTheInstalledHandlerUnchanged) {
    MVApplication application;
    EXPECT_TRUE(application.canBecomeFirstResponder());
    application.remoteControlReceivedWithEvent({2, MVRemoteControlEvent::Pause}); // no handler yet: dropped
    std::vector<int64_t> subtypes;
    // The handler sees the event as it was sent: the 2 given below is the remote-control type, and
    // the subtype is kept for the comparison.
    application.setRemoteControlHandler([&](const MVRemoteControlEvent& event) {
        EXPECT_EQ(event.type, MVRemoteControlEvent::kTypeRemoteControl);
        subtypes.push_back(event.subtype);
    });
    application.remoteControlReceivedWithEvent({2, MVRemoteControlEvent::TogglePlayPause});
    application.remoteControlReceivedWithEvent({2, MVRemoteControlEvent::NextTrack});
    // The toggle and next-track events arrive in order. The earlier pause is absent, so events
    // from before the handler are not stored up.
    EXPECT_EQ(subtypes, (std::vector<int64_t>{103, 104}));
}

} // namespace

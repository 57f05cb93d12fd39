/*
 * Takes the application from launch to termination: it runs an ordered table of start-up steps,
 * builds the window, and forwards life-cycle, notification and URL events to shared managers.
 * create() comes first, because the weak callbacks need a delegate owned by a shared_ptr.
 * didFinishLaunchingWithOptions then walks the table, whose userInterface step creates the window
 * and begins watching the account; from there on, signing in or out swaps the window's root.
 * Handlers and step actions given from outside sit in one shared hooks object rather than in the
 * delegate, so they can be set before a delegate exists.
 */
#include "Main/AppDelegate.h"

#include "Main/MVApplication.h"
#include "Main/MVRootTabBarController.h"
#include "Main/MVSplashManager.h"
#include "MainStores/MVBadgeManager.h"
#include "MainStores/MVUserParameterManager.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "AppConfig/MVOnlineConfigManager.h"
#include "AppConfig/QBAppSettingInfoManager.h"
#include "Base/QBPendingSaves.h"
#include "MediaUI/MVAudioManager.h"
#include "MediaUI/MVAudioPlayer.h"
#include "People/MVProfileManager.h"
#include "People/MVTeacherProfileManager.h"
#include "People/MVUserBadgeManager.h"
#include "People/MVUserInfoManager.h"
#include "People/MVUserLookup.h"
#include "PeopleUI/MVPeoplePresenters.h"
#include "PeopleUI/MVTeacherMyFollowersController.h"
#include "Push/Apns/MVApnsManager.h"
#include "Push/Apns/MVLocalNotificationManager.h"
#include "Push/MVPushHooks.h"
#include "Push/PushService/QBPushService.h"
#include "Push/Xpns/MVXpnsManager.h"
#include "Resource/MVCheckUpdateManager.h"
#include "Resource/MVCountryInfoManager.h"
#include "Resource/MVResourceManager.h"
#include "Resource/MVUrlConfiguration.h"
#include "RoutingUI/MVActionPerformer.h"
#include "RoutingUI/MVJumpHelper.h"
#include "RoutingUI/MVPageJumpHelper.h"
#include "RoutingUI/MVSchemeHelper.h"

#include "Interface/Alert/MVPraisePromptService.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/MVStyle.h"
#include "Interface/Toast/MVNoticePresenter.h"
#include "WebImage/MVWebImageManager.h"

#include "Funtion/Cache/MVCache.h"
#include "Funtion/StartUp/CrashReport.h"
#include "Funtion/StartUp/GMPraiseManager.h"
#include "Funtion/StartUp/HotfixManager.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"
#include "platform/media/RemoteControlCenter.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include <spdlog/spdlog.h>

#include <csignal>
#include <functional>
#include <map>

namespace {

// Both names are keys into MVScreenRegistry. If nothing can be made for a key,
// setRootForSignInState has to cope with a null screen.
constexpr char kRootTabBarClass[] = "MVRootTabBarController";
constexpr char kGuideClass[] = "MVGuideController";

// Process-wide hooks, dropped between tests with the other shared instances.
struct AppDelegateHooks {
    AppDelegate::OpenURLHandler social;
    AppDelegate::OpenURLHandler payment;
    AppDelegate::StartUpRecorder recorder;
    // The transparent comparator lets installedAction search with a string_view without building a
    // string.
    std::map<std::string, AppDelegate::StartUpAction, std::less<>> actions;
};

// The reference is valid only while the shared instance lives, so ask again each time instead of
// storing it.
AppDelegateHooks& hooks() {
    return *platform::Shared<AppDelegateHooks>::get();
}

// Gives null both for a step without an entry and for one whose stored action is empty, so setting
// an empty action takes the step out again. The pointer leads into the map; map nodes do not move,
// so it stays good while a running action installs actions for other steps.
const AppDelegate::StartUpAction* installedAction(std::string_view step) {
    auto& actions = hooks().actions;
    auto it = actions.find(step);
    return it != actions.end() && it->second ? &it->second : nullptr;
}

// One step of the start-up. A step of a subsystem that is not part of the build yet has no action: it keeps
// its place in the order and is skipped.
struct StartUpStep {
    const char* name;
    // The earlier steps whose work this one relies on.
    std::vector<const char*> needs;
    // A plain function pointer, so the table's lambdas can't capture anything; what they need
    // comes in as arguments or from shared instances. Null leaves the step to an action set
    // through setStartUpAction.
    void (*run)(AppDelegate& delegate, const nlohmann::json& launchOptions);
};

// The byte limit set here is also the size that applicationDidEnterBackground later trims the disk
// cache to. Without a disk cache there is nothing to limit.
void touchImageCache() {
    auto images = MVWebImageManager::sharedManager();
    if (auto disk = images->diskCache()) {
        disk->setAgeLimit(MVWebImageManager::kMaxCacheAge);
        disk->setByteLimit(MVWebImageManager::kMaxDiskBytes);
    }
}

// The audio manager, with the remote controls routed platform -> application object -> manager, and the tab
// bar's now-playing mark asking the shared player.
void installAudio() {
    MVAudioManager::sharedManager();
    platform::RemoteControlCenter::shared().setHandler([](const platform::RemoteControlEvent& event) {
        MVApplication::sharedApplication()->remoteControlReceivedWithEvent({event.type, event.subtype});
    });
    MVApplication::sharedApplication()->setRemoteControlHandler([](const MVRemoteControlEvent& event) {
        MVAudioManager::sharedManager()->handleRemoteControlReceivedWithEvent({event.type, event.subtype});
    });
    MVRootTabBarController::setNowPlayingCheck([] { return MVAudioPlayer::sharedInstance()->isPlayingWithTitle(); });
}

// The own profile, with what the account, the red dots and the notice dispatcher ask of the teacher's form.
void installProfile() {
    installPeoplePresenters();
    MVProfileManager::sharedManager();
    // There may be no teacher manager. The presenters and the profile manager are then still set
    // up, and the teacher's hooks below are left out.
    auto teacher = MVTeacherProfileManager::sharedManager();
    if (!teacher)
        return;
    MVTeacherStatusHandler::install(teacher);
    // This callback and the two after it look the manager up again on each call instead of
    // capturing it, so they don't keep an old instance alive, and each copes with null by itself.
    MVAccountManager::sharedManager()->setTeacherProfileRefresher([] {
        if (auto profile = MVTeacherProfileManager::sharedManager())
            profile->updateProfile();
    });
    MVBadgeManager::sharedManager()->setTeacherVerifyStatusSource([] {
        auto profile = MVTeacherProfileManager::sharedManager();
        // Without a manager the status reads as approved, so its absence is not reported to the
        // badges as an unfinished verification.
        return profile ? profile->verifyStatus : MVTeacherProfileManager::kVerifyApproved;
    });
    MVTeacherMyFollowersController::setFollowerCountSource([] {
        auto profile = MVTeacherProfileManager::sharedManager();
        return profile ? profile->followerCount : int64_t{0};
    });
}

} // namespace

// The order is the contract; each step names the earlier steps it relies on (the account must exist before
// the push connection binds, the configuration before the splash reads it).
struct AppDelegateStartUp {
    // The needs lists are not consulted while starting up: runStartUp goes by position alone, and
    // startUpSteps() hands the lists out for inspection. When moving a step, keep it below every
    // step it names and above those that name it. For example, MVSplashManager must stay after
    // both userInterface and MVAppConfigManager. The list is built once, on the first call, and
    // shared by all delegates, which is why the delegate is passed to each step.
    static const std::vector<StartUpStep>& steps() {
        static const std::vector<StartUpStep> list = {
            {"ignoreBrokenPipe", {}, [](AppDelegate&, const nlohmann::json&) { std::signal(SIGPIPE, SIG_IGN); }},
            {"CrashReport", {}, [](AppDelegate&, const nlohmann::json&) { CrashReport::start(); }},
            {"HotfixManager",
             {"CrashReport"},
             [](AppDelegate&, const nlohmann::json&) { HotfixManager::sharedManager()->start(); }},
            {"statusBar",
             {},
             [](AppDelegate&, const nlohmann::json&) { ui::Window::setStatusBarHidden(false, false); }},
            {"logs",
             {},
             [](AppDelegate&, const nlohmann::json&) {
                 platform::log::Options options;
                 options.rollInterval = 86400;
                 options.maxFiles = 7;
                 platform::log::start(options);
             }},
            {"imageCache", {}, [](AppDelegate&, const nlohmann::json&) { touchImageCache(); }},
            {"MVCache", {}, [](AppDelegate&, const nlohmann::json&) { MVCache::sharedCache(); }},
            {"MVAnalyticsHelper",
             {},
             [](AppDelegate&, const nlohmann::json&) {
                 MVAnalyticsHelper::sharedManager();
                 MVAnalyticsHelper::installService();
             }},
            {"MVPayHelper", {}, nullptr},
            {"MVSocialHelper", {}, nullptr},
            {"MVAudioManager", {}, [](AppDelegate&, const nlohmann::json&) { installAudio(); }},
            {"MVOnlineConfigManager",
             {},
             [](AppDelegate&, const nlohmann::json&) {
                 MVOnlineConfigManager::sharedManager();
                 // The prompt service gets a question rather than a value, so it sees the
                 // configuration as it stands when it asks, not as it was at launch.
                 GMPraisePromptService::install(std::make_shared<MVPraisePromptService>(
                     [] { return MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion(); }));
             }},
            {"QBAppSettingInfoManager",
             {},
             [](AppDelegate&, const nlohmann::json&) { QBAppSettingInfoManager::setSettingInfo(); }},
            {"MVAppConfigManager",
             {"imageCache"},
             [](AppDelegate&, const nlohmann::json&) {
                 auto config = MVAppConfigManager::sharedManager();
                 // The splash image is fetched here, never while the user waits for it.
                 config->setImagePrefetcher([](const std::string& url) {
                     // The result is ignored: the load is made for its effect on the image cache,
                     // which is why this step comes after imageCache has set the limits.
                     MVWebImageManager::sharedManager()->loadImageWithURL(
                         url, MVWebImageOptionNone, [](const ui::ImageRef&, std::optional<MVWebImageError>) {});
                 });
                 MVUrlConfiguration::install();
             }},
            {"MVResourceManager",
             {"MVAppConfigManager"},
             [](AppDelegate&, const nlohmann::json&) { MVResourceManager::sharedManager(); }},
            {"MVCountryInfoManager",
             {"MVResourceManager"},
             [](AppDelegate&, const nlohmann::json&) { MVCountryInfoManager::sharedManager(); }},
            {"MVAccountManager", {}, [](AppDelegate&, const nlohmann::json&) { MVAccountManager::sharedManager(); }},
            {"MVProfileManager", {"MVAccountManager"}, [](AppDelegate&, const nlohmann::json&) { installProfile(); }},
            {"MVXpnsManager", {}, [](AppDelegate&, const nlohmann::json&) { MVXpnsManager::sharedManager(); }},
            {"MVCallManager", {"MVAccountManager", "MVXpnsManager"}, nullptr},
            {"MVChatGroupManager", {"MVAccountManager"}, nullptr},
            {"MVChatManager", {"MVAccountManager", "MVXpnsManager"}, nullptr},
            {"MVReviewMessageManagers", {"MVAccountManager"}, nullptr},
            {"MVMyReserveManager", {"MVAccountManager"}, nullptr},
            {"MVMyNoteManager", {"MVAccountManager"}, nullptr},
            {"MVChatGroupMyOwnerManager", {"MVChatGroupManager"}, nullptr},
            {"MVUserBadgeManager",
             {"MVAccountManager"},
             [](AppDelegate&, const nlohmann::json&) { MVUserBadgeManager::sharedManager(); }},
            {"MVUserParameterManager",
             {"MVAccountManager"},
             [](AppDelegate&, const nlohmann::json&) { MVUserParameterManager::sharedManager(); }},
            // The cache follows the account (its aliases are the account's own); the look-up answers the
            // configuration's customer-service user once the configuration is fetched.
            {"MVUserInfoManager",
             {"MVAccountManager"},
             [](AppDelegate&, const nlohmann::json&) {
                 MVUserInfoManager::sharedManager();
                 MVUserLookup::install();
             }},
            {"QBPushService",
             {"MVAccountManager", "MVXpnsManager"},
             [](AppDelegate&, const nlohmann::json&) { QBPushService::sharedInstance()->start(); }},
            // Only created: it checks on every activation, the launch's included.
            {"MVCheckUpdateManager",
             {"MVOnlineConfigManager"},
             [](AppDelegate&, const nlohmann::json&) {
                 auto update = MVCheckUpdateManager::sharedManager();
                 // The update manager is given a callback for its badge, so it reports a number
                 // without having to know the badge manager.
                 update->setSettingBadgeSetter(
                     [](int64_t badge) { MVBadgeManager::sharedManager()->setMySettingBadge(badge); });
             }},
            {"MVBannerManager", {"MVAppConfigManager"}, nullptr},
            {"MVAudioManagerSession",
             {"MVAudioManager"},
             [](AppDelegate&, const nlohmann::json&) { MVAudioManager::sharedManager()->configSession(); }},
            {"userInterface",
             {"MVAccountManager", "MVUserParameterManager"},
             [](AppDelegate& delegate, const nlohmann::json&) {
                 // The route and the action performer are installed before any screen is built, so
                 // the first screen can already use them.
                 MVPageJumpHelper::installUserPageRoute();
                 MVActionPerformer::install();
                 delegate.buildUserInterface();
             }},
            {"MVSplashManager",
             {"userInterface", "MVAppConfigManager"},
             [](AppDelegate&, const nlohmann::json&) { MVSplashManager::sharedManager()->showSplashView(); }},
            {"MVApnsManager",
             {"userInterface", "QBPushService"},
             [](AppDelegate& delegate, const nlohmann::json& launchOptions) {
                 MVJumpHelper::installForRemoteNotifications();
                 MVApnsManager::sharedManager();
                 auto& remote = platform::RemoteNotifications::shared();
                 // Both handlers are set before the launch options are handed over below, so a
                 // token or payload arriving from then on has a receiver. They hold the delegate
                 // weakly, because the shared notification object can outlive it.
                 remote.setDeviceTokenHandler(
                     platform::weakCall(delegate.weak_from_this(), [](AppDelegate& self, const std::string& token) {
                         self.didRegisterForRemoteNotificationsWithDeviceToken(token);
                     }));
                 remote.setRemoteNotificationHandler(platform::weakCall(
                     delegate.weak_from_this(), [](AppDelegate& self, const nlohmann::json& payload) {
                         self.didReceiveRemoteNotification(payload);
                     }));
                 // Last in the table: a launch from a notification may lead to a screen, and by
                 // now the window and its root have been set up.
                 QBApnsManager::didFinishLaunchingWithOptions(launchOptions);
             }},
        };
        return list;
    }
};

// The observers are added here and not in the constructor, because weak_from_this is empty until a
// shared_ptr owns the object. Calling new directly, instead of make_shared, also works with a
// constructor that is not public.
std::shared_ptr<AppDelegate> AppDelegate::create() {
    MV_CHECK_MAIN_LOOP();
    std::shared_ptr<AppDelegate> delegate(new AppDelegate());
    delegate->observeApplication();
    return delegate;
}

AppDelegate::~AppDelegate() {
    // Dropping window_ gives up only this reference, so the window is hidden explicitly in case
    // something else still holds it. It is null if the userInterface step never ran.
    if (window_)
        window_->setHidden(true);
}

// An empty handler removes the current one; openURL then goes straight on to the payment handler.
void AppDelegate::setSocialOpenURLHandler(OpenURLHandler handler) {
    MV_CHECK_MAIN_LOOP();
    hooks().social = std::move(handler);
}
void AppDelegate::setPaymentOpenURLHandler(OpenURLHandler handler) {
    MV_CHECK_MAIN_LOOP();
    hooks().payment = std::move(handler);
}
// Replaces an earlier action for the same step. It takes effect only for a step whose run is null,
// since the table's own function wins, and the name is not checked against the table: an unknown
// name is stored and never run. Set it before the launch reaches the step.
void AppDelegate::setStartUpAction(std::string_view step, StartUpAction action) {
    MV_CHECK_MAIN_LOOP();
    hooks().actions[std::string(step)] = std::move(action);
}
void AppDelegate::setStartUpRecorder(StartUpRecorder recorder) {
    MV_CHECK_MAIN_LOOP();
    hooks().recorder = std::move(recorder);
}

// The last field tells whether the step would run if the launch came now, so it can change between
// calls: MVPayHelper has no function in the table and reports false until an action is installed
// under that name.
std::vector<AppDelegate::StartUpStepInfo> AppDelegate::startUpSteps() {
    MV_CHECK_MAIN_LOOP();
    std::vector<StartUpStepInfo> steps;
    for (const auto& step : AppDelegateStartUp::steps())
        steps.push_back(
            {step.name, {step.needs.begin(), step.needs.end()}, step.run != nullptr || installedAction(step.name)});
    return steps;
}

// ---- launch

bool AppDelegate::didFinishLaunchingWithOptions(const nlohmann::json& launchOptions) {
    MV_CHECK_MAIN_LOOP();
    if (launched_) {
        spdlog::warn("the application finished launching twice; the second call is ignored");
        return true;
    }
    // Set before the steps run, so a second call made from inside a step is ignored too.
    launched_ = true;
    // Before any step: the cores show their toasts, waits and alerts through it from the first one on.
    MVNoticePresenter::install();
    runStartUp(launchOptions);
    // The platform application starts out active and posts no activation of its own for the launch.
    platform::RunLoop::main().post([] {
        // The state is read when the posted task runs, not when it is queued, so an application
        // that has left the active state by then gets no false activation. Posting also lets the
        // whole start-up finish before the observers hear of it; applicationDidBecomeActive is one
        // of them.
        if (platform::Application::shared().applicationState() == platform::ApplicationState::Active)
            platform::NotificationCenter::defaultCenter().post(platform::Application::DidBecomeActiveNotification);
    });
    return true;
}

void AppDelegate::runStartUp(const nlohmann::json& launchOptions) {
    for (const auto& step : AppDelegateStartUp::steps()) {
        // Looked up when the step's turn comes, so an earlier step can still install the action of
        // a later one.
        const StartUpAction* installed = step.run ? nullptr : installedAction(step.name);
        if (!step.run && !installed)
            continue;
        // Recorded before the step runs, so the last recorded name is the step that was under way
        // if the launch stops. Skipped steps are not recorded. The copy lets a recorder replace
        // itself.
        if (auto recorder = hooks().recorder)
            recorder(step.name);
        if (step.run)
            step.run(*this, launchOptions);
        else
            (*installed)();
    }
}

// Runs within the userInterface step, after the account manager exists. The sign-in state is first
// read directly, and observeAccount then covers later changes; a sign-in from before this point is
// therefore seen by the read, not by a notification.
void AppDelegate::buildUserInterface() {
    MVStyle::customizeSystemControls();
    window_ = ui::View::create<ui::Window>(ui::Screen::main().bounds());
    setRootForSignInState(MVAccountManager::sharedManager()->isUserSignIn());
    observeAccount();
}

// Needs window_ to exist. The tab bar controller becomes the root as it is, while the guide is
// wrapped in a navigation controller, and only if it could be made: a null guide leaves root null
// instead of producing an empty navigation stack.
void AppDelegate::setRootForSignInState(bool userSignedIn) {
    std::shared_ptr<ui::ViewController> root;
    if (userSignedIn) {
        root = MVScreenRegistry::makeScreen(kRootTabBarClass);
    } else if (auto guide = MVScreenRegistry::makeScreen(kGuideClass)) {
        root = std::make_shared<MVNavigationController>(std::move(guide));
    }
    if (!root) {
        // Keeping the old root beats an empty window.
        spdlog::error("no root screen for the {} state", userSignedIn ? "signed-in" : "signed-out");
        if (window_->rootViewController())
            return;
    }
    // A null root gets this far only when the window had none before, as at launch; the window is
    // then still made key and visible.
    window_->setRootViewController(std::move(root));
    window_->makeKeyAndVisible();
}

void AppDelegate::observeAccount() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Starts from an empty list, so building the interface again does not leave two sets of
    // observers that would each swap the root.
    accountTokens_.clear();
    accountTokens_.push_back(
        center.addObserver(kNotificationAccountUserDidSignIn, nullptr,
                           platform::weakCall(weak_from_this(), [](AppDelegate& self, const platform::Notification&) {
                               self.setRootForSignInState(true);
                           })));
    accountTokens_.push_back(
        center.addObserver(kNotificationAccountUserDidSignOut, nullptr,
                           platform::weakCall(weak_from_this(), [](AppDelegate& self, const platform::Notification&) {
                               // The splash belongs to the signed-in user: it goes before the guide comes.
                               MVSplashManager::sharedManager()->removeSplashView();
                               self.setRootForSignInState(false);
                           })));
}

void AppDelegate::observeApplication() {
    using platform::Application;
    auto& center = platform::NotificationCenter::defaultCenter();
    auto observe = [&](const std::string& name, void (AppDelegate::*operation)()) {
        // Kept apart from accountTokens_, which observeAccount clears; these tokens have to stay
        // for the delegate's whole life.
        applicationTokens_.push_back(center.addObserver(
            name, nullptr,
            platform::weakCall(weak_from_this(), [operation](AppDelegate& self, const platform::Notification&) {
                (self.*operation)();
            })));
    };
    observe(Application::DidEnterBackgroundNotification, &AppDelegate::applicationDidEnterBackground);
    observe(Application::WillEnterForegroundNotification, &AppDelegate::applicationWillEnterForeground);
    observe(Application::DidBecomeActiveNotification, &AppDelegate::applicationDidBecomeActive);
    // Another application returning to this one: a payment or social kit's outcome.
    Application::shared().setReturnURLHandler(
        [weak = weak_from_this()](const std::string& url, const std::string& sourceApplication) {
            // With the delegate gone the URL is reported as not handled.
            auto self = weak.lock();
            return self && self->openURL(url, sourceApplication);
        });
}

// ---- life cycle

void AppDelegate::applicationDidEnterBackground() {
    MV_CHECK_MAIN_LOOP();
    auto& application = platform::Application::shared();
    // Its only work is the push check; nothing else is safe to do while suspended.
    const bool accepted =
        application.setKeepAliveTimeout(kKeepAliveTimeout, [] { QBPushService::sharedInstance()->checkPushService(); });
    if (accepted)
        spdlog::info("VOIP backgrounding accepted");

    // First the cache's own clean-up, then a trim by date down to the byte limit that
    // touchImageCache set at start-up.
    auto images = MVWebImageManager::sharedManager();
    images->cleanDisk();
    if (auto disk = images->diskCache())
        disk->trimToSizeByDate(disk->byteLimit(), [](const WZDiskCache::Ref&) {});

    // Read by applicationDidBecomeActive to decide on a configuration refresh, so both must use
    // the same run loop clock.
    lastDidEnterBackgroundTimestamp_ = platform::RunLoop::main().now();
}

// Ends the keep-alive set on entering the background, so the push check no longer runs from it
// while the application is in front.
void AppDelegate::applicationWillEnterForeground() {
    MV_CHECK_MAIN_LOOP();
    platform::Application::shared().clearKeepAliveTimeout();
}

// Not among the notifications observeApplication subscribes to, so it takes effect only when
// called directly.
void AppDelegate::applicationWillTerminate() {
    MV_CHECK_MAIN_LOOP();
    // Settings, chat drafts and read marks, the user cache: each waits a second before writing.
    QBPendingSaves::flushAll();
}

void AppDelegate::applicationDidBecomeActive() {
    MV_CHECK_MAIN_LOOP();
    GMPraiseManager::sharePraiseManager()->applicationDidBecomeActive();
    // Always true for the first activation: the stamp is still 0.
    if (platform::RunLoop::main().now() - lastDidEnterBackgroundTimestamp_ > kConfigRefreshInterval)
        MVAppConfigManager::sharedManager()->updateConfig();
}

// ---- notifications

void AppDelegate::didReceiveLocalNotification(const platform::LocalNotification& notification) {
    MV_CHECK_MAIN_LOOP();
    MVLocalNotificationManager::sharedManager()->didReceiveLocalNotification(notification);
}

void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenBytes) {
    MV_CHECK_MAIN_LOOP();
    // Without a manager the token is dropped; it is not kept for later.
    if (auto manager = MVApnsManager::sharedManager())
        manager->didRegisterForRemoteNotificationsWithDeviceToken(tokenBytes);
}

void AppDelegate::didReceiveRemoteNotification(const nlohmann::json& payload) {
    MV_CHECK_MAIN_LOOP();
    if (auto manager = MVApnsManager::sharedManager())
        manager->handlerNotification(payload);
}

// ---- addresses

bool AppDelegate::handleOpenURL(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    auto social = hooks().social;
    return social && social(url);
}

// The first handler that returns true ends the search, so a handler must return false for
// addresses that are not its own, or those after it never see them. What neither takes goes to
// MVSchemeHelper, whose answer becomes the result.
bool AppDelegate::openURL(const std::string& url, const std::string& /*sourceApplication*/) {
    MV_CHECK_MAIN_LOOP();
    // Copies: a handler may replace itself.
    auto social = hooks().social;
    if (social && social(url))
        return true;
    auto payment = hooks().payment;
    if (payment && payment(url))
        return true;
    return MVSchemeHelper::handleOpenURL(url);
}

bool AppDelegate::continueUserActivity(const std::string& activityType, const std::string& webpageURL) {
    MV_CHECK_MAIN_LOOP();
    if (activityType == kActivityTypeBrowsingWeb)
        MVSchemeHelper::handleUniversalLinks(webpageURL);
    // True even for an activity type that was ignored, so the result does not tell whether a page
    // was opened.
    return true;
}

// The screen in front decides, whichever window is asked about. If there is none, or it does not
// derive from MVViewController, the cast gives null and the answer is portrait.
unsigned AppDelegate::supportedInterfaceOrientationsForWindow(const std::shared_ptr<ui::Window>& /*window*/) const {
    MV_CHECK_MAIN_LOOP();
    auto current = QBViewControllerUtils::currentViewController();
    if (auto screen = std::dynamic_pointer_cast<MVViewController>(current))
        return screen->supportedInterfaceOrientations();
    return ui::InterfaceOrientationMaskPortrait;
}

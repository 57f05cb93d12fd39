#pragma once

#include "platform/NotificationCenter.h"
#include "platform/RemoteNotifications.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ui {
class Window;
}

// The application delegate: starts every process-wide service in one fixed order, builds the one window with
// the root that fits the sign-in state (the tab bar for a user, the guide in a navigation controller
// otherwise), swaps that root on the user's sign-in and sign-out, and hands the platform's life-cycle,
// notification, URL and orientation calls to their owners. Main run loop only.
//
// The life-cycle calls arrive when the host drives platform::Application: the delegate observes the
// application's notifications from its creation on, so a host drives the application and does not call the
// life-cycle operations below itself (they would run twice). As on the phone, the launch's own "became active" follows
// on the next turn of the main loop (the platform application starts out active and would post none).
//
// The roots come from the screen registry ("MVRootTabBarController", "MVGuideController"): the program
// registers the shell's and the sign-in flow's screens before the launch.
class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    // Period of the background keep-alive handler.
    static constexpr double kKeepAliveTimeout = 600;
    // An activation fetches the configuration again only after a longer stay in the background.
    static constexpr double kConfigRefreshInterval = 300;
    // The platform's activity type of a universal link.
    static constexpr std::string_view kActivityTypeBrowsingWeb = "NSUserActivityTypeBrowsingWeb";

    static std::shared_ptr<AppDelegate> create();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // ---- platform calls

    // The start-up sequence; answers true.
    bool didFinishLaunchingWithOptions(const nlohmann::json& launchOptions);
    std::shared_ptr<ui::Window> window() const { return window_; }

    // Keep-alive registration, image-cache clean-up and the time stamp.
    void applicationDidEnterBackground();
    // Cancels the keep-alive handler.
    void applicationWillEnterForeground();
    // Counts the activation for the rating prompt; fetches the configuration after more than 300 s away.
    void applicationDidBecomeActive();
    void applicationWillResignActive() {}
    // Writes every debounced save still waiting: the process ends without another turn of the run loop.
    void applicationWillTerminate();

    void didReceiveLocalNotification(const platform::LocalNotification& notification);
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenBytes);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& /*error*/) {}
    void didReceiveRemoteNotification(const nlohmann::json& payload);

    // The older form: the social kits alone.
    bool handleOpenURL(const std::string& url);
    // Social kits, then payment kits; the first that takes the address ends it; otherwise the URL scheme.
    bool openURL(const std::string& url, const std::string& sourceApplication);
    // A web-browsing activity goes to the universal links; every activity is answered true.
    bool continueUserActivity(const std::string& activityType, const std::string& webpageURL);
    // The visible screen's own orientations when it is one of the application's screens, else portrait.
    unsigned supportedInterfaceOrientationsForWindow(const std::shared_ptr<ui::Window>& window) const;

    // Seconds since 1970 of the last entry into the background; 0 before the first. Memory only.
    double lastDidEnterBackgroundTimestamp() const { return lastDidEnterBackgroundTimestamp_; }

    // ---- what other subsystems plug in

    // Returning addresses of the outside kits, each answering whether it took the address. None until the
    // social and payment subsystems install theirs.
    using OpenURLHandler = std::function<bool(const std::string& url)>;
    static void setSocialOpenURLHandler(OpenURLHandler handler);
    static void setPaymentOpenURLHandler(OpenURLHandler handler);

    // The action of a start-up step whose subsystem lies outside the shell (the chat manager's, for one): it runs
    // in that step's place. A step with an action of its own keeps it.
    using StartUpAction = std::function<void()>;
    static void setStartUpAction(std::string_view step, StartUpAction action);

    // Told the name of each start-up step as it runs, in order; for tests.
    using StartUpRecorder = std::function<void(std::string_view step)>;
    static void setStartUpRecorder(StartUpRecorder recorder);
    // One start-up step: its name, the earlier steps it relies on, and whether it runs (a step of a subsystem not
    // built yet keeps its place and is skipped, neither run nor recorded).
    struct StartUpStepInfo {
        std::string name;
        std::vector<std::string> needs;
        bool built = false;
    };
    // Every start-up step, in order.
    static std::vector<StartUpStepInfo> startUpSteps();

private:
    friend struct AppDelegateStartUp;
    AppDelegate() = default;

    void runStartUp(const nlohmann::json& launchOptions);
    void buildUserInterface();
    // The tab bar for a signed-in user, else the guide screen in a navigation controller.
    void setRootForSignInState(bool userSignedIn);
    void observeApplication();
    void observeAccount();

    std::shared_ptr<ui::Window> window_;
    double lastDidEnterBackgroundTimestamp_ = 0;
    bool launched_ = false;
    std::vector<platform::NotificationToken> applicationTokens_;
    std::vector<platform::NotificationToken> accountTokens_;
};

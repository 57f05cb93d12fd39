#pragma once

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class ApplicationState { Active, Inactive, Background };

// The application's life cycle and facts. The host (or a test) drives the transitions; each posts its
// notification on the default notification centre. Main run loop only.
class Application {
public:
    static inline const std::string DidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static inline const std::string WillResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static inline const std::string DidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    static inline const std::string WillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    static inline const std::string DidReceiveMemoryWarningNotification =
        "UIApplicationDidReceiveMemoryWarningNotification";

    // The phone's shortest keep-alive interval; shorter ones are refused.
    static constexpr double kMinimumKeepAliveTimeout = 600;

    static Application& shared();

    Application() = default;
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Starts active.
    ApplicationState applicationState() const { return state_; }

    // Each does nothing when already in the target state. enterBackground resigns first when active;
    // enterForeground becomes active after the will-enter-foreground notification.
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    void receiveMemoryWarning();

    // Recorded in openedURLs(); the handler, when set, answers whether the address was opened.
    using OpenURLHandler = std::function<bool(const std::string& url)>;
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    void setOpenURLHandler(OpenURLHandler handler) { openURLHandler_ = std::move(handler); }

    // Another application opening this one with an address: a payment or social app handing back its outcome
    // in the address of this application's scheme. The application delegate answers whether it took it; no one
    // takes it without a handler.
    using ReturnURLHandler = std::function<bool(const std::string& url, const std::string& sourceApplication)>;
    bool openedFromApplication(const std::string& url, const std::string& sourceApplication);
    void setReturnURLHandler(ReturnURLHandler handler) { returnURLHandler_ = std::move(handler); }

    // Runs handler every interval seconds while the application is in the background. False (and nothing
    // installed) for an empty handler or an interval under kMinimumKeepAliveTimeout.
    bool setKeepAliveTimeout(double interval, std::function<void()> handler);
    void clearKeepAliveTimeout();

    int64_t applicationIconBadgeNumber() const { return badgeNumber_; }
    void setApplicationIconBadgeNumber(int64_t number) { badgeNumber_ = number; }
    bool idleTimerDisabled() const { return idleTimerDisabled_; }
    // Tells the idle-timer switch, with the new value, on every change: the window host keeps the desktop's
    // screen saver off while the application asks the phone not to lock.
    void setIdleTimerDisabled(bool disabled) {
        MV_CHECK_MAIN_LOOP();
        if (disabled == idleTimerDisabled_)
            return;
        idleTimerDisabled_ = disabled;
        if (idleTimerSwitch_)
            idleTimerSwitch_(disabled);
    }
    void setIdleTimerSwitch(std::function<void(bool disabled)> onChange) { idleTimerSwitch_ = std::move(onChange); }
    // The status bar's orientation, numbered as ui::InterfaceOrientation (0 unknown, 1 portrait, 2 upside
    // down, 3 landscape-right, 4 landscape-left); a rotation, or a test simulating one, sets it.
    int statusBarOrientation() const { return statusBarOrientation_; }
    void setStatusBarOrientation(int orientation) { statusBarOrientation_ = orientation; }

private:
    void post(const std::string& name);
    void startKeepAliveTimer();
    void stopKeepAliveTimer();

    ApplicationState state_ = ApplicationState::Active;
    std::vector<std::string> openedURLs_;
    OpenURLHandler openURLHandler_;
    ReturnURLHandler returnURLHandler_;
    double keepAliveInterval_ = 0;
    std::function<void()> keepAliveHandler_;
    TimerRef keepAliveTimer_;
    int64_t badgeNumber_ = 0;
    bool idleTimerDisabled_ = false;
    std::function<void(bool)> idleTimerSwitch_;
    int statusBarOrientation_ = 1;
};

} // namespace platform

/*
 * Moves the application between active, inactive and background and announces the moves through
 * the default notification center. The moves build on one another: entering the background first
 * resigns active, and entering the foreground ends by becoming active. A keep-alive timer is
 * started only in the background, from a handler and interval kept between visits there. The state
 * has no lock, so the entry points check that they run on the main loop.
 */
#include "platform/Application.h"

#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"

namespace platform {

Application& Application::shared() {
    MV_CHECK_MAIN_LOOP();
    return *Shared<Application>::get();
}

// The timer's callback holds a plain this, so the timer must be invalidated before the object
// goes.
Application::~Application() {
    stopKeepAliveTimer();
}

void Application::post(const std::string& name) {
    NotificationCenter::defaultCenter().post(name);
}

void Application::becomeActive() {
    MV_CHECK_MAIN_LOOP();
    if (state_ == ApplicationState::Active)
        return;
    if (state_ == ApplicationState::Background) {
        enterForeground(); // ends active
        return;
    }
    state_ = ApplicationState::Active;
    post(DidBecomeActiveNotification);
}

void Application::resignActive() {
    MV_CHECK_MAIN_LOOP();
    if (state_ != ApplicationState::Active)
        return;
    // Observers still see the application active, as "will" says.
    post(WillResignActiveNotification);
    state_ = ApplicationState::Inactive;
}

void Application::enterBackground() {
    MV_CHECK_MAIN_LOOP();
    if (state_ == ApplicationState::Background)
        return;
    // Does nothing when already inactive, so the "will resign" notification goes out only on
    // leaving the active state.
    resignActive();
    state_ = ApplicationState::Background;
    startKeepAliveTimer();
    post(DidEnterBackgroundNotification);
}

void Application::enterForeground() {
    MV_CHECK_MAIN_LOOP();
    if (state_ != ApplicationState::Background)
        return;
    stopKeepAliveTimer();
    post(WillEnterForegroundNotification);
    // Must leave Background before the next call: becomeActive would otherwise come straight back
    // here without end.
    state_ = ApplicationState::Inactive;
    becomeActive();
}

void Application::receiveMemoryWarning() {
    MV_CHECK_MAIN_LOOP();
    post(DidReceiveMemoryWarningNotification);
}

bool Application::openURL(const std::string& url) {
    MV_CHECK_MAIN_LOOP();
    // Recorded whatever the handler answers; with no handler the URL counts as opened.
    openedURLs_.push_back(url);
    auto handler = openURLHandler_; // the handler may replace itself
    return handler ? handler(url) : true;
}

bool Application::openedFromApplication(const std::string& url, const std::string& sourceApplication) {
    MV_CHECK_MAIN_LOOP();
    auto handler = returnURLHandler_; // the handler may replace itself
    return handler && handler(url, sourceApplication);
}

bool Application::setKeepAliveTimeout(double interval, std::function<void()> handler) {
    MV_CHECK_MAIN_LOOP();
    // The negated comparison refuses NaN as well as short intervals.
    if (!handler || !(interval >= kMinimumKeepAliveTimeout))
        return false;
    // startKeepAliveTimer leaves a valid timer alone, so the old one has to go for the new
    // interval to count.
    stopKeepAliveTimer();
    keepAliveInterval_ = interval;
    keepAliveHandler_ = std::move(handler);
    if (state_ == ApplicationState::Background)
        startKeepAliveTimer();
    return true;
}

void Application::clearKeepAliveTimeout() {
    MV_CHECK_MAIN_LOOP();
    stopKeepAliveTimer();
    keepAliveHandler_ = nullptr;
    keepAliveInterval_ = 0;
}

void Application::startKeepAliveTimer() {
    if (!keepAliveHandler_ || (keepAliveTimer_ && keepAliveTimer_->isValid()))
        return;
    // The handler is read at each firing, so clearing it from inside the handler is safe.
    keepAliveTimer_ = RunLoop::main().scheduleTimer(
        keepAliveInterval_, true,
        [this](Timer&) {
            if (auto handler = keepAliveHandler_)
                handler();
        },
        RunLoopMode::Common);
}

void Application::stopKeepAliveTimer() {
    if (auto timer = std::move(keepAliveTimer_))
        timer->invalidate();
}

} // namespace platform

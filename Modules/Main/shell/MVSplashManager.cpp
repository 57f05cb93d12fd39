/*
 * Shows the configured splash in a window of its own and takes it down again. showSplashView
 * checks the conditions, builds the window and starts a timer; the timer, a tap and the skip
 * button all end in removeSplashView, where isShow_ lets only the first of them act. The status
 * bar is hidden for the splash and restored once the fade has finished.
 */
#include "Main/MVSplashManager.h"

#include "Account/MVAccountManager.h"
#include "Analytics/MVAnalyticsHelper.h"
#include "AppConfig/MVAppConfigManager.h"
#include "WebImage/MVWebImageManager.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"
#include "ui/Screen.h"
#include "ui/ViewController.h"

std::shared_ptr<MVSplashManager> MVSplashManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVSplashManager>::get();
}

bool MVSplashManager::isShowSplash() {
    MV_CHECK_MAIN_LOOP();
    auto splash = MVAppConfigManager::sharedManager()->splashActionModel();
    // Each call replaces the stored model, or clears it when no splash is configured, so this
    // query also changes what a later tap would run.
    splashActionModel_ = splash ? MVSplashActionModel::initWithJSONDictionary(*splash) : nullptr;
    if (!splashActionModel_ || splashActionModel_->imageUrl().empty())
        return false;
    auto disk = MVWebImageManager::sharedManager()->diskCache();
    // Nothing is downloaded here: an image not yet on disk means no splash this time.
    return disk && disk->fileURLForKey(MVWebImageManager::cacheKeyForURL(splashActionModel_->imageUrl())).has_value();
}

void MVSplashManager::showSplashView() {
    MV_CHECK_MAIN_LOOP();
    // isShowSplash comes last because it replaces the model; a repeated call during a splash stops
    // at isShow_ and leaves the shown action alone.
    if (isShow_ || !MVAccountManager::sharedManager()->isUserSignIn() || !isShowSplash())
        return;
    auto view = MVSplashView::splashViewWithActionModel(splashActionModel_);
    if (!view)
        return;
    view->setDelegate(weak_from_this());
    // This reference is weak, so the local pointer keeps the view alive until the window's
    // hierarchy takes it.
    splashView_ = view;

    ui::Window::setStatusBarHidden(true);
    window_ = ui::View::create<ui::Window>(ui::Screen::main().bounds());
    window_->setRootViewController(std::make_shared<ui::ViewController>());
    window_->setWindowLevel(kWindowLevel);
    window_->setHidden(false);
    window_->rootViewController()->view()->addSubview(view);
    isShow_ = true;

    report("s_tag_开屏图片展示", "t_tag_开屏图片展示");

    // If a tap closes the splash after 1 s, this still fires at 3 s and returns at once because
    // isShow_ is false.
    platform::RunLoop::main().dispatchAfter(
        kShowDuration, platform::weakCall(weak_from_this(), [](MVSplashManager& self) { self.removeSplashView(); }));
}

void MVSplashManager::removeSplashView() {
    MV_CHECK_MAIN_LOOP();
    if (!isShow_)
        return;
    // Cleared before the fade, so a second trigger during those 0.5 s cannot start another one.
    isShow_ = false;
    auto view = splashView_.lock();
    auto window = window_;
    auto finish = [this, view, window](bool) {
        if (view)
            view->removeFromSuperview();
        if (window)
            window->setHidden(true);
        // A later splash (none today) may have taken the slot meanwhile.
        if (window_ == window)
            window_.reset();
        ui::Window::setStatusBarHidden(false);
    };
    // With the view already gone there is nothing to fade, but the window and status bar still
    // need restoring.
    if (!view) {
        finish(true);
        return;
    }
    ui::View::animateWithDuration(
        kFadeDuration, [view] { view->setAlpha(0); },
        [weak = weak_from_this(), finish](bool finished) {
            // finish uses a raw this, so it runs only while the manager still exists.
            if (weak.lock())
                finish(finished);
        });
}

void MVSplashManager::actionClickedAtSplashView(MVSplashView& /*splashView*/) {
    MV_CHECK_MAIN_LOOP();
    if (splashActionModel_ && splashActionModel_->action())
        splashActionModel_->action()->onAction();
    removeSplashView();
    report("s_tag_开屏图片点击", "t_tag_开屏图片点击");
}

void MVSplashManager::skipClickedAtSplashView(MVSplashView& /*splashView*/) {
    MV_CHECK_MAIN_LOOP();
    removeSplashView();
    report("s_tag_点击“跳过”", "t_tag_点击“跳过”");
}

void MVSplashManager::report(const char* studentTag, const char* teacherTag) {
    // Both events go out on every call; the user's role is not tested here.
    MVAnalyticsHelper::studentEvent("s_splash_page", std::string(studentTag));
    MVAnalyticsHelper::teacherEvent("t_splash_page", std::string(teacherTag));
}

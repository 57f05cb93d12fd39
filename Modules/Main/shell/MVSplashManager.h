#pragma once

#include "Main/MVSplashActionModel.h"
#include "Main/MVSplashView.h"

#include "ui/Window.h"

#include <memory>

// The splash a signed-in user sees at start-up: the configured image over everything for 3 s, closed with a
// 0.5-s fade by the timer, a tap on the image (which runs its action first), the skip button or the user's
// sign-out, whichever comes first. Offered once per process. Main run loop only.
class MVSplashManager : public MVSplashViewDelegate, public std::enable_shared_from_this<MVSplashManager> {
public:
    static constexpr double kShowDuration = 3;
    static constexpr double kFadeDuration = 0.5;
    // One above the alerts.
    static constexpr double kWindowLevel = 2001;

    static std::shared_ptr<MVSplashManager> sharedManager();

    // Only for a real user (not a guest) with the configured image already on disk.
    void showSplashView();
    // Fades the splash out; does nothing when it is not showing.
    void removeSplashView();
    // Takes the configuration's current splash and answers whether its image is in the image disk cache.
    bool isShowSplash();

    bool isShow() const { return isShow_; }
    const std::shared_ptr<MVSplashActionModel>& splashActionModel() const { return splashActionModel_; }
    std::shared_ptr<MVSplashView> splashView() const { return splashView_.lock(); }
    const std::shared_ptr<ui::Window>& window() const { return window_; }

    void actionClickedAtSplashView(MVSplashView& splashView) override;
    void skipClickedAtSplashView(MVSplashView& splashView) override;

private:
    static void report(const char* studentTag, const char* teacherTag);

    std::shared_ptr<MVSplashActionModel> splashActionModel_;
    std::weak_ptr<MVSplashView> splashView_;
    std::shared_ptr<ui::Window> window_;
    bool isShow_ = false;
};

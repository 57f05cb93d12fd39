/*
 * Shows one shared progress hud at a time, over a window or a given view. The static calls go
 * through the shared manager, whose show replaces the current hud; the caption and hide calls then
 * act on whichever hud was shown last.
 */
#include "Interface/Hub/QBHub.h"

#include "platform/MainLoopChecker.h"

#include "ui/Window.h"

std::shared_ptr<ui::View> QBHub::applicationWindow() {
    MV_CHECK_MAIN_LOOP();
    for (auto& window : ui::Window::windows())
        if (window->windowLevel() == ui::kWindowLevelNormal)
            return window;
    // Falls back to the key window when no window is at the normal level.
    return ui::Window::keyWindow();
}

void QBHub::showHudOnWindow(const std::optional<std::string>& caption, const ui::ImageRef&, bool acitivity,
                            double autoHideTime) {
    MV_CHECK_MAIN_LOOP();
    sharedManager()->show(applicationWindow(), caption, acitivity, autoHideTime);
}

void QBHub::showHudOnView(const std::shared_ptr<ui::View>& view, const std::optional<std::string>& caption,
                          const ui::ImageRef&, bool acitivity, double autoHideTime) {
    MV_CHECK_MAIN_LOOP();
    sharedManager()->show(view, caption, acitivity, autoHideTime);
}

void QBHub::showHubOnWindow() {
    MV_CHECK_MAIN_LOOP();
    // No caption and a time of 0: the spinner stays until it is hidden or replaced.
    showHudOnWindow(std::nullopt, nullptr, true, 0);
}

void QBHub::show(const std::shared_ptr<ui::View>& host, const std::optional<std::string>& caption, bool activity,
                 double autoHideTime) {
    // The old hud must be hidden before hud_ is overwritten, because later hide calls reach only
    // the hud stored there.
    if (hud_)
        hud_->hide(false);
    // A null host therefore still hides the previous hud but shows no new one.
    if (!host)
        return;
    hud_ = ui::View::create<QBProgressHUD>(host);
    host->addSubview(hud_);
    hud_->setCaption(caption);
    hud_->setMode(activity ? QBProgressHUD::Mode::Indeterminate : QBProgressHUD::Mode::Text);
    // Both forms leave their host when hidden, so no invisible overlays pile up on a screen.
    hud_->setRemoveFromSuperViewOnHide(true);
    hud_->show(true);
    if (autoHideTime > 0)
        hud_->hideAfterDelay(true, autoHideTime);
}

void QBHub::setCaption(const std::string& caption) {
    MV_CHECK_MAIN_LOOP();
    if (auto& hud = sharedManager()->hud_)
        hud->setCaption(caption);
}

// Does nothing if no hud was ever shown. hud_ keeps its pointer afterwards, so a repeated call
// reaches the same hud again.
void QBHub::hideHud() {
    MV_CHECK_MAIN_LOOP();
    if (auto& hud = sharedManager()->hud_)
        hud->hide(true);
}

void QBHub::hideHudAfter(double seconds) {
    MV_CHECK_MAIN_LOOP();
    if (auto& hud = sharedManager()->hud_)
        hud->hideAfterDelay(true, seconds);
}

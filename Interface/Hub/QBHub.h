#pragma once

#include "Interface/Hub/QBProgressHUD.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"
#include "ui/Image.h"

#include <memory>
#include <optional>
#include <string>

// The one progress overlay of the application: at most one is up at a time, and showing a new one takes the
// previous away at once. Screens show it over the application's window while a request runs. Main run loop
// only.
class QBHub {
public:
    // Made once, of the class asked first.
    template <class T = QBHub> static std::shared_ptr<QBHub> sharedManager() {
        MV_CHECK_MAIN_LOOP();
        return platform::Shared<QBHub>::get([] { return std::make_shared<T>(); });
    }
    virtual ~QBHub() = default;

    // Over the application's window. The image is not used. A spinner when activity is set, else the caption
    // alone; hidden (with a fade) after autoHideTime seconds when that is above 0.
    static void showHudOnWindow(const std::optional<std::string>& caption, const ui::ImageRef& image, bool acitivity,
                                double autoHideTime);
    // The same over the given view.
    static void showHudOnView(const std::shared_ptr<ui::View>& view, const std::optional<std::string>& caption,
                              const ui::ImageRef& image, bool acitivity, double autoHideTime);
    // A spinner without caption over the window, until hidden.
    static void showHubOnWindow();
    // Of the last overlay.
    static void setCaption(const std::string& caption);
    // Fade the last overlay out (now or after the delay); nothing when none was ever shown.
    static void hideHud();
    static void hideHudAfter(double seconds);

    // The last overlay shown, kept after it hid.
    const std::shared_ptr<QBProgressHUD>& hud() const { return hud_; }

    // The application delegate's window: the first window at the normal level, else the key window.
    static std::shared_ptr<ui::View> applicationWindow();

private:
    void show(const std::shared_ptr<ui::View>& host, const std::optional<std::string>& caption, bool activity,
              double autoHideTime);

    std::shared_ptr<QBProgressHUD> hud_;
};

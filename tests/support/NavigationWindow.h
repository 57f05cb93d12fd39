#pragma once
// A screen test's window with a navigation stack over a home screen, and the driver that taps it.

#include "support/PhoneWindow.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Toast/MVNoticePresenter.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <memory>
#include <utility>

namespace testing_support {

// Fixtures take this in beside their test base and push the screens they test onto `navigation`.
struct NavigationWindow {
    // A fresh window of the width: 1024 points tall on a pad, 667 on a phone.
    void useScreen(double width, bool pad, std::shared_ptr<MVViewController> root = nullptr) {
        useScreen(width, pad ? 1024 : 667, pad, std::move(root));
    }
    // A fresh window of that size over a plain home screen, or over `root` when given.
    void useScreen(double width, double height, bool pad, std::shared_ptr<MVViewController> root = nullptr,
                   double scale = 2) {
        driver.reset();
        window.reset();
        window = makeScreenWindow(width, height, pad, scale);
        home = root ? std::move(root) : std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // As the shell does at start-up, so the cores' toasts show on this window.
        MVNoticePresenter::install();
    }
    // The window and its screens go before the test's base tears the program down.
    void closeScreen() {
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace testing_support

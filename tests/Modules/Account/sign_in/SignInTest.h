/*
 * Gives sign-in tests a live window, a driver to tap it with, and helpers that read what is on
 * show: toasts, the hub and screenshots, plus the recorded analytics tags. SetUp stores the guest
 * account, builds the window, subscribes to the sign-in notification, and creates the driver last,
 * once the guide is in place. When a user signs in, the observer notes the toasts and makes `tabs`
 * the root, so tests can tell a finished sign-in by the window's root. TearDown undoes this in
 * turn before the base class cleans up.
 */
#pragma once

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"

#include "Login/MVGuideController.h"
#include "Login/MVLoginController.h"
#include "Login/MVSelectRegionController.h"
#include "Login/MVSignInScreens.h"
#include "Login/MVThirdLoginView.h"

#include "Account/MVAccountManager.h"
#include "Account/MVAccountRequests.h"
#include "AppConfig/MVAppConfigManager.h"
#include "Resource/MVCountryInfoManager.h"

#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"

#include "support/Screenshots.h"

#include "platform/Files.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/SocialKit.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

// The signed-out window as the application builds it: a guide at the root of a navigation controller, a guest
// account on the loopback fake, and an observer that swaps the root for a tab bar stand-in on the user sign-in,
// as the application delegate does.
class SignInTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        const nlohmann::json guest = {{"mid", 100}, {"token", "guest-token"}, {"signInStatus", 1}, {"signInType", 0}};
        // If the write fails, the assertion leaves SetUp and GoogleTest skips the test body but
        // still runs TearDown, which copes with members that were never set.
        ASSERT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / "MVAccountManager", guest.dump()));
        registerSignInScreens();
        ui::Window::setStatusBarHidden(false);

        window = testing_support::makePhoneWindow();
        tabs = std::make_shared<ui::ViewController>();
        tabs->setTitle("Tabs");
        signInToken = platform::NotificationCenter::defaultCenter().addObserver(
            kNotificationAccountUserDidSignIn, nullptr, [this](const platform::Notification&) {
                // Read before the root changes, so the list holds what was showing at the moment
                // of the sign-in.
                toastsAtSwap = toastTexts();
                window->setRootViewController(tabs);
            });
        useGuideRoot();
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    void TearDown() override {
        // The observer captures this and uses window and tabs, so its token is given up before
        // they are released.
        signInToken = platform::NotificationToken();
        driver.reset();
        window.reset();
        navigation.reset();
        guide.reset();
        tabs.reset();
        ShellTest::TearDown();
    }

    void useGuideRoot() {
        guide = std::make_shared<MVGuideController>();
        navigation = std::make_shared<MVNavigationController>(guide);
        window->setRootViewController(navigation);
    }

    // The sign-in screen pushed over the guide by its button.
    std::shared_ptr<MVLoginController> openSignIn() {
        driver->settle();
        // ASSERT_TRUE needs a void function, so a failed tap is only recorded here. The cast below
        // then gives null if another screen is on top.
        EXPECT_TRUE(driver->tap(guide->bnLogIn()));
        driver->settle();
        return std::dynamic_pointer_cast<MVLoginController>(navigation->topViewController());
    }

    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }

    static std::vector<std::string> analyticsTags(const std::string& event) {
        std::vector<std::string> tags;
        for (const auto& e : platform::Analytics::shared().events())
            if (e.name == event)
                tags.push_back(e.attributes.value("tag", std::string()));
        // An event without a tag adds an empty string, so the list has one entry for each event of
        // that name.
        return tags;
    }

    static std::string path(MVAccountRequest request) { return apiPath(std::string(accountRoute(request).path)); }

    bool hubShown() const {
        auto hub = QBHub::sharedManager()->hud();
        // Being attached is not enough: a hub that is hidden or fully faded counts as gone.
        return hub && hub->superview() && !hub->isHidden() && hub->alpha() > 0;
    }

    std::string screenshot(const std::string& name) {
        // Pending layout is applied first so that it shows in the picture. A failed save returns
        // an empty path, which callers test for.
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    static std::string editionName() { return forEdition<std::string>("teacher", "student", "kids"); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVGuideController> guide;
    std::shared_ptr<MVNavigationController> navigation;
    std::shared_ptr<ui::ViewController> tabs;
    std::unique_ptr<ui::TestDriver> driver;
    platform::NotificationToken signInToken;
    std::vector<std::string> toastsAtSwap;
};

#pragma once

// The wallet's forms on a phone window against the loopback fake: a navigation controller with a home screen,
// the driver, and what the tests read back (toasts, request bodies, analytics tags, pictures).

#include "Modules/ShellTest.h"
#include "support/HttpQuiet.h"
#include "support/LogCapture.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"

#include "platform/kits/Analytics.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class WalletFormsTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = 100001;
        account->nameValue = "Tom";
        account->userSignIn = true;
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        eventsBefore = platform::Analytics::shared().events().size();
    }

    void TearDown() override {
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        screen->view();
        driver->settle();
    }
    // Lets requests come back until the overlay is gone, then lets the interface come to rest.
    void settleAfter(const std::string& suffix, size_t count) {
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(suffix)).size() >= count; }));
        ASSERT_TRUE(loop().runUntil([&] { return !hubUp(); }));
        driver->runUntilIdle();
    }
    // Moves the clock in small steps, each once the replies on their way have come, until the condition holds.
    static bool advanceUntil(const std::function<bool()>& condition) {
        return testing_support::waitWithClock(condition, 0.25, 100);
    }
    // The overlay is up and not on its way out.
    static bool hubUp() {
        auto hub = QBHub::sharedManager()->hud();
        return hub && hub->isShown();
    }
    size_t requests(const std::string& suffix) const { return service->requestsTo(apiPath(suffix)).size(); }
    nlohmann::json lastBody(const std::string& suffix) const {
        auto all = service->requestsTo(apiPath(suffix));
        return all.empty() || !all.back().json ? nlohmann::json() : *all.back().json;
    }
    bool hubShown() const { return hubUp(); }
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    static std::string titleOf(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    std::vector<std::string> tagsOf(const std::string& event) const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].name == event)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }
    void screenshot(const std::string& name) {
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }
    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    size_t eventsBefore = 0;
};

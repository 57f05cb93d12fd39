/*
 * Signs in a fake user, builds a phone window whose navigation stack starts at an empty home
 * controller, and gives each test a driver for tapping through it. Tests tap with one of the two
 * tap helpers, wait for the outcome, then read the hub, the toast, the analytics tags or the last
 * request body. The base fixture is set up first and torn down last, because the steps between
 * lean on its account. Analytics events are counted from a mark taken once the window has settled.
 */
#pragma once

// The wallet's screens on a phone window against the loopback fake: the payment kits' fakes, the returning
// addresses handed to the payment helper, and the helpers the screen tests share.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "WalletUI/MVWalletScreens.h"

#include "Wallet/MVPayHelper.h"

#include "Account/MVAccountManager.h"

#include "Base/Services/QBAccountService.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Application.h"
#include "platform/kits/Analytics.h"
#include "platform/kits/PayKits.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class WalletUITest : public ShellTest {
protected:
    static constexpr int64_t kWalletMe = 2001;

    void SetUp() override {
        ShellTest::SetUp();
        // The account manager installs itself as the account when made; the fake takes its place back.
        MVAccountManager::sharedManager();
        QBAccountService::install(account);
        account->midValue = kWalletMe;
        account->nameValue = "Me";
        account->userSignIn = true;
        registerWalletScreens();
        weChat = platform::WeChatPayKitFake::installed();
        alipay = platform::AlipayKitFake::installed();
        // The handler captures nothing from the fixture, so it stays valid after the test object
        // is gone. The second argument is dropped; the payment helper's answer is returned as the
        // handler's own.
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return MVPayHelper::handleOpenURL(url); });
        ui::Window::setStatusBarHidden(false);
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // Taken after settling, so events logged while the window came up are left out of what
        // tagsOf reports.
        eventsBefore = platform::Analytics::shared().events().size();
    }

    void TearDown() override {
        // The driver was made from the window, so it is let go first; the interface is released
        // before the base fixture ends.
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    // A failed ASSERT returns from this helper only, and the calling test runs on unless it checks
    // for a fatal failure itself.
    void tapAndSettle(const std::shared_ptr<ui::View>& view) {
        ASSERT_TRUE(view);
        ASSERT_TRUE(driver->tap(view)) << driver->lastError();
        driver->settle();
    }
    // For a tap that sends a request: settling could run the clock past the toast its answer shows.
    void tapToSend(const std::shared_ptr<ui::View>& view) {
        ASSERT_TRUE(view);
        ASSERT_TRUE(driver->tap(view)) << driver->lastError();
        driver->runUntilIdle();
    }
    // Waits for replies and moves the clock while nothing comes (kits answer, and a confirmation asks again, later
    // on the clock).
    bool waitWithClock(const std::function<bool()>& done) {
        // At most 100 rounds: each waits up to 0.2 for the condition, then moves the clock by
        // 0.25, so a condition that never holds ends after 25 on the clock.
        for (int i = 0; i < 100; ++i) {
            if (loop().runUntil(done, 0.2))
                return true;
            advance(0.25);
        }
        // The last advance may itself have met the condition, so it is asked once more.
        return done();
    }
    static bool hubShown() {
        auto hub = QBHub::sharedManager()->hud();
        return hub && hub->superview() && !hub->isHidden() && hub->alpha() > 0;
    }
    // An empty string means no toast is visible, or that the last one has no text.
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    // An event without a tag still adds an empty string, so the size of the result is the number
    // of matching events. With a mark of 3 and 5 events logged, indexes 3 and 4 are looked at.
    std::vector<std::string> tagsOf(const std::string& event) const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].name == event)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }
    // Gives a null JSON value when nothing was sent to the path or when the latest request had no
    // JSON body; it does not fall back to an earlier request.
    nlohmann::json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? nlohmann::json() : *requests.back().json;
    }
    void screenshot(const std::string& name) {
        window->layoutIfNeeded();
        // The edition goes into the file name so that the editions' pictures do not overwrite each
        // other: "wallet" becomes "wallet_kids.png" in the kids edition.
        const char* edition = kTestEdition == TestEdition::Teacher   ? "teacher"
                              : kTestEdition == TestEdition::Student ? "student"
                                                                     : "kids";
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + "_" + edition + ".png")));
    }
    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }
    // True for the kids edition too, since everything but the teacher's counts.
    static bool studentEdition() { return kTestEdition != TestEdition::Teacher; }

    std::shared_ptr<platform::WeChatPayKitFake> weChat;
    std::shared_ptr<platform::AlipayKitFake> alipay;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    size_t eventsBefore = 0;
};

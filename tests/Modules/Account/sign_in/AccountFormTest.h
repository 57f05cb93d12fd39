#pragma once

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"

#include "Login/MVAccountFormScreens.h"

#include "Account/MVAccountManager.h"
#include "Account/MVAccountRequests.h"

#include "Interface/Hub/QBHub.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "support/Screenshots.h"

#include "platform/Files.h"
#include "platform/Md5.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The number the form suites sign up, sign in and reset with.
inline constexpr const char* kPhone = "13900000000";

// The account forms on a phone window whose root is a navigation stack of a plain "Home" and an "Opener"
// screen, with the real account (a signed-in user by phone unless the test stores another) talking to the
// loopback fake service.
class AccountFormTest : public ShellTest {
protected:
    static constexpr const char* kStoredHash = "0123456789abcdef";

    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
        home = std::make_shared<ui::ViewController>();
        home->setTitle("Home");
        opener = std::make_shared<ui::ViewController>();
        opener->setTitle("Opener");
        navigation = std::make_shared<ui::NavigationController>(home);
        navigation->pushViewController(opener, false);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        registerAccountFormScreens();
    }

    void TearDown() override {
        driver.reset();
        window.reset();
        navigation.reset();
        opener.reset();
        home.reset();
        ShellTest::TearDown();
    }

    static nlohmann::json storedUser() {
        return {{"mid", 200},        {"token", "user-token"}, {"passwordHash", kStoredHash}, {"signInIdent", "L1"},
                {"signInStatus", 2}, {"signInType", 0},       {"phone", "13800000000"},      {"region", "86"},
                {"name", "Amy"}};
    }
    static nlohmann::json storedGuest() {
        return {{"mid", 100}, {"token", "guest-token"}, {"signInStatus", 1}, {"signInType", 0}};
    }

    // The account the screens will find, made from this stored form.
    static std::shared_ptr<MVAccountManager> useAccount(const nlohmann::json& stored) {
        platform::Shared<MVAccountManager>::reset();
        EXPECT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / "MVAccountManager", stored.dump()));
        return MVAccountManager::sharedManager();
    }

    // What the service answers a code request: the hash of the code with the phone.
    static std::string hashOf(const std::string& code, const std::string& phone) {
        return platform::md5Hex(code + phone);
    }
    static std::string pw(const std::string& password) { return MVAccountManager::passwordHashWithPassword(password); }

    static std::string path(MVAccountRequest request) { return apiPath(std::string(accountRoute(request).path)); }
    void on(MVAccountRequest request, testing_support::FakeReply reply) { service->on(path(request), reply); }
    // The parameters of the requests the service received on the request's path, in order.
    std::vector<nlohmann::json> sent(MVAccountRequest request) const {
        std::vector<nlohmann::json> bodies;
        for (const auto& r : service->requestsTo(path(request))) {
            if (r.json)
                bodies.push_back(*r.json);
            else if (const auto* part = r.part("json"); part && part->json)
                bodies.push_back(*part->json);
            else
                bodies.push_back(nlohmann::json::object());
        }
        return bodies;
    }

    template <class T> std::shared_ptr<T> open(const std::string& className, const nlohmann::json& arguments = {}) {
        auto screen = std::dynamic_pointer_cast<T>(
            MVScreenRegistry::makeScreen(className, arguments.is_null() ? nlohmann::json::object() : arguments));
        EXPECT_TRUE(screen) << className;
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }

    std::shared_ptr<ui::ViewController> top() const { return navigation->viewControllers().back(); }

    static bool hubShown() {
        const auto& hud = QBHub::sharedManager()->hud();
        return hud && hud->isShown();
    }

    // The texts of the toasts on screen now, oldest first.
    static std::vector<std::string> toasts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }
    static std::string lastToast() {
        auto all = toasts();
        return all.empty() ? std::string() : all.back();
    }
    // Lets the toasts on screen go.
    void clearToasts() { driver->advance(QBToast::kDurationMilliseconds / 1000.0 + 1); }

    // Runs until the overlay is gone after a request; the clock stays, so its toasts are still up.
    void waitForReply() {
        // Replies held so that the overlay can be seen are let go on every turn: the request may reach the
        // service only after the first.
        ASSERT_TRUE(loop().runUntil([this] {
            service->releaseHeld();
            return !hubShown();
        }));
        runUntilIdle();
    }

    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<ui::ViewController> opener;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

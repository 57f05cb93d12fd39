/*
 * Provides a fixture that prepares the files on disk, starts the application delegate and lets a
 * test inspect or photograph the resulting window. The store and cache helpers belong before
 * launch(), since they stand for what the launch finds. launch() fills the delegate and the
 * driver, on which root(), the root checks and screenshot() depend. For a second launch,
 * restartProcess() clears the state in memory and leaves the test to call launch() again.
 */
#pragma once

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"

#include "Main/AppDelegate.h"
#include "Main/MVMainScreens.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "WebImage/MVWebImageManager.h"

#include "support/Screenshots.h"

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "ui/Image.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <nlohmann/json.hpp>

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

// A launch of the whole application against the loopback fake service on a 375 × 667 phone, with the
// account file and the stored configuration laid down first as a previous run would have left them.
class LaunchTest : public ShellTest {
protected:
    enum class Stored { None, Guest, User };

    // A loopback address, so a fetch never leaves the machine; cacheSplashImage() can supply the
    // picture for it.
    static constexpr char kSplashUrl[] = "http://127.0.0.1:9/splash/summer.png";

    void SetUp() override {
        ShellTest::SetUp();
        setUpProcess();
    }

    // Runs for the first process and again from restartProcess(), after the shared instances have
    // been reset. The screen is 375 × 667 points at scale 2, or 750 × 1334 pixels, and is set
    // before launch() creates a window.
    void setUpProcess() {
        auto& settings = platform::Settings::shared();
        settings.set("web_host", "www.moravin.com");
        settings.set("web_scheme", "https");
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        registerMainScreens();
    }

    // As a new process on the same phone: files and caches stay, everything in memory starts afresh.
    void restartProcess() {
        driver.reset();
        delegate.reset();
        // Lets work still queued by the old delegate finish before the shared instances it may use
        // are reset.
        runUntilIdle();
        platform::log::stop();
        platform::SharedInstances::resetAll();
        platform::NotificationCenter::defaultCenter().reset();
        account = testing_support::FakeAccountService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        auto& settings = platform::Settings::shared();
        // The fake service keeps running across the restart, so the new settings point to its
        // current port, over plain HTTP.
        settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
        settings.set("api_scheme", "http");
        settings.set("allow_plain_http", true);
        setChinese(true);
        setUpProcess();
    }

    void TearDown() override {
        driver.reset();
        delegate.reset();
        platform::log::stop();
        ShellTest::TearDown();
    }

    static void storeAccount(Stored stored) {
        nlohmann::json account;
        switch (stored) {
        case Stored::None:
            // Writes nothing and deletes nothing, so an account file from an earlier launch in the
            // same test would stay.
            return;
        case Stored::Guest:
            account = {{"mid", 100}, {"token", "guest-token"}, {"signInStatus", 1}, {"signInType", 0}};
            break;
        case Stored::User:
            account = {{"mid", 200},
                       {"token", "user-token"},
                       {"passwordHash", "0123456789abcdef"},
                       {"signInIdent", "L1"},
                       {"signInStatus", 2},
                       {"signInType", 0},
                       {"phone", "13800000000"},
                       {"region", "86"},
                       {"name", "Amy"}};
            break;
        }
        ASSERT_TRUE(platform::writeFileAtomically(platform::Sandbox::documents() / "MVAccountManager", account.dump()));
    }

    // The configuration a previous run fetched, holding the edition's splash.
    static void storeSplashConfig(const nlohmann::json& splash) {
        // The splash sits under a key that depends on the edition, for example
        // responseDic.config.splash_action_teacher in the teacher edition.
        const char* key = forEdition("splash_action_teacher", "splash_action_student", "splash_action_student_junior");
        const nlohmann::json stored = {{"responseDic", {{"version", 1}, {"config", {{key, splash}}}}}, {"version", 1}};
        ASSERT_TRUE(
            platform::writeFileAtomically(platform::Sandbox::documents() / "MVAppConfigManager", stored.dump()));
    }

    // An image the previous run's configuration fetch left in the image cache.
    static void cacheSplashImage(const std::string& url) {
        auto image = ui::Image::draw({375, 667}, 1, true, [](cairo_t* cr) {
            auto* gradient = cairo_pattern_create_linear(0, 0, 0, 667);
            cairo_pattern_add_color_stop_rgb(gradient, 0, 1.0, 0.78, 0.35);
            cairo_pattern_add_color_stop_rgb(gradient, 1, 0.95, 0.42, 0.30);
            cairo_set_source(cr, gradient);
            cairo_paint(cr);
            // Cairo's context holds its own reference to the source pattern, so this only gives up
            // the local one.
            cairo_pattern_destroy(gradient);
            cairo_set_source_rgb(cr, 1, 1, 1);
            // A full circle, as 6.2832 is about 2π, centred across the width at 375 / 2 = 187.5.
            cairo_arc(cr, 187.5, 300, 90, 0, 6.2832);
            cairo_fill(cr);
        });
        ASSERT_TRUE(image);
        auto png = image->pngData();
        ASSERT_TRUE(png);
        // The key comes from the same function the image manager offers for URLs, so the address
        // given here must match the one in the stored splash.
        MVWebImageManager::sharedManager()->diskCache()->setRaw(*png, MVWebImageManager::cacheKeyForURL(url));
    }

    // Launches and lets the launch's activation run.
    void launch() {
        // A failed assertion here leaves only this function, with the driver still unset, so a
        // test should not go on to use it.
        delegate = AppDelegate::create();
        ASSERT_TRUE(delegate->didFinishLaunchingWithOptions(nlohmann::json::object()));
        runUntilIdle();
        ASSERT_TRUE(delegate->window());
        driver = std::make_unique<ui::TestDriver>(delegate->window());
    }

    std::shared_ptr<ui::ViewController> root() const { return delegate->window()->rootViewController(); }

    // Whatever the registry makes for the class, by its dynamic type.
    static bool isScreenOf(const std::shared_ptr<ui::ViewController>& screen, const std::string& className) {
        if (!screen)
            return false;
        auto sample = MVScreenRegistry::makeScreen(className);
        if (!sample)
            return false;
        // Applied to references, typeid gives the dynamic type. The match is exact: a subclass of
        // the registered screen does not count.
        const auto& shown = *screen;
        const auto& made = *sample;
        if (typeid(shown) != typeid(made))
            return false;
        // Placeholders for different screens share one C++ type, so the type check alone would
        // take one for another; the class name decides.
        auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(screen);
        return !placeholder || placeholder->className() == className;
    }

    bool rootIsTabBar() const { return isScreenOf(root(), "MVRootTabBarController"); }

    bool rootIsGuide() const {
        auto navigation = std::dynamic_pointer_cast<MVNavigationController>(root());
        // Size is tested before front(), which must not be called on an empty list. A second
        // screen pushed over the guide also makes this false.
        return navigation && navigation->viewControllers().size() == 1 &&
               isScreenOf(navigation->viewControllers().front(), "MVGuideController");
    }

    std::string screenshot(const std::string& name) {
        // Pending layout is settled first, so the picture shows final frames. An empty string
        // means the PNG could not be saved.
        delegate->window()->layoutIfNeeded();
        auto path = testing_support::screenshotPath(name + ".png");
        return driver->savePng(path) ? path : std::string();
    }

    // Declared before the driver because members are destroyed in reverse order, so the driver
    // goes before the delegate whose window it was given.
    std::shared_ptr<AppDelegate> delegate;
    std::unique_ptr<ui::TestDriver> driver;
};

#pragma once
// A live room's screens on a phone window, shared by the room's tests and the live screens' own.

#include "Modules/ShellTest.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Application.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>

namespace testing_support {

// The API and the pictures on the loopback fake: a plain first screen at the root of a navigation stack, its own bar
// hidden as the room screens hide theirs, over which a test pushes the room or puts the view under test.
class LiveRoomScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ui::Window::setStatusBarHidden(true);
        const auto picture = testing_support::quarteredImage(300, 400)->pngData();
        service->on("/img/board.png", testing_support::FakeReply::bytes(picture.value_or(""), "image/png"));
        account->midValue = 3100;
        useScreen(375, 667);
    }

    void TearDown() override {
        driver.reset();
        window.reset();
        navigation.reset();
        room.reset();
        platform::Application::shared().setStatusBarOrientation(ui::InterfaceOrientationPortrait);
        ShellTest::TearDown();
    }

    // A fresh portrait window with the room at the root of a navigation stack.
    void useScreen(double width, double height) {
        driver.reset();
        window.reset();
        platform::Application::shared().setStatusBarOrientation(ui::InterfaceOrientationPortrait);
        ui::Screen::main().setSize({width, height});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, width, height});
        window->setBackgroundColor(ui::Color::whiteColor());
        room = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(room);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        UIViewControllerCustomNavigationBar::qb_navigationBar(*room)->setHidden(true);
        room->view()->setBackgroundColor(ui::Color::blackColor());
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    // Turns the phone: the status bar first, then the window and the screens take the new size.
    void rotate(int orientation) {
        const auto size = ui::Screen::main().size();
        const bool landscape = orientation == ui::InterfaceOrientationLandscapeLeft ||
                               orientation == ui::InterfaceOrientationLandscapeRight;
        const double longSide = std::max(size.width, size.height);
        const double shortSide = std::min(size.width, size.height);
        const ui::Size turned = landscape ? ui::Size{longSide, shortSide} : ui::Size{shortSide, longSide};
        platform::Application::shared().setStatusBarOrientation(orientation);
        ui::Screen::main().setSize(turned);
        window->setFrame({0, 0, turned.width, turned.height});
        navigation->transitionToSize(turned);
        driver->settle();
        window->layoutIfNeeded();
    }

    static void setRewards(const nlohmann::json& rewards) {
        MVAppConfigManager::sharedManager()->mergeValuesFromPropertyJSONDictionary(
            {{"responseDic", {{"config", {{"live_reward", rewards}}}}}});
    }

    std::string boardUrl() const { return service->url("/img/board.png"); }

    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }

    // Until every picture in the window has arrived from the loopback service (or failed).
    void waitForPictures() {
        EXPECT_TRUE(loop().runUntil([&] {
            for (const auto& view : driver->findViews<MVImageView>())
                if (view->isLoading())
                    return false;
            return true;
        }));
        driver->settle();
        window->layoutIfNeeded();
    }

    // The window as it shows now, kept under the name.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> room;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace testing_support

#pragma once

#include "Modules/ShellTest.h"
#include "support/HttpQuiet.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Application.h"
#include "platform/RunLoop.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The live rooms on a phone window, with the API and the pictures on the loopback fake: a plain first screen at the
// root of a navigation stack (its own bar hidden), over which a test pushes the room.
class LiveRoomTest : public ShellTest {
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

namespace live_room_test {

// The channel's server form.
inline nlohmann::json channelJson(const std::string& push, const std::string& pull) {
    return {{"data", nlohmann::json{{"live_push", push}, {"live_pull", pull}}.dump()}};
}

// The requests the fake service received since the last call, told shortly: the path under "ugc/livecast/" (or
// under the API), a heartbeat with its state and reason ("heartanchor 1 AnchorDidEnterBackground").
class RequestLog {
public:
    explicit RequestLog(const testing_support::FakeService& service) : service_(service) {}
    std::vector<std::string> fresh() {
        const auto all = service_.requests();
        std::vector<std::string> out;
        for (size_t i = seen_; i < all.size(); ++i)
            out.push_back(describe(all[i]));
        seen_ = all.size();
        return out;
    }

private:
    static std::string describe(const testing_support::ReceivedRequest& request) {
        std::string path = request.path;
        for (const std::string prefix : {"/mrapi/ugc/livecast/", "/mrapi/"})
            if (path.rfind(prefix, 0) == 0) {
                path = path.substr(prefix.size());
                break;
            }
        const nlohmann::json body = request.json.value_or(nlohmann::json::object());
        if (path == "heartanchor") {
            if (body.contains("state") && body["state"].is_number())
                path += " " + std::to_string(body["state"].get<int64_t>());
            if (body.contains("reason") && body["reason"].is_string())
                path += " " + body["reason"].get<std::string>();
        }
        return path;
    }

    const testing_support::FakeService& service_;
    size_t seen_ = 0;
};

} // namespace live_room_test

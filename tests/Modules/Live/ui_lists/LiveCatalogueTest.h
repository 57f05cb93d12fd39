/*
 * Gives the tests of the live list screens a window with a navigation stack, a fake server and
 * ready-made lives. A test registers a reply built with page() and liveJson(), pushes a screen and
 * waits for it to settle, then reads its views or the screen a tap has opened. Lives come in two
 * forms, as server JSON for what is loaded and as model objects for what is handed over directly.
 * The screen idiom is shared by the whole process, so it is set back after each test.
 */
#pragma once

#include "Modules/ShellTest.h"
#include "support/NavigationWindow.h"
#include "support/PhotoFixtures.h"
#include "support/Screenshots.h"

#include "Live/MVLiveModel.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

// The live screens on a phone window (or a pad) with a navigation stack, the API on the loopback fake, which
// also serves the covers.
class LiveCatalogueTest : public ShellTest, public testing_support::NavigationWindow {
protected:
    // The base class comes first because it provides the fake service. The cover is registered
    // before a test can show a cell that asks for it.
    void SetUp() override {
        ShellTest::SetUp();
        ui::Window::setStatusBarHidden(false);
        const auto picture = testing_support::quarteredImage(160, 120)->pngData();
        service->on("/img/cover.png", testing_support::FakeReply::bytes(picture.value_or(""), "image/png"));
        useScreen(375, false);
    }

    // The window is closed while the fake service and the account still exist, since its screens
    // may use them. The idiom goes back to phone in case a test ended on a pad.
    void TearDown() override {
        closeScreen();
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ShellTest::TearDown();
    }

    // Pushes without animation and asks for the view, so that the screen is loaded and laid out
    // when this returns. Its server replies may still be on the way.
    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        screen->view();
        settle();
    }
    void settle() {
        driver->settle();
        window->layoutIfNeeded();
    }

    std::string coverUrl() const { return service->url("/img/cover.png"); }

    // A live in its server form.
    static nlohmann::json liveJson(int64_t id, int64_t owner, int64_t state, nlohmann::json extra = {}) {
        nlohmann::json live = {{"lid", id},
                               {"uid", owner},
                               {"title", "Live " + std::to_string(id)},
                               {"state", state},
                               {"price", 0},
                               {"duration", 3600},
                               {"beginst", 1700000000}};
        // Without an extra argument the value is null, and update() throws on anything but an
        // object. Given keys replace the defaults or add to them.
        if (extra.is_object())
            live.update(extra);
        return live;
    }
    // Builds a list reply. The users in it, 3100 and 3001, are the owner ids the tests use;
    // another owner id has no user here. The offset is the number of lives in this page.
    static nlohmann::json page(std::vector<nlohmann::json> lives, bool more = false) {
        return {{"ent", {{"items", lives}, {"more", more}, {"offset", lives.size()}}},
                {"ext",
                 {{"users", {{{"id", 3100}, {"name", "Lily"}, {"gov", 1 << 16}}, {{"id", 3001}, {"name", "Emma"}}}}}}};
    }
    static std::shared_ptr<MVLiveModel> live(int64_t id, int64_t owner, int64_t state) {
        auto live = MVLiveModel::create();
        live->liveId = id;
        live->ownerId = owner;
        live->status = state;
        live->title = "Live " + std::to_string(id);
        live->duration = 3600;
        return live;
    }

    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    // Null when the top screen is not a placeholder. Tests use it to see which class a tap asked
    // for and with which arguments.
    std::shared_ptr<MVPlaceholderViewController> topPlaceholder() const {
        return std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    }

    // Until no picture under the root is still loading.
    void waitForPictures(const std::shared_ptr<ui::View>& root) {
        // The image views are searched again on each pass, because cells made in the meantime
        // bring new ones.
        EXPECT_TRUE(loop().runUntil([&] {
            for (const auto& view : driver->findViews<MVImageView>(root))
                if (view->isLoading())
                    return false;
            return true;
        }));
        settle();
    }
    // Returns an empty text when the picture could not be saved, which is what the tests check
    // for.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }
};

/*
 * Sets up and tears down the environment each group screen test runs in, and gives tests helpers
 * to act on a screen and read back its effects. SetUp fills the account before it registers the
 * screens and opens a window, so a test body can push a screen at once. The helpers read shared
 * state such as the visible toasts and the analytics log.
 */
#pragma once

// What the group screens' tests share: phone and pad windows with a navigation stack, the screens registered,
// a signed-in account, and the pictures they leave to be looked at.

#include "Modules/ShellTest.h"
#include "support/NavigationWindow.h"
#include "support/Screenshots.h"

#include "ChatGroupUI/MVChatGroupScreens.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Toast/QBToast.h"
#include "platform/kits/Analytics.h"
#include "ui/BarButtonItem.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <memory>
#include <string>
#include <vector>

class ChatGroupScreenTest : public ShellTest, public testing_support::NavigationWindow {
protected:
    static constexpr int64_t kMe = 2001;

    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kMe;
        account->tokenValue = "token";
        account->userSignIn = true;
        registerChatGroupScreens();
        // Phone width is the default; a pad test calls useScreen(768, true) in its own body before
        // pushing a screen.
        useScreen(375, false);
    }
    void TearDown() override {
        closeScreen();
        // The main screen is shared, so a pad idiom left here would carry into the next test.
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ShellTest::TearDown();
    }

public:
    // A brief in the service's form.
    static nlohmann::json briefJson(int64_t dialogId, const std::string& name, const std::string& sign, int64_t members,
                                    bool isMember) {
        // The gid keeps the last five digits without leading zeros: 13 gives "13", 200045 gives
        // "45".
        return {{"info",
                 {{"dialogid", dialogId},
                  {"uid", 3100},
                  {"ctype", 2},
                  {"gid", std::to_string(dialogId % 100000)},
                  {"name", name},
                  {"sign", sign},
                  {"avatar", ""},
                  {"origavatar", ""}}},
                {"cn", members},
                {"ismember", isMember}};
    }

protected:
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    // Take the event count before acting and pass it as before: with 3 then and 5 now, only
    // indexes 3 and 4 are checked. A matching event without a tag adds an empty string, so it
    // still counts.
    static std::vector<std::string> tagsSince(size_t before, const std::string& event) {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        for (size_t i = before; i < events.size(); ++i)
            if (events[i].name == event)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }
    // A tap on the bar item's button, as a finger gives it.
    bool tapBarItem(const ui::BarButtonItemRef& item) {
        if (!item)
            return false;
        if (const auto& custom = item->customView())
            return driver->tap(custom);
        // Without a custom view there is nothing to tap, so the action runs directly.
        item->performAction();
        return true;
    }
    std::string screenshot(const std::string& name) {
        // Pending layout must finish first, or the picture could show old frames.
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        // An empty string means the save failed, which callers check for.
        return driver->savePng(file) ? file : std::string();
    }
};

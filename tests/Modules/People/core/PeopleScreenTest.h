/*
 * Puts a navigation controller with an empty home screen into a key phone window and drives it
 * with a test driver, on top of the signed-in profile fixture. Tests push a screen, wait for its
 * loading hint or the progress overlay to go, and then read titles, toasts, hints and alerts
 * through the helpers. Requests for a person's page are caught by a maker that records the user
 * and hands back a blank controller. SetUp must run before any helper, because they rely on the
 * window, the navigation controller and the driver it creates.
 */
#pragma once

#include "Modules/People/ProfileTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "People/MVUserModel.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Rows/MVUserPageRoute.h"
#include "Interface/Toast/QBToast.h"

#include "ui/InfiniteScrolling.h"
#include "ui/Label.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Screens of the people module on a phone window with a signed-in account; person pages are recorded.
class PeopleScreenTest : public ProfileTest {
protected:
    void SetUp() override {
        ProfileTest::SetUp();
        ui::Window::setStatusBarHidden(false);
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // The cast is unchecked, so whatever opens a person page must pass an MVUserModel.
        MVUserPageRoute::setUserDetailControllerMaker([this](const std::shared_ptr<QBModel>& user) {
            opened.push_back(std::static_pointer_cast<MVUserModel>(user));
            return std::make_shared<MVViewController>();
        });
    }

    void TearDown() override {
        // The maker captures this fixture, so it is cleared before the fixture goes away;
        // otherwise a later call would reach a dead object.
        MVUserPageRoute::setUserDetailControllerMaker({});
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ProfileTest::TearDown();
    }

    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        // Asking for the view makes sure it is loaded before the loop runs and the layout is done.
        screen->view();
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    // Lets the first page of a screen with a loading hint arrive and be applied.
    void waitForHint(ui::ViewController& screen) {
        // A failed assertion here leaves only this helper, not the calling test, which goes on to
        // its own checks.
        ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(screen) != QBHintTypeLoading; }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    // Waits until the progress overlay has gone (a reply handled).
    void waitForHub() {
        ASSERT_TRUE(loop().runUntil([&] { return !hubShown(); }));
        driver->runUntilIdle();
    }
    static bool hubShown() {
        auto hub = QBHub::sharedManager()->hud();
        // A hub object may outlive its display, so it counts as shown only while attached, not
        // hidden and not fully transparent.
        return hub && hub->superview() && !hub->isHidden() && hub->alpha() > 0;
    }

    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    static std::vector<std::string> toastTexts() {
        std::vector<std::string> texts;
        for (const auto& toast : QBToast::visibleToasts())
            texts.push_back(toast->textLabel()->text());
        return texts;
    }
    static std::string lastToast() {
        auto texts = toastTexts();
        // An empty result means no toast is visible, or one with empty text.
        return texts.empty() ? std::string() : texts.back();
    }
    static std::string hintText(const ui::ViewController& screen) {
        auto hint = UIViewControllerLoad::hintView(screen);
        if (!hint || UIViewControllerLoad::hintType(screen) == QBHintTypeNone)
            return {};
        // The first label with text wins. A temporary driver does the search because a static
        // helper can't reach the member.
        for (const auto& view : ui::TestDriver().findViews<ui::Label>(hint))
            if (!view->text().empty())
                return view->text();
        return {};
    }
    static bool footerShown(const std::shared_ptr<ui::ScrollView>& scrollView) {
        auto footer = ui::InfiniteScrollingView::of(*scrollView);
        return footer && footer->showsInfiniteScrolling();
    }
    // Walks the whole window depth first, a parent before its children, and leaves out alerts
    // already on their way out. Tests use back() for the last one found.
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // A std::function, since the lambda has to call itself by name.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        // An empty path means the picture could not be saved, which is why tests expect a result
        // that is not empty.
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    // The users whose pages were asked for, in order of opening.
    std::vector<std::shared_ptr<MVUserModel>> opened;
};

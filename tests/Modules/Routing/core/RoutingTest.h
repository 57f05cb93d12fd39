#pragma once

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"

#include "People/MVUserModel.h"
#include "Routing/MVRoutingHooks.h"
#include "RoutingUI/MVActionPerformer.h"
#include "RoutingUI/MVRouteScreens.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "support/Screenshots.h"

#include "platform/Settings.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Person fetches and shares answered by the test; the join request still goes to the fake service.
class FakeRouteServices : public MVRouteServices {
public:
    void getUserProfileWithUserId(int64_t userId, UserSuccess success, MVErrorFailure failure) override {
        fetchedUserIds.push_back(userId);
        if (profileFails) {
            if (failure)
                failure(QBError{.errorCode = 404, .errorType = QBErrorTypeNetwork, .errMessage = "no such person"});
        } else if (success) {
            success(MVUserModel::modelFromResponseJSONDictionary(
                {{"id", userId}, {"name", "Ann"}, {"cate", profileIdentity}}));
        }
    }
    void shareLinkWithUrl(const std::string& url, const std::optional<std::string>& title,
                          const std::optional<std::string>& description,
                          const std::optional<std::string>& thumbUrlString) override {
        shares.push_back({{"url", url},
                          {"title", title.value_or("")},
                          {"description", description.value_or("")},
                          {"thumb", thumbUrlString.value_or("")}});
    }

    std::vector<int64_t> fetchedUserIds;
    std::vector<nlohmann::json> shares;
    bool profileFails = false;
    int profileIdentity = 2;
};

// A signed-in user on a phone window whose root is a navigation controller around a plain home screen; the
// service's web host is "www.moravin.com".
class RoutingTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        auto& settings = platform::Settings::shared();
        settings.set("web_host", "www.moravin.com");
        settings.set("web_scheme", "https");
        account->userSignIn = true;
        account->midValue = 1001;
        services = std::make_shared<FakeRouteServices>();
        MVRouteServices::install(services);
        MVActionPerformer::install();

        window = testing_support::makePhoneWindow();
        home = std::make_shared<ui::ViewController>();
        home->setTitle("Home");
        navigation = std::make_shared<ui::NavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    void TearDown() override {
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        ShellTest::TearDown();
    }

    // Replaces the root with a screen outside any navigation controller.
    void useBareRoot() {
        auto bare = std::make_shared<ui::ViewController>();
        window->setRootViewController(bare);
        navigation.reset();
        driver->settle();
    }

    // What the user looks at once everything has come to rest.
    std::shared_ptr<ui::ViewController> shown() {
        driver->settle();
        return MVRouteScreens::currentViewController();
    }

    std::shared_ptr<MVPlaceholderViewController> shownPlaceholder() {
        return std::dynamic_pointer_cast<MVPlaceholderViewController>(shown());
    }

    // Nothing opened: the home screen is still what is shown, with nothing pushed or presented.
    bool nothingOpened() {
        auto current = shown();
        return current == home && navigation && navigation->viewControllers().size() == 1 &&
               !navigation->presentedViewController();
    }

    // Whether the shown screen came by a push on the home stack (else it was presented).
    bool shownWasPushed() {
        auto current = shown();
        return navigation && current && current->navigationController() == navigation &&
               navigation->viewControllers().size() == 2;
    }

    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto path = testing_support::screenshotPath(name + ".png");
        return driver->savePng(path) ? path : std::string();
    }

    std::shared_ptr<FakeRouteServices> services;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> home;
    std::shared_ptr<ui::NavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

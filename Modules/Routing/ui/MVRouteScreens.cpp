/*
 * Gives the routing code its screens and the places to show them. A screen is built by the
 * registry from a class name and JSON arguments, then can be wrapped in a navigation controller
 * and presented from the top-most screen. No state is kept here: each call looks up the visible
 * screens afresh, and each checks that it runs on the main loop.
 */
#include "RoutingUI/MVRouteScreens.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/MainLoopChecker.h"

std::shared_ptr<ui::ViewController> MVRouteScreens::makeScreen(const std::string& className,
                                                               const nlohmann::json& arguments) {
    MV_CHECK_MAIN_LOOP();
    auto screen = MVScreenRegistry::makeScreen(className, arguments);
    if (boolValueForKey(arguments, "showDismissButton")) {
        // The cast gives null both for a null screen and for one that is not an MVViewController;
        // either is then returned unchanged, without a dismiss button.
        if (auto base = std::dynamic_pointer_cast<MVViewController>(screen))
            base->setShowDismissButton(true);
    }
    return screen;
}

std::shared_ptr<ui::ViewController> MVRouteScreens::currentViewController() {
    MV_CHECK_MAIN_LOOP();
    return QBViewControllerUtils::currentViewController();
}

std::shared_ptr<ui::ViewController> MVRouteScreens::topViewController() {
    MV_CHECK_MAIN_LOOP();
    return QBViewControllerUtils::topViewController();
}

std::shared_ptr<ui::NavigationController>
MVRouteScreens::makeNavigationController(const std::shared_ptr<ui::ViewController>& rootViewController) {
    MV_CHECK_MAIN_LOOP();
    return std::make_shared<MVNavigationController>(rootViewController);
}

bool MVRouteScreens::presentInNavigationController(const std::shared_ptr<ui::ViewController>& screen) {
    MV_CHECK_MAIN_LOOP();
    auto top = topViewController();
    // Both are checked before the navigation controller is made, so a false result means nothing
    // was built or shown.
    if (!screen || !top)
        return false;
    top->presentViewController(makeNavigationController(screen), true);
    return true;
}

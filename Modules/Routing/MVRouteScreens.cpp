/*
 * Makes screens by class name through the registry and finds where to show them. A route first
 * asks for the screen, then either pushes it itself from the current screen or has it presented
 * from the top-most one, wrapped in a new navigation controller.
 */
#include "Routing/MVRouteScreens.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"

std::shared_ptr<ui::ViewController> MVRouteScreens::makeScreen(const std::string& className,
                                                               const nlohmann::json& arguments) {
    auto screen = MVScreenRegistry::makeScreen(className, arguments);
    // Only screens derived from MVViewController get the button; for others, and for null, the
    // cast gives null and the flag has no effect here.
    if (boolValueForKey(arguments, "showDismissButton")) {
        if (auto base = std::dynamic_pointer_cast<MVViewController>(screen))
            base->setShowDismissButton(true);
    }
    return screen;
}

std::shared_ptr<ui::ViewController> MVRouteScreens::currentViewController() {
    return QBViewControllerUtils::currentViewController();
}

std::shared_ptr<ui::ViewController> MVRouteScreens::topViewController() {
    return QBViewControllerUtils::topViewController();
}

std::shared_ptr<ui::NavigationController>
MVRouteScreens::makeNavigationController(const std::shared_ptr<ui::ViewController>& rootViewController) {
    return std::make_shared<MVNavigationController>(rootViewController);
}

bool MVRouteScreens::presentInNavigationController(const std::shared_ptr<ui::ViewController>& screen) {
    auto top = topViewController();
    // Checked before wrapping, so no navigation controller is built around a null root.
    if (!screen || !top)
        return false;
    top->presentViewController(makeNavigationController(screen), true);
    return true;
}

/*
 * Registers a factory that makes a new root tab bar controller per request and ignores the
 * parameters.
 */
#include "Main/MVMainScreens.h"

#include "Main/MVRootTabBarController.h"

#include "Interface/Screens/MVScreenRegistry.h"

void registerMainScreens() {
    MVScreenRegistry::registerScreen("MVRootTabBarController",
                                     [](const nlohmann::json&) { return std::make_shared<MVRootTabBarController>(); });
}

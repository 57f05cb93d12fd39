/*
 * Registers one factory for each of three screens; the factories ignore the JSON they receive and
 * return a default-constructed screen, so a value such as the picker's delegate has to be set
 * after creation.
 */
#include "Login/MVSignInScreens.h"

#include "Login/MVGuideController.h"
#include "Login/MVLoginController.h"
#include "Login/MVSelectRegionController.h"

#include "Interface/Screens/MVScreenRegistry.h"

void registerSignInScreens() {
    MVScreenRegistry::registerScreen("MVGuideController",
                                     [](const nlohmann::json&) { return std::make_shared<MVGuideController>(); });
    MVScreenRegistry::registerScreen("MVLoginController",
                                     [](const nlohmann::json&) { return std::make_shared<MVLoginController>(); });
    MVScreenRegistry::registerScreen(
        "MVSelectRegionController", [](const nlohmann::json&) { return std::make_shared<MVSelectRegionController>(); });
}

/*
 * Adds the discovery page to the screen registry under its class name, with a factory that ignores
 * its JSON arguments and makes a new controller on each call.
 */
#include "DiscoveryUI/MVDiscoveryPageScreens.h"

#include "DiscoveryUI/MVDiscoveryController.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/MainLoopChecker.h"

void registerDiscoveryPageScreens() {
    MV_CHECK_MAIN_LOOP();
    MVScreenRegistry::registerScreen(MVDiscoveryController::kClassName,
                                     [](const nlohmann::json&) { return std::make_shared<MVDiscoveryController>(); });
}

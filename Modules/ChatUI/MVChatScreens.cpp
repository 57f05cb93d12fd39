/*
 * Registers the messages screen under its class name, with a maker that ignores the arguments and
 * builds a new controller per call.
 */
#include "ChatUI/MVChatScreens.h"

#include "ChatUI/MVMessageController.h"

#include "Interface/Screens/MVScreenRegistry.h"

void registerChatScreens() {
    MVScreenRegistry::registerScreen(MVMessageController::kClassName,
                                     [](const nlohmann::json&) { return std::make_shared<MVMessageController>(); });
}

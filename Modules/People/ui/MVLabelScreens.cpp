/*
 * Ties the editor's class name to a maker that ignores its arguments and builds a new one per
 * call.
 */
#include "PeopleUI/MVLabelScreens.h"

#include "PeopleUI/MVChangeLabelsController.h"

#include "Interface/Screens/MVScreenRegistry.h"

void registerLabelScreens() {
    MVScreenRegistry::registerScreen(
        "MVChangeLabelsController", [](const nlohmann::json&) { return std::make_shared<MVChangeLabelsController>(); });
}

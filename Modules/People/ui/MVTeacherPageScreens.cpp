/*
 * Registers a maker that turns the "user" argument into a model and builds the teacher page around
 * it.
 */
#include "PeopleUI/MVTeacherPageScreens.h"

#include "PeopleUI/MVTeacherDetailController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

void registerTeacherPageScreens() {
    MVScreenRegistry::registerScreen(
        "MVTeacherDetailController", [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto user = MVUserModel::modelFromResponseJSONDictionary(dictionaryValueForKey(arguments, "user"));
            // No user, or an id of 0 or below, gives null instead of a page.
            if (!user || user->mid <= 0)
                return nullptr;
            return std::make_shared<MVTeacherDetailController>(std::move(user));
        });
}

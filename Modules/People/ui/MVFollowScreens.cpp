/*
 * Ties four class names to makers that build the screen from JSON arguments, so a caller can open
 * it by name alone. Each maker reads its own keys and passes them to the constructor; the
 * followers screen of the teacher takes none. Only the alias editor can refuse, by returning null.
 */
#include "PeopleUI/MVFollowScreens.h"

#include "PeopleUI/MVOtherFollowerController.h"
#include "PeopleUI/MVSetAliasViewController.h"
#include "PeopleUI/MVTeacherMyFollowersController.h"
#include "PeopleUI/MVUserFavorTeackerController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

void registerFollowScreens() {
    using nlohmann::json;
    MVScreenRegistry::registerScreen("MVUserFavorTeackerController", [](const json& arguments) {
        return std::make_shared<MVUserFavorTeackerController>(int64ValueForKey(arguments, "userId"),
                                                              stringValueForKey(arguments, "customTitle").value_or(""));
    });
    MVScreenRegistry::registerScreen("MVOtherFollowerController", [](const json& arguments) {
        return std::make_shared<MVOtherFollowerController>(int64ValueForKey(arguments, "userId"),
                                                           int64ValueForKey(arguments, "followerCount"));
    });
    MVScreenRegistry::registerScreen("MVTeacherMyFollowersController",
                                     [](const json&) { return std::make_shared<MVTeacherMyFollowersController>(); });
    // The return type is spelled out because the two returns, nullptr and a shared pointer, would
    // not deduce to one type.
    MVScreenRegistry::registerScreen(
        "MVSetAliasViewController", [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto user = MVUserModel::modelFromResponseJSONDictionary(dictionaryValueForKey(arguments, "user"));
            // A person without an id cannot be edited, so a failed parse and a zero mid both give
            // no screen.
            if (!user || user->mid == 0)
                return nullptr;
            return std::make_shared<MVSetAliasViewController>(std::move(user), nullptr);
        });
}

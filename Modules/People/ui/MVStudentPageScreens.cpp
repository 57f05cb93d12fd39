/*
 * Registers makers for eight screens, each under its class name, so that other code can open a
 * screen by name with JSON arguments. Four makers ignore the arguments and build a plain
 * controller. The others read a user, a badge list or a type from the JSON and pass it to the
 * controller's init function. The makers that need a user return null when the JSON holds no
 * usable one, so whoever asks for those screens must be ready for null.
 */
#include "PeopleUI/MVStudentPageScreens.h"

#include "PeopleUI/MVChangePriceSelectedViewController.h"
#include "PeopleUI/MVChangePriceViewController.h"
#include "PeopleUI/MVMyAlbumController.h"
#include "PeopleUI/MVMyBadgeViewController.h"
#include "PeopleUI/MVMyStuednetController.h"
#include "PeopleUI/MVOtherAlbumController.h"
#include "PeopleUI/MVOtherBadgeViewController.h"
#include "PeopleUI/MVStudentDetailController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

using nlohmann::json;

void registerStudentPageScreens() {
    MVScreenRegistry::registerScreen("MVMyAlbumController",
                                     [](const json&) { return std::make_shared<MVMyAlbumController>(); });
    MVScreenRegistry::registerScreen(
        "MVOtherAlbumController", [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto user = MVUserModel::modelFromResponseJSONDictionary(dictionaryValueForKey(arguments, "user"));
            // A zero mid counts as no user. A negative mid still passes here, unlike in the
            // student detail maker below.
            if (!user || user->mid == 0)
                return nullptr;
            return MVOtherAlbumController::initWithUser(std::move(user));
        });
    MVScreenRegistry::registerScreen("MVMyBadgeViewController",
                                     [](const json&) { return std::make_shared<MVMyBadgeViewController>(); });
    MVScreenRegistry::registerScreen("MVOtherBadgeViewController", [](const json& arguments) {
        // Badges that can't be read become an empty list, so this maker still gives a screen. The
        // count is read on its own and does not come from the list's size.
        auto badges = MVUserBadgeModel::modelsFromResponseJSONArray(arrayValueForKey(arguments, "badges"))
                          .value_or(MVUserBadgesCell::Badges());
        return MVOtherBadgeViewController::initWithBadges(std::move(badges), int64ValueForKey(arguments, "count"));
    });
    MVScreenRegistry::registerScreen("MVMyStuednetController",
                                     [](const json&) { return std::make_shared<MVMyStuednetController>(); });
    MVScreenRegistry::registerScreen("MVChangePriceSelectedViewController", [](const json&) {
        return std::make_shared<MVChangePriceSelectedViewController>();
    });
    MVScreenRegistry::registerScreen("MVChangePriceViewController", [](const json& arguments) {
        return MVChangePriceViewController::initWithType(static_cast<int>(integerValueForKey(arguments, "type")));
    });
    MVScreenRegistry::registerScreen(
        "MVStudentDetailController", [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto user = MVUserModel::modelFromResponseJSONDictionary(dictionaryValueForKey(arguments, "user"));
            // Zero and negative mids are both refused.
            if (!user || user->mid <= 0)
                return nullptr;
            return MVStudentDetailController::initWithUser(std::move(user));
        });
}

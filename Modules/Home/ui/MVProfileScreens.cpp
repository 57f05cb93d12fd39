/*
 * Fills the screen registry with factory lambdas, each stored under a string that matches the
 * class it builds. A factory takes a JSON argument object and returns a new shared instance, so
 * registration itself constructs no screen. The settings screen passes two of these strings to
 * pushScreenNamed, so a key has to change together with the places that name it.
 */
#include "Home/MVProfileScreens.h"

#include "Home/MVChangeRecordingController.h"
#include "Home/MVLanguageAndAnswerScreens.h"
#include "Home/MVMyInfoController.h"
#include "Home/MVMyProfieController.h"
#include "Home/MVProfileTextEditors.h"
#include "Home/MVSettingController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

void registerProfileScreens() {
    using nlohmann::json;
    MVScreenRegistry::registerScreen("MVMyProfieController",
                                     [](const json&) { return std::make_shared<MVMyProfieController>(); });
    MVScreenRegistry::registerScreen("MVMyInfoController",
                                     [](const json&) { return std::make_shared<MVMyInfoController>(); });
    MVScreenRegistry::registerScreen("MVChangeNameController",
                                     [](const json&) { return std::make_shared<MVChangeNameController>(); });
    MVScreenRegistry::registerScreen("MVChangeTitleViewController",
                                     [](const json&) { return std::make_shared<MVChangeTitleViewController>(); });
    MVScreenRegistry::registerScreen("MVChangeSignViewController",
                                     [](const json&) { return std::make_shared<MVChangeSignViewController>(); });
    MVScreenRegistry::registerScreen("MVSettingController",
                                     [](const json&) { return std::make_shared<MVSettingController>(); });
    // This factory reads its arguments: showTip goes to the constructor, and the settings screen
    // passes it as false. The other factories ignore what they are given.
    MVScreenRegistry::registerScreen("MVLanguageSettingViewController", [](const json& arguments) {
        return std::make_shared<MVLanguageSettingViewController>(boolValueForKey(arguments, "showTip"));
    });
    MVScreenRegistry::registerScreen("MVChangeAnswerTypeViewController",
                                     [](const json&) { return std::make_shared<MVChangeAnswerTypeViewController>(); });
    MVScreenRegistry::registerScreen("MVChangeRecordingController",
                                     [](const json&) { return std::make_shared<MVChangeRecordingController>(); });
    MVScreenRegistry::registerScreen("MVChangeAutoReplyController",
                                     [](const json&) { return std::make_shared<MVChangeAutoReplyController>(); });
    // The settings screen also builds this controller directly with make_shared when no update is
    // waiting, so this key is not the sole way to it.
    MVScreenRegistry::registerScreen("MVAppVersionInfoController",
                                     [](const json&) { return std::make_shared<MVAppVersionInfoController>(); });
}

/*
 * Registers the factories that build the teacher home and the banner page by screen name; the home
 * ignores its arguments, while the banner page is made from them.
 */
#include "Home/MVTeacherHomeScreens.h"

#include "Home/MVBannerWebViewController.h"
#include "Home/MVHomeForTeacherViewController.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

using nlohmann::json;

void registerTeacherHomeScreens() {
    MVScreenRegistry::registerScreen("MVHomeForTeacherViewController",
                                     [](const json&) { return std::make_shared<MVHomeForTeacherViewController>(); });
    // The banner card sent into a chat carries the banner in the service's form.
    MVScreenRegistry::registerScreen(
        "MVBannerWebViewController", [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto banner = MVBannerModel::modelFromResponseJSONDictionary(dictionaryValueForKey(arguments, "banner"));
            // Null goes back to the registry when the argument yields no banner, so the page is
            // not built around a null one.
            if (!banner)
                return nullptr;
            return MVBannerWebViewController::initWithBanner(banner);
        });
}

/*
 * Registers the factory through which other features open the action web page by class name, so it
 * has to run before they ask for that screen.
 */
#include "RoutingUI/MVRoutingScreens.h"

#include "Routing/MVRouteText.h"
#include "RoutingUI/MVActionWebViewController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/MainLoopChecker.h"

void registerRoutingScreens() {
    MV_CHECK_MAIN_LOOP();
    MVScreenRegistry::registerScreen(
        "MVActionWebViewController", [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto url = stringValueForKey(arguments, "url").value_or("");
            const auto scheme = mv_route::schemeOfURL(url);
            // Any other scheme yields null instead of a screen. The test comes before url is moved
            // into the new page.
            if (scheme != "http" && scheme != "https")
                return nullptr;
            return std::make_shared<MVActionWebViewController>(std::move(url), stringValueForKey(arguments, "title"));
        });
}

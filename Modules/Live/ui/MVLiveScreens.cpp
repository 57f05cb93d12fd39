/*
 * Registers the live's end page with the screen registry, so it can be opened by class name from
 * JSON arguments.
 */
#include "LiveUI/MVLiveScreens.h"

#include "LiveUI/MVLiveEndViewController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

using nlohmann::json;

void registerLiveScreens() {
    // The stop reply's figures: "enrollcn", "rewardcn" and "income" in cents.
    MVScreenRegistry::registerScreen(
        MVLiveEndViewController::kClassName, [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            // The arguments use these key names, not the reply's, so openers must rename the
            // figures before passing them.
            return MVLiveEndViewController::initWithInLiveUserCount(int64ValueForKey(arguments, "inLiveUserCount"),
                                                                    int64ValueForKey(arguments, "inLiveRewardCount"),
                                                                    int64ValueForKey(arguments, "price"));
        });
}

#include "LiveUI/MVLiveRoomScreens.h"

#include "LiveUI/MVAnchorLiveViewController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

using nlohmann::json;

void registerLiveRoomScreens() {
    MVScreenRegistry::registerScreen(
        MVAnchorLiveViewController::kClassName, [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            const json live = dictionaryValueForKey(arguments, "live");
            if (!live.is_object() || int64ValueForKey(live, "lid") <= 0)
                return nullptr;
            return MVAnchorLiveViewController::initWithLive(MVLiveModel::modelFromResponseJSONDictionary(live));
        });
}

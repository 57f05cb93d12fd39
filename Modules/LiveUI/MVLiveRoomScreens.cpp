#include "LiveUI/MVLiveRoomScreens.h"

#include "LiveUI/MVAnchorLiveViewController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/Settings.h"

using nlohmann::json;

void registerLiveRoomScreens() {
    MVScreenRegistry::registerScreen(
        MVAnchorLiveViewController::kClassName, [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            const json live = dictionaryValueForKey(arguments, "live");
            if (!live.is_object() || int64ValueForKey(live, "lid") <= 0)
                return nullptr;
            return MVAnchorLiveViewController::initWithLive(MVLiveModel::modelFromResponseJSONDictionary(live));
        });

    // A headless walk's way into a teacher's room while her own live list is not built: with the setting naming
    // one of her lives, "我的直播" opens that live's room. Without the setting nothing changes.
    const int64_t walkLive = platform::Settings::shared().integer(kWalkAnchorLiveSetting);
    if (walkLive <= 0)
        return;
    MVScreenRegistry::registerScreen(kTeacherLiveListClassName,
                                     [walkLive](const json&) -> std::shared_ptr<ui::ViewController> {
                                         auto live = MVLiveModel::create();
                                         live->liveId = walkLive;
                                         live->ownerId = QBAccountService::shared()->mid();
                                         return MVAnchorLiveViewController::initWithLive(live);
                                     });
}

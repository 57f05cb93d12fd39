#include "LiveUI/MVLiveRoomScreens.h"

#include "LiveUI/MVAnchorLiveViewController.h"
#include "LiveUI/MVLiveViewerRoomViewController.h"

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
    // The viewer's room takes the live in either form its openers hold (the service's, or the stored one of the
    // lists) and the refer id of whoever shared it.
    MVScreenRegistry::registerScreen(MVSpectatorLiveViewController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const json form = dictionaryValueForKey(arguments, "live");
                                         if (!form.is_object())
                                             return nullptr;
                                         const bool fromService = form.contains("lid");
                                         auto live = fromService ? MVLiveModel::modelFromResponseJSONDictionary(form)
                                                                 : MVLiveModel::modelFromPropertyJSONDictionary(form);
                                         if (!live || live->liveId <= 0)
                                             return nullptr;
                                         auto room = MVSpectatorLiveViewController::initWithLive(live);
                                         room->setReferId(int64ValueForKey(arguments, "referId"));
                                         return room;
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

#include "LiveUI/MVLiveRoomScreens.h"

#include "LiveUI/MVAnchorLiveViewController.h"
#include "LiveUI/MVLiveViewerRoomViewController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/Services/QBAccountService.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/Settings.h"

using nlohmann::json;

namespace {

// The live in either form the rooms' openers hold: the service's (the detail page) or the stored one (the lists).
std::shared_ptr<MVLiveModel> liveInArguments(const json& arguments) {
    const json form = dictionaryValueForKey(arguments, "live");
    if (!form.is_object())
        return nullptr;
    auto live = form.contains("lid") ? MVLiveModel::modelFromResponseJSONDictionary(form)
                                     : MVLiveModel::modelFromPropertyJSONDictionary(form);
    return live && live->liveId > 0 ? live : nullptr;
}

} // namespace

void registerLiveRoomScreens() {
    MVScreenRegistry::registerScreen(MVAnchorLiveViewController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         auto live = liveInArguments(arguments);
                                         return live ? MVAnchorLiveViewController::initWithLive(live) : nullptr;
                                     });
    // The viewer's room also takes the refer id of whoever shared the live.
    MVScreenRegistry::registerScreen(MVSpectatorLiveViewController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         auto live = liveInArguments(arguments);
                                         if (!live)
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

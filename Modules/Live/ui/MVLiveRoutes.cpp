/*
 * Turns a live into the arguments its page expects and chooses, makes or pushes that page.
 */
#include "LiveUI/MVLiveRoutes.h"

#include "Interface/Screens/MVScreenRegistry.h"

namespace live_ui {

nlohmann::json roomArguments(const MVLiveModel& live) {
    // A live without a stored form still sends an empty object, so the "live" key is present
    // either way.
    return {{"liveId", live.liveId}, {"live", live.propertyJSONDictionary().value_or(nlohmann::json::object())}};
}

nlohmann::json detailArguments(int64_t liveId) {
    return {{"liveId", liveId}};
}

void pushHidingBottomBar(const std::shared_ptr<ui::NavigationController>& navigation,
                         const std::shared_ptr<ui::ViewController>& screen) {
    if (!navigation || !screen)
        return;
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

std::shared_ptr<ui::ViewController> roomOrDetailScreen(const MVLiveModel& live, bool anchorForOwner) {
    // Broadcasting is tested before ownership, so an owner whose live is not running also gets the
    // detail page.
    if (!live.isLiving())
        return MVScreenRegistry::makeScreen(kLiveDetailViewController, detailArguments(live.liveId));
    if (anchorForOwner && live.isOwner())
        return MVScreenRegistry::makeScreen(kAnchorLiveViewController, roomArguments(live));
    return MVScreenRegistry::makeScreen(kSpectatorLiveViewController, roomArguments(live));
}

} // namespace live_ui

/*
 * Registers a factory that builds the live detail page from JSON arguments, so that other screens
 * can open it by class name without including its header.
 */
#include "LiveUI/MVLiveDetailScreens.h"

#include "LiveUI/MVLiveDetailViewController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

void registerLiveDetailScreens() {
    MVScreenRegistry::registerScreen(MVLiveDetailViewController::kClassName,
                                     [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const int64_t liveId = int64ValueForKey(arguments, "liveId");
                                         // Only a positive id makes a page. Callers must expect a
                                         // null controller, as the detail page's own pushScreen
                                         // does.
                                         if (liveId <= 0)
                                             return nullptr;
                                         return MVLiveDetailViewController::initWithLiveIdReferId(
                                             liveId, int64ValueForKey(arguments, "referId"));
                                     });
}

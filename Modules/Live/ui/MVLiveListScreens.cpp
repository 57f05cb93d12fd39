/*
 * Connects class names to functions that build the live screens from JSON arguments, so other code
 * can open them by name. The functions registered here run only when a screen is asked for. Those
 * that need a teacher, a live or a video address check the arguments first and return null when
 * these are not enough, so whoever opens a screen must expect null.
 */
#include "LiveUI/MVLiveListScreens.h"

#include "LiveUI/MVAllLiveListViewController.h"
#include "LiveUI/MVDiscoveryLivePlaybackListController.h"
#include "LiveUI/MVLiveListViewController.h"
#include "LiveUI/MVLivePlayBackViewController.h"
#include "LiveUI/MVLiveTexts.h"
#include "LiveUI/MVTeacherEditLiveViewController.h"
#include "LiveUI/MVTeacherMyLiveListViewController.h"
#include "LiveUI/MVTeacherPageLiveList.h"

#include "Live/MVLiveTeacherLiveListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

using nlohmann::json;

namespace {

// A live handed over in its stored form under "live"; none without an id.
std::shared_ptr<MVLiveModel> liveArgument(const json& arguments) {
    // The stored form goes in first and its id wins; "liveId" is used only if that leaves no
    // positive id. Arguments of just {"liveId": 42} thus give a live that carries its id and
    // little else, so the screen cannot count on the other fields.
    const json stored = dictionaryValueForKey(arguments, "live");
    auto live = MVLiveModel::create();
    live->mergeValuesFromPropertyJSONDictionary(stored);
    if (live->liveId <= 0)
        live->liveId = int64ValueForKey(arguments, "liveId");
    return live->liveId > 0 ? live : nullptr;
}

} // namespace

void registerLiveListScreens() {
    MVTeacherPageLiveList::install();
    MVScreenRegistry::registerScreen(MVAllLiveListViewController::kClassName,
                                     [](const json&) { return std::make_shared<MVAllLiveListViewController>(); });
    MVScreenRegistry::registerScreen(MVTeacherMyLiveListViewController::kClassName,
                                     [](const json&) { return std::make_shared<MVTeacherMyLiveListViewController>(); });
    MVScreenRegistry::registerScreen(MVDiscoveryLivePlaybackListController::kClassName, [](const json&) {
        return std::make_shared<MVDiscoveryLivePlaybackListController>();
    });
    // All of a teacher's lives.
    MVScreenRegistry::registerScreen(
        MVLiveListViewController::kClassName, [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            const int64_t teacherId = int64ValueForKey(arguments, "teacherId");
            // A missing teacher id must not open a list, so anything not above zero gives no
            // screen.
            if (teacherId <= 0)
                return nullptr;
            // The default title replaces only a missing "customTitle".
            return MVLiveListViewController::initWithLiveListModel(
                MVLiveTeacherLiveListModel::initWithTeacherId(teacherId),
                stringValueForKey(arguments, "customTitle").value_or(live_ui::text("全部直播")));
        });
    // A video address is preferred to a live: "videoUrl" is tried first, then "video_url", and an
    // empty string counts as missing.
    MVScreenRegistry::registerScreen(MVLivePlayBackViewController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         // The poster view opens it with "video_url".
                                         for (const char* key : {"videoUrl", "video_url"})
                                             if (auto url = stringValueForKey(arguments, key); url && !url->empty())
                                                 return MVLivePlayBackViewController::initWithVideoUrl(*url);
                                         // Reached only when neither key held an address; the live
                                         // is then what the screen plays from.
                                         auto live = liveArgument(arguments);
                                         return live ? MVLivePlayBackViewController::initWithLive(live) : nullptr;
                                     });
    MVScreenRegistry::registerScreen(MVTeacherEditLiveViewController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         // The form edits an existing live, so without an id there
                                         // is nothing to open.
                                         auto live = liveArgument(arguments);
                                         return live ? MVTeacherEditLiveViewController::initWithLive(live) : nullptr;
                                     });
}

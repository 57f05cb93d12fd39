/*
 * Fills the screen registry with factories for the podcast editor and the teacher's podcast
 * screens, so each can be built from a class name plus JSON arguments. Three factories ignore
 * their arguments; the editor's reads them to choose between editing and creating. Screens pass
 * through one helper that hides the bottom bar, and a null result means there is nothing to open.
 */
#include "PodcastUI/MVPodcastScreens.h"

#include "PodcastUI/MVCreateOrEditPodcastController.h"
#include "PodcastUI/MVDiscoveryPodcastListController.h"
#include "PodcastUI/MVMessageForFavouritePodcastController.h"
#include "PodcastUI/MVTeacherMyPodcastListViewController.h"

#include "Podcast/MVTeacherPodcastManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

using nlohmann::json;

namespace {

// Passes null straight through, so a factory can wrap its result without testing it first.
std::shared_ptr<ui::ViewController> hidingBottomBar(std::shared_ptr<ui::ViewController> screen) {
    if (screen)
        screen->setHidesBottomBarWhenPushed(true);
    return screen;
}

} // namespace

void registerPodcastEditorScreens() {
    MVScreenRegistry::registerScreen(MVTeacherMyPodcastListViewController::kClassName, [](const json&) {
        return hidingBottomBar(std::make_shared<MVTeacherMyPodcastListViewController>());
    });
    MVScreenRegistry::registerScreen(MVMessageForFavouritePodcastController::kClassName, [](const json&) {
        return hidingBottomBar(std::make_shared<MVMessageForFavouritePodcastController>());
    });
    MVScreenRegistry::registerScreen(MVDiscoveryPodcastListController::kClassName, [](const json&) {
        return hidingBottomBar(std::make_shared<MVDiscoveryPodcastListController>());
    });
    // {"podcast_id"} edits one of the signed-in teacher's podcasts (none when her list does not hold it); else
    // {"type"} writes a new one of that kind.
    MVScreenRegistry::registerScreen(
        MVCreateOrEditPodcastController::kClassName, [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            // The key's presence alone selects editing: {"podcast_id": 0, "type": 1} ends in null
            // and never falls through to creating.
            if (arguments.is_object() && arguments.contains("podcast_id")) {
                const int64_t podcastId = int64ValueForKey(arguments, "podcast_id");
                auto podcast = MVTeacherPodcastManager::sharedInstance()->podcastWithId(podcastId);
                // Opened from a page the store has not listed yet: the page hands its own copy.
                if (!podcast && arguments.contains("podcast") && arguments["podcast"].is_object()) {
                    podcast = MVPodcastModel::modelFromPropertyJSONDictionary(arguments["podcast"]);
                    // A handed copy counts only under the id asked for: a request for 7 carrying a
                    // copy of 9 opens nothing.
                    if (podcast && podcast->podcastId != podcastId)
                        podcast = nullptr;
                }
                return podcast && podcastId > 0
                           ? hidingBottomBar(MVCreateOrEditPodcastController::initWithPodcast(podcast))
                           : nullptr;
            }
            // Arguments that are not an object land here too, not just objects without the id.
            return hidingBottomBar(
                MVCreateOrEditPodcastController::initCreateWithType(int64ValueForKey(arguments, "type")));
        });
}

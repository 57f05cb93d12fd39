/*
 * Lets the podcast's page be opened by class name from JSON arguments, and runs the install step
 * of the teacher page's podcast list.
 */
#include "PodcastUI/MVPodcastScreens.h"

#include "PodcastUI/MVPodcastDetailController.h"
#include "PodcastUI/MVTeacherPagePodcastList.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

using nlohmann::json;

void registerPodcastPageScreens() {
    MVTeacherPagePodcastList::install();
    MVScreenRegistry::registerScreen(MVPodcastDetailController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const int64_t podcastId = int64ValueForKey(arguments, "podcast_id");
                                         // An id of 0 or below gives null before a controller is
                                         // built.
                                         if (podcastId <= 0)
                                             return nullptr;
                                         auto screen = MVPodcastDetailController::initWithPodcastId(podcastId);
                                         screen->setHidesBottomBarWhenPushed(true);
                                         // The factory cannot tell whether its page will be pushed
                                         // or presented, so the opener asks for the dismiss button
                                         // through the arguments.
                                         screen->setShowDismissButton(boolValueForKey(arguments, "showDismissButton"));
                                         return screen;
                                     });
}

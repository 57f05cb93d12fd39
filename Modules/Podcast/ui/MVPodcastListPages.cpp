/*
 * Takes a tap on a podcast list's row to the next page and keeps the list's table in step with
 * edits. The push helpers test their inputs first and tell by their result whether a page was
 * opened, so a list can pass on whatever its row holds.
 */
#include "PodcastUI/MVPodcastListPages.h"

#include "PodcastUI/MVPodcastDetailController.h"

#include "RoutingUI/MVPageJumpHelper.h"

#include "Podcast/MVTeacherPodcastManager.h"

#include "platform/Localized.h"

namespace podcast_pages {

// The key is looked up before filling, so a translation may move the places. If "%@(%@)" comes
// back unchanged, the values "A" and "3" give "A(3)".
std::string format(const std::string& key, std::initializer_list<std::string> values) {
    return platform::fillPlaceholders(platform::localized(key), values);
}

bool pushDetail(const std::shared_ptr<ui::NavigationController>& navigation,
                const std::shared_ptr<MVPodcastModel>& podcast) {
    if (!navigation || !podcast || podcast->podcastId <= 0)
        return false;
    // The row's own object: a play counted or an edit made on the page shows on the row too.
    auto page = MVPodcastDetailController::initWithPodcast(podcast);
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
    return true;
}

bool pushUser(const std::shared_ptr<ui::NavigationController>& navigation, const std::shared_ptr<MVUserModel>& user) {
    if (!navigation || !user)
        return false;
    return MVPageJumpHelper::pushDetailWithUser(user, navigation);
}

platform::NotificationToken redrawOnPodcastEdits(const std::shared_ptr<ui::TableView>& table) {
    // The observer holds the table weakly; a strong capture would keep the table alive for as long
    // as the token lives.
    std::weak_ptr<ui::TableView> weak = table;
    return platform::NotificationCenter::defaultCenter().addObserver(MVTeacherPodcastManager::kUpdatedNotification,
                                                                     nullptr, [weak](const platform::Notification&) {
                                                                         if (auto shown = weak.lock())
                                                                             shown->reloadData();
                                                                     });
}

} // namespace podcast_pages

/*
 * Fills interface texts and pushes the pages a podcast row leads to, checking the navigation
 * controller and the target before anything is pushed.
 */
#include "PodcastUI/MVPodcastListPages.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "RoutingUI/MVPageJumpHelper.h"

#include "platform/Localized.h"

namespace podcast_pages {

std::string format(const std::string& key, std::initializer_list<std::string> values) {
    std::string text = platform::localized(key);
    size_t from = 0;
    for (const std::string& value : values) {
        // The search resumes behind the inserted value: "%@: %@" with "a%@" and "b" resumes at 3,
        // finds the next place at 5 and gives "a%@: b". Surplus values are dropped, and surplus
        // places stay in the text.
        const auto at = text.find("%@", from);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

bool pushDetail(const std::shared_ptr<ui::NavigationController>& navigation, const MVPodcastModel& podcast) {
    if (!navigation || podcast.podcastId <= 0)
        return false;
    auto page = MVScreenRegistry::makeScreen(kDetailClassName, {{"podcast_id", podcast.podcastId}});
    if (!page)
        return false;
    page->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(page, true);
    return true;
}

bool pushUser(const std::shared_ptr<ui::NavigationController>& navigation, const std::shared_ptr<MVUserModel>& user) {
    if (!navigation || !user)
        return false;
    return MVPageJumpHelper::pushDetailWithUser(user, navigation);
}

} // namespace podcast_pages

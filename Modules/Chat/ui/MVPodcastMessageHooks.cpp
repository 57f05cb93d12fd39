/*
 * Shows the followed teachers' entry as a row of the messages tab: an adapter reads count, text
 * and time from the shared manager on each call, and the install function connects the manager to
 * the chat core and registers the adapter.
 */
#include "ChatUI/MVPodcastMessageHooks.h"

#include "ChatUI/MVMessageSources.h"

#include "Podcast/MVPodcastHasNewManager.h"

#include "platform/MainLoopChecker.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

static_assert(std::string_view(MVPodcastHasNewManager::kDataChangedNotification) ==
              kMVPodcastHasNewManagerDataChangedNotification);

// The followed teachers' row, from the entry of the moment.
class PodcastMessageSource : public MVMessagePodcastSource {
public:
    // Held to 0 through INT32_MAX: -3 reads as 0, and 3000000000 as 2147483647.
    int64_t unReadCount() const override { return std::clamp<int64_t>(entry()->unReadCount, 0, INT32_MAX); }
    std::string content() const override { return entry()->content.value_or(""); }
    int64_t time() const override { return entry()->time; }
    void clearUnReadCount() override { entry()->clearUnReadCount(); }

private:
    static std::shared_ptr<MVPodcastHasNewManager> entry() { return MVPodcastHasNewManager::sharedManager(); }
};

} // namespace

void installPodcastMessageHooks() {
    MV_CHECK_MAIN_LOOP();
    MVPodcastHasNewManager::installChatHooks();
    MVMessageSources::setPodcastSource(std::make_shared<PodcastMessageSource>());
}

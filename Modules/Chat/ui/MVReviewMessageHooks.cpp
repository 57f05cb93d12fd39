/*
 * Feeds the comment row of the messages tab from the comment notice stores. The adapter keeps no
 * state and asks the shared stores on each call, so reads and changes such as pinning or clearing
 * go to the same place. Installing connects the stores to the chat core, then registers the
 * adapter.
 */
#include "ChatUI/MVReviewMessageHooks.h"

#include "ChatUI/MVMessageSources.h"

#include "Review/MVReviewMessageManagers.h"

#include "platform/MainLoopChecker.h"

#include <cmath>
#include <memory>
#include <optional>

namespace {

static_assert(std::string_view(MVReviewMessageManagers::kDataChangedNotification) ==
              kMVReviewManagerDataChangedNotification);

// The comment row of the messages tab, from the stores of the moment.
class ReviewMessageSource : public MVMessageReviewSource {
public:
    std::optional<Notice> newestNotice() const override {
        const auto& list = stores()->list();
        if (list.empty())
            return std::nullopt;
        // The front entry is taken as the newest. A notice without a user still shows, with an
        // empty name.
        const auto& notice = *list.front();
        return Notice{notice.user ? notice.user->nickname() : std::string(), notice.text, notice.createdTime};
    }
    int64_t unReadCount() const override { return stores()->unReadCount(); }
    // Whole seconds, rounded down: 12.9 gives 12.
    int64_t upTime() const override { return static_cast<int64_t>(std::floor(stores()->upTime)); }
    bool isUp() const override { return stores()->isUp; }
    void clearUnReadCount() override { stores()->clearUnReadCount(); }
    void deleteAll() override { stores()->deleteAll(); }
    void up() override { stores()->up(); }
    void unUp() override { stores()->unUp(); }

private:
    static std::shared_ptr<MVReviewMessageManagers> stores() { return MVReviewMessageManagers::sharedManager(); }
};

} // namespace

void installReviewMessageHooks() {
    MV_CHECK_MAIN_LOOP();
    MVReviewMessageManagers::installChatHooks();
    MVMessageSources::setReviewSource(std::make_shared<ReviewMessageSource>());
}

#include "ChatUI/MVChatScreens.h"

#include "ChatUI/MVChatGroupController.h"
#include "ChatUI/MVChatGroupHooks.h"
#include "ChatUI/MVChatSingleController.h"
#include "ChatUI/MVMessageController.h"
#include "ChatUI/MVPodcastMessageHooks.h"
#include "ChatUI/MVReviewMessageHooks.h"

#include "Account/MVAccountManager.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatNoticeOwners.h"
#include "Main/AppDelegate.h"
#include "MainStores/MVBadgeManager.h"
#include "Note/MVMyNoteManager.h"
#include "People/MVUserBadgeManager.h"
#include "People/MVUserInfoManager.h"
#include "People/MVUserModel.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/MainLoopChecker.h"

#include <nlohmann/json.hpp>

#include <string>

using nlohmann::json;

namespace {

// The peer as openers pass it: the person's server form under "user" (or a teacher's, the person under its
// "user_info"), or only the id under "mid" (then the cached person, or a bare one that the session fills in).
std::shared_ptr<MVUserModel> peerFromArguments(const json& arguments) {
    if (!arguments.is_object())
        return nullptr;
    std::shared_ptr<MVUserModel> user;
    if (auto it = arguments.find("user"); it != arguments.end() && it->is_object()) {
        const auto person = it->find("user_info");
        user = MVUserModel::modelFromResponseJSONDictionary(person != it->end() && person->is_object() ? *person : *it);
    }
    if (!user || user->mid <= 0) {
        // The messages tab names the id beside the cached person's fields.
        const json& holder = arguments.contains("mid") || !arguments.contains("user") ? arguments : arguments["user"];
        auto it = holder.find("mid");
        if (it == holder.end() || !it->is_number_integer())
            return nullptr;
        const auto mid = it->get<int64_t>();
        user = MVUserInfoManager::sharedManager()->userWithUserId(mid);
        if (!user) {
            user = MVUserModel::create();
            user->mid = mid;
        }
    }
    return user && user->mid > 0 ? user : nullptr;
}

} // namespace

void installChatBadge() {
    MV_CHECK_MAIN_LOOP();
    MVChatManager::sharedManager();
    MVBadgeManager::sharedManager()->setChatBadgeSource([] { return MVChatManager::sharedManager()->badge(); },
                                                        kMVChatManagerBadgeChangedNotification);
}

namespace {

// Badge notices from the sync go to the badge queue, which shows their pop-up.
class BadgeQueueNoticeOwner : public MVChatBadgeNoticeOwner {
public:
    void addItemWithChatMessageContent(const std::string& content) override {
        MVUserBadgeManager::sharedManager()->addItemWithChatMessageContent(content);
    }
};

} // namespace

void registerChatScreens() {
    // The chat manager starts with the shell: it follows sign-in and sign-out and the push connection's chat
    // notices from then on, and fetches what came while the application was closed.
    // The groups first: the chat manager hands them what its file and its first sync hold.
    AppDelegate::setStartUpAction("MVChatGroupManager", [] { installChatGroupHooks(); });
    // The notes start right after the bookings, from the signed-in account's file.
    AppDelegate::setStartUpAction("MVMyNoteManager", [] { MVMyNoteManager::sharedManager(); });
    AppDelegate::setStartUpAction("MVChatManager", [] {
        auto manager = MVChatManager::sharedManager();
        installChatBadge();
        MVChatNoticeOwners::setBadgeOwner(std::make_shared<BadgeQueueNoticeOwner>());
        // Before the first sync, whose new-podcast notices it takes.
        installPodcastMessageHooks();
        if (MVAccountManager::sharedManager()->isSignIn())
            manager->getMessages();
    });
    AppDelegate::setStartUpAction("MVReviewMessageManagers", [] { installReviewMessageHooks(); });
    MVScreenRegistry::registerScreen(MVMessageController::kClassName,
                                     [](const nlohmann::json&) { return std::make_shared<MVMessageController>(); });
    MVScreenRegistry::registerScreen("MVChatSingleController",
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         auto peer = peerFromArguments(arguments);
                                         if (!peer)
                                             return nullptr;
                                         return std::make_shared<MVChatSingleController>(peer);
                                     });
    MVScreenRegistry::registerScreen("MVChatGroupController",
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         auto screen = std::make_shared<MVChatGroupController>(arguments);
                                         if (screen->chatId() <= 0)
                                             return nullptr;
                                         return screen;
                                     });
}

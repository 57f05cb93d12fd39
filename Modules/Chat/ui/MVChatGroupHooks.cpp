/*
 * Joins the group manager to the chat side through a single install call, so that the screens and
 * the messages tab need not know the manager. The message source and the membership check keep no
 * state and ask sharedManager() afresh on each call.
 */
#include "ChatUI/MVChatGroupHooks.h"

#include "ChatUI/MVChatGroupController.h"
#include "ChatUI/MVMessageSources.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "platform/MainLoopChecker.h"

#include <memory>
#include <optional>

namespace {

// What the messages tab shows of the groups, from the manager of the moment.
class ChatGroupMessageSource : public MVMessageGroupSource {
public:
    Detail detailWithDialogId(int64_t dialogId) const override {
        auto detail = MVChatGroupManager::sharedManager()->getChatGroupDetailWithDialogId(dialogId);
        return {detail->groupId, detail->chatType, detail->quiet};
    }
    std::optional<Ask> firstAsk() const override {
        const auto& asks = MVChatGroupManager::sharedManager()->chatGroupAskList;
        // An empty list and a null first entry both mean no request; later entries are not tried.
        // A request lacking its user or group is still returned, with an empty string in that
        // place.
        if (asks.empty() || !asks.front())
            return std::nullopt;
        const auto& ask = *asks.front();
        return Ask{ask.user ? ask.user->nickname() : std::string(), ask.chatGroupBase ? ask.chatGroupBase->name : "",
                   ask.askTime};
    }
    int64_t askCount() const override {
        return static_cast<int64_t>(MVChatGroupManager::sharedManager()->chatGroupAskList.size());
    }
};

} // namespace

void installChatGroupHooks() {
    MV_CHECK_MAIN_LOOP();
    MVChatGroupManager::sharedManager();
    MVChatGroupManager::installChatHooks();
    MVMessageSources::setGroupSource(std::make_shared<ChatGroupMessageSource>());
    MVChatGroupController::setMembershipCheck(
        [](int64_t dialogId) { return MVChatGroupManager::sharedManager()->isChatGroupMemberWithDialogId(dialogId); });
}

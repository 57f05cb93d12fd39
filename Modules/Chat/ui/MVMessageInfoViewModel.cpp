/*
 * Carries out what a row of the messages tab can do: delete, pin and open. Each action branches on
 * the row's type: chat rows go to the chat manager by chat id and chat type, the review row goes
 * to the installed review source, and the remaining types ignore delete and pin. Opening collects
 * JSON arguments, has the registry make the screen by class name and pushes it onto the current
 * navigation controller. The row's own fields are left as they are, so the list shows a result
 * only once it is rebuilt.
 */
#include "ChatUI/MVMessageInfoViewModel.h"

#include "ChatUI/MVMessageSources.h"

#include "Chat/MVChatManager.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "People/MVUserInfoManager.h"

#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "ui/NavigationController.h"

#include "platform/MainLoopChecker.h"

namespace {

// Does nothing when there is no current controller, when it has no navigation controller, or when
// the registry makes no screen for the name.
void pushScreen(const std::string& className, const nlohmann::json& arguments = nlohmann::json::object()) {
    auto current = QBViewControllerUtils::currentViewController();
    auto navigation = current ? current->navigationController() : nullptr;
    if (!navigation)
        return;
    auto screen = MVScreenRegistry::makeScreen(className, arguments);
    if (!screen)
        return;
    // Has to be set before the push, so that the transition already takes the bottom bar into
    // account.
    screen->setHidesBottomBarWhenPushed(true);
    navigation->pushViewController(screen, true);
}

// Starts from the cached person's JSON, or from an empty object when there is none, and then
// writes the id over it. An uncached peer 42 is passed as {"user": {"mid": 42}}.
void selectSingle(const MVChatInfoBase& entry, bool isFeatured) {
    nlohmann::json user = nlohmann::json::object();
    if (auto known = MVUserInfoManager::sharedManager()->userWithUserId(entry.chatId))
        user = known->responseJSONDictionary().value_or(nlohmann::json::object());
    // A peer not in the cache yet still opens by id.
    user["mid"] = entry.chatId;
    if (isFeatured) {
        MVAnalyticsHelper::studentEvent("s_featured_podcast", "s_tag_点击精选播客（点击精选播客这条消息）");
        MVAnalyticsHelper::teacherEvent("t_featured_podcast", "t_tag_点击精选播客（点击精选播客这条消息）");
    }
    pushScreen("MVChatSingleController", {{"user", user}});
}

// The detail is read at the moment of the tap and not taken from the row, so one that arrived
// after the row was built still counts.
void selectGroup(const MVChatInfoBase& entry) {
    const auto detail = MVMessageSources::group().detailWithDialogId(entry.chatId);
    // Until the group's detail has arrived there is nothing to open.
    if (detail.groupId.empty())
        return;
    pushScreen("MVChatGroupController", {{"dialog_id", entry.chatId}, {"group_id", detail.groupId}});
}

} // namespace

// A chat row without chatInfo matches neither branch and is left alone.
void MVMessageInfoViewModel::doDelete() {
    MV_CHECK_MAIN_LOOP();
    if (type == MVMessageInfoTypeChat && chatInfo)
        MVChatManager::sharedManager()->deleteMessagesWithChatId(chatInfo->chatId, chatInfo->chatType);
    else if (type == MVMessageInfoTypeReview)
        MVMessageSources::review().deleteAll();
}

// True pins and false unpins. The same row types respond as for doDelete, which matches canEdit().
void MVMessageInfoViewModel::doUp(bool up) {
    MV_CHECK_MAIN_LOOP();
    if (type == MVMessageInfoTypeChat && chatInfo) {
        auto manager = MVChatManager::sharedManager();
        if (up)
            manager->upMessagesWithChatId(chatInfo->chatId, chatInfo->chatType);
        else
            manager->unUpMessagesWithChatId(chatInfo->chatId, chatInfo->chatType);
    } else if (type == MVMessageInfoTypeReview) {
        if (up)
            MVMessageSources::review().up();
        else
            MVMessageSources::review().unUp();
    }
}

void MVMessageInfoViewModel::doSelect() {
    MV_CHECK_MAIN_LOOP();
    switch (type) {
    case MVMessageInfoTypeChat:
        if (!chatInfo)
            return;
        // Chat types other than single and group open nothing.
        if (chatInfo->chatType == MVChatTypeSingle)
            selectSingle(*chatInfo, isFeatured);
        else if (chatInfo->chatType == MVChatTypeGroup)
            selectGroup(*chatInfo);
        return;
    case MVMessageInfoTypeReview:
        MVAnalyticsHelper::studentEvent("s_message_tab_page", "s_tag_点击【播客评论】");
        MVAnalyticsHelper::teacherEvent("t_message_tab_page", "t_tag_点击【播客评论】");
        pushScreen("MVReviewMessageController");
        return;
    case MVMessageInfoTypeGroupAsk:
        pushScreen("MVChatGroupAskHandleController");
        return;
    case MVMessageInfoTypeFavouritePodcast:
        MVAnalyticsHelper::studentEvent("s_message_tab_page", "s_tag_点击【我关注的播客】");
        pushScreen("MVMessageForFavouritePodcastController");
        return;
    // The rows that lead nowhere are listed instead of covered by a default, so a compiler can
    // warn when a new type is not handled here.
    case MVMessageInfoTypeSeparator:
    case MVMessageInfoTypeSearchBar:
        return;
    }
}

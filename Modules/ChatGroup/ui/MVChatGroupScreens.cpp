/*
 * Makes the group screens reachable by class name by handing the screen registry one factory for
 * each. A factory runs when a screen is asked for and builds a fresh controller from the JSON
 * arguments. The factories that need a group read "dialog_id" and return null unless it is
 * positive, while the others ignore their arguments. The function also sets a start-up action and
 * installs the group list of the user pages.
 */
#include "ChatGroupUI/MVChatGroupScreens.h"

#include "ChatGroupUI/MVChatGroupAskHandleController.h"
#include "ChatGroupUI/MVChatGroupBriefController.h"
#include "ChatGroupUI/MVChatGroupDetailController.h"
#include "ChatGroupUI/MVChatGroupSearchController.h"
#include "ChatGroupUI/MVCreateChatGroupController.h"
#include "ChatGroupUI/MVSelectReplyController.h"
#include "ChatGroupUI/MVTeacherMyChatGroupListViewController.h"
#include "ChatGroupUI/MVUserPageGroupList.h"

#include "ChatGroup/MVChatGroupManager.h"
#include "ChatGroup/MVChatGroupMyOwnerManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Main/AppDelegate.h"
#include "platform/MainLoopChecker.h"

#include <nlohmann/json.hpp>

void registerChatGroupScreens() {
    MV_CHECK_MAIN_LOOP();
    // Only stores the action; the manager is not touched until the action runs. The returned
    // manager is dropped, as reaching the shared instance is the whole point of the step.
    AppDelegate::setStartUpAction("MVChatGroupMyOwnerManager", [] { MVChatGroupMyOwnerManager::sharedManager(); });
    // The lambda spells out its return type because it returns either nullptr or a pointer to the
    // concrete controller, and the compiler could not deduce one type from both.
    MVScreenRegistry::registerScreen(MVChatGroupBriefController::kClassName,
                                     [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const int64_t dialogId = int64ValueForKey(arguments, "dialog_id");
                                         // Ids start at 1 here: 0 or a negative number yields no
                                         // screen, so callers of the registry must expect null.
                                         if (dialogId <= 0)
                                             return nullptr;
                                         return std::make_shared<MVChatGroupBriefController>(dialogId);
                                     });
    MVScreenRegistry::registerScreen(MVChatGroupSearchController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVChatGroupSearchController>();
    });
    MVScreenRegistry::registerScreen(MVCreateChatGroupController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVCreateChatGroupController>();
    });
    // Over the group chat, with the manager's detail of the group, which the page refreshes.
    MVScreenRegistry::registerScreen(
        MVChatGroupDetailController::kClassName,
        [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
            const int64_t dialogId = int64ValueForKey(arguments, "dialog_id");
            if (dialogId <= 0)
                return nullptr;
            // The page gets its detail from the shared manager, looked up when the screen is
            // opened and not at registration.
            return std::make_shared<MVChatGroupDetailController>(
                MVChatGroupManager::sharedManager()->getChatGroupDetailWithDialogId(dialogId));
        });
    MVScreenRegistry::registerScreen(MVChatGroupAskHandleController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVChatGroupAskHandleController>();
    });
    MVScreenRegistry::registerScreen(MVTeacherMyChatGroupListViewController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVTeacherMyChatGroupListViewController>();
    });
    // The group chat's "@": the manager's detail of the group, refreshed by the picker; the chat screen then
    // gives it its delegate.
    MVScreenRegistry::registerScreen(
        MVSelectReplyController::kClassName,
        [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
            const int64_t dialogId = int64ValueForKey(arguments, "dialog_id");
            if (dialogId <= 0)
                return nullptr;
            return std::make_shared<MVSelectReplyController>(
                MVChatGroupManager::sharedManager()->getChatGroupDetailWithDialogId(dialogId),
                std::weak_ptr<MVSelectReplyControllerDelegate>());
        });
    MVUserPageGroupList::install();
}

/*
 * Keeps the signed-in account's own groups in step with new groups and account changes. init hooks
 * up both sources: a created group goes in front through chatGroupCreated, an account reload
 * passes through accountDataDidReload, and a change in the list ends in a save and an updated
 * notification. generation_ counts the account reloads, and postWithParameters compares it to tell
 * a late page from a current one.
 */
#include "ChatGroup/MVChatGroupMyOwnerManager.h"

#include "ChatGroup/MVChatGroupDetailModel.h"
#include "ChatGroup/MVChatGroupNotifications.h"

#include "AppConfig/MVAppConfigManager.h"
#include "People/MVTeacherProfileManager.h"

#include "Base/QBHttpRequest/QBError.h"
#include "Base/Services/QBAccountService.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>

std::shared_ptr<MVChatGroupMyOwnerManager> MVChatGroupMyOwnerManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVChatGroupMyOwnerManager>::get([] { return modelFromDisk(); });
}

void MVChatGroupMyOwnerManager::init() {
    MV_CHECK_MAIN_LOOP();
    MVChatGroupListModel::init();
    observeAccountChanges();
    // The observer holds the manager weakly, so the registration alone never keeps it alive.
    std::weak_ptr<MVChatGroupMyOwnerManager> weak = sharedFrom(this);
    createdToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        kMVChatGroupManagerChatGroupCreatedNotification, nullptr,
        platform::weakCall(weak, [](MVChatGroupMyOwnerManager& self, const platform::Notification& notification) {
            self.chatGroupCreated(notification);
        }));
}

void MVChatGroupMyOwnerManager::handleListUpdate() {
    MV_CHECK_MAIN_LOOP();
    MVChatGroupListModel::handleListUpdate();
    saveToDisk();
    postUpdated();
}

void MVChatGroupMyOwnerManager::accountDataDidReload() {
    // The count goes up before the list update is told: a request started during that update must
    // already capture the new number, or its own reply would be taken for the old account's.
    ++generation_;
    handleListUpdate();
    postUpdated();
}

void MVChatGroupMyOwnerManager::chatGroupCreated(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    // The cast checks no type, so whoever posts this notification must pass an
    // MVChatGroupDetailModel or null.
    auto detail = std::static_pointer_cast<MVChatGroupDetailModel>(notification.object);
    if (!detail)
        return;
    auto brief = MVChatGroupBaseModel::chatGrouplWithChatGroup<MVChatGroupBriefModel>(*detail);
    brief->memberCount = 1;
    // A group already listed ends here, before the teacher's count below, so a repeated
    // notification neither adds a second row nor counts the group twice.
    if (std::any_of(list_.begin(), list_.end(), [&](const auto& item) { return item && item->isEqual(*brief); }))
        return;
    insertItem(0, brief);
    saveToDisk();
    if (MVAppConfigManager::isTeacher()) {
        if (auto profile = MVTeacherProfileManager::sharedManager()) {
            profile->chatGroupOwnerCount += 1;
            profile->saveToDisk();
        }
    }
    postUpdated();
}

std::shared_ptr<QBRequestHandle> MVChatGroupMyOwnerManager::postWithParameters(nlohmann::json parameters,
                                                                               ResponseBlock successBlock,
                                                                               FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    std::weak_ptr<MVChatGroupMyOwnerManager> weak = sharedFrom(this);
    const uint64_t generation = generation_;
    // True only while the manager lives and no reload came in between. A request sent at
    // generation 3 whose reply arrives at generation 4 is dropped as the old account's.
    auto stillSameAccount = [weak, generation] {
        auto self = weak.lock();
        return self && self->generation_ == generation;
    };
    return MVChatGroupListModel::postWithParameters(
        std::move(parameters),
        [stillSameAccount, successBlock, failureBlock](const nlohmann::json& data) {
            if (stillSameAccount()) {
                if (successBlock)
                    successBlock(data);
                return;
            }
            QBError cancelled;
            cancelled.isCancel = true;
            if (failureBlock)
                failureBlock(cancelled);
        },
        std::move(failureBlock));
}

void MVChatGroupMyOwnerManager::addListParameters(nlohmann::json& parameters) const {
    // Read at each request: the account may have changed since the list was made.
    parameters["owner"] = QBAccountService::shared()->mid();
}

void MVChatGroupMyOwnerManager::postUpdated() {
    platform::NotificationCenter::defaultCenter().post(kMVChatGroupMyOwnerManagerUpdatedNotification, nullptr);
}

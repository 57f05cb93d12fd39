/*
 * Binds the list to one creator: initWithUserId stores the id, and addListParameters reads it back
 * as "owner" whenever it runs.
 */
#include "ChatGroup/MVChatGroupUserOwnerListModel.h"

#include "platform/MainLoopChecker.h"

std::shared_ptr<MVChatGroupUserOwnerListModel> MVChatGroupUserOwnerListModel::initWithUserId(int64_t userId) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->userId = userId;
    return list;
}

void MVChatGroupUserOwnerListModel::addListParameters(nlohmann::json& parameters) const {
    parameters["owner"] = userId;
}

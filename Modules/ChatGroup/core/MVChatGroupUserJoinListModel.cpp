/*
 * Ties the list to one user: initWithUserId stores the id, and addListParameters sends the current
 * userId as "owner".
 */
#include "ChatGroup/MVChatGroupUserJoinListModel.h"

#include "platform/MainLoopChecker.h"

std::shared_ptr<MVChatGroupUserJoinListModel> MVChatGroupUserJoinListModel::initWithUserId(int64_t userId) {
    MV_CHECK_MAIN_LOOP();
    auto list = create();
    list->userId = userId;
    return list;
}

void MVChatGroupUserJoinListModel::addListParameters(nlohmann::json& parameters) const {
    parameters["owner"] = userId;
}

#include "ChatGroup/MVChatGroupSearchListModel.h"

#include "platform/MainLoopChecker.h"

void MVChatGroupSearchListModel::setKeyword(const std::string& keyword) {
    MV_CHECK_MAIN_LOOP();
    keyword_ = keyword;
    // A page of the cleared keyword still on its way must not fill the list again.
    if (keyword_.empty())
        resetList();
}

void MVChatGroupSearchListModel::addListParameters(nlohmann::json& parameters) const {
    parameters["key"] = keyword_;
}

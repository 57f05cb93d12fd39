/*
 * Pages groups matching a keyword; emptying the keyword drops results and paging state at once,
 * while a new keyword leaves them.
 */
#include "ChatGroup/MVChatGroupSearchListModel.h"

#include "platform/MainLoopChecker.h"

void MVChatGroupSearchListModel::setKeyword(const std::string& keyword) {
    MV_CHECK_MAIN_LOOP();
    keyword_ = keyword;
    if (keyword_.empty()) {
        list_.clear();
        hasMore_ = false;
        offset_ = 0;
    }
}

void MVChatGroupSearchListModel::addListParameters(nlohmann::json& parameters) const {
    parameters["key"] = keyword_;
}

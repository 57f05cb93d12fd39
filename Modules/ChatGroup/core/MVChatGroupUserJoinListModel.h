#pragma once

#include "ChatGroup/MVChatGroupListModel.h"

#include <cstdint>
#include <string>

// The groups a person joined ("im/group/have/ext" with "owner"). Main run loop only.
class MVChatGroupUserJoinListModel
    : public QBModelOf<MVChatGroupUserJoinListModel, MVChatGroupListModel, "MVChatGroupUserJoinListModel"> {
public:
    int64_t userId = 0;

    static std::shared_ptr<MVChatGroupUserJoinListModel> initWithUserId(int64_t userId);

protected:
    std::string listPath() const override { return "im/group/have/ext"; }
    void addListParameters(nlohmann::json& parameters) const override;
};

#pragma once

#include "ChatGroup/MVChatGroupListModel.h"

#include <cstdint>
#include <string>

// The groups a person created ("im/group/create/ext" with "owner"). Main run loop only.
class MVChatGroupUserOwnerListModel
    : public QBModelOf<MVChatGroupUserOwnerListModel, MVChatGroupListModel, "MVChatGroupUserOwnerListModel"> {
public:
    int64_t userId = 0;

    static std::shared_ptr<MVChatGroupUserOwnerListModel> initWithUserId(int64_t userId);

protected:
    std::string listPath() const override { return "im/group/create/ext"; }
    void addListParameters(nlohmann::json& parameters) const override;
};

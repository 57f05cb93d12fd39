#pragma once

#include "ChatGroup/MVChatGroupListModel.h"

#include <string>

// The groups whose number or name matches a text ("im/group/search" with "key"). Main run loop only.
class MVChatGroupSearchListModel
    : public QBModelOf<MVChatGroupSearchListModel, MVChatGroupListModel, "MVChatGroupSearchListModel"> {
public:
    const std::string& keyword() const { return keyword_; }
    // An empty text also empties the results at once, with no request and no word to the delegates.
    void setKeyword(const std::string& keyword);

protected:
    std::string listPath() const override { return "im/group/search"; }
    void addListParameters(nlohmann::json& parameters) const override;

private:
    std::string keyword_;
};

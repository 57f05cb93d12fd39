#pragma once

#include "ChatGroup/MVChatGroupListModel.h"

#include <string>

// The recommended groups ("im/group/hot"). Its file is named after the class alone, so every account shows the
// last known hot groups at once. Main run loop only.
class MVChatGroupHotListModel
    : public QBModelOf<MVChatGroupHotListModel, MVChatGroupListModel, "MVChatGroupHotListModel"> {
protected:
    std::string listPath() const override { return "im/group/hot"; }
};

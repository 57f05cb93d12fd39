#pragma once

#include "ChatGroup/MVChatGroupBaseModel.h"

#include <cstdint>

// A group seen from a list or from outside: the base fields under "info", with the member count ("cn") and whether
// the signed-in account belongs to it ("ismember") beside them.
class MVChatGroupBriefModel : public QBModelOf<MVChatGroupBriefModel, MVChatGroupBaseModel, "MVChatGroupBriefModel"> {
public:
    int64_t memberCount = 0;
    bool isMember = false;

    static void describeProperties(QBPropertyTable<MVChatGroupBriefModel>& table);
};

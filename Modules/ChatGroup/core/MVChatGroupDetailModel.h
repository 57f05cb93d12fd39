#pragma once

#include "ChatGroup/MVChatGroupBaseModel.h"

#include "People/MVUserModel.h"

#include <memory>
#include <vector>

// A group with its members (in the service's order) and the signed-in account's do-not-disturb flag: the base
// fields under "info", "members" and "quiet" beside them. The group manager keeps one per group.
class MVChatGroupDetailModel
    : public QBModelOf<MVChatGroupDetailModel, MVChatGroupBaseModel, "MVChatGroupDetailModel"> {
public:
    std::vector<std::shared_ptr<MVUserModel>> members;
    bool quiet = false;

    static void describeProperties(QBPropertyTable<MVChatGroupDetailModel>& table);

    // Every field of another detail of the group, copied into this object, so whoever holds this one shows them.
    void mergeValuesFromDetail(const MVChatGroupDetailModel& from);
};

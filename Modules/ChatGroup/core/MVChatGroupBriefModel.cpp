/*
 * Maps a group brief to the service's form: base fields nested under "info.", member count and
 * membership beside them.
 */
#include "ChatGroup/MVChatGroupBriefModel.h"

void MVChatGroupBriefModel::describeProperties(QBPropertyTable<MVChatGroupBriefModel>& table) {
    describeBaseProperties(table, "info.");
    table.property("memberCount", &MVChatGroupBriefModel::memberCount, {.server = {"cn"}})
        .property("isMember", &MVChatGroupBriefModel::isMember, {.server = {"ismember"}});
}

#pragma once

#include "DemoAccounts.h"
#include "DemoChat.h"
#include "DemoDiscovery.h"
#include "DemoGroups.h"

#include <map>
#include <memory>
#include <string>

namespace demo {

// A join request the creator accepts ("im/group/askop" with op 1, which only the group's creator may answer) brings
// a tip into the group's conversation, "<name>加入了群聊", for every member, the newcomer included: the newcomer's
// program learns of its membership and of the conversation from it, as from any group message. Installed after
// the groups' own handlers, whose answer it keeps.
void installGroupJoinTips(std::map<std::string, DemoHandler>& handlers, std::weak_ptr<DemoGroups> groups,
                          DemoChatServicePost post, const DemoAccounts* accounts);

} // namespace demo

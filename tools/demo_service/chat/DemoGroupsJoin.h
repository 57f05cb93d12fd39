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
// a tip into the group's conversation, "<name>加入了群聊" (the name on one line), for every member, the newcomer
// included: the newcomer's program learns of its membership and of the conversation from it, as from any group
// message. Each accepted join has its tip once: one a kill left unposted is posted at the next start, or with the
// creator's retry. Installed after the groups' own handlers and the chat, whose answers it keeps.
void installGroupJoinTips(std::map<std::string, DemoHandler>& handlers, std::weak_ptr<DemoGroups> groups,
                          DemoChatServicePost post, const DemoAccounts* accounts);

} // namespace demo

#include "DemoGroupsJoin.h"
#include "DemoJson.h"
#include "DemoNames.h"

#include <string>
#include <utility>
#include <vector>

using nlohmann::json;

namespace demo {

namespace {

// The chat's tip kind, which no program counts as unread.
constexpr int64_t kJoinTipMessageType = 102;

// Posts the tip of every accepted join still waiting for it. The chat keeps a tip once under its key, so one posted
// again after a kill between its post and its record is not doubled.
void postJoinTips(DemoGroups& groups, const DemoChatServicePost& post, const DemoAccounts* accounts) {
    for (const auto& tip : groups.pendingJoinTips()) {
        auto members = groups.membersOf(tip.dialogId);
        if (members && !members->empty()) {
            auto person = accounts ? accounts->account(tip.member) : std::nullopt;
            // A name is one line of the tip: it can never start a line of its own that reads as the service's.
            const std::string name =
                person && !person->name.empty() ? demoOneLine(person->name) : std::to_string(tip.member);
            post({{"ctype", 2},
                  {"mtype", kJoinTipMessageType},
                  {"uid", tip.member},
                  {"peerid", 0},
                  {"dialogid", tip.dialogId},
                  {"localid", 0},
                  {"content", name + "加入了群聊"},
                  {"at", json::array()},
                  {"servicekey", "join:" + std::to_string(tip.number)}},
                 std::vector<int64_t>(members->begin(), members->end()));
        }
        groups.joinTipPosted(tip);
    }
}

} // namespace

void installGroupJoinTips(std::map<std::string, DemoHandler>& handlers, std::weak_ptr<DemoGroups> groups,
                          DemoChatServicePost post, const DemoAccounts* accounts) {
    auto answer = handlers["im/group/askop"];
    if (!answer || !post)
        return;
    // Tips an earlier run accepted and never posted.
    if (auto kept = groups.lock())
        postJoinTips(*kept, post, accounts);
    handlers["im/group/askop"] = [answer, groups, post, accounts](const json& body, int64_t mid) {
        DemoReply reply = answer(body, mid);
        if (reply.ret != 1 || demoInteger(body, "op", kDemoWholeNumbers, 0) != 1)
            return reply;
        if (auto kept = groups.lock())
            postJoinTips(*kept, post, accounts);
        return reply;
    };
}

} // namespace demo

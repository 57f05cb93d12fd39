/*
 * Wraps the handler that answers join requests: the earlier handler decides first, and its reply
 * goes back unchanged whatever happens next. When it let the applicant in, a tip message is posted
 * to all the members.
 */
#include "DemoGroupsJoin.h"
#include "DemoJson.h"

#include <utility>

using nlohmann::json;

namespace demo {

namespace {

// The chat's tip kind, which no program counts as unread.
constexpr int64_t kJoinTipMessageType = 102;

} // namespace

void installGroupJoinTips(std::map<std::string, DemoHandler>& handlers, std::weak_ptr<DemoGroups> groups,
                          DemoChatServicePost post, const DemoAccounts* accounts) {
    // The earlier handler is copied out before its entry is replaced; without it, or without a way
    // to post, nothing is wrapped.
    auto answer = handlers["im/group/askop"];
    if (!answer || !post)
        return;
    handlers["im/group/askop"] = [answer, groups, post, accounts](const json& body, int64_t mid) {
        DemoReply reply = answer(body, mid);
        const int64_t dialogId = demoInteger(body, "dialogid", kDemoWholeNumbers, 0);
        const int64_t applicant = demoInteger(body, "uid", kDemoWholeNumbers, 0);
        if (reply.ret != 1 || demoInteger(body, "op", kDemoWholeNumbers, 0) != 1 || applicant <= 0)
            return reply;
        // Read after the answer has run, so the set already holds the newcomer, who then gets the
        // tip too. If the groups object is gone, no tip is sent.
        auto kept = groups.lock();
        auto members = kept ? kept->membersOf(dialogId) : std::nullopt;
        // Only a request the answer let in: the groups' handler refuses anyone but the creator.
        if (!members || !members->contains(applicant))
            return reply;
        auto person = accounts ? accounts->account(applicant) : std::nullopt;
        // An applicant without an account or a name is shown by id.
        const std::string name = person && !person->name.empty() ? person->name : std::to_string(applicant);
        post({{"ctype", 2},
              {"mtype", kJoinTipMessageType},
              {"uid", applicant},
              {"peerid", 0},
              {"dialogid", dialogId},
              {"localid", 0},
              {"content", name + "加入了群聊"},
              {"at", json::array()}},
             std::vector<int64_t>(members->begin(), members->end()));
        return reply;
    };
}

} // namespace demo

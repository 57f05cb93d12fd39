#pragma once

#include "DemoAccounts.h"
#include "DemoChat.h"
#include "DemoDiscovery.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace demo {

struct DemoGroupsOptions {
    // The groups, their members and the pending join requests, kept across restarts; empty: memory only.
    std::filesystem::path stateFile;
    // Members and applicants as people.
    DemoAccounts* accounts = nullptr;
    // A new state opens with the owner's group, these members beside the owner (0: no group).
    int64_t owner = 0;
    std::vector<int64_t> members;
    // An avatar address as it is kept (this service's own upload addresses as "{base}" paths).
    std::function<std::string(const std::string&)> keptPath;
    // Seconds since 1970; empty: the system clock.
    std::function<int64_t()> now;
};

// The chat type of the group control messages, and their kinds.
inline constexpr int64_t kGroupControlChatType = 101;
inline constexpr int64_t kGroupControlRemoved = 1001;
inline constexpr int64_t kGroupControlInfoChanged = 1002;
inline constexpr int64_t kGroupControlAskChanged = 1003;
// The code "im/group/member" answers someone who is not a member.
inline constexpr int kRetNotGroupMember = 2;
// The first dialog id of a group made here; the seeded group has it.
inline constexpr int64_t kFirstGroupDialogId = 700000001;

// The chat groups' paths ("im/group/..."): creating, the member view and the outsider's brief, asking to join and
// the creator's answer, removing members and quitting, do-not-disturb, the creator's name, introduction and avatar
// changes, and the lists (search, hot, a person's created and joined groups). Only the creator renames, changes the
// avatar or introduction, removes members and answers requests (answering an accepted request again, as a retry
// after a lost answer does, succeeds); only members see the member view. Changes reach
// the accounts concerned as group control messages through the chat sync: 1001 to a removed member, 1002 with the
// group to every member after a change of its fields, 1003 to the creator when someone asks to join.
class DemoGroups {
public:
    explicit DemoGroups(DemoGroupsOptions options);
    ~DemoGroups();
    DemoGroups(const DemoGroups&) = delete;
    DemoGroups& operator=(const DemoGroups&) = delete;

    // A group's members now; nothing for a dialog id that is not a group of this service. Any thread.
    std::optional<std::set<int64_t>> membersOf(int64_t dialogId) const;
    // The road of the control messages into the chat sync; set once, before the first request.
    void setChatPost(DemoChatServicePost post);
    // The seeded group's opening line (a tip), for a new chat state: {"ctype", "mtype", "uid", "dialogid",
    // "content"}.
    nlohmann::json seedMessages() const;

    // A join the creator accepted, kept with the acceptance until its tip is posted, so a kill between the two
    // loses no tip: its group, its newcomer and its number (the tip's key).
    struct JoinTip {
        int64_t dialogId = 0;
        int64_t member = 0;
        int64_t number = 0;
    };
    // The accepted joins whose tips are not posted yet, oldest first. Any thread.
    std::vector<JoinTip> pendingJoinTips() const;
    // That join's tip was posted. Any thread.
    void joinTipPosted(const JoinTip& tip);

    void installHandlers(std::map<std::string, DemoHandler>& handlers);

    // The groups behind the handlers; opaque outside this store's own file.
    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace demo

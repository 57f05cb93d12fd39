// Lily accepts a join request and the service is killed after each write of that accept in turn: started again, the
// newcomer is a member, Lily's retry of the accept succeeds, and the group's conversation holds the join tip once.

#include "DemoAccounts.h"
#include "DemoChat.h"
#include "DemoGroups.h"
#include "DemoGroupsJoin.h"
#include "DemoMoneyStore.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

using nlohmann::json;

namespace join_tip_kill_test {

constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;
// Both the groups and the chat take this as their clock, so the setup, the killed run, the restart
// and the retry all happen at one and the same instant.
constexpr int64_t kJoinNow = 1700000000;

// The groups, the chat they post into and the join tips, on one state folder.
struct Service {
    // Building a second Service on the same folder is how the test restarts it. The order matters:
    // the groups' options point at the accounts, the chat looks its members up in the groups, and
    // the groups and the join tips both need the post that installing the chat returns.
    explicit Service(const std::filesystem::path& folder)
        : accounts(std::make_unique<demo::DemoAccounts>(folder / "state.json")) {
        student = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1)->mid;
        newcomer = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 2)->mid;
        demo::DemoGroupsOptions options;
        options.stateFile = folder / "groups.json";
        options.accounts = accounts.get();
        options.owner = kLily;
        options.members = {student};
        options.now = [] { return kJoinNow; };
        groups = std::make_shared<demo::DemoGroups>(options);
        demo::DemoChatOptions chat;
        chat.stateFile = folder / "chat.json";
        // Held weakly, so the chat's lookup does not own the groups, which are themselves handed
        // the chat's post. Once the groups are gone it answers nullopt instead of touching them.
        chat.groupMembers = [weak = std::weak_ptr<demo::DemoGroups>(groups)](int64_t dialogId) {
            auto kept = weak.lock();
            return kept ? kept->membersOf(dialogId) : std::nullopt;
        };
        chat.now = [] { return kJoinNow; };
        auto post = demo::installChatHandlers(handlers, fixtures, chat);
        groups->setChatPost(post);
        groups->installHandlers(handlers);
        demo::installGroupJoinTips(handlers, groups, post, accounts.get());
    }

    // Both the first try and the retry go through here, so the retry sends exactly the same
    // request as the accept that was cut off.
    demo::DemoReply accept() {
        return handlers["im/group/askop"]({{"dialogid", demo::kFirstGroupDialogId}, {"uid", newcomer}, {"op", 1}},
                                          kLily);
    }

    // Syncs from message 0 on each call, so a tip posted before the restart and one posted after
    // it are counted together, and a repeated tip shows as 2.
    int tipsSeenBy(int64_t mid) {
        int tips = 0;
        auto reply = handlers["im/sync_msgs"]({{"max_msgid", 0}}, mid);
        for (const auto& m : reply.data["ent"]["msgs"])
            if (m.value("content", std::string()).ends_with("加入了群聊"))
                ++tips;
        return tips;
    }

    // Declared first and so destroyed last: the groups and the join tips are given its raw
    // pointer.
    std::unique_ptr<demo::DemoAccounts> accounts;
    int64_t student = 0;
    int64_t newcomer = 0;
    std::map<std::string, json> fixtures;
    std::map<std::string, demo::DemoHandler> handlers;
    std::shared_ptr<demo::DemoGroups> groups;
};

TEST(DemoJoinTipKillTest, EveryWriteOfAnAcceptKilledLeavesTheMemberAndOneTip) {
    testing_support::TempDir root;
    int kills = 0;
    bool finished = false;
    // Each round starts from a fresh folder and allows one more write than the last. With an
    // accept of five writes, rounds 1 to 5 would be killed and round 6 would exit by itself and
    // end the loop; 60 only bounds it.
    for (int64_t n = 1; n <= 60 && !finished; ++n) {
        SCOPED_TRACE("killed after write " + std::to_string(n));
        const auto folder = root.path() / std::to_string(n);
        std::filesystem::create_directories(folder);
        {
            // The inner block closes this service before the fork, so the child finds the join
            // request in the folder and not in inherited memory.
            Service before(folder);
            ASSERT_EQ(
                before.handlers["im/group/askadd"]({{"dialogid", demo::kFirstGroupDialogId}}, before.newcomer).ret, 1);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Built before the kill is armed, so that writes made while starting up do not use up
            // the count.
            Service running(folder);
            demo::armKillAfterWrites(n);
            running.accept();
            demo::armKillAfterWrites(0);
            // Ends the child on the spot: it must not fall through into the parent's checks below,
            // nor run the exit handlers and static destructors it inherited.
            std::_Exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Only SIGKILL or a clean exit with 0 is accepted; a crash or another exit code in the
        // child fails the test instead of passing for a kill.
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        kills += killed;
        finished = !killed;

        Service again(folder);
        const auto members = again.groups->membersOf(demo::kFirstGroupDialogId);
        ASSERT_TRUE(members);
        // Both outcomes are legal, depending on whether the membership was written before the
        // kill. What must hold in either is one tip once an accept has been answered.
        if (members->contains(again.newcomer)) {
            // Accepted before the kill: the client, which had no answer, asks again.
            auto retry = again.accept();
            EXPECT_EQ(retry.ret, 1) << retry.msg;
            EXPECT_EQ(again.tipsSeenBy(again.newcomer), 1);
            EXPECT_EQ(again.tipsSeenBy(again.student), 1);
        } else {
            // Nothing of it was kept: the request is still there to accept, once.
            EXPECT_EQ(again.tipsSeenBy(again.student), 0);
            ASSERT_EQ(again.accept().ret, 1);
            EXPECT_EQ(again.tipsSeenBy(again.newcomer), 1);
        }
        // Whichever way the round went, no tip may be left waiting, or a later start could post it
        // again.
        EXPECT_TRUE(again.groups->pendingJoinTips().empty());
    }
    EXPECT_TRUE(finished) << "the accept never ran to its end";
    // At least three rounds must really have died; otherwise a kill that never fires would let the
    // test pass on its first round.
    EXPECT_GT(kills, 2);
}

} // namespace join_tip_kill_test

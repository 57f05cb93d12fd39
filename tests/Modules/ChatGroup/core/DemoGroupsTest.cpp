// The demo service's groups: who may do what, the control messages each change sends, the lists, and the state
// file across a restart.

#include "DemoGroups.h"
#include "DemoAccounts.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr int64_t kDemoLily = demo::DemoAccounts::kDemoTeacherMid;
constexpr int64_t kDemoGroup = demo::kFirstGroupDialogId;

// One posted message with the people it goes to. Unlike the join tests, nothing is filtered out
// here, so control messages are kept as well.
struct Sent {
    json message;
    std::vector<int64_t> audience;
};

class DemoGroupsTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        accounts = std::make_unique<demo::DemoAccounts>(dir.path() / "accounts.json");
        student = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1)->mid;
        start();
    }
    // Builds the service on the state file in the test's directory. Set-up calls it once, and the
    // last test calls it again to act as a restart; the accounts and the log of sent messages
    // carry over.
    void start() {
        // The handlers belong to the service about to be replaced, so they go before it does.
        handlers.clear();
        demo::DemoGroupsOptions options;
        options.stateFile = dir.path() / "groups.json";
        options.accounts = accounts.get();
        options.owner = kDemoLily;
        options.members = {student};
        options.now = [] { return int64_t{1700000000}; };
        // On a restart the new object is constructed before the assignment destroys the old one. A
        // save left to the destructor would come only after the new constructor has run.
        groups = std::make_unique<demo::DemoGroups>(options);
        groups->setChatPost([this](json message, const std::vector<int64_t>& audience) {
            sent.push_back({std::move(message), audience});
        });
        groups->installHandlers(handlers);
    }
    demo::DemoReply call(const std::string& path, const json& body, int64_t mid) {
        return handlers.at(path)(body, mid);
    }

    testing_support::TempDir dir;
    std::unique_ptr<demo::DemoAccounts> accounts;
    std::unique_ptr<demo::DemoGroups> groups;
    std::map<std::string, demo::DemoHandler> handlers;
    std::vector<Sent> sent;
    int64_t student = 0;
    // An id that the fixture neither registers nor puts into the group.
    const int64_t stranger = 4242;
};

} // namespace

TEST_F(DemoGroupsTest, OnlyTheCreatorRunsTheGroupAndOnlyMembersSeeIt) {
    struct Case {
        std::string path;
        json body;
    };
    // The bodies name the right group and are complete, so it is the caller who gets refused. The
    // student is a member, which shows that membership is not enough.
    const std::vector<Case> creatorOnly = {
        {"im/group/chgname", {{"dialogid", kDemoGroup}, {"name", "X"}}},
        {"im/group/chgsign", {{"dialogid", kDemoGroup}, {"sign", "X"}}},
        {"im/group/avatar", {{"dialogid", kDemoGroup}, {"avatar", "a"}, {"origavatar", "b"}}},
        {"im/group/del", {{"dialogid", kDemoGroup}, {"opuids", {student}}}},
        {"im/group/askop", {{"dialogid", kDemoGroup}, {"uid", stranger}, {"opuids", {stranger}}, {"op", 1}}},
    };
    for (const auto& c : creatorOnly) {
        EXPECT_NE(call(c.path, c.body, student).ret, 1) << c.path;
        EXPECT_NE(call(c.path, c.body, 0).ret, 1) << c.path;
    }
    EXPECT_TRUE(sent.empty());
    // A refused call must also change nothing: the removal and the accept in the table would both
    // have altered this set.
    EXPECT_EQ(groups->membersOf(kDemoGroup), (std::set<int64_t>{kDemoLily, student}));

    // Someone outside gets a code of its own for the member list, while the brief form just below
    // is open to them and says that they do not belong.
    EXPECT_EQ(call("im/group/member", {{"dialogid", kDemoGroup}}, stranger).ret, demo::kRetNotGroupMember);
    auto brief = call("im/group/profileask", {{"dialogid", kDemoGroup}}, stranger);
    ASSERT_EQ(brief.ret, 1);
    EXPECT_EQ(brief.data["info"]["name"], "Lily's Phonics Club");
    // The two are Lily and the student; asking does not count the stranger in.
    EXPECT_EQ(brief.data["cn"], 2);
    EXPECT_EQ(brief.data["ismember"], false);
    auto detail = call("im/group/member", {{"dialogid", kDemoGroup}}, student);
    ASSERT_EQ(detail.ret, 1);
    EXPECT_EQ(detail.data["members"].size(), 2u);
    EXPECT_EQ(detail.data["quiet"], false);
    // The creator stays in the group.
    EXPECT_NE(call("im/group/exit", {{"dialogid", kDemoGroup}}, kDemoLily).ret, 1);
    // Removing the creator reports success but takes nobody out, whereas leaving is refused
    // outright.
    EXPECT_EQ(call("im/group/del", {{"dialogid", kDemoGroup}, {"opuids", {kDemoLily}}}, kDemoLily).ret, 1);
    EXPECT_TRUE(groups->membersOf(kDemoGroup)->count(kDemoLily));
    // An unknown group gives no set at all, which differs from a group with an empty one.
    EXPECT_FALSE(groups->membersOf(12345).has_value());

    // The group opens with a tip, which counts as unread nowhere.
    const json seeded = groups->seedMessages();
    ASSERT_EQ(seeded.size(), 1u);
    EXPECT_EQ(seeded[0]["mtype"], 102);
    EXPECT_EQ(seeded[0]["dialogid"], kDemoGroup);
}

TEST_F(DemoGroupsTest, JoiningAndLeavingSendTheControlMessages) {
    ASSERT_EQ(call("im/group/askadd", {{"dialogid", kDemoGroup}}, stranger).ret, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message["ctype"], demo::kGroupControlChatType);
    EXPECT_EQ(sent[0].message["mtype"], demo::kGroupControlAskChanged);
    // Only the creator is told of a new request; the student, though a member, is not in the
    // audience.
    EXPECT_EQ(sent[0].audience, std::vector<int64_t>{kDemoLily});

    auto asks = call("im/group/asklist", json::object(), kDemoLily).data["asks"];
    ASSERT_EQ(asks.size(), 1u);
    EXPECT_EQ(asks[0]["user"]["id"], stranger);
    EXPECT_EQ(asks[0]["group"]["dialogid"], kDemoGroup);
    EXPECT_EQ(asks[0]["ut"], 1700000000);
    // Requests go to the creator of the group, so an ordinary member gets an empty list and not an
    // error.
    EXPECT_TRUE(call("im/group/asklist", json::object(), student).data["asks"].empty());

    ASSERT_EQ(call("im/group/askop", {{"dialogid", kDemoGroup}, {"uid", stranger}, {"opuids", {stranger}}, {"op", 1}},
                   kDemoLily)
                  .ret,
              1);
    EXPECT_TRUE(groups->membersOf(kDemoGroup)->count(stranger));
    // An answered request leaves the list, so the creator does not see it again.
    EXPECT_TRUE(call("im/group/asklist", json::object(), kDemoLily).data["asks"].empty());

    // Whatever the accept has posted is dropped, so that the count below covers the rename alone.
    sent.clear();
    ASSERT_EQ(call("im/group/chgname", {{"dialogid", kDemoGroup}, {"name", "Letters"}}, kDemoLily).ret, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message["mtype"], demo::kGroupControlInfoChanged);
    // The content is a string that holds JSON, not a nested object, and needs a parse of its own.
    EXPECT_EQ(json::parse(sent[0].message["content"].get<std::string>())["name"], "Letters");
    // Lily, the student and the stranger let in above: a change of name goes to every member.
    EXPECT_EQ(sent[0].audience.size(), 3u);

    sent.clear();
    // The id 999 is not in the group. It is passed over without failing the call, and the message
    // goes to the stranger alone.
    ASSERT_EQ(call("im/group/del", {{"dialogid", kDemoGroup}, {"opuids", {stranger, 999}}}, kDemoLily).ret, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message["mtype"], demo::kGroupControlRemoved);
    EXPECT_EQ(sent[0].audience, std::vector<int64_t>{stranger});
    EXPECT_FALSE(groups->membersOf(kDemoGroup)->count(stranger));

    ASSERT_EQ(call("im/group/setquiet", {{"dialogid", kDemoGroup}, {"quiet", true}}, student).ret, 1);
    EXPECT_EQ(call("im/group/member", {{"dialogid", kDemoGroup}}, student).data["quiet"], true);
    // The flag must be a real boolean; the number 1 is refused and not read as true.
    EXPECT_NE(call("im/group/setquiet", {{"dialogid", kDemoGroup}, {"quiet", 1}}, student).ret, 1);
    ASSERT_EQ(call("im/group/exit", {{"dialogid", kDemoGroup}}, student).ret, 1);
    // After leaving, the student gets the same code as someone who was never in the group.
    EXPECT_EQ(call("im/group/member", {{"dialogid", kDemoGroup}}, student).ret, demo::kRetNotGroupMember);
}

TEST_F(DemoGroupsTest, CreatingSearchingAndARestart) {
    auto created =
        call("im/group/create",
             {{"name", "Amy's Readers"}, {"sign", ""}, {"ctype", 11}, {"avatar", "a"}, {"origavatar", "b"}}, student);
    ASSERT_EQ(created.ret, 1);
    const int64_t dialogId = created.data["info"]["dialogid"];
    EXPECT_EQ(created.data["info"]["uid"], student);
    EXPECT_EQ(created.data["info"]["ctype"], 11);
    // The creator is a member from the start, so a new group counts one.
    EXPECT_EQ(created.data["cn"], 1);
    // Bad kinds, names that are too long or not text are refused.
    for (const json& body :
         {json{{"name", "N"}, {"sign", ""}, {"ctype", 3}, {"avatar", ""}, {"origavatar", ""}},
          json{{"name", std::string(1000, 'n')}, {"sign", ""}, {"ctype", 2}, {"avatar", ""}, {"origavatar", ""}},
          json{{"name", 5}, {"sign", ""}, {"ctype", 2}, {"avatar", ""}, {"origavatar", ""}}})
        EXPECT_NE(call("im/group/create", body, student).ret, 1);

    // The key matches part of a name: "Readers" finds "Amy's Readers" but not the Phonics Club.
    auto found = call("im/group/search", {{"key", "Readers"}, {"offset", 0}}, stranger).data["ent"];
    ASSERT_EQ(found["items"].size(), 1u);
    EXPECT_EQ(found["items"][0]["info"]["dialogid"], dialogId);
    // An empty key finds nothing, although an empty text is contained in every name.
    EXPECT_EQ(call("im/group/search", {{"key", ""}}, stranger).data["ent"]["items"].size(), 0u);
    // An offset far past the end, 2 to the power of 62, must give an empty page that announces no
    // further one.
    auto hot = call("im/group/hot", {{"offset", int64_t{1} << 62}}, stranger).data["ent"];
    EXPECT_TRUE(hot["items"].empty());
    EXPECT_FALSE(hot["more"]);
    EXPECT_EQ(call("im/group/hot", json::object(), stranger).data["ent"]["items"][0]["info"]["dialogid"], kDemoGroup);
    // The owner in the body decides whose groups are listed, not the caller, who is Lily here. The
    // student created one group but belongs to two, the demo group being the other.
    EXPECT_EQ(call("im/group/create/ext", {{"owner", student}}, kDemoLily).data["ent"]["items"].size(), 1u);
    EXPECT_EQ(call("im/group/have/ext", {{"owner", student}}, kDemoLily).data["ent"]["items"].size(), 2u);

    // This request is left unanswered, so that the restart has something pending to bring back.
    call("im/group/askadd", {{"dialogid", dialogId}}, kDemoLily);
    start();
    // The options name the student and Lily again on restart, yet the created group keeps just its
    // own saved member.
    EXPECT_EQ(groups->membersOf(dialogId), std::set<int64_t>{student});
    EXPECT_EQ(call("im/group/asklist", json::object(), student).data["asks"].size(), 1u);
    auto next = call("im/group/create",
                     {{"name", "Another"}, {"sign", ""}, {"ctype", 2}, {"avatar", ""}, {"origavatar", ""}}, student);
    // Numbering has to go on after the highest saved id; starting over could give a new group the
    // id of an existing one.
    EXPECT_GT(next.data["info"]["dialogid"].get<int64_t>(), dialogId);
}

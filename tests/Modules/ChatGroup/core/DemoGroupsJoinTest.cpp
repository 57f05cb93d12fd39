// The demo service's tip when the creator lets someone in: only an accepted request brings it, to every member
// with the newcomer.

#include "DemoGroupsJoin.h"
#include "DemoAccounts.h"
#include "DemoGroups.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The demo teacher is the group's creator in these tests: the fixture passes this id as the owner.
constexpr int64_t kJoinLily = demo::DemoAccounts::kDemoTeacherMid;
constexpr int64_t kJoinGroup = demo::kFirstGroupDialogId;

// The groups and the join tips post through one callback, which keeps messages of ctype 2 and
// drops the rest. The control message that a join request sends to the creator is thus not
// mistaken for a tip.
class DemoGroupsJoinTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        accounts = std::make_unique<demo::DemoAccounts>(dir.path() / "accounts.json");
        member = accounts->phoneAccount(demo::DemoAccounts::kDemoArea, demo::DemoAccounts::kDemoPhone, 1)->mid;
        // A reply without an id reads as 0, which the check below turns into a failed set-up.
        applicant = accounts->registerGuest(1, "applicant-device").data.value("mid", int64_t{0});
        ASSERT_GT(applicant, 0);
        demo::DemoGroupsOptions options;
        options.accounts = accounts.get();
        options.owner = kJoinLily;
        options.members = {member};
        options.now = [] { return int64_t{1700000000}; };
        groups = std::make_shared<demo::DemoGroups>(options);
        auto post = [this](json message, const std::vector<int64_t>& audience) {
            if (message.value("ctype", 0) == 2)
                tips.push_back({std::move(message), audience});
        };
        groups->setChatPost(post);
        groups->installHandlers(handlers);
        // This comes after installHandlers, so the map it is given already holds the group
        // handlers.
        demo::installGroupJoinTips(handlers, groups, post, accounts.get());
    }
    // The lookup throws for a path that has no handler, so a misspelt path fails the test.
    demo::DemoReply call(const std::string& path, const json& body, int64_t mid) {
        return handlers.at(path)(body, mid);
    }
    // The answer to a join request, where op 1 accepts and op 2 ignores. The applicant is named
    // both as uid and in opuids.
    json answer(int64_t op) const {
        return {{"dialogid", kJoinGroup}, {"uid", applicant}, {"opuids", {applicant}}, {"op", op}};
    }

    struct Tip {
        json message;
        std::vector<int64_t> audience;
    };
    // Members are destroyed in reverse order: the groups go before the accounts they point to, and
    // the directory with the accounts file goes last.
    testing_support::TempDir dir;
    std::unique_ptr<demo::DemoAccounts> accounts;
    std::shared_ptr<demo::DemoGroups> groups;
    std::map<std::string, demo::DemoHandler> handlers;
    std::vector<Tip> tips;
    int64_t member = 0;
    int64_t applicant = 0;
};

} // namespace

TEST_F(DemoGroupsJoinTest, OnlyTheCreatorsAcceptLetsInAndBringsTheTip) {
    // The request has to be open first, or the refusals below could simply mean that there was
    // nothing to answer.
    ASSERT_EQ(call("im/group/askadd", {{"dialogid", kJoinGroup}}, applicant).ret, 1);
    // Nobody but the creator answers, and an ignore lets nobody in.
    for (int64_t who : {member, applicant, int64_t{0}})
        EXPECT_NE(call("im/group/askop", answer(1), who).ret, 1) << who;
    EXPECT_FALSE(groups->membersOf(kJoinGroup)->contains(applicant));
    EXPECT_TRUE(tips.empty());

    // The body is the one just refused to the others, so the caller alone makes the difference,
    // and the refusals have left the request open.
    ASSERT_EQ(call("im/group/askop", answer(1), kJoinLily).ret, 1);
    EXPECT_TRUE(groups->membersOf(kJoinGroup)->contains(applicant));
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].message["mtype"], 102);
    EXPECT_EQ(tips[0].message["dialogid"], kJoinGroup);
    // The tip bears the newcomer's id, not that of the creator who accepted.
    EXPECT_EQ(tips[0].message["uid"], applicant);
    const std::string name = accounts->account(applicant)->name;
    // Someone without a name appears in the tip under the decimal id.
    EXPECT_EQ(tips[0].message["content"], (name.empty() ? std::to_string(applicant) : name) + "加入了群聊");
    // The newcomer is among the recipients. Both lists are sorted because the order of the
    // audience does not matter.
    std::vector<int64_t> everyone = {kJoinLily, member, applicant};
    std::sort(everyone.begin(), everyone.end());
    auto audience = tips[0].audience;
    std::sort(audience.begin(), audience.end());
    EXPECT_EQ(audience, everyone);

    // The request is answered: a second accept (a retry after a lost answer) is done already and brings nothing.
    EXPECT_EQ(call("im/group/askop", answer(1), kJoinLily).ret, 1);
    EXPECT_EQ(tips.size(), 1u);
}

TEST_F(DemoGroupsJoinTest, AnIgnoredRequestBringsNoTip) {
    ASSERT_EQ(call("im/group/askadd", {{"dialogid", kJoinGroup}}, applicant).ret, 1);
    // Ignoring succeeds with the same ret of 1 as accepting, so success by itself must not bring a
    // tip.
    ASSERT_EQ(call("im/group/askop", answer(2), kJoinLily).ret, 1);
    EXPECT_FALSE(groups->membersOf(kJoinGroup)->contains(applicant));
    EXPECT_TRUE(tips.empty());
}

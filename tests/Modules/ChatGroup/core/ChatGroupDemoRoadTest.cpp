// Lily's group on the whole demo service over its signed HTTPS API: it reaches the student's conversation list
// with its name and avatar, and a message to it reaches both accounts.

#include "DemoAccounts.h"
#include "DemoGroups.h"
#include "DemoService.h"
#include "Modules/ShellTest.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "Chat/MVChatInfoGroup.h"
#include "Chat/MVChatManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountNotifications.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using testing_support::demoAccepted;
using testing_support::demoSignedIn;

using nlohmann::json;

namespace {

constexpr char kGroupRoadSalt[] = "Gr7uP2sQx9Lm4Vb1Nk8e";

using RoadAccount = testing_support::DemoAccount;

class ChatGroupDemoRoadTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The service keeps its state in a temporary directory owned by this fixture, so the
        // message and the new group name do not carry over to another run.
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kGroupRoadSalt);
    }
    void TearDown() override {
        // Stops the service while the shell is still in place, the reverse of the order in SetUp.
        demoService.stop();
        ShellTest::TearDown();
    }

    // The program as that account: the group manager first, as at start-up, then the chat manager.
    void become(const RoadAccount& who) {
        // Token and account id are both in place before the sign-in notice, because whoever hears
        // it may start requests at once and these must go out as the new account.
        account->tokenValue = who.token;
        account->switchTo(who.mid);
        platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidSignIn);
    }
    void sync() {
        // The fetch runs asynchronously, so the loop is driven until the manager reports that it
        // has finished. A timeout marks the test as failed but returns only from this helper.
        MVChatManager::sharedManager()->getMessages();
        ASSERT_TRUE(loop().runUntil([&] { return !MVChatManager::sharedManager()->isGettingMessages; }));
    }
    // Matches on type as well as id, so a single chat with the same number is not taken for the
    // group. Gives null until a sync has brought the group in.
    std::shared_ptr<MVChatInfoBase> groupEntry() {
        for (const auto& entry : MVChatManager::sharedManager()->chatInfoList)
            if (entry->chatType == MVChatTypeGroup && entry->chatId == demo::kFirstGroupDialogId)
                return entry;
        return nullptr;
    }

    // Declared before the service and therefore destroyed after it, so the directory outlasts the
    // service using it.
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

} // namespace

TEST_F(ChatGroupDemoRoadTest, LilysGroupReachesTheStudentAndItsMessagesReachBoth) {
    const auto student = demoSignedIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    account->userSignIn = true;
    MVChatGroupManager::sharedManager();
    // The hooks are in place before the first sync, so group messages arriving in it already pass
    // through them.
    MVChatGroupManager::installChatHooks();
    MVChatManager::sharedManager();

    become(student);
    sync();
    // The conversation shows blank first; the group's detail arrives and names it.
    ASSERT_TRUE(loop().runUntil([&] {
        // Looked up again on every pass, since the entry may be missing at first and its name
        // comes later than the sync itself.
        auto entry = groupEntry();
        return entry && entry->name == "Lily's Phonics Club";
    }));
    const auto entry = groupEntry();
    EXPECT_NE(entry->avatarUrl.find("/files/demo_banner_reading.png"), std::string::npos) << entry->avatarUrl;
    // rfind from position 0 returning 0 is a prefix test. It stops before the port, which is left
    // open.
    EXPECT_EQ(entry->avatarUrl.rfind("https://127.0.0.1:", 0), 0u) << entry->avatarUrl;
    auto groups = MVChatGroupManager::sharedManager();
    EXPECT_TRUE(groups->isChatGroupMemberWithDialogId(demo::kFirstGroupDialogId));
    const auto detail = groups->getChatGroupDetailWithDialogId(demo::kFirstGroupDialogId);
    EXPECT_EQ(detail->createrId, lily.mid);
    EXPECT_EQ(detail->members.size(), 2u);

    const std::string text = "My turn: bus, bed, bag!";
    // The message goes directly to the service and not through the chat manager, so the
    // conversation can show it only after the next sync fetches it.
    demoAccepted("im/group/chat", {{"dialogid", demo::kFirstGroupDialogId},
                                   {"mtype", 1},
                                   {"content", text},
                                   {"localid", 1234567},
                                   {"scene", 1},
                                   {"at", json::array()}});
    sync();
    ASSERT_TRUE(groupEntry());
    // Searches within the content, so other text around the message does not matter.
    EXPECT_NE(groupEntry()->content.find(text), std::string::npos) << groupEntry()->content;

    become(lily);
    // The student's message is the student's in Lily's sync, not her own.
    bool seen = false;
    // Reads the service's raw reply, so the sender ids are checked as sent, before the program's
    // managers handle them.
    const json lilysSync = demoAccepted("im/sync_msgs", {{"max_msgid", 0}, {"bmsgid", 0}});
    for (const auto& m : lilysSync["ent"]["msgs"])
        if (m.value("content", std::string()) == text) {
            // Without this flag a reply lacking the message would pass unnoticed, as the checks in
            // the loop would never run.
            seen = true;
            EXPECT_EQ(m.value("uid", int64_t{0}), student.mid);
            EXPECT_EQ(m.value("peerid", int64_t{0}), student.mid);
        }
    EXPECT_TRUE(seen);
    sync();
    // Lily's list is loaded for her own account, so the group's name has to arrive again before
    // her entry is checked.
    ASSERT_TRUE(loop().runUntil([&] {
        auto entry = groupEntry();
        return entry && entry->name == "Lily's Phonics Club";
    }));
    EXPECT_NE(groupEntry()->content.find(text), std::string::npos) << groupEntry()->content;
    EXPECT_TRUE(MVChatGroupManager::sharedManager()->isChatGroupMemberWithDialogId(demo::kFirstGroupDialogId));

    // Lily renames it: the student's program hears it through the chat sync's control message.
    demoAccepted("im/group/chgname", {{"dialogid", demo::kFirstGroupDialogId}, {"name", "Lily's Letter Club"}});
    // The rename was made as Lily; switching back shows that it reaches an account that did not
    // make it.
    become(student);
    sync();
    ASSERT_TRUE(loop().runUntil([&] {
        auto entry = groupEntry();
        // Waits for the new name and not just for the entry, which may still carry the old one
        // when the sync ends.
        return entry && entry->name == "Lily's Letter Club";
    }));
}

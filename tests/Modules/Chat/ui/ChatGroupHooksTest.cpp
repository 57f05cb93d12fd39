// The chat groups' manager as the chat screens see it: the group screen's membership check and the messages
// tab's group rows and join-request row.

#include "Modules/ShellTest.h"

#include "ChatUI/MVChatGroupController.h"
#include "ChatUI/MVChatGroupHooks.h"
#include "ChatUI/MVMessageSources.h"

#include "ChatGroup/MVChatGroupManager.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Checks that the installed hooks pass the shared manager's state through to the chat screens: the
// test changes the manager, then reads the same facts back through the group controller and the
// group message source.
class ChatGroupHooksTest : public ShellTest {
protected:
    void TearDown() override {
        // The check is set through a static call and would outlive this test, so an empty one
        // replaces it before the base teardown.
        MVChatGroupController::setMembershipCheck({});
        ShellTest::TearDown();
    }
};

} // namespace

TEST_F(ChatGroupHooksTest, TheScreensReadTheManager) {
    account->midValue = 2001;
    installChatGroupHooks();
    auto manager = MVChatGroupManager::sharedManager();
    EXPECT_FALSE(MVChatGroupController::isChatGroupMemberWithDialogId(5));
    manager->setChatGroupMembershipWithDialogId(5, true);
    EXPECT_TRUE(MVChatGroupController::isChatGroupMemberWithDialogId(5));

    EXPECT_EQ(MVMessageSources::group().askCount(), 0);
    EXPECT_FALSE(MVMessageSources::group().firstAsk());
    // Assigned straight to the manager after the empty reads above, so the count of 1 shows the
    // source reads the list at each call.
    manager->chatGroupAskList = {MVChatGroupAskModel::askFromServer(
        {{"ut", 7}, {"user", {{"id", 42}, {"name", "Amy"}}}, {"group", {{"dialogid", 5}, {"name", "Phonics"}}}})};
    EXPECT_EQ(MVMessageSources::group().askCount(), 1);
    auto ask = MVMessageSources::group().firstAsk();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->nickname, "Amy");
    EXPECT_EQ(ask->groupName, "Phonics");
    EXPECT_EQ(ask->askTime, 7);

    // Edits made through this pointer are never handed back, yet the row read below must show
    // them.
    auto detail = manager->getChatGroupDetailWithDialogId(5);
    detail->groupId = "10001";
    detail->chatType = 11;
    detail->quiet = true;
    const auto row = MVMessageSources::group().detailWithDialogId(5);
    EXPECT_EQ(row.groupId, "10001");
    EXPECT_EQ(row.chatType, 11);
    EXPECT_TRUE(row.quiet);
}

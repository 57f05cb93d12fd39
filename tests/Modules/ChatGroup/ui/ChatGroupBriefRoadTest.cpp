// The brief and join screen on the whole demo service over its signed HTTPS API: the student, out of Lily's
// group, reads its brief and asks to join; once Lily accepts, the brief lets the student in.

#include "DemoAccounts.h"
#include "DemoGroups.h"
#include "DemoService.h"
#include "Modules/ChatGroupUI/ChatGroupScreenTest.h"

#include "ChatGroupUI/MVChatGroupBriefController.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <optional>

using testing_support::demoAccepted;
using testing_support::demoSignedIn;

using nlohmann::json;

namespace {

// Walks one join request from end to end, with a demo service started anew for the test. The
// student's side goes through the real brief screen, while Lily's side is played by direct API
// calls. Signed-in accounts are swapped on the one client, so each call acts for whoever was made
// current last, and the order of the steps matters: leave, ask, accept, then open the brief again.
constexpr char kBriefRoadSalt[] = "Br1eFr0adS4ltQw7Zx2c";

using RoadAccount = testing_support::DemoAccount;

class ChatGroupBriefRoadTest : public ChatGroupScreenTest {
protected:
    void SetUp() override {
        ChatGroupScreenTest::SetUp();
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kBriefRoadSalt);
    }
    // The driver and the window go first, so no screen is left to call a service that has stopped.
    // The base class clears up last.
    void TearDown() override {
        driver.reset();
        window.reset();
        demoService.stop();
        ChatGroupScreenTest::TearDown();
    }

    void become(const testing_support::DemoAccount& who) { testing_support::demoBecome(*account, who); }
    // The wait is an expectation and not an assertion, so a load that never ends is reported and
    // the screen is still returned. Null means that the registry made no brief.
    std::shared_ptr<MVChatGroupBriefController> openBrief() {
        auto screen = std::dynamic_pointer_cast<MVChatGroupBriefController>(
            MVScreenRegistry::makeScreen("MVChatGroupBriefController", {{"dialog_id", demo::kFirstGroupDialogId}}));
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        driver->settle();
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        return screen;
    }

    // Declared before the service that runs on its path. Members are destroyed in reverse order,
    // so the directory outlives the service.
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

} // namespace

TEST_F(ChatGroupBriefRoadTest, TheStudentAsksToJoinLilysGroupAndIsLetInOnceSheAccepts) {
    const auto student = demoSignedIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = demoSignedIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    ASSERT_GT(student.mid, 0);
    ASSERT_GT(lily.mid, 0);
    become(student);
    // The call takes no account, so it must come after the student has become current. Leaving
    // first is what makes the brief below offer to join.
    demoAccepted("im/group/exit", {{"dialogid", demo::kFirstGroupDialogId}});

    auto outside = openBrief();
    ASSERT_TRUE(outside);
    ASSERT_TRUE(outside->chatGroupBrief());
    EXPECT_EQ(outside->nameLabel()->text(), "Lily's Phonics Club");
    EXPECT_EQ(outside->bnJoin()->titleForState(ui::ControlStateNormal).value_or(""), "申请加入");
    EXPECT_FALSE(MVChatGroupManager::sharedManager()->isChatGroupMemberWithDialogId(demo::kFirstGroupDialogId));
    ASSERT_TRUE(driver->tap(outside->bnJoin()));
    // The clock stands still while the answer comes, so the toast is still up when it does.
    EXPECT_TRUE(loop().runUntil([&] { return lastToast() == "已申请，请等待同意"; }));
    driver->settle();

    // Lily's answer, as her join-request screen will send it.
    become(lily);
    const json asks = demoAccepted("im/group/asklist", json::object());
    ASSERT_TRUE(asks.contains("asks"));
    // Exactly one request shows that the tap on the button reached the service and was stored
    // once.
    ASSERT_EQ(asks["asks"].size(), 1u);
    demoAccepted("im/group/askop",
                 {{"dialogid", demo::kFirstGroupDialogId}, {"uid", student.mid}, {"opuids", {student.mid}}, {"op", 1}});

    become(student);
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    // A new screen is opened because the button follows the membership in the loaded brief, and
    // the first one was loaded before Lily accepted.
    auto inside = openBrief();
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->bnJoin()->titleForState(ui::ControlStateNormal).value_or(""), "已加入，点击进群");
    EXPECT_TRUE(MVChatGroupManager::sharedManager()->isChatGroupMemberWithDialogId(demo::kFirstGroupDialogId));
}

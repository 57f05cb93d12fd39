// The group's brief on phone and pad windows against the loopback fake: the button by membership with its
// colours, the membership written back to the group manager, asking to join (again), entering the chat, a failed
// load that keeps the button covered, and the dismiss button of a page opened from a link.

#include "Modules/ChatGroupUI/ChatGroupScreenTest.h"

#include "ChatGroupUI/MVChatGroupBriefController.h"

#include "ChatGroup/MVChatGroupManager.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/kits/Analytics.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Checks the brief by choosing what the fake service says about the membership and then reading
// the button, the group manager and the request log. Most tests set the reply first, open the
// screen and wait until the loading hint is gone. A loaded brief decides what the button does: it
// asks to join for an outsider and opens the chat for a member. The same answer is also written to
// the shared group manager, and several tests cover when that write must not happen.
constexpr int64_t kBriefGroup = 700000001;

// Reads one corner pixel, enough for a background of a single colour, and packs it as red, green,
// blue: 0, 0xBF, 0x2A becomes 0x00BF2A. A missing image or pixel gives 0xFFFFFFFF, which no 24-bit
// colour can equal, so it is not mistaken for white, 0xFFFFFF.
uint32_t hexOf(const ui::ImageRef& image) {
    auto pixel = image ? image->pixelAt(0, 0) : std::nullopt;
    return pixel ? (uint32_t{pixel->r} << 16) | (uint32_t{pixel->g} << 8) | pixel->b : 0xFFFFFFFFu;
}

class ChatGroupBriefScreenTest : public ChatGroupScreenTest {
protected:
    // The id in the reply can be set apart from the one the screen was opened with, which the test
    // about another group's answer needs.
    void answerBrief(bool isMember, const std::string& sign = "Phonics every Friday.", int64_t dialogId = kBriefGroup) {
        service->on(apiPath("im/group/profileask"),
                    FakeReply::envelope(briefJson(dialogId, "Lily's Phonics Club", sign, 3, isMember)));
    }
    // Pushed as a chat card opens it, and loaded.
    std::shared_ptr<MVChatGroupBriefController> open(int64_t dialogId = kBriefGroup) {
        auto screen = std::dynamic_pointer_cast<MVChatGroupBriefController>(
            MVScreenRegistry::makeScreen("MVChatGroupBriefController", {{"dialog_id", dialogId}}));
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        driver->settle();
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        return screen;
    }
};

} // namespace

TEST_F(ChatGroupBriefScreenTest, TheButtonFollowsTheMembershipTheServiceReportsAndWritesItBack) {
    // In both cases the membership held before is the opposite of what the service reports, so the
    // final check passes only if the screen really wrote the answer back.
    struct Case {
        bool isMember;
        bool listedBefore;
        const char* title;
        uint32_t titleColour, normal, highlighted;
        bool lineShown;
        const char* picture;
    };
    const Case cases[] = {
        {true, false, "已加入，点击进群", 0x00BF2A, 0xFFFFFF, 0xE5E5E5, true, "group-brief-member"},
        {false, true, "申请加入", 0xFFFFFF, 0x00BF2A, 0x00AC25, false, "group-brief-outsider"},
    };
    for (bool pad : {false, true}) {
        for (const auto& c : cases) {
            useScreen(pad ? 768 : 375, pad);
            auto manager = MVChatGroupManager::sharedManager();
            // Set outright for each case, because the manager is shared and still holds what the
            // previous case wrote.
            manager->setChatGroupMembershipWithDialogId(kBriefGroup, c.listedBefore);
            // Switched on beforehand so that finding it off after the load is a real change and
            // not just the default.
            if (c.listedBefore)
                manager->getChatGroupDetailWithDialogId(kBriefGroup)->quiet = true;
            answerBrief(c.isMember);
            auto screen = open();
            ASSERT_TRUE(screen);
            EXPECT_EQ(title(*screen), "群邀请");
            EXPECT_EQ(screen->nameLabel()->text(), "Lily's Phonics Club");
            EXPECT_EQ(screen->numLabel()->text(), "3人");
            EXPECT_EQ(screen->signLabel()->text(), "Phonics every Friday.");
            auto button = screen->bnJoin();
            EXPECT_EQ(button->titleForState(ui::ControlStateNormal).value_or(""), c.title);
            EXPECT_EQ(button->titleColorForState(ui::ControlStateNormal), ui::Color::fromHex(c.titleColour));
            EXPECT_EQ(hexOf(button->backgroundImageForState(ui::ControlStateNormal)), c.normal);
            EXPECT_EQ(hexOf(button->backgroundImageForState(ui::ControlStateHighlighted)), c.highlighted);
            // The line belongs to the member's white button. The outsider's green one goes without
            // it.
            EXPECT_EQ(driver->isVisibleOnScreen(screen->lineView()), c.lineShown);
            EXPECT_TRUE(driver->isVisibleOnScreen(button));
            EXPECT_EQ(manager->isChatGroupMemberWithDialogId(kBriefGroup), c.isMember);
            // Leaving the list also switches the group's do-not-disturb off.
            if (!c.isMember)
                EXPECT_FALSE(manager->getChatGroupDetailWithDialogId(kBriefGroup)->quiet);
            EXPECT_FALSE(screenshot(std::string(c.picture) + (pad ? "-pad" : "-375")).empty());
        }
    }
}

TEST_F(ChatGroupBriefScreenTest, AnOutsiderAsksToJoinAndMayAskAgain) {
    answerBrief(false);
    auto screen = open();
    ASSERT_TRUE(screen);
    const size_t eventsBefore = platform::Analytics::shared().events().size();
    // Queued replies are used up in order: the first tap is accepted and the second refused with
    // the service's own text. The button must offer to join after both, since a pending request
    // does not block another.
    service->enqueue(apiPath("im/group/askadd"), FakeReply::envelope({}));
    service->enqueue(apiPath("im/group/askadd"), FakeReply::envelope({}, 5, "申请太频繁"));
    const char* toasts[] = {"已申请，请等待同意", "申请太频繁"};
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(driver->tap(screen->bnJoin()));
        // The toast shows once the answer is in; the clock stands still meanwhile, so it is still up.
        EXPECT_TRUE(loop().runUntil([&] { return lastToast() == toasts[i]; })) << toasts[i];
        // The log is not cleared in the loop, so the total grows by one with each tap. A larger
        // number would mean that a tap sent twice.
        EXPECT_EQ(service->requestsTo(apiPath("im/group/askadd")).size(), i + 1);
        driver->settle();
        EXPECT_EQ(screen->bnJoin()->titleForState(ui::ControlStateNormal).value_or(""), "申请加入");
    }
    for (const auto& request : service->requestsTo(apiPath("im/group/askadd")))
        EXPECT_EQ(request.json.value_or(json::object()).value("dialogid", int64_t{0}), kBriefGroup);
    // Reported at the tap, once per tap, in the running edition only.
    EXPECT_EQ(tagsSince(eventsBefore, "t_chat_group_page"), (std::vector<std::string>{"点击申请加入", "点击申请加入"}));
    EXPECT_TRUE(tagsSince(eventsBefore, "s_chat_group_page").empty());
}

// The same button must now lead into the chat. The empty log for the join endpoint at the end
// shows that a member's tap sends no request.
TEST_F(ChatGroupBriefScreenTest, AMemberEntersTheGroupChat) {
    answerBrief(true);
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver->tap(screen->bnJoin()));
    driver->settle();
    auto chat = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->className(), "MVChatGroupController");
    EXPECT_EQ(chat->arguments().value("dialogId", int64_t{0}), kBriefGroup);
    EXPECT_EQ(chat->arguments().value("name", std::string()), "Lily's Phonics Club");
    EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
    // Checked after the chat has opened, so a join request sent on the way would be caught.
    EXPECT_TRUE(service->requestsTo(apiPath("im/group/askadd")).empty());
}

TEST_F(ChatGroupBriefScreenTest, AFailedLoadKeepsTheButtonCoveredAndSaysWhy) {
    struct Case {
        FakeReply reply;
        const char* toast;
    };
    // The second refusal has no text, and then no toast may appear, hence the null that is
    // compared as an empty string below.
    const Case cases[] = {{FakeReply::envelope({}, 3, "群不存在"), "群不存在"},
                          {FakeReply::envelope({}, 3, ""), nullptr}};
    for (const auto& c : cases) {
        service->enqueue(apiPath("im/group/profileask"), c.reply);
        auto screen = std::make_shared<MVChatGroupBriefController>(kBriefGroup);
        navigation->pushViewController(screen, false);
        ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) == QBHintTypeNoData; }));
        // Read before settling, which may take the toast away. The settling at the end of the
        // first case matters too: its toast must be gone before the second expects none.
        EXPECT_EQ(lastToast(), c.toast ? c.toast : "");
        driver->settle();
        // The tap is expected to fail, because the hint lies over the button and a brief that was
        // not loaded gives it nothing to act on.
        EXPECT_FALSE(driver->tap(screen->bnJoin()));
        EXPECT_FALSE(screen->chatGroupBrief());
        EXPECT_FALSE(MVChatGroupManager::sharedManager()->isChatGroupMemberWithDialogId(kBriefGroup));
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
    EXPECT_TRUE(service->requestsTo(apiPath("im/group/askadd")).empty());
}

TEST_F(ChatGroupBriefScreenTest, AnAnswerAboutAnotherGroupWritesNoMembership) {
    // A reply naming another group (or none) must not make the account a member of it.
    for (int64_t replied : {int64_t{0}, kBriefGroup + 1}) {
        answerBrief(true, "", replied);
        auto screen = open();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(MVChatGroupManager::sharedManager()->chatGroupDialogIds.empty()) << replied;
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(ChatGroupBriefScreenTest, OpenedFromALinkItClosesAsAWhole) {
    answerBrief(false, "");
    // An id of 0 or one given as a string, "7", makes no screen, so a malformed link ends before
    // anything is presented.
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVChatGroupBriefController", {{"dialog_id", 0}}));
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVChatGroupBriefController", {{"dialog_id", "7"}}));
    auto screen = std::dynamic_pointer_cast<MVChatGroupBriefController>(
        MVScreenRegistry::makeScreen("MVChatGroupBriefController", {{"dialog_id", kBriefGroup}}));
    ASSERT_TRUE(screen);
    // The brief is the root of a navigation stack of its own here, so there is nothing to go back
    // to and its left button has to dismiss the whole stack.
    navigation->presentViewController(std::make_shared<MVNavigationController>(screen), false);
    driver->settle();
    ASSERT_TRUE(loop().runUntil([&] { return screen->chatGroupBrief() != nullptr; }));
    driver->settle();
    // An empty introduction still has its row, at its fitted height.
    EXPECT_GT(screen->groupSignCell()->cellHeight(), 0);
    auto left = UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->leftBarButtonItem();
    ASSERT_TRUE(tapBarItem(left));
    driver->settle();
    EXPECT_FALSE(navigation->presentedViewController());

    // Pushed on a stack of its own opener, it only goes back.
    auto pushed = open();
    ASSERT_TRUE(pushed);
    auto back = UIViewControllerCustomNavigationBar::qb_navigationItem(*pushed)->leftBarButtonItem();
    ASSERT_TRUE(tapBarItem(back));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);
}

TEST_F(ChatGroupBriefScreenTest, AnAnswerThatComesAfterAnotherAccountSignedInWritesNoMembership) {
    service->on(apiPath("im/group/profileask"),
                FakeReply::envelope(briefJson(kBriefGroup, "Lily's Phonics Club", "", 3, true)).heldUntilReleased());
    auto screen = std::make_shared<MVChatGroupBriefController>(kBriefGroup);
    navigation->pushViewController(screen, false);
    // The request must be out before the account changes, so that it was asked for one account and
    // answered under another.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/group/profileask")).empty(); }));
    account->switchTo(kMe + 1);
    service->releaseHeld();
    // The brief still arrives and is kept by the screen. Just the write to the manager is held
    // back, since the membership in the reply is that of the earlier account.
    ASSERT_TRUE(loop().runUntil([&] { return screen->chatGroupBrief() != nullptr; }));
    EXPECT_FALSE(MVChatGroupManager::sharedManager()->isChatGroupMemberWithDialogId(kBriefGroup));
}

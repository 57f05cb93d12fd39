// The information page, its name and introduction editors and the members screen against the loopback fake: the
// strip's geometry, the rows by role, do-not-disturb turned back on a refusal, quitting to beneath the chat, the
// editors writing into the page's detail, and removals down to the screen's close.

#include "Modules/ChatGroupUI/ChatGroupScreenTest.h"

#include "ChatGroupUI/MVChatGroupDetailController.h"
#include "ChatGroupUI/MVChatGroupEditors.h"
#include "ChatGroupUI/MVChatGroupMembersController.h"

#include "ChatGroup/MVChatGroupManager.h"
#include "Share/MVShareViewHelper.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/ActionSheet/QBActionSheetView.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Cell/MVSearchBarCell.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/kits/ImagePicker.h"
#include "platform/kits/Permissions.h"
#include "support/NotificationRecorder.h"
#include "ui/AlertView.h"
#include "ui/CollectionView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr int64_t kInfoGroup = 700000011;
// Tests that need the creator's view set the account's id to this value. The others look at the
// group as an ordinary member.
constexpr int64_t kInfoCreator = 3100;

json infoMemberJson(int64_t mid, const std::string& name) {
    return {{"id", mid}, {"name", name}, {"cate", 1}, {"avatar", ""}};
}

// The creator first, then members 4001, 4002, … named by the list (blank names included).
json infoDetailJson(int64_t creator, const std::vector<std::string>& others, bool quiet = false,
                    const std::string& name = "Lily's Phonics Club",
                    const std::string& sign = "Phonics every Friday.") {
    json members = json::array({infoMemberJson(creator, "Lily")});
    // The creator is already in the list, so a group always has one member more than the names
    // passed in: "Ann" and "Bo" get 4001 and 4002, and the page counts 3.
    for (size_t i = 0; i < others.size(); ++i)
        members.push_back(infoMemberJson(4001 + static_cast<int64_t>(i), others[i]));
    return {{"info",
             {{"dialogid", kInfoGroup},
              {"uid", creator},
              {"ctype", 2},
              {"gid", "10086"},
              {"name", name},
              {"sign", sign},
              {"avatar", ""},
              {"origavatar", ""}}},
            {"members", members},
            {"quiet", quiet}};
}

// Numbers the names from 1, which keeps every name filled and different.
std::vector<std::string> memberNames(size_t count) {
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back("Kid " + std::to_string(i + 1));
    return out;
}

// Leaves out the fields common to all requests, so a test can compare exactly what an action sent.
// A parameter with the same name as a common field would be left out as well.
json infoParameters(const testing_support::ReceivedRequest& request) {
    json added = json::object();
    const json common = MVHttpRequest::requestHeader();
    const json body = request.json.value_or(json::object());
    for (const auto& [key, value] : body.items())
        if (!common.contains(key))
            added[key] = value;
    return added;
}

class ChatGroupInfoScreenTest : public ChatGroupScreenTest {
protected:
    void TearDown() override {
        // Alerts are kept in a list shared by the whole process, so those still up are hidden
        // before the base fixture takes the screens down.
        for (const auto& helper : QBAlertViewHelper::liveHelpers())
            if (helper && helper->alertView())
                helper->alertView()->hide();
        ChatGroupScreenTest::TearDown();
    }
    // Builds the model through the same parser that reads the service's replies, so tests write a
    // group once, in the service's form.
    std::shared_ptr<MVChatGroupDetailModel> detail(const json& form) {
        return MVChatGroupDetailModel::modelFromResponseJSONDictionary(form);
    }
    // Opened over a stand-in chat, as the group chat's button opens it, with the service's answer to the refresh.
    std::shared_ptr<MVChatGroupDetailController> open(const json& form, bool overChat = true) {
        // The answer has to be registered before the page is pushed, because the page asks for the
        // members as it opens. The same form serves as the page's first detail and as the refresh,
        // so the refresh changes nothing a test would notice.
        service->on(apiPath("im/group/member"), FakeReply::envelope(form));
        if (overChat) {
            chat = std::make_shared<MVViewController>();
            // With the chat the stack is home, chat, page; without it, home, page. Quitting the
            // group goes down a different number of screens in the two cases.
            navigation->pushViewController(chat, false);
        }
        auto page = std::make_shared<MVChatGroupDetailController>(detail(form));
        navigation->pushViewController(page, false);
        driver->settle();
        // Waits until the refresh has been sent, then settles so that its answer is in the page
        // before the test goes on.
        EXPECT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/group/member")).empty(); }));
        driver->settle();
        return page;
    }
    static std::shared_ptr<QBAlertView> lastAlert() {
        auto helpers = QBAlertViewHelper::liveHelpers();
        return helpers.empty() ? nullptr : helpers.back()->alertView();
    }
    // The right bar button means something different on each screen: saving in the editors,
    // editing in the members list and sharing on the information page.
    bool tapRight(ui::ViewController& screen) {
        return tapBarItem(UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->rightBarButtonItem());
    }
    std::shared_ptr<ui::ViewController> top() const { return navigation->topViewController(); }

    std::shared_ptr<MVViewController> chat;
};

} // namespace

TEST_F(ChatGroupInfoScreenTest, TheStripHoldsAtMostAPageOfAvatarsAndItsHeightFollowsTheLines) {
    struct Case {
        bool pad;
        size_t members;
        long items;
        long lines;
    };
    // A phone shows 5 avatars in a line and a pad 8, and both stop after 3 lines. So 17 members
    // fill the 15 places of a phone, but on a pad all 17 fit as 8 + 8 + 1, and 30 are cut to 24.
    const Case cases[] = {{false, 0, 0, 0}, {false, 6, 6, 2},  {false, 17, 15, 3}, {true, 0, 0, 0},
                          {true, 6, 6, 1},  {true, 17, 17, 3}, {true, 30, 24, 3}};
    for (const auto& c : cases) {
        // Comes first because the sizes below are asked of the cell classes without any argument
        // for the screen, so they follow the current one.
        useScreen(c.pad ? 768 : 375, c.pad);
        // One gap of 15 more than there are items, which counts both edges: on the phone (375 -
        // 90) / 5 = 57, on the pad (768 - 135) / 8 = 79.125.
        const double width = c.pad ? (768 - 15 * 9) / 8.0 : (375 - 15 * 6) / 5.0;
        const ui::Size item = MVChatGroupUserCell::cellSize();
        EXPECT_DOUBLE_EQ(item.width, width);
        EXPECT_DOUBLE_EQ(item.height, width * 84 / 57);
        // All entries point to one blank user, since the height depends only on how many there
        // are. Two phone lines give 2 × 20 + 20 + 2 × 84 = 228, and no members leave just 20.
        std::vector<std::shared_ptr<MVUserModel>> users(c.members, std::make_shared<MVUserModel>());
        EXPECT_DOUBLE_EQ(MVChatGroupUserTableViewCell::cellHeightWithUsers(users),
                         c.lines * 20.0 + 20 + c.lines * item.height)
            << c.members << (c.pad ? " on a pad" : " on a phone");
        // The page is skipped for zero members: a group built here always has its creator, and the
        // subtraction below would wrap around on an unsigned 0.
        if (c.members == 0)
            continue;
        // The page itself: the strip's items, the lines they take and the badge under the creator only.
        std::vector<std::string> others = memberNames(c.members - 1);
        auto page = open(infoDetailJson(kInfoCreator, others));
        auto strip = page->chatGroupUserTableViewCell();
        ASSERT_TRUE(strip);
        auto& collection = *strip->chatGroupUserCollectionView();
        EXPECT_EQ(collection.numberOfItemsInSection(0), c.items);
        auto first = std::dynamic_pointer_cast<MVChatGroupUserCell>(collection.cellForItemAtIndexPath({0, 0}));
        auto second = std::dynamic_pointer_cast<MVChatGroupUserCell>(collection.cellForItemAtIndexPath({0, 1}));
        ASSERT_TRUE(first);
        // The creator comes first in the list, so the first item must show the badge and the
        // second must not.
        EXPECT_FALSE(first->bnGroupOwner()->isHidden());
        if (second)
            EXPECT_TRUE(second->bnGroupOwner()->isHidden());
        auto lastItem = collection.cellForItemAtIndexPath({0, c.items - 1});
        ASSERT_TRUE(lastItem);
        // Tests the lines by the place of the last item: with 3 lines on a phone it starts at 20 +
        // 2 × (84 + 20) = 228. Half a point of difference is allowed.
        EXPECT_NEAR(lastItem->frame().origin.y, 20 + (c.lines - 1) * (item.height + 20), 0.5);
        // The standard row height by idiom.
        EXPECT_EQ(page->groupIdCell()->cellHeight(), c.pad ? 60 : 44);
        // The introduction row may grow with its text but never falls below the standard height.
        EXPECT_EQ(page->groupBriefCell()->cellHeight() >= (c.pad ? 60 : 44), true);
        if (c.members == 17)
            screenshot(std::string("group_info_17_") + (c.pad ? "pad" : "phone"));
        // Back to the root, so the next size starts without a page laid out for this one.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(ChatGroupInfoScreenTest, TheCreatorEditsAndAMemberOnlyReadsAndMayQuit) {
    struct Case {
        int64_t me;
        const char* membersTitle;
        bool arrows;
        bool quitRow;
    };
    // The two roles never share a way in: only the creator gets arrows and the managing title, and
    // only the member gets the row for quitting.
    const Case cases[] = {{kInfoCreator, "管理群成员(4)", true, false}, {kMe, "全部群成员(4)", false, true}};
    for (const auto& c : cases) {
        // Set before the page opens, because the page chooses its rows and titles by comparing
        // this id with the group's creator.
        account->midValue = c.me;
        auto page = open(infoDetailJson(kInfoCreator, {"Ann", "Bo", "Cy"}, false, "Lily's Phonics Club", ""));
        EXPECT_EQ(title(*page), "群信息(4)");
        EXPECT_EQ(page->membersCell()->titleLabel()->text(), c.membersTitle);
        EXPECT_EQ(page->groupNameCell()->disclosureWidthCt()->constant() > 0, c.arrows);
        EXPECT_EQ(!page->groupAvatarCellDisclosure()->isHidden(), c.arrows);
        EXPECT_EQ(!page->groupBriefCellDisclosure()->isHidden(), c.arrows);
        EXPECT_EQ(page->groupNameCell()->enableHighlighted(), c.arrows);
        // The button has its title for both roles, so the title says nothing about whether it can
        // be seen. That is decided by the row's presence in the sections, which the loop below
        // looks for.
        EXPECT_EQ(page->bnQuit()->titleForState(ui::ControlStateNormal).value_or(""), "退出群");
        bool quitShown = false;
        for (const auto& section : page->sections())
            for (const auto& row : section)
                quitShown = quitShown || row == page->groupQuitCell();
        EXPECT_EQ(quitShown, c.quitRow);
        // The page shows the group's gid and not the dialog id that the requests use.
        EXPECT_EQ(page->groupIdCell()->detailLabel()->text(), "10086");
        // An empty introduction keeps the standard height.
        EXPECT_EQ(page->groupBriefCell()->cellHeight(), 44);
        screenshot(std::string("group_info_") + (c.quitRow ? "member" : "creator") + "_phone");

        // The name row opens the editor for the creator only.
        page->groupNameCell()->cellClickedBlock()();
        driver->settle();
        // For a member the block does nothing, so the page itself stays on top and the cast gives
        // null.
        EXPECT_EQ(dynamic_cast<MVChatGroupChangeNameController*>(top().get()) != nullptr, c.arrows);
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(ChatGroupInfoScreenTest, DoNotDisturbReturnsWhenTheServiceRefuses) {
    auto page = open(infoDetailJson(kInfoCreator, {"Ann"}));
    service->on(apiPath("im/group/setquiet"), FakeReply::envelope({}, 7, "稍后再试"));
    auto mute = page->swMute();
    ASSERT_TRUE(mute);
    EXPECT_FALSE(mute->isOn());
    const size_t before = platform::Analytics::shared().events().size();
    mute->setOn(true);
    // The event is sent by hand after the switch is set, in place of a user's flip, and it starts
    // the request.
    mute->sendActionsForControlEvents(ui::ControlEventValueChanged);
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "稍后再试"; }));
    EXPECT_FALSE(mute->isOn());
    // The request carries the state the user asked for, although the switch is already back to off
    // when this is checked.
    EXPECT_EQ(infoParameters(service->requestsTo(apiPath("im/group/setquiet")).at(0)),
              json({{"dialogid", kInfoGroup}, {"quiet", true}}));
    // Turning it on is counted when it is asked for, even though the service refused.
    EXPECT_EQ(tagsSince(before, "t_chat_group_page"), std::vector<std::string>{"消息免打扰开启"});

    // The page shows the group's state again while the request is out: the refusal still leaves it off.
    driver->settle();
    // The first refusal's toast must be gone, since the second one has the same words and the wait
    // below would otherwise end at once.
    ASSERT_EQ(lastToast(), "");
    mute->setOn(true);
    mute->sendActionsForControlEvents(ui::ControlEventValueChanged);
    // Appearing again sets the switch to the group's state, off, while the request is still out.
    // When the refusal comes, the switch must be set from the group's state. Simply flipping it
    // would turn the off into an on.
    page->viewWillAppear(false);
    EXPECT_FALSE(mute->isOn());
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "稍后再试"; }));
    EXPECT_FALSE(mute->isOn());
}

TEST_F(ChatGroupInfoScreenTest, QuittingClosesThePageAndTheChatAndAShortStackGoesToItsRoot) {
    service->on(apiPath("im/group/exit"), FakeReply::envelope());
    // Over a chat the page leaves together with the chat beneath it. Without one there is only the
    // root below. Both must end on home with nothing above it.
    for (bool overChat : {true, false}) {
        auto page = open(infoDetailJson(kInfoCreator, {"Ann", "Bo"}), overChat);
        // Membership is set beforehand, so that the last check of the loop shows that quitting
        // cleared it and not that it was never there.
        MVChatGroupManager::sharedManager()->setChatGroupMembershipWithDialogId(kInfoGroup, true);
        ASSERT_TRUE(driver->tap(page->bnQuit()));
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->titleLabel()->text(), "退出后，将不再接收本群消息");
        if (overChat)
            screenshot("group_info_quit_phone");
        // The right button confirms. Nothing is sent to the service before it is tapped.
        ASSERT_TRUE(driver->tap(alert->rightButton()));
        ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "退出成功"; }));
        driver->settle();
        EXPECT_EQ(top(), home);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);
        EXPECT_FALSE(MVChatGroupManager::sharedManager()->isChatGroupMemberWithDialogId(kInfoGroup));
    }
}

TEST_F(ChatGroupInfoScreenTest, ARemovedUserIsToldAndTheChatShowsAgain) {
    // The refusal is registered directly because the helper open would answer with a good group
    // and settle the toast away.
    service->on(apiPath("im/group/member"), FakeReply::envelope({}, 2, "你已不是群成员"));
    chat = std::make_shared<MVViewController>();
    navigation->pushViewController(chat, false);
    auto page = std::make_shared<MVChatGroupDetailController>(detail(infoDetailJson(kInfoCreator, {"Ann"})));
    navigation->pushViewController(page, false);
    // Settling would take the toast away.
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "你已不是群成员"; }));
    driver->settle();
    // Only the information page closes here. After quitting, the chat goes as well.
    EXPECT_EQ(top(), chat);
}

TEST_F(ChatGroupInfoScreenTest, TheNameEditorChecksWhatWasTypedAndThePageShowsTheAcceptedName) {
    account->midValue = kInfoCreator;
    auto page = open(infoDetailJson(kInfoCreator, {"Ann"}));
    service->on(apiPath("im/group/chgname"), FakeReply::envelope());
    struct Case {
        std::string typed;
        const char* toast; // null: sent as typed
        bool byReturn;
    };
    // The editor checks for an empty name and for the length but does not trim. Three blanks are
    // therefore sent as they are, where the creation form would refuse them. The last name is 15
    // characters long and sits exactly on the limit of 30 units.
    const Case cases[] = {
        {"", "请填写群名称", false},
        {std::string(16 * 3, '\0'), "群名称最多30个字符", false}, // filled below with 16 Chinese characters
        {"   ", nullptr, true},
        {"群群群群群群群群群群群群群群群", nullptr, false},
    };
    for (const auto& c : cases) {
        std::string typed = c.typed;
        // The row is recognised by its toast and its text is built here: 16 Chinese characters
        // make 32 units, just above the limit.
        if (c.toast && std::string(c.toast) == "群名称最多30个字符") {
            typed.clear();
            for (int i = 0; i < 16; ++i)
                typed += "群";
        }
        // Cleared in every round, so the first request in the log is this round's, and a refused
        // name can be shown to have sent none.
        service->clearLog();
        page->groupNameCell()->cellClickedBlock()();
        driver->settle();
        auto editor = std::dynamic_pointer_cast<MVChatGroupChangeNameController>(top());
        ASSERT_TRUE(editor);
        EXPECT_EQ(title(*editor), "修改群名称");
        // The editor opens ready for typing, without a tap into the field.
        EXPECT_TRUE(editor->nameTextField()->isFirstResponder());
        editor->nameTextField()->setText("");
        if (!typed.empty())
            ASSERT_TRUE(driver->type(editor->nameTextField(), typed));
        // The Return key and the bar button must lead to the same check and the same request.
        if (c.byReturn)
            ASSERT_TRUE(driver->pressReturn(editor->nameTextField()));
        else
            ASSERT_TRUE(tapRight(*editor));
        // These names are stopped on the device: the toast appears, no request goes out and the
        // editor stays open for a correction.
        if (c.toast) {
            ASSERT_TRUE(loop().runUntil([&] { return lastToast() == c.toast; }));
            EXPECT_TRUE(service->requestsTo(apiPath("im/group/chgname")).empty());
            EXPECT_EQ(top(), editor);
            // A refused name leaves the editor on top, so it is closed by hand to give the next
            // round the page again.
            navigation->popViewControllerAnimated(false);
            driver->settle();
            continue;
        }
        ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "修改成功"; }));
        driver->settle();
        EXPECT_EQ(infoParameters(service->requestsTo(apiPath("im/group/chgname")).at(0)),
                  json({{"dialogid", kInfoGroup}, {"name", typed}}));
        EXPECT_EQ(top(), page);
        // The page takes over exactly the name that was sent, blanks included.
        EXPECT_EQ(page->groupNameCell()->detailLabel()->text(), typed);
    }
    // The page showed the new name without asking again.
    EXPECT_EQ(service->requestsTo(apiPath("im/group/member")).size(), 0u);
    screenshot("group_info_renamed_phone");
}

// The page's refresh may land while an editor or the members screen is open: its values go into the object they
// hold, so what they change shows on the page when it is back on top.
TEST_F(ChatGroupInfoScreenTest, ALateRefreshLeavesThePageAndTheScreensOverItOnOneGroup) {
    account->midValue = kInfoCreator;
    service->on(apiPath("im/group/chgname"), FakeReply::envelope());
    service->on(apiPath("im/group/chgsign"), FakeReply::envelope());
    service->on(apiPath("im/group/del"), FakeReply::envelope());
    struct Case {
        const char* name;
        // Each case runs in three steps: open puts a screen over the page, change uses that screen
        // after the refresh has landed, and check looks at the page once it is on top again.
        std::function<void(MVChatGroupDetailController&)> open;
        std::function<void(ui::ViewController&)> change;
        std::function<void(MVChatGroupDetailController&)> check;
    };
    const Case cases[] = {
        {"rename", [](auto& page) { page.groupNameCell()->cellClickedBlock()(); },
         [&](ui::ViewController& screen) {
             // A plain pointer is enough because the loop holds the screen in a shared pointer for
             // as long as the step runs.
             auto editor = dynamic_cast<MVChatGroupChangeNameController*>(&screen);
             ASSERT_TRUE(editor);
             editor->nameTextField()->setText("");
             ASSERT_TRUE(driver->type(editor->nameTextField(), "Story Club"));
             ASSERT_TRUE(tapRight(*editor));
             ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "修改成功"; }));
         },
         [](auto& page) { EXPECT_EQ(page.groupNameCell()->detailLabel()->text(), "Story Club"); }},
        {"introduction", [](auto& page) { page.groupBriefCell()->cellClickedBlock()(); },
         [&](ui::ViewController& screen) {
             auto editor = dynamic_cast<MVChatGroupChangeSignController*>(&screen);
             ASSERT_TRUE(editor);
             editor->textView()->setText("Stories on Sundays.");
             ASSERT_TRUE(tapRight(*editor));
             ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "修改成功"; }));
         },
         [](auto& page) { EXPECT_EQ(page.groupBriefCellDetailLabel()->text(), "Stories on Sundays."); }},
        {"members", [&](auto& page) { ASSERT_TRUE(driver->tap(page.membersCell())); },
         [&](ui::ViewController& screen) {
             auto members = dynamic_cast<MVChatGroupMembersController*>(&screen);
             ASSERT_TRUE(members);
             ASSERT_TRUE(tapRight(*members));
             driver->settle();
             // Section 0 holds the search bar and section 1 the members. Row 0 there is the
             // creator, so row 1 is Ann.
             auto row =
                 std::dynamic_pointer_cast<MVChatGroupMemberCell>(members->tableView()->cellForRowAtIndexPath({1, 1}));
             ASSERT_TRUE(row);
             ASSERT_TRUE(driver->tap(row->bnRemoveMember()));
             ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "已移除"; }));
             // Lily and Bo are left, so the screen does not close by itself and has to be popped
             // here.
             navigation->popViewControllerAnimated(false);
         },
         [](auto& page) {
             EXPECT_EQ(page.membersCell()->titleLabel()->text(), "管理群成员(2)");
             EXPECT_EQ(title(page), "群信息(2)");
         }},
    };
    // Opened as the chat's group button opens it: with the manager's detail of the group.
    const json form = infoDetailJson(kInfoCreator, {"Ann", "Bo"});
    auto manager = MVChatGroupManager::sharedManager();
    // The group is written where the manager keeps its details, so that the page made from nothing
    // but the dialog id starts with a known group.
    detail(form)->saveToDiskImmediatelyWithPath(manager->chatGroupDetailPathWithDialogId(kInfoGroup));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
        // The reply is held back, so the refresh stays open while the next screen is pushed. The
        // log is cleared afterwards, so the wait further down can only see this page's own
        // request.
        service->on(apiPath("im/group/member"), FakeReply::envelope(form).heldUntilReleased());
        service->clearLog();
        auto page = std::dynamic_pointer_cast<MVChatGroupDetailController>(
            MVScreenRegistry::makeScreen("MVChatGroupDetailController", {{"dialog_id", kInfoGroup}}));
        ASSERT_TRUE(page);
        // The same object and not merely equal values: what one holder changes, the other sees.
        EXPECT_EQ(page->chatGroupDetail(), manager->getChatGroupDetailWithDialogId(kInfoGroup));
        navigation->pushViewController(page, false);
        driver->settle();
        ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/group/member")).empty(); }));
        c.open(*page);
        driver->settle();
        auto over = top();
        // Without a second screen on top the case would prove nothing about a refresh landing
        // beneath one.
        ASSERT_NE(over, page);
        // The refresh lands now, under the screen that holds the page's group.
        testing_support::NotificationRecorder refreshed({kMVChatGroupManagerChangedNotification});
        service->releaseHeld();
        // The recorder was made before the reply was released, so it cannot miss the notification,
        // which tells that the new values are in the group.
        ASSERT_TRUE(loop().runUntil([&] { return refreshed.size() == 1; }));
        driver->settle();
        c.change(*over);
        driver->settle();
        // A successful editor closes itself and the members case pops its screen, so each way
        // leads back to the same page.
        ASSERT_EQ(top(), page);
        c.check(*page);
    }
}

TEST_F(ChatGroupInfoScreenTest, TheIntroductionEditorSendsAnyTextAndKeepsItOnARefusal) {
    account->midValue = kInfoCreator;
    auto page = open(infoDetailJson(kInfoCreator, {"Ann"}));
    page->groupBriefCell()->cellClickedBlock()();
    driver->settle();
    auto editor = std::dynamic_pointer_cast<MVChatGroupChangeSignController>(top());
    ASSERT_TRUE(editor);
    // The editor starts with the group's present introduction, so the user changes it and does not
    // begin anew.
    EXPECT_EQ(editor->textView()->text(), "Phonics every Friday.");
    screenshot("group_sign_editor_phone");

    service->on(apiPath("im/group/chgsign"), FakeReply::envelope({}, 9, "含有敏感词"));
    // An empty text is not stopped by the editor, unlike an empty name, so this tap reaches the
    // service and gets its refusal.
    editor->textView()->setText("");
    ASSERT_TRUE(tapRight(*editor));
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "含有敏感词"; }));
    EXPECT_EQ(top(), editor);
    // The group keeps its old introduction until the service accepts the new one.
    EXPECT_EQ(page->chatGroupDetail()->sign, "Phonics every Friday.");
    driver->settle();

    service->on(apiPath("im/group/chgsign"), FakeReply::envelope());
    // Tapped again without touching the text: the empty introduction is sent once more only
    // because the refusal left it in the editor.
    ASSERT_TRUE(tapRight(*editor));
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "修改成功"; }));
    driver->settle();
    EXPECT_EQ(top(), page);
    // The log holds the refused request too, so the accepted one is the last.
    EXPECT_EQ(infoParameters(service->requestsTo(apiPath("im/group/chgsign")).back())["sign"], "");
    EXPECT_EQ(page->groupBriefCell()->cellHeight(), 44);
}

TEST_F(ChatGroupInfoScreenTest, MembersAreFoundByNicknameAndBrowsedByMembers) {
    // The third name is blank on purpose, to tell the complete list from the searchable one. With
    // the creator the group has six members.
    auto page = open(infoDetailJson(kInfoCreator, {"Ann", "DAN", "", "bo", "Sandy"}));
    ASSERT_TRUE(driver->tap(page->membersCell()));
    driver->settle();
    auto members = std::dynamic_pointer_cast<MVChatGroupMembersController>(top());
    ASSERT_TRUE(members);
    EXPECT_EQ(title(*members), "全部群成员(6)");
    // A member who is not the creator gets no button for removing others.
    EXPECT_FALSE(UIViewControllerCustomNavigationBar::qb_navigationItem(*members)->rightBarButtonItem());
    // Before any search the list is complete and includes the member without a nickname.
    EXPECT_EQ(members->searchList().size(), 6u);
    auto nick = [&] {
        std::vector<std::string> out;
        for (const auto& user : members->searchList())
            out.push_back(user->nickname());
        return out;
    };
    auto bar = std::dynamic_pointer_cast<MVSearchBarCell>(members->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->searchBar()->placeholder(), "搜索");
    // The search ignores case and matches anywhere in the name: "AN" finds the start of "Ann", the
    // end of "DAN" and the middle of "Sandy", kept in the group's order.
    ASSERT_TRUE(driver->type(bar->searchBar()->searchField(), "AN"));
    EXPECT_EQ(nick(), (std::vector<std::string>{"Ann", "DAN", "Sandy"}));
    screenshot("group_members_search_phone");
    // Two deletions empty the field again. The result is five and not the six from before, because
    // a cleared search still passes over the blank nickname.
    ASSERT_TRUE(driver->deleteBackward(bar->searchBar()->searchField(), 2));
    // Cleared: all who have a nickname, in the group's order.
    EXPECT_EQ(nick(), (std::vector<std::string>{"Lily", "Ann", "DAN", "bo", "Sandy"}));
    EXPECT_EQ(MVChatGroupMembersController::lowercased("ÄBC"), "äbc");
}

TEST_F(ChatGroupInfoScreenTest, TheCreatorRemovesMembersUntilOnlyTheCreatorIsLeft) {
    account->midValue = kInfoCreator;
    auto page = open(infoDetailJson(kInfoCreator, {"Ann", "Bo"}));
    ASSERT_TRUE(driver->tap(page->membersCell()));
    driver->settle();
    auto members = std::dynamic_pointer_cast<MVChatGroupMembersController>(top());
    ASSERT_TRUE(members);
    EXPECT_EQ(title(*members), "管理群成员(3)");
    // Fetches the cell anew at every call, since rows move up after a removal: row 1 is Ann at
    // first and Bo once she is gone.
    auto rowAt = [&](long row) {
        return std::dynamic_pointer_cast<MVChatGroupMemberCell>(members->tableView()->cellForRowAtIndexPath({1, row}));
    };
    // Outside editing not even the creator sees the remove buttons.
    EXPECT_TRUE(rowAt(1)->bnRemoveMember()->isHidden());
    ASSERT_TRUE(tapRight(*members));
    driver->settle();
    EXPECT_TRUE(members->isEdit());
    EXPECT_TRUE(rowAt(0)->bnRemoveMember()->isHidden()); // the creator's own row
    EXPECT_FALSE(rowAt(1)->bnRemoveMember()->isHidden());
    EXPECT_FALSE(rowAt(2)->bnRemoveMember()->isHidden());
    screenshot("group_members_delete_phone");

    // A refusal keeps the row and the count.
    service->on(apiPath("im/group/del"), FakeReply::envelope({}, 4, "操作失败"));
    ASSERT_TRUE(driver->tap(rowAt(1)->bnRemoveMember()));
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "操作失败"; }));
    // The row goes only when the service agrees, so after a refusal the list and the title still
    // count three.
    EXPECT_EQ(members->searchList().size(), 3u);
    EXPECT_EQ(title(*members), "管理群成员(3)");
    driver->settle();

    service->on(apiPath("im/group/del"), FakeReply::envelope());
    // Clears the refused attempt from the log, so the first entry checked below is the accepted
    // removal.
    service->clearLog();
    ASSERT_TRUE(driver->tap(rowAt(1)->bnRemoveMember()));
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "已移除"; }));
    // The ids go out as a list, even for a single member.
    EXPECT_EQ(infoParameters(service->requestsTo(apiPath("im/group/del")).at(0)),
              json({{"dialogid", kInfoGroup}, {"opuids", {4001}}}));
    EXPECT_EQ(title(*members), "管理群成员(2)");
    // Someone besides the creator is still there, so the screen stays open and remains in editing,
    // which the next tap relies on.
    EXPECT_EQ(top(), members);
    driver->settle();

    // The same row as before, now Bo's. The toast of the first removal was settled away above, so
    // the next wait needs a new one.
    ASSERT_TRUE(driver->tap(rowAt(1)->bnRemoveMember()));
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "已移除"; }));
    driver->settle();
    // With only the creator left there is nobody to remove, and the screen closes by itself onto
    // the page, which already shows the new count.
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->membersCell()->titleLabel()->text(), "管理群成员(1)");
    EXPECT_EQ(title(*page), "群信息(1)");
}

TEST_F(ChatGroupInfoScreenTest, SharingHandsOverTheGroupAndCountsTheChosenPlatform) {
    // The recorded requests belong to the helper class and not to this page, so they are cleared
    // at the start and again at the end to keep tests apart.
    MVShareViewHelper::clearRecordedRequests();
    auto page = open(infoDetailJson(kInfoCreator, {"Ann"}));
    // The bar button and the share row each ask for sharing once, which gives the two requests
    // counted below.
    ASSERT_TRUE(tapRight(*page));
    page->groupShareCell()->cellClickedBlock()();
    auto requests = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_TRUE(requests[0].content);
    EXPECT_EQ(requests[0].content->shareTitle(), page->chatGroupDetail()->shareTitle());
    // The shared address must name this group by its dialog id, or the receiver could not open it.
    EXPECT_NE(requests[0].content->shareUrlWithBaseUrl("https://share").find(std::to_string(kInfoGroup)),
              std::string::npos);
    const size_t before = platform::Analytics::shared().events().size();
    // The test plays the share panel's answer itself. A friend share gets its own tag and the
    // other platform falls under the one for outside channels. It is counted although it was
    // cancelled, so the choice matters and not the outcome.
    requests[0].finish(true, MVSharePlatformTypeMoravinFriend, std::nullopt);
    requests[1].finish(false, static_cast<MVSharePlatformType>(1), std::string("cancelled"));
    EXPECT_EQ(tagsSince(before, "t_chat_group_page"),
              (std::vector<std::string>{"分享给禾鸥好友（点击分享给禾鸥好友次数）",
                                        "分享给外部渠道（其他渠道点击次数总和）"}));
    MVShareViewHelper::clearRecordedRequests();
}

TEST_F(ChatGroupInfoScreenTest, OnlyASignedInAccountIsEverTheCreator) {
    struct Case {
        int64_t me;
        int64_t creator;
        bool creates;
    };
    // A signed-out 0 meets a blank group's 0 and must not make anybody its creator.
    const Case cases[] = {{0, 0, false}, {kMe, kMe, true}, {kMe, kInfoCreator, false}, {-1, -1, false}};
    for (const auto& c : cases) {
        account->midValue = c.me;
        MVChatGroupDetailModel group;
        group.createrId = c.creator;
        EXPECT_EQ(MVChatGroupDetailController::isCreatorOf(group), c.creates) << c.me << " / " << c.creator;
    }
    // The blank page of a group not met yet shows the member's rows to a signed-out user.
    account->midValue = 0;
    // A blank group has creator 0, the same as the signed-out account, so this runs the rule
    // through a real page.
    auto page = std::make_shared<MVChatGroupDetailController>(std::make_shared<MVChatGroupDetailModel>());
    navigation->pushViewController(page, false);
    driver->settle();
    EXPECT_FALSE(page->isCreater());
    EXPECT_EQ(page->membersCell()->titleLabel()->text(), "全部群成员(0)");
}

TEST_F(ChatGroupInfoScreenTest, TheCreatorChangesTheAvatarAndARefusalKeepsTheOldOne) {
    auto permissions = platform::PermissionsStandIn::installed();
    permissions->setAuthorizationStatus(platform::PermissionKind::PhotoLibrary, platform::PermissionStatus::Authorized);
    auto picker = platform::ImagePickerStandIn::installed();
    account->midValue = kInfoCreator;
    auto page = open(infoDetailJson(kInfoCreator, {"Ann"}));
    // Runs from the avatar row through the sheet to a chosen picture. No further tap follows, so
    // choosing alone must start the upload.
    auto pick = [&] {
        page->groupAvatarCell()->cellClickedBlock()();
        auto sheet = std::dynamic_pointer_cast<QBActionSheetView>(ui::ButtonPanelView::visiblePanels().back());
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(driver->tap(sheet->buttons()[1]));
        ASSERT_TRUE(
            driver->settleUntil([&] { return picker->stage() == platform::ImagePickerStandIn::Stage::Choosing; }));
        ASSERT_TRUE(
            picker->choose(ui::Image::withColor(ui::Color::fromHex(0x20A060), {40, 40})->pngData().value_or("")));
    };
    struct Case {
        testing_support::FakeReply upload;
        const char* toast;
        const char* thumb;
    };
    const json uploaded = {{"tiny", {{"url", "https://img/t.jpg"}, {"uri", "up/t.jpg"}}},
                           {"origin", {{"url", "https://img/o.jpg"}, {"uri", "up/o.jpg"}}}};
    service->on(apiPath("im/group/avatar"), FakeReply::envelope());
    // The refused upload must leave the thumbnail as it was, empty in this group. The accepted one
    // must show the url of the tiny picture.
    const Case cases[] = {{FakeReply::envelope({}, 5, "图片太大"), "图片太大", ""},
                          {FakeReply::envelope(uploaded), "修改成功", "https://img/t.jpg"}};
    for (const auto& c : cases) {
        // The answer is registered before the picture is chosen, because the upload follows the
        // choice directly.
        service->on(apiPath("upload/avatar"), c.upload);
        pick();
        ASSERT_TRUE(loop().runUntil([&] { return lastToast() == c.toast; }));
        EXPECT_EQ(page->chatGroupDetail()->avatarThumbUrl, c.thumb);
        driver->settle();
    }
    // Two pictures were chosen but the group was changed once: a failed upload never gets as far
    // as this request.
    EXPECT_EQ(service->requestsTo(apiPath("im/group/avatar")).size(), 1u);
    picker.reset();
    permissions.reset();
}

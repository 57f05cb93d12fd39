// The creator's join requests, the teacher's own groups with the people pages' group rows, and the member picker
// of a group chat's "@", on phone and pad windows against the loopback fake.

#include "Modules/ChatGroupUI/ChatGroupScreenTest.h"

#include "ChatGroupUI/MVChatGroupAskHandleController.h"
#include "ChatGroupUI/MVChatGroupForUserDetailCell.h"
#include "ChatGroupUI/MVSelectReplyController.h"
#include "ChatGroupUI/MVTeacherMyChatGroupListViewController.h"
#include "ChatGroupUI/MVUserPageGroupList.h"

#include "ChatGroup/MVChatGroupManager.h"
#include "ChatGroup/MVChatGroupMyOwnerManager.h"
#include "People/MVTeacherProfileManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/Cell/MVStudentCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "ui/TableView.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Each screen is driven through its real entry points and judged from outside. The helpers build
// requests and members, and a test places them in the shared group manager, a fake reply or the
// picker's constructor. The screen is then shown on the fixture's navigation stack, and taps,
// swipes or typing follow. Checks compare what the rows show with what the fake service received
// and what the manager or the delegate holds afterwards. The group manager outlives a single
// screen, so loops go back to the root and clear the request log between their cases.
constexpr int64_t kAskGroup = 700000021;

// Builds the request through the server parser, so the rows get a model made from the service's
// JSON form and not one filled in by hand. The time follows the applicant: 5001 gives 1700005001
// and 5002 gives 1700005002, so requests made in ascending order are also in time order.
std::shared_ptr<MVChatGroupAskModel> ask(int64_t applicant, const std::string& name, const std::string& group) {
    return MVChatGroupAskModel::askFromServer(
        {{"ut", 1700000000 + applicant},
         {"user", {{"id", applicant}, {"name", name}, {"cate", 1}, {"avatar", ""}}},
         {"group", {{"dialogid", kAskGroup}, {"uid", 3100}, {"name", group}}}});
}

// Reads the manager's list and not the table, so a check on it shows whether an answered request
// has really left the shared state. The order is kept, which lets a test compare the exact
// remainder.
std::vector<std::string> applicants() {
    std::vector<std::string> names;
    for (const auto& entry : MVChatGroupManager::sharedManager()->chatGroupAskList)
        names.push_back(entry->user->realname());
    return names;
}

// Leaves just what the call itself adds, by dropping keys that the common request parameters also
// carry. The match is by key name alone, whatever the value. A request without a JSON body gives
// an empty object, so later lookups fall back to their defaults and do not throw.
json addedParameters(const testing_support::ReceivedRequest& request) {
    json added = json::object();
    const json common = MVHttpRequest::requestHeader();
    const json body = request.json.value_or(json::object());
    for (const auto& [key, value] : body.items())
        if (!common.contains(key))
            added[key] = value;
    return added;
}

// The alias is the remark name. It is set only when given, so a member without one keeps the
// model's default and shows the plain name.
std::shared_ptr<MVUserModel> member(int64_t mid, const std::string& name, const std::string& alias = {}) {
    auto user = MVUserModel::create();
    user->mid = mid;
    user->name = name;
    if (!alias.empty())
        user->alias = alias;
    return user;
}

// Takes the name as shown, where an alias wins over the name: member 12, named Brian with the
// alias Bean, comes out as "Bean".
std::vector<std::string> nicknames(const std::vector<std::shared_ptr<MVUserModel>>& users) {
    std::vector<std::string> names;
    for (const auto& user : users)
        names.push_back(user->nickname());
    return names;
}

class ChatGroupAskPickerTest : public ChatGroupScreenTest {
protected:
    // The hud is reached through a static call and does not belong to this fixture's window, so it
    // is taken down here before the base class clears the rest.
    void TearDown() override {
        QBHub::hideHud();
        ChatGroupScreenTest::TearDown();
    }
    // The registry gets no arguments for this screen, so the requests can reach it only through
    // the manager, and the list must be in place before the screen is made. The parameter is taken
    // by value: a caller may pass the manager's own list, which is copied before it is assigned
    // back. Returns null when the registry gives no screen of this class, which callers assert on.
    std::shared_ptr<MVChatGroupAskHandleController> openAsks(std::vector<std::shared_ptr<MVChatGroupAskModel>> asks) {
        MVChatGroupManager::sharedManager()->chatGroupAskList = std::move(asks);
        auto screen = std::dynamic_pointer_cast<MVChatGroupAskHandleController>(
            MVScreenRegistry::makeScreen("MVChatGroupAskHandleController"));
        if (!screen)
            return nullptr;
        // Has to be set before the push, because it describes how this push treats the bottom bar.
        screen->setHidesBottomBarWhenPushed(true);
        navigation->pushViewController(screen, false);
        driver->settle();
        return screen;
    }
    // Lays the window out first so that the table has its rows before one is asked for. The result
    // is null when there is no cell at that row or it is of another class.
    std::shared_ptr<MVChatGroupAskHandleCell> askRow(MVChatGroupAskHandleController& screen, long row) {
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVChatGroupAskHandleCell>(
            screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }
};

} // namespace

// --- join requests ---

TEST_F(ChatGroupAskPickerTest, AcceptingOrIgnoringARequestTellsTheServiceAndClosesOnlyAfterTheLast) {
    // The toast has two roles. For a refusal it is also the message the fake service sends, so the
    // screen must pass it on. For a success no message is given to the fake, so the text has to
    // come from the app. The names in left are the requests that must remain, in their order.
    struct Case {
        const char* name;
        size_t asks;
        long row;
        bool accept;
        int ret;
        const char* toast;
        std::vector<std::string> left;
        bool closed;
    } cases[] = {
        {"the only request accepted", 1, 0, true, 0, "已接受", {}, true},
        {"the only request ignored", 1, 0, false, 0, "已删除", {}, true},
        {"one of three accepted", 3, 1, true, 0, "已接受", {"Ann", "Cid"}, false},
        {"one of three ignored", 3, 2, false, 0, "已删除", {"Ann", "Bo"}, false},
        {"a refused accept", 3, 0, true, 4, "群成员已满", {"Ann", "Bo", "Cid"}, false},
        {"a refused ignore", 3, 1, false, 4, "操作失败", {"Ann", "Bo", "Cid"}, false},
    };
    const std::vector<std::string> names = {"Ann", "Bo", "Cid"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<MVChatGroupAskModel>> asks;
        // Row r holds applicant 5001 + r, which the uid check below relies on: accepting row 1 of
        // three must send 5002, Bo. The names array limits a case to three requests.
        for (size_t i = 0; i < c.asks; ++i)
            asks.push_back(ask(5001 + static_cast<int64_t>(i), names[i], "Phonics Club"));
        auto screen = openAsks(asks);
        ASSERT_TRUE(screen);
        EXPECT_EQ(title(*screen), "加群申请");
        ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), static_cast<long>(c.asks));
        // The log carries over between cases, so without this the count of one request below would
        // include earlier answers.
        service->clearLog();
        service->on(apiPath("im/group/askop"),
                    c.ret == 0 ? FakeReply::envelope() : FakeReply::envelope({}, c.ret, c.toast));
        // Accepting goes through the button in the row and ignoring through the row's swipe
        // action. Both end at the same endpoint and differ there in the op value.
        if (c.accept) {
            auto row = askRow(*screen, c.row);
            ASSERT_TRUE(row);
            EXPECT_EQ(row->contentLabel()->text(), "请求加入“Phonics Club”");
            ASSERT_TRUE(driver->tap(row->button()));
        } else {
            ASSERT_TRUE(screen->tableView()->showSwipeActionsForRowAtIndexPath(ui::IndexPath::forRow(c.row, 0)));
            driver->settle();
            ASSERT_FALSE(screen->tableView()->swipeActionButtons().empty());
            ASSERT_TRUE(driver->tap(screen->tableView()->swipeActionButtons().front()));
        }
        // The toast is awaited before the driver settles, since settling can take a toast away
        // again.
        ASSERT_TRUE(loop().runUntil([&] { return lastToast() == c.toast; }));
        driver->settle();
        const auto sent = service->requestsTo(apiPath("im/group/askop"));
        ASSERT_EQ(sent.size(), 1u);
        const json parameters = addedParameters(sent[0]);
        // Accepting sends 1 and ignoring 2. The default of 0 matches neither, so a missing
        // parameter fails the check too.
        EXPECT_EQ(parameters.value("op", 0), c.accept ? 1 : 2);
        EXPECT_EQ(parameters.value("uid", int64_t{0}), 5001 + c.row);
        EXPECT_EQ(parameters.value("dialogid", int64_t{0}), kAskGroup);
        EXPECT_EQ(applicants(), c.left);
        // The screen leaves the stack only when no request remains. A refusal keeps both the
        // request and the screen, so the user can try again.
        EXPECT_EQ(navigation->topViewController() == screen, !c.closed);
        if (!c.closed) {
            EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), static_cast<long>(c.left.size()));
            // A refused ignore closes the row's delete button.
            EXPECT_FALSE(screen->tableView()->swipedRow());
        }
        // Brings the stack back to the root for the next case, whether the screen closed itself or
        // is still on top.
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// A button press must find its request through the row's current place in the table. If a row
// without a place were taken for row 0, pressing Bo's button would answer Ann. The untouched list,
// the empty log and the unchanged top screen together show that nothing happened.
TEST_F(ChatGroupAskPickerTest, ARowTheTableNoLongerShowsAnswersNothing) {
    auto screen = openAsks({ask(5001, "Ann", "Phonics Club"), ask(5002, "Bo", "Phonics Club")});
    ASSERT_TRUE(screen);
    service->on(apiPath("im/group/askop"), FakeReply::envelope());
    // A row made apart from the table, filled with Bo's request: it has no place, and row 0 is Ann's.
    auto stray = MVChatGroupAskHandleCell::cell();
    stray->setCellWithChatGroupAsk(MVChatGroupManager::sharedManager()->chatGroupAskList[1], screen);
    ASSERT_TRUE(stray->button());
    stray->onButton();
    driver->settle();
    EXPECT_TRUE(service->requestsTo(apiPath("im/group/askop")).empty());
    EXPECT_EQ(applicants(), (std::vector<std::string>{"Ann", "Bo"}));
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(ChatGroupAskPickerTest, ARequestArrivingWhileOpenShowsAndTheRowLooksAsSpecified) {
    auto screen = openAsks({ask(5001, "Ann", "Phonics Club")});
    ASSERT_TRUE(screen);
    // What the manager does on a fetch or a control message.
    MVChatGroupManager::sharedManager()->chatGroupAskList.push_back(ask(5002, "Bo", "Story Time"));
    // Posted after the list has changed, so that an observer reading the list on this notification
    // finds both requests.
    platform::NotificationCenter::defaultCenter().post(kMVChatGroupManagerAskChangedNotification);
    driver->settle();
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    auto row = askRow(*screen, 1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel()->text(), "Bo");
    EXPECT_EQ(row->contentLabel()->text(), "请求加入“Story Time”");
    EXPECT_EQ(row->button()->titleForState(ui::ControlStateNormal).value_or(""), "接受");
    EXPECT_DOUBLE_EQ(row->button()->layer().cornerRadius(), 4);
    // A tap beside the avatar and the button does nothing.
    service->clearLog();
    screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(1, 0));
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), screen);
    EXPECT_TRUE(service->requests().empty());
    screenshot("group_asks_phone");
    useScreen(768, true);
    // Passes the manager's current list, which now holds both requests, so the pad picture shows
    // the same two rows as the phone one.
    auto pad = openAsks(MVChatGroupManager::sharedManager()->chatGroupAskList);
    ASSERT_TRUE(pad);
    screenshot("group_asks_pad");
}

// --- the teacher's groups ---

TEST_F(ChatGroupAskPickerTest, TheTeachersGroupsCountByTheirListAndSayWhenThereAreNone) {
    // The profile's count differs from the list's length in the second case, 1 against 2, which
    // tells a title counted from the rows from one taken from the profile. All the lists here are
    // whole, with more set to false.
    struct Case {
        const char* name;
        bool pad;
        int64_t profileCount;
        std::vector<std::string> groups;
        bool more;
        const char* title;
    } cases[] = {
        {"no groups", false, 0, {}, false, "我的群组(0)"},
        // The title counts the rows under it once the list is whole, whatever the profile said before.
        {"a whole list counts itself", false, 1, {"Phonics Club", "Story Time"}, false, "我的群组(2)"},
        {"on a pad", true, 2, {"Phonics Club", "Story Time"}, false, "我的群组(2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useScreen(c.pad ? 768 : 375, c.pad);
        // Set before the screen is made, so that the older number is already there for the title
        // to start from.
        if (auto profile = MVTeacherProfileManager::sharedManager())
            profile->chatGroupOwnerCount = c.profileCount;
        json items = json::array();
        // Group i gets the id kAskGroup + i and 3 + i people, so the rows can be told apart: the
        // first shows "(3人)" and the second "(4人)".
        for (size_t i = 0; i < c.groups.size(); ++i)
            items.push_back(
                briefJson(kAskGroup + static_cast<int64_t>(i), c.groups[i], "", 3 + static_cast<int64_t>(i), true));
        service->on(apiPath("im/group/create/ext"),
                    FakeReply::envelope({{"ent", {{"offset", items.size()}, {"more", c.more}, {"items", items}}}}));
        service->clearLog();
        auto screen = std::dynamic_pointer_cast<MVTeacherMyChatGroupListViewController>(
            MVScreenRegistry::makeScreen("MVTeacherMyChatGroupListViewController"));
        ASSERT_TRUE(screen);
        navigation->pushViewController(screen, false);
        driver->settle();
        // The hint leaves the loading state whether the load brings groups, none or an error, so
        // this wait only marks the end. The hint check below tells which end it was.
        ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        EXPECT_EQ(title(*screen), c.title);
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), c.groups.empty() ? QBHintTypeNoData : QBHintTypeNone);
        if (c.groups.empty())
            EXPECT_TRUE(driver->findViewWithText("还没有群组，点右上角创建", screen->view()));
        ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), static_cast<long>(c.groups.size()));
        for (size_t i = 0; i < c.groups.size(); ++i) {
            auto row = std::dynamic_pointer_cast<MVChatGroupForUserDetailCell>(
                screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(static_cast<long>(i), 0)));
            ASSERT_TRUE(row);
            EXPECT_EQ(row->nameLabel()->text(), c.groups[i]);
            EXPECT_EQ(row->numLabel()->text(), "(" + std::to_string(3 + i) + "人)");
            EXPECT_TRUE(row->ownerLabel()->isHidden());
            // Row height and avatar width depend on the device kind: 55 and 35 on a phone, 70 and
            // 45 on a pad.
            EXPECT_DOUBLE_EQ(row->frame().size.height, c.pad ? 70 : 55);
            EXPECT_DOUBLE_EQ(row->avatarImageView()->frame().size.width, c.pad ? 45 : 35);
        }
        screenshot(std::string("group_teacher_list_") + (c.groups.empty() ? "empty" : "two") +
                   (c.pad ? "_pad" : "_phone"));
        if (!c.groups.empty()) {
            // A tap opens the group's chat; the add button the creation screen.
            ASSERT_TRUE(driver->tap(screen->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(0, 0))));
            driver->settle();
            auto chat = navigation->topViewController();
            ASSERT_NE(chat, screen);
            // The chat screen is stood in for by a placeholder that records the class name and
            // arguments it was asked for. That is enough to check the route. The argument here is
            // named dialogId, unlike the dialog_id that the registry takes for the picker.
            auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(chat);
            ASSERT_TRUE(placeholder);
            EXPECT_EQ(placeholder->className(), "MVChatGroupController");
            EXPECT_EQ(placeholder->arguments().value("dialogId", int64_t{0}), kAskGroup);
            EXPECT_TRUE(chat->hidesBottomBarWhenPushed());
            navigation->popViewControllerAnimated(false);
            driver->settle();
            // Needs the pop above first: the bar item belongs to the list screen, which must be on
            // top again to be tapped.
            ASSERT_TRUE(
                tapBarItem(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->rightBarButtonItem()));
            driver->settle();
            EXPECT_TRUE(std::dynamic_pointer_cast<MVViewController>(navigation->topViewController()) &&
                        navigation->topViewController() != screen);
        }
        navigation->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(ChatGroupAskPickerTest, ThePeoplePagesListTheGroupsAPersonCreated) {
    service->on(
        apiPath("im/group/create/ext"),
        FakeReply::envelope({{"ent",
                              {{"offset", 1},
                               {"more", false},
                               {"items", json::array({briefJson(kAskGroup, "Phonics Club", "", 9, false)})}}}}));
    // Both kinds of people page get their list from their own service object but must end in the
    // same class and endpoint, so one set of checks serves both.
    for (bool teacherPage : {true, false}) {
        SCOPED_TRACE(teacherPage ? "teacher page" : "student page");
        auto list = teacherPage ? MVTeacherPageServices::shared().makeList(MVTeacherPageListKind::groups, 3100)
                                : MVStudentPageServices::shared().makeList(MVStudentPageListKind::groups, 3100);
        ASSERT_TRUE(std::dynamic_pointer_cast<MVUserPageGroupList>(list));
        // Turns true only on a successful load, so a failure runs into the wait's end and fails
        // there. The callback holds it by reference, which is fine as long as the test waits
        // within this scope.
        bool loaded = false;
        list->load(true, [&](bool ok, const std::string&) { loaded = ok; });
        ASSERT_TRUE(loop().runUntil([&] { return loaded; }));
        ASSERT_EQ(list->count(), 1u);
        EXPECT_EQ(list->argumentsAt(0), json({{"dialog_id", kAskGroup}}));
        // There is one group, so index 1 is past the end. The list answers with an empty object
        // there and does not read beyond its entries.
        EXPECT_EQ(list->argumentsAt(1), json::object());
        // This table is never shown. It is there because a list makes its cells for a given table.
        auto table = ui::View::create<ui::TableView>();
        auto row = std::dynamic_pointer_cast<MVChatGroupForUserDetailCell>(list->cellAt(*table, 0));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->nameLabel()->text(), "Phonics Club");
        EXPECT_EQ(row->numLabel()->text(), "(9人)");
        EXPECT_TRUE(row->ownerLabel()->isHidden());
        EXPECT_DOUBLE_EQ(list->heightAt(0), 55);
        const auto sent = service->requestsTo(apiPath("im/group/create/ext"));
        ASSERT_FALSE(sent.empty());
        // The log is not cleared between the two passes, so the last request is the one that
        // belongs to this page. The person whose groups are wanted goes out as owner.
        EXPECT_EQ(addedParameters(sent.back()).value("owner", int64_t{0}), 3100);
    }
}

// --- the member picker ---

class SelectReplyRecorder : public MVSelectReplyControllerDelegate {
public:
    void controllerSelectedUser(const std::shared_ptr<MVUserModel>& user) override { picked.push_back(user); }
    // A counter and not a flag, so that a dismissal reported twice would show.
    void cancelClickedWithController() override { ++cancels; }
    std::vector<std::shared_ptr<MVUserModel>> picked;
    int cancels = 0;
};

TEST_F(ChatGroupAskPickerTest, ThePickerListsOthersLastFirstAndSearchesTheShownNameUntrimmed) {
    auto detail = std::make_shared<MVChatGroupDetailModel>();
    detail->dialogId = kAskGroup;
    // The picker leaves out the account's own entry and turns the order round: 11, 12, me, 13
    // becomes 13, 12, 11, shown as Joan Ng, Bean, Anna.
    detail->members = {member(11, "Anna"), member(12, "Brian", "Bean"), member(kMe, "Me Myself"),
                       member(13, "Dan", "Joan Ng")};
    // The test keeps the owning pointer itself, because the picker can also be built with a weak
    // one and so cannot be counted on to keep its delegate alive.
    auto recorder = std::make_shared<SelectReplyRecorder>();
    // The refresh is held: until it answers, the list is the one the opener gave.
    json members = json::array();
    // Differs from the opener's list on purpose: 12 and 13 are gone and 14 is new. Without the
    // account itself and in reverse order this must become Bella, Anna.
    for (auto [id, name] : std::vector<std::pair<int64_t, std::string>>{{11, "Anna"}, {kMe, "Me"}, {14, "Bella"}})
        members.push_back({{"id", id}, {"name", name}, {"cate", 1}, {"avatar", ""}});
    service->on(apiPath("im/group/member"),
                FakeReply::envelope({{"info", {{"dialogid", kAskGroup}, {"uid", 11}, {"name", "Club"}}},
                                     {"members", members},
                                     {"quiet", false}})
                    .heldUntilReleased());
    auto picker = std::make_shared<MVSelectReplyController>(detail, recorder);
    navigation->presentViewController(std::make_shared<MVNavigationController>(picker), false);
    driver->settle();
    EXPECT_EQ(nicknames(picker->userList()), (std::vector<std::string>{"Joan Ng", "Bean", "Anna"}));

    // Matching ignores case and looks anywhere in the shown name: "AN" is found in Joan Ng, Bean
    // and Anna. Spaces count as typed. " N" matches the gap in "Joan Ng", while " an" matches
    // nothing because no shown name has a space before those letters.
    struct Case {
        const char* text;
        std::vector<std::string> shown;
    } cases[] = {
        {"AN", {"Joan Ng", "Bean", "Anna"}},
        {" an", {}},
        {" N", {"Joan Ng"}},
        {"bri", {}}, // the own name under a remark name is not what shows
        {"", {"Joan Ng", "Bean", "Anna"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // Setting the text from code does not stand for typing, so the change is also reported to
        // the picker by hand. The field is set first, so both agree on the text.
        picker->searchBar()->setText(c.text);
        picker->searchBarTextDidChange(*picker->searchBar(), c.text);
        driver->settle();
        EXPECT_EQ(nicknames(picker->userList()), c.shown);
        EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), static_cast<long>(c.shown.size()));
    }
    // Typed as a person types it.
    ASSERT_TRUE(driver->type(picker->searchBar()->searchField(), "b"));
    driver->settle();
    EXPECT_EQ(nicknames(picker->userList()), (std::vector<std::string>{"Bean"}));
    auto row = std::dynamic_pointer_cast<MVStudentCell>(picker->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel()->text(), "Bean");
    ASSERT_TRUE(driver->tap(row));
    driver->settle();
    ASSERT_EQ(recorder->picked.size(), 1u);
    // The shown name was Bean, so the real name proves that the delegate got the member's model
    // and not the text of the row. The recorder closes nothing, so the picker stays open for the
    // steps below.
    EXPECT_EQ(recorder->picked[0]->realname(), "Brian");
    screenshot("group_mention_picker_phone");

    // The refresh while a search stands rebuilds the whole list, never the shown search rows. Only a reply already
    // held is released.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("im/group/member")).empty(); }));
    service->releaseHeld();
    // The picker keeps two lists: users() is the whole one and userList() is what the table shows.
    // The reply replaces the first, now 14 and 11, while the second still holds Bean, who is no
    // longer in the group.
    ASSERT_TRUE(loop().runUntil([&] { return picker->users().size() == 2 && picker->users()[0]->mid == 14; }));
    driver->settle();
    EXPECT_EQ(nicknames(picker->userList()), (std::vector<std::string>{"Bean"}));
    // Deleting the one typed letter ends the search, and the shown list is then taken from the
    // refreshed members. Bean disappears only at this point.
    ASSERT_TRUE(driver->deleteBackward(picker->searchBar()->searchField(), 1));
    driver->settle();
    EXPECT_EQ(nicknames(picker->userList()), (std::vector<std::string>{"Bella", "Anna"}));

    // The dismiss button only reports; it dismisses nothing itself.
    picker->dismissSelf();
    EXPECT_EQ(recorder->cancels, 1);
    EXPECT_TRUE(navigation->presentedViewController());
    navigation->dismissViewControllerAnimated(false);
    driver->settle();
}

// The id has to be present and a JSON number. A missing one or the string "12" gives no screen at
// all, so an opener must be ready for null.
TEST_F(ChatGroupAskPickerTest, TheRegistryMakesAPickerOnlyForAGroup) {
    EXPECT_TRUE(std::dynamic_pointer_cast<MVSelectReplyController>(
        MVScreenRegistry::makeScreen("MVSelectReplyController", {{"dialog_id", kAskGroup}})));
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVSelectReplyController", json::object()));
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVSelectReplyController", {{"dialog_id", "12"}}));
}

// The service's code 2 means the account is no longer a member, and only that message reaches the
// user. Another refusal, here code 4, stays silent even though it carries a text, and so does a
// failed HTTP answer.
TEST_F(ChatGroupAskPickerTest, APickerOfAGroupOfMeAloneIsEmptyAndOnlyANonMemberRefreshSaysSo) {
    struct Case {
        const char* name;
        FakeReply reply;
        std::string toast;
    } cases[] = {
        {"removed from the group", FakeReply::envelope({}, 2, "你已不是群成员"), "你已不是群成员"},
        {"another refusal", FakeReply::envelope({}, 4, "稍后再试"), ""},
        {"no answer", FakeReply{}.withStatus(500), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settling takes the toasts of earlier cases away; the answer is looked at before it settles again.
        driver->settle();
        // The check is relative to this count, so a toast that is still up from before cannot pass
        // for a new one.
        const size_t toastsBefore = QBToast::visibleToasts().size();
        auto detail = std::make_shared<MVChatGroupDetailModel>();
        detail->dialogId = kAskGroup;
        detail->members = {member(kMe, "Me")};
        service->on(apiPath("im/group/member"), c.reply);
        service->clearLog();
        // The delegate is an empty weak pointer, so opening and refreshing must work with nobody
        // listening.
        auto own = std::make_shared<MVSelectReplyController>(detail, std::weak_ptr<MVSelectReplyControllerDelegate>());
        navigation->presentViewController(std::make_shared<MVNavigationController>(own), false);
        ASSERT_TRUE(loop().runUntil([&] { return own->hasRefreshAnswered(); }));
        if (c.toast.empty()) {
            EXPECT_EQ(QBToast::visibleToasts().size(), toastsBefore);
        } else {
            EXPECT_EQ(QBToast::visibleToasts().size(), toastsBefore + 1);
            EXPECT_EQ(lastToast(), c.toast);
        }
        // The only member given is the account itself, which the picker filters out, and none of
        // the three replies brings others.
        EXPECT_EQ(own->tableView()->numberOfRowsInSection(0), 0);
        navigation->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

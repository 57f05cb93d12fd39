// The live room's people list, its rows, the header panel and the bottom bar, on a phone window against the
// loopback fake.

#include "Modules/LiveUI/LiveUITest.h"

#include "LiveUI/MVLiveBarView.h"
#include "LiveUI/MVLiveBuyerOrInLiveUserCell.h"
#include "LiveUI/MVLiveBuyersOrInLiveUsersViewController.h"
#include "LiveUI/MVLiveInfoViewController.h"
#include "LiveUI/MVLiveVideoViewController.h"

#include "Live/MVLiveBaseSession.h"
#include "Live/MVLiveInLiveUserListModel.h"

#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Skin/QBSkin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

constexpr int64_t kLiveId = 77;
// Also the account signed in when a test starts, so the tests of the owner's actions need no
// switch.
constexpr int64_t kOwner = 3100;
constexpr int64_t kAssistant = 5001;
constexpr int64_t kViewer = 5002;
constexpr char kLivers[] = "ugc/livecast/get/livers";
constexpr char kSetAssistant[] = "ugc/livecast/setassistant";

// Gives a new object with the same contents at every call. The test that fetches the live again
// relies on this to tell the object the list opened with from the one the session holds later.
std::shared_ptr<MVLiveModel> makeLive() {
    auto live = MVLiveModel::create();
    live->liveId = kLiveId;
    live->ownerId = kOwner;
    live->inLiveCount = 3;
    // The owner listed among the assistants too: the anchor's mark wins.
    live->assistants = {kAssistant, kOwner};
    auto owner = MVUserModel::create();
    owner->mid = kOwner;
    owner->name = "Lily";
    live->owner = owner;
    return live;
}

// The answer comes in two parts: the items give the order by uid, and the names are found by id
// among the users. The order sets the row numbers used below: 0 is the owner Lily, 1 the assistant
// Tom, 2 the viewer Amy.
json liversPage() {
    json items = json::array();
    for (int64_t id : {kOwner, kAssistant, kViewer})
        items.push_back({{"uid", id}});
    return {{"ent", {{"items", items}, {"more", false}, {"offset", 3}}},
            {"ext",
             {{"users",
               {{{"id", kOwner}, {"name", "Lily"}},
                {{"id", kAssistant}, {"name", "Tom"}},
                {{"id", kViewer}, {"name", "Amy"}}}}}}};
}

// Lets two lists of ids be compared without regard to order, while a missing or doubled id still
// shows. It sorts its own copy, so the caller's list stays as it was.
std::vector<int64_t> sorted(std::vector<int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    return ids;
}

class LivePanelsTest : public LiveUITest {
protected:
    void SetUp() override {
        LiveUITest::SetUp();
        session = MVLiveBaseSession::initWithLive(makeLive());
    }

    void TearDown() override {
        // The list and the session were made on top of the base fixture, so they are let go before
        // it is taken down.
        people.reset();
        session.reset();
        LiveUITest::TearDown();
    }

    // The in-room list as the room opens it, pushed over the room.
    void openPeople() {
        // Set before the push, because opening the list starts the request.
        service->on(apiPath(kLivers), FakeReply::envelope(liversPage()));
        // Takes the session and not the live, so the list can ask for the live the session holds
        // at the time of a tap.
        people = MVLiveBuyersOrInLiveUsersViewController::initWithUserListModel(
            MVLiveInLiveUserListModel::initWithLiveId(kLiveId), session, "在线(3)");
        navigation->pushViewController(people, false);
        EXPECT_TRUE(loop().runUntil([&] { return people->userListModel()->list().size() == 3; }));
        // The answer alone does not put cells on the screen: the push has to finish and the window
        // has to be laid out before row() can find them.
        driver->settle();
        window->layoutIfNeeded();
    }

    // Gives null when the cell there is of another class or missing. The tests use the result
    // directly, so they call this after openPeople has laid out the rows.
    std::shared_ptr<MVLiveBuyerOrInLiveUserCell> row(long index) {
        return std::dynamic_pointer_cast<MVLiveBuyerOrInLiveUserCell>(
            people->tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(index, 0)));
    }

    // Calls the table's selection handler instead of touching the screen, then waits until the
    // sheet or the pushed page has stopped moving.
    void tapRow(long index) {
        people->didSelectRowAtIndexPath(*people->tableView(), ui::IndexPath::forRow(index, 0));
        driver->settle();
    }

    // Reads the buttons of the newest sheet still alive, in their order; the list is empty when
    // there is no sheet.
    static std::vector<std::string> sheetTitles() {
        std::vector<std::string> titles;
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                titles.push_back(item->title());
        return titles;
    }

    // A failed ASSERT leaves this helper and not the test that called it, so the checks after the
    // call still run and may fail as a result.
    void tapText(const std::string& text) {
        auto button = driver->findViewWithText<ui::Button>(text);
        ASSERT_TRUE(button) << "no button " << text;
        ASSERT_TRUE(driver->tap(button)) << driver->lastError();
        driver->settle();
    }

    static ui::ImageRef skin(const std::string& name) { return QBSkin::sharedManager()->imageForKey(name); }

    // The list does not keep the session alive: once this handle is reset, people->live() is
    // empty. The test of who gets the sheet uses that for a room that is gone.
    std::shared_ptr<MVLiveBaseSession> session;
    std::shared_ptr<MVLiveBuyersOrInLiveUsersViewController> people;
};

TEST_F(LivePanelsTest, TheRowsMarkShowsTheAnchorOverTheAssistant) {
    struct Case {
        bool anchor;
        bool assistant;
        bool chinese;
        const char* image;
    };
    // The anchor's mark wins when both roles are set, and the language picks the ending of the
    // image's name. The last row has no role, so the mark hides.
    const Case cases[] = {
        {true, false, true, "icon_live_chat_anchor_flag_white_cn"},
        {true, true, true, "icon_live_chat_anchor_flag_white_cn"},
        {false, true, true, "icon_live_chat_assistant_flag_white_cn"},
        {true, true, false, "icon_live_chat_anchor_flag_white_en"},
        {false, true, false, "icon_live_chat_assistant_flag_white_en"},
        {false, false, true, nullptr},
    };
    auto cell = MVLiveBuyerOrInLiveUserCell::cell();
    EXPECT_DOUBLE_EQ(MVLiveBuyerOrInLiveUserCell::cellHeight(), 65);
    EXPECT_TRUE(cell->separatorTopHidden() && cell->separatorMiddleHidden() && cell->separatorBottomHidden());
    // One cell is filled six times, as a table reuses its cells: what a row leaves behind, such as
    // a visible mark, has to be overwritten by the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image ? c.image : "none") + (c.chinese ? " zh" : " en"));
        // Comes before the filling, which is where the image for the language is picked.
        setChinese(c.chinese);
        cell->setCellWithAvatarUrl(std::nullopt, "Amy", c.anchor, c.assistant);
        EXPECT_EQ(cell->nameLabel()->text(), "Amy");
        EXPECT_EQ(cell->flagImageView()->isHidden(), c.image == nullptr);
        if (c.image) {
            // Without this check an image missing from the skin could make both sides of the
            // comparison below null, and it would pass.
            ASSERT_TRUE(skin(c.image)) << "the skin has no " << c.image;
            EXPECT_EQ(cell->flagImageView()->image(), skin(c.image));
        }
    }
}

TEST_F(LivePanelsTest, ThePeopleListShowsTheMarksOfTheLiveTheRoomHolds) {
    openPeople();
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*people)->title(), "在线(3)");
    EXPECT_EQ(UIViewControllerLoad::hintType(*people), QBHintTypeNone);
    // An ASSERT, because the lines below use row(0) to row(2) without looking for null.
    ASSERT_EQ(people->numberOfRowsInSection(*people->tableView(), 0), 3);
    EXPECT_EQ(people->heightForRowAtIndexPath(*people->tableView(), ui::IndexPath::forRow(0, 0)), 65);
    // makeLive lists the owner among the assistants too, so this shows that the list passes both
    // roles on and the anchor's mark still wins.
    EXPECT_EQ(row(0)->flagImageView()->image(), skin("icon_live_chat_anchor_flag_white_cn"));
    EXPECT_EQ(row(1)->flagImageView()->image(), skin("icon_live_chat_assistant_flag_white_cn"));
    EXPECT_TRUE(row(2)->flagImageView()->isHidden());
    EXPECT_EQ(row(2)->nameLabel()->text(), "Amy");
    EXPECT_FALSE(screenshot("live_people_list").empty());
}

TEST_F(LivePanelsTest, AFailedOrEmptyFirstPageLeavesNoHint) {
    for (bool fails : {true, false}) {
        SCOPED_TRACE(fails ? "failure" : "empty");
        // The failure carries code 9 and the text of the toast. The empty page has no users, no
        // "more" and no offset, so the list has to manage without them.
        service->on(apiPath(kLivers), fails ? FakeReply::envelope({}, 9, "列表出错")
                                            : FakeReply::envelope({{"ent", {{"items", json::array()}}}}));
        // Given a live directly and not a session, the other way to open this list.
        auto screen = MVLiveBuyersOrInLiveUsersViewController::initWithUserListModel(
            MVLiveInLiveUserListModel::initWithLiveId(kLiveId), makeLive(), "报名(0)");
        navigation->pushViewController(screen, false);
        // Has to be seen before the wait: if the loading hint were never set, the wait for no hint
        // would end at once and prove nothing.
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeLoading);
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) == QBHintTypeNone; }));
        EXPECT_EQ(screen->numberOfRowsInSection(*screen->tableView(), 0), 0);
        if (fails)
            EXPECT_EQ(lastToast(), "列表出错");
        // Takes the screen off again, so the second pass starts from the same stack.
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

// The owner makes a viewer an assistant after confirming; the room's present live carries the change, also when
// the room fetched the live again while the request was out, so the chat marks the person from then on.
TEST_F(LivePanelsTest, TheOwnerMakesAnAssistantInTheLiveTheRoomHoldsNow) {
    openPeople();
    // The room has fetched its live again since the list opened: the session holds another object now.
    auto refetched = makeLive();
    // The list opened with the first object, so a change written to that one would miss the live
    // the room uses from now on.
    session->setLive(refetched);
    service->on(apiPath(kSetAssistant), FakeReply::envelope());
    tapRow(2);
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"查看详情", "设为小助手", "取消"}));
    tapText("设为小助手");
    auto alerts = QBAlertViewHelper::liveHelpers();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()->alertView()->titleLabel()->text(), "提示");
    EXPECT_EQ(alerts.back()->alertView()->contentLabel()->text(),
              "设为小助手后，对方将有特殊标识以及踢人权限，确定将Amy设为小助手？");
    tapText("确定设置");
    // Waits for the request to arrive, since the confirmation starts it and its body is read
    // below.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(kSetAssistant)).size() == 1; }));
    // Looks at the new object on purpose: its two assistants become three when the change reaches
    // the live the session holds now.
    EXPECT_TRUE(loop().runUntil([&] { return refetched->assistants.size() == 3; }));
    // A request without a JSON body becomes an empty object here, so the checks below fail on
    // their default values and nothing throws.
    const auto sent = service->requestsTo(apiPath(kSetAssistant)).front().json.value_or(json::object());
    EXPECT_EQ(sent.value("lid", int64_t{0}), kLiveId);
    EXPECT_EQ(sent.value("opuid", int64_t{0}), kViewer);
    // Compares JSON values, so the action has to be a real boolean: neither the number 1 nor a
    // missing key passes.
    EXPECT_EQ(sent.value("action", json()), json(true));
    EXPECT_EQ(sorted(session->assistants()), sorted({kOwner, kAssistant, kViewer}));
    driver->settle();
    EXPECT_EQ(row(2)->flagImageView()->image(), skin("icon_live_chat_assistant_flag_white_cn"));

    // Taking the role back asks nothing and says so.
    tapRow(2);
    // Amy is an assistant now, so the second choice has turned from giving the role to taking it
    // back.
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"查看详情", "取消小助手", "取消"}));
    // The answer waits until the sheet has closed: a toast it brings lasts two seconds of a clock that settling
    // moves.
    service->on(apiPath(kSetAssistant), FakeReply::envelope().heldUntilReleased());
    tapText("取消小助手");
    // The fake counts both changes: one request for giving the role and one for taking it back.
    EXPECT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(kSetAssistant)).size() == 2; }));
    service->releaseHeld();
    EXPECT_TRUE(loop().runUntil([&] { return lastToast() == "取消成功"; }));
    // The last request is the one that takes the role back, told from the first by its action
    // alone.
    EXPECT_EQ(service->requestsTo(apiPath(kSetAssistant)).back().json.value_or(json::object()).value("action", json()),
              json(false));
    EXPECT_EQ(sorted(session->assistants()), sorted({kOwner, kAssistant}));
    driver->settle();
    EXPECT_TRUE(row(2)->flagImageView()->isHidden());
}

TEST_F(LivePanelsTest, ARefusedChangeLeavesTheAssistantsAsTheyWere) {
    openPeople();
    // Held back for the same reason as above: the toast must not run out while the sheet closes.
    service->on(apiPath(kSetAssistant), FakeReply::envelope({}, 5, "不是你的直播").heldUntilReleased());
    // Tom in row 1 is an assistant from the start, so his sheet offers to take the role back.
    tapRow(1);
    tapText("取消小助手");
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(kSetAssistant)).size() == 1; }));
    service->releaseHeld();
    EXPECT_TRUE(loop().runUntil([&] { return lastToast() == "不是你的直播"; }));
    // The refusal leaves the two ids makeLive put in, and the row below keeps its mark.
    EXPECT_EQ(sorted(session->assistants()), sorted({kOwner, kAssistant}));
    EXPECT_EQ(row(1)->flagImageView()->image(), skin("icon_live_chat_assistant_flag_white_cn"));
}

// Only the owner, tapping someone else, gets the sheet; everyone else goes to the person's page.
TEST_F(LivePanelsTest, WhoGetsTheSheetAndWhoGoesToThePage) {
    struct Case {
        const char* name;
        int64_t signedIn;
        long row;
        bool sheet;
    };
    const Case cases[] = {
        {"owner on a viewer", kOwner, 2, true},
        {"owner on himself", kOwner, 0, false},
        {"assistant on a viewer", kAssistant, 2, false},
        {"viewer on the owner", kViewer, 0, false},
    };
    openPeople();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list stays open while the account changes, so the choice between sheet and page has
        // to be made at the tap.
        account->switchTo(c.signedIn);
        const auto depth = navigation->viewControllers().size();
        tapRow(c.row);
        EXPECT_EQ(!QBActionSheetHelper::liveHelpers().empty(), c.sheet);
        // The sheet leads to the person's page through its first choice, so all four cases end one
        // screen deeper.
        if (c.sheet) {
            tapText("查看详情");
        }
        EXPECT_EQ(navigation->viewControllers().size(), depth + 1) << "the person's page did not open";
        // Back to the list, so the next case counts its depth from the same place.
        navigation->popToViewController(people, false);
        driver->settle();
    }
    // Once the room is gone there is no live to act on: the page opens.
    account->switchTo(kOwner);
    // The same tap by the same account as in the first case, which got a sheet; the session is the
    // one thing that has changed.
    session.reset();
    EXPECT_FALSE(people->live());
    const auto depth = navigation->viewControllers().size();
    tapRow(2);
    EXPECT_TRUE(QBActionSheetHelper::liveHelpers().empty());
    EXPECT_EQ(navigation->viewControllers().size(), depth + 1);
}

TEST_F(LivePanelsTest, TheInfoPanelsSetters) {
    auto info = MVLiveInfoViewController::initWithLiveSession(session);
    info->addViewControllerToParentViewController(room, room->view());
    driver->settle();
    window->layoutIfNeeded();
    // The first subview lies at the very back, so the panel leaves whatever the room shows above
    // it.
    EXPECT_EQ(room->view()->subviews().front(), info->view());
    EXPECT_EQ(info->view()->frame(), room->view()->bounds());
    EXPECT_EQ(info->nameLabel()->text(), "Lily");
    EXPECT_TRUE(info->bnTime()->isHidden()) << "no time yet";
    EXPECT_DOUBLE_EQ(info->tipLabelCenterYCt()->constant(), -80);

    struct TimeCase {
        std::optional<std::string> text;
        bool shown;
    };
    // Texts and empty values take turns, so each hiding follows a text that was shown. An empty
    // text and no value both hide the button.
    const TimeCase times[] = {{"还剩5分钟", true}, {"", false}, {"已超时", true}, {std::nullopt, false}};
    for (const auto& c : times) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        info->setTimeString(c.text);
        EXPECT_EQ(info->bnTime()->isHidden(), !c.shown);
        if (c.shown)
            EXPECT_EQ(info->bnTime()->titleForState(ui::ControlStateNormal), *c.text);
    }
    // Starts with the centre because the tip begins raised, and then goes both ways, so each step
    // is a real change.
    for (bool inCenter : {true, false, true}) {
        info->setIsTipInCenter(inCenter);
        window->layoutIfNeeded();
        EXPECT_DOUBLE_EQ(info->tipLabelCenterYCt()->constant(), inCenter ? 0 : -80);
        // 333.5 is half the window's height of 667; raised by 80, the tip's centre lies at 253.5.
        EXPECT_NEAR(info->tipLabel()->center().y, 333.5 + (inCenter ? 0 : -80), 1e-6);
    }
    // Ends with the avatar and the name shown, which the picture at the end needs.
    for (bool show : {false, true}) {
        info->setShowUserAvatarAndName(show);
        EXPECT_EQ(info->avatarImageView()->isHidden(), !show);
        EXPECT_EQ(info->nameLabel()->isHidden(), !show);
    }
    info->setTip("主播暂时离开，请稍候");
    EXPECT_EQ(info->tipLabel()->text(), "主播暂时离开，请稍候");
    info->setTimeString("还剩12分钟");
    info->setIsTipInCenter(false);

    // The room as it is stacked: the video at the back, the header over it and the bar at the bottom.
    setRewards(json::array({100}));
    auto bar = MVLiveBarView::liveBarView();
    bar->addViewToSuperview(room->view());
    bar->bnUsers()->setTitle("3", ui::ControlStateNormal);
    auto video = std::make_shared<MVLiveVideoViewController>();
    video->addViewControllerToParentViewController(room, room->view());
    driver->settle();
    window->layoutIfNeeded();
    // Checks that a picture was made, not what it shows.
    EXPECT_FALSE(screenshot("live_info_and_bar").empty());
}

TEST_F(LivePanelsTest, TheBarSitsAlongTheBottomAndOffersTheRewardOnlyWithAnAmount) {
    struct Case {
        const char* name;
        json rewards;
        bool offered;
    };
    // A list offers the reward when it holds an amount above zero, as a number or as numeric text.
    // Zero, negative numbers, other text, null and objects do not count, and neither does a value
    // that is not a list, even if its text is numeric.
    const Case cases[] = {
        {"amounts", json::array({100, 500}), true},
        {"a numeric text", json::array({"300"}), true},
        {"none", json::array(), false},
        {"none above zero or numeric", json::array({0, -100, "abc", nullptr, json::object()}), false},
        {"not a list", json("100"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setRewards(c.rewards);
        // A new bar for each case, made after the rewards are set, so nothing is left from the
        // case before.
        auto bar = MVLiveBarView::liveBarView();
        ASSERT_TRUE(bar && bar->bnUsers() && bar->bnReward() && bar->bnShare() && bar->bnKeyboard() && bar->bnMore());
        EXPECT_EQ(bar->bnReward()->isHidden(), !c.offered);
        auto host = ui::View::create(ui::Rect{0, 0, 375, 667});
        // Something has to be in the host already, or the bar would be its first subview wherever
        // it was put.
        host->addSubview(ui::View::create(ui::Rect{0, 0, 10, 10}));
        bar->addViewToSuperview(host);
        host->layoutIfNeeded();
        EXPECT_EQ(host->subviews().front(), bar);
        // Full width and 75 high at the bottom edge: 667 - 75 = 592.
        EXPECT_EQ(bar->frame(), (ui::Rect{0, 592, 375, 75}));
    }
}

} // namespace

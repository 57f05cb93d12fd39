// A viewer's live room on a phone window, on the scriptable player and the loopback fake: what each state of the
// stream shows, the head view and the whiteboard, following, the "more" menu, the pay sheet's ways out, and the
// ways the room closes (a connecting call, a removal, the exit question).

#include "Modules/LiveRoom/LiveRoomTest.h"

#include "LiveUI/MVLiveRoomScreens.h"
#include "LiveUI/MVLiveViewerRoomViewController.h"

#include "Live/MVNetEaseLivePlayerSingleton.h"

#include "Base/Services/QBAccountNotifications.h"
#include "Chat/MVChatManager.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "People/MVCallStatusNotification.h"
#include "People/MVProfileManager.h"
#include "PeopleUI/MVTeacherDetailController.h"
#include "PeopleUI/MVTeacherDetailView.h"

#include "support/FakeLiveEngine.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using live_room_test::channelJson;
using live_room_test::RequestLog;
using nlohmann::json;
using testing_support::FakeLivePlayerEngine;
using testing_support::FakeReply;

namespace viewer_room_test {

// kLily repeats the id 3100 that the base fixture signs in with, so SetUp has to switch the
// account to kStudent before a room opens; otherwise the viewer would own the broadcast.
constexpr int64_t kStudent = 10001;
constexpr int64_t kLily = 3100;
constexpr int64_t kRoom = 8003;
constexpr char kPull[] = "rtmp://127.0.0.1:1935/live/live_8003";

// Wraps the content the way the chat delivers it: as a JSON string in a live-group message whose
// dialogId is always kRoom, the same id makeLive() gives the room.
std::shared_ptr<MVChatMessage> roomMessage(int64_t type, const json& content) {
    auto message = MVChatMessage::create();
    message->chatType = MVChatTypeLiveGroup;
    message->dialogId = kRoom;
    message->messageType = type;
    message->content = content.dump();
    return message;
}

// Posts a batch holding one message straight to the notification the chat manager would raise, so
// no chat connection is involved. The tests use 1101 for a start (with the channel), 1102 for a
// stop and 1104 for a removal.
void deliver(int64_t type, const json& content = json::object()) {
    platform::NotificationCenter::defaultCenter().post(
        kMVChatManagerLiveGroupMessageReceiveNotification,
        std::make_shared<MVLiveBaseSession::Messages>(MVLiveBaseSession::Messages{roomMessage(type, content)}));
}

// Sets up a signed-in student and a fake player, then lets each test drive the room with three
// inputs: service answers, room messages and player events. The helpers that table rows call are
// public because a TEST_F body belongs to a derived class, which may not reach protected members
// through a plain T reference.
class ViewerRoomTest : public LiveRoomTest {
public:
    using LiveRoomTest::advance;
    using LiveRoomTest::driver;

protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        // The base SetUp has just set this to 3100, so the override must come after it.
        account->midValue = kStudent;
        account->userSignIn = true;
        engine = FakeLivePlayerEngine::create();
        MVNetEaseLivePlayerSingleton::setEngine(engine);
        // Pictures come when the test says.
        auto script = engine->script();
        // The script is a copy, so clearing the first frame has no effect until setScript() hands
        // it back. Without this a room could move past Connecting on its own, and openRoom() waits
        // for exactly that status.
        script.firstFrame.reset();
        engine->setScript(script);
        enterAnswers(1, false);
        // Heartbeats keep reporting a running broadcast with the same pull address. A test that
        // ends the broadcast for good replaces this answer through serviceSeesNoBroadcast().
        service->on(apiPath("ugc/livecast/heartuser"),
                    FakeReply::envelope({{"ent", {{"state", 1}, {"channel", channelJson("", kPull)}}}}));
        // Plain successes by default; a test that needs a refusal registers its own answer for the
        // same path later, which takes the place of this one.
        for (const char* path : {"ugc/livecast/exit", "ugc/livecast/popfee", "ugc/livecast/report", "ugc/live/follow"})
            service->on(apiPath(path), FakeReply::envelope());
        json info = liveJson();
        // The start, duration and price match makeLive(), so refreshing the live from the service
        // leaves the shown time and price as they were.
        info["beginst"] = static_cast<int64_t>(platform::now()) - 600;
        info["duration"] = 3600;
        info["price"] = 990;
        service->on(apiPath("ugc/livecast/get/info"),
                    FakeReply::envelope(
                        {{"ent", {{"info", info}}}, {"ext", {{"users", {{{"id", kLily}, {"name", "Lily"}}}}}}}));
        // A new log starts at the first request the service ever received, so its first fresh()
        // also returns the earlier ones. Tests that look for a later request call fresh()
        // beforehand to discard them.
        log = std::make_unique<RequestLog>(*service);
    }

    // Takes the room down from the outside in: alerts and toasts first, then the session, then
    // time and the engine thread so that pending work finishes while the viewer still exists. Only
    // then is the viewer released, and the base TearDown, which drops the window and navigation,
    // comes last.
    void TearDown() override {
        for (const auto& alert : QBAlertViewHelper::liveHelpers())
            alert->alertView()->hide();
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        // The viewer is null in a test that builds its screens through the registry instead of
        // opening a room.
        if (viewer)
            viewer->spectatorSession()->LeaveLiveRoom();
        advance(10);
        engine->thread()->drain();
        viewer.reset();
        runUntilIdle();
        // The menu test registers a factory that captures its own local variables by reference.
        // They are gone by now, so the factory must not stay registered for the next test.
        MVScreenRegistry::registerScreen(MVSpectatorLiveViewController::kDetailClassName, nullptr);
        platform::Application::shared().setIdleTimerDisabled(false);
        LiveRoomTest::TearDown();
    }

    // The room's entry: the broadcast's state (1 running, 2 not) and whether the viewer follows Lily.
    void enterAnswers(int64_t state, bool followed) {
        service->on(apiPath("ugc/livecast/enter"),
                    FakeReply::envelope({{"ent",
                                          {{"tip", 0},
                                           {"info", {{"lid", kRoom}, {"livecn", 5}, {"state", state}}},
                                           {"channel", channelJson("", kPull)}}},
                                         {"ext", {{"isfollowed", followed}}}}));
    }

    // The live under the service's short keys, such as lid and uid, without price or times; SetUp
    // adds those for the info answer.
    static json liveJson() {
        return {{"lid", kRoom}, {"uid", kLily}, {"title", "Animal Songs with Lily"}, {"state", 1}, {"livecn", 5}};
    }

    // The live as the app's own model, for pushing a room directly. It began 600 s ago and lasts
    // 3600 s, so 3000 s remain, and the price of 990 appears on the pay sheet as 9.9.
    std::shared_ptr<MVLiveModel> makeLive() const {
        auto live = MVLiveModel::create();
        live->liveId = kRoom;
        live->ownerId = kLily;
        live->title = "Animal Songs with Lily";
        live->status = MVLiveStatusLiving;
        live->inLiveCount = 5;
        live->price = 990;
        live->startTime = static_cast<int64_t>(platform::now()) - 600;
        live->duration = 3600;
        auto owner = MVUserModel::create();
        owner->mid = kLily;
        owner->name = "Lily";
        live->owner = owner;
        return live;
    }

    // The refreshed live and the heartbeat say that nothing runs.
    void serviceSeesNoBroadcast() {
        // Both answers have to change together: if either still said state 1, the room could take
        // the broadcast as running again after a test has ended it.
        service->on(apiPath("ugc/livecast/get/info"),
                    FakeReply::envelope({{"ent", {{"info", {{"lid", kRoom}, {"uid", kLily}, {"state", 2}}}}}}));
        service->on(apiPath("ugc/livecast/heartuser"),
                    FakeReply::envelope({{"ent", {{"state", 2}, {"channel", channelJson("", kPull)}}}}));
    }

    // The room pushed over the first screen; its entry answered.
    void openRoom(int64_t until = MVLiveSpectatorStatusConnecting) {
        // The status to wait for depends on the entry answer: Connecting for state 1, Waiting for
        // state 2. A room whose entry is refused reaches neither, so the purchase tests push the
        // viewer themselves.
        viewer = MVSpectatorLiveViewController::initWithLive(makeLive());
        viewer->setReferId(77);
        navigation->pushViewController(viewer, false);
        driver->settle();
        pumpUntil([&] { return status() == until; });
        window->layoutIfNeeded();
    }

public:
    void pump() {
        // Each round goes through the service answers, the engine thread and the main loop in that
        // order. Repeating it lets work started in one round, such as a request sent on an answer,
        // complete in the next.
        for (int i = 0; i < 3; ++i) {
            // Every answer handed on before the clock moves: one still on its way would be taken for a lost one.
            EXPECT_TRUE(testing_support::waitForAnswers());
            engine->thread()->drain();
            runUntilIdle();
        }
    }
    // Looked for between the steps of each pump: the toast's time may run out in a longer wait.
    bool toastSeen(const std::string& text) {
        // Looks both before and after the main loop runs, since a toast can appear in one step and
        // expire in a later one. Only the newest toast is compared. An empty text would match at
        // once when no toast is showing, so callers must pass a real one.
        for (int i = 0; i < 100; ++i) {
            // Every answer handed on before the clock moves: one still on its way would be taken for a lost one.
            EXPECT_TRUE(testing_support::waitForAnswers());
            if (lastToast() == text)
                return true;
            engine->thread()->drain();
            runUntilIdle();
            if (lastToast() == text)
                return true;
        }
        return false;
    }
    // Checks before the first pump, so a condition that already holds costs nothing, and gives up
    // after 50 pumps. A timeout is a non-fatal failure: the test goes on, and its later checks may
    // fail as a result.
    template <class F> void pumpUntil(F done) {
        for (int i = 0; i < 50 && !done(); ++i)
            pump();
        EXPECT_TRUE(done());
    }
    // Raises the event on the player created last, which after a reconnection need not be the
    // first one. With no player it only pumps.
    void frame() {
        if (auto player = engine->lastPlayer())
            player->raiseFirstFrame();
        pump();
    }
    // What the end of the stream means depends on the room: from Watching it leads to
    // Reconnecting, but after a stop message, in Stopping, it leads to Ended.
    void finish() {
        if (auto player = engine->lastPlayer())
            player->raiseFinished();
        pump();
    }

    int64_t status() const { return viewer->spectatorSession()->status(); }
    std::string tip() const { return viewer->infoViewController()->tip().value_or(""); }
    // One landscape direction in the mask is enough to count.
    bool landscapeAllowed() const {
        return (viewer->supportedInterfaceOrientations() & ui::InterfaceOrientationMaskLandscape) != 0;
    }
    bool followShown() const { return !viewer->bnFollowContainerView()->isHidden(); }
    std::string followTitle() const { return viewer->bnFollow()->titleForState(ui::ControlStateNormal).value_or(""); }

    // A failed ASSERT returns from this helper only, not from the test that called it, so the test
    // continues with the failure recorded.
    void tapText(const std::string& text) {
        auto button = driver->findViewWithText<ui::Button>(text);
        ASSERT_TRUE(button) << "no button " << text;
        ASSERT_TRUE(driver->tap(button)) << driver->lastError();
        driver->settle();
    }
    // Takes the newest alert, and gives an empty string when none is open.
    static std::string alertTitle() {
        auto alerts = QBAlertViewHelper::liveHelpers();
        return alerts.empty() ? std::string() : alerts.back()->alertView()->titleLabel()->text();
    }
    // Reports (the pay sheet shown, leaving) go out without waiting for an answer, so the screen is ahead of them:
    // waits for the service to have received the request; each one it receives wakes the main run loop.
    bool sent(const std::string& request) {
        // The result is accumulated because fresh() returns each request only once. For the same
        // reason, requests read here are used up, and a later sent() will not find them. Names are
        // the log's short form, so "exit" stands for the path ending in ugc/livecast/exit.
        bool seen = false;
        platform::RunLoop::main().runUntil([&] {
            const auto fresh = log->fresh();
            seen = seen || std::find(fresh.begin(), fresh.end(), request) != fresh.end();
            return seen;
        });
        return seen;
    }
    static std::shared_ptr<MVLiveModel> currentLive() { return MVProfileManager::sharedManager()->currentLive(); }

    std::shared_ptr<FakeLivePlayerEngine> engine;
    std::shared_ptr<MVSpectatorLiveViewController> viewer;

protected:
    std::unique_ptr<RequestLog> log;
};

using T = ViewerRoomTest;

TEST_F(ViewerRoomTest, EachStateShowsItsTipFollowButtonHeadAndOrientations) {
    struct Row {
        const char* what;
        std::function<void(T&)> act;
        int64_t status;
        std::string tip;
        bool tipCentred, infoNamesTeacher, headShown, followShown, landscape;
    };
    // The rows are steps of one session, not separate cases: each starts from the status the
    // previous one left, so they cannot be reordered. The same stop message gives two results:
    // from WatchingAgain the room ends at once, while from Watching it goes to Stopping and ends
    // when the player finishes.
    const std::vector<Row> rows = {
        {"the entry of a running broadcast", [](T&) {}, MVLiveSpectatorStatusConnecting, "正在连接中...", true, true,
         false, false, false},
        {"the first picture", [](T& t) { t.frame(); }, MVLiveSpectatorStatusWatching, "", true, false, true, false,
         true},
        {"the stream breaks", [](T& t) { t.finish(); }, MVLiveSpectatorStatusReconnecting, "连接断开，正在重连中...",
         true, true, false, false, false},
        {"it plays again 2 s later",
         [](T& t) {
             // The wait goes just past the 2 s retry delay, and the pump lets the retry run before
             // frame() picks the latest player.
             t.advance(2.1);
             t.pump();
             t.frame();
         },
         MVLiveSpectatorStatusWatchingAgain, "", true, false, true, false, true},
        {"the teacher stops while it plays", [](T&) { deliver(1102); }, MVLiveSpectatorStatusEnded, "主播已退出直播间",
         false, true, false, true, false},
        {"she starts again",
         [](T&) {
             deliver(1101, {{"channel", channelJson("", kPull)}});
         },
         MVLiveSpectatorStatusConnecting, "正在连接中...", true, true, false, false, false},
        {"a picture", [](T& t) { t.frame(); }, MVLiveSpectatorStatusWatching, "", true, false, true, false, true},
        {"a stop message while watching lets the player play out", [](T&) { deliver(1102); },
         MVLiveSpectatorStatusStopping, "", true, false, true, false, false},
        {"its end", [](T& t) { t.finish(); }, MVLiveSpectatorStatusEnded, "主播已退出直播间", false, true, false, true,
         false},
    };
    openRoom();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        row.act(*this);
        pumpUntil([&] { return status() == row.status; });
        // Called directly so that the head view is up to date for the checks without waiting for
        // the clock.
        viewer->timeElapse();
        driver->settle();
        EXPECT_EQ(tip(), row.tip);
        EXPECT_EQ(viewer->infoViewController()->isTipInCenter(), row.tipCentred);
        EXPECT_EQ(viewer->infoViewController()->showUserAvatarAndName(), row.infoNamesTeacher);
        EXPECT_EQ(!viewer->headView()->isHidden(), row.headShown);
        EXPECT_EQ(followShown(), row.followShown);
        EXPECT_EQ(landscapeAllowed(), row.landscape);
    }
    EXPECT_EQ(followTitle(), "关注主播");
    screenshot("viewer_room_ended_follow");
}

TEST_F(ViewerRoomTest, ABroadcastNotStartedWaitsAndAFollowerSeesNoFollowButtonAtTheEnd) {
    // The entry answer must be in place before the room opens, since it carries both the
    // broadcast's state and whether the viewer already follows Lily.
    enterAnswers(2, true);
    serviceSeesNoBroadcast();
    openRoom(MVLiveSpectatorStatusWaiting);
    EXPECT_EQ(tip(), "主播没有开启直播");
    EXPECT_TRUE(viewer->infoViewController()->showUserAvatarAndName());
    EXPECT_TRUE(viewer->headView()->isHidden());
    EXPECT_FALSE(followShown());
    screenshot("viewer_room_waiting");
    deliver(1101, {{"channel", channelJson("", kPull)}});
    pumpUntil([&] { return status() == MVLiveSpectatorStatusConnecting; });
    frame();
    // The stop message alone only brings the room to Stopping; the player's end in the next step
    // completes the move to Ended.
    deliver(1102);
    finish();
    pumpUntil([&] { return status() == MVLiveSpectatorStatusEnded; });
    EXPECT_FALSE(followShown());
    EXPECT_TRUE(viewer->infoViewController()->isTipInCenter());
    EXPECT_EQ(tip(), "主播已退出直播间");
}

TEST_F(ViewerRoomTest, TheHeadViewNamesTheTeacherWithTheTimeAndGivesWayToAWhiteboard) {
    openRoom();
    frame();
    pumpUntil([&] { return status() == MVLiveSpectatorStatusWatching; });
    viewer->timeElapse();
    EXPECT_FALSE(viewer->headView()->isHidden());
    EXPECT_EQ(viewer->headNameLabel()->text(), "Lily");
    // 3600 s planned less 600 s already gone leaves 3000 s, which is 50 minutes.
    EXPECT_EQ(viewer->headTimeLabel()->text(), "还剩50分钟");
    EXPECT_FALSE(viewer->headTimeLabel()->isHidden());
    EXPECT_EQ(viewer->headView()->layer().cornerRadius(), MVSpectatorLiveViewController::kHeadHeight / 2);
    screenshot("viewer_room_watching");

    viewer->setWhiteBoardImageWithUrl(boardUrl());
    viewer->timeElapse();
    EXPECT_TRUE(viewer->headView()->isHidden());
    waitForPictures();
    screenshot("viewer_room_whiteboard");
    // Unlike the hiding above, the return of the head view is checked without another
    // timeElapse(): clearing the picture has to show it by itself.
    viewer->setWhiteBoardImageWithUrl(std::nullopt);
    EXPECT_FALSE(viewer->headView()->isHidden());

    // A live before its planned start: no time in the head view.
    viewer->live()->startTime = static_cast<int64_t>(platform::now()) + 60;
    viewer->timeElapse();
    EXPECT_TRUE(viewer->headTimeLabel()->isHidden());
}

TEST_F(ViewerRoomTest, FollowingShowsAtOnceAndARefusalTurnsItBack) {
    openRoom();
    pump();
    // The broadcast ends and stays ended: no later heartbeat starts it again under the follow button.
    serviceSeesNoBroadcast();
    deliver(1102);
    pumpUntil([&] { return status() == MVLiveSpectatorStatusEnded; });
    struct Case {
        const char* what;
        int ret;
        std::string title, toast;
    };
    // The refusal comes first because it leaves the button enabled and the title unfollowed, the
    // same start the accepted case needs. Acceptance leaves the button disabled.
    for (const auto& c : {Case{"refused", 9, "关注主播", "关注失败"}, Case{"accepted", 0, "已关注", ""}}) {
        SCOPED_TRACE(c.what);
        service->on(apiPath("ugc/live/follow"),
                    c.ret ? FakeReply::envelope(json::object(), c.ret, "关注失败") : FakeReply::envelope());
        // Before any answer can land.
        viewer->onFollow();
        // No pump has run since onFollow(), so these two checks prove that the button changes
        // before the service replies.
        EXPECT_EQ(followTitle(), "已关注");
        EXPECT_FALSE(viewer->bnFollow()->isEnabled());
        bool toasted = false;
        if (!c.toast.empty())
            toasted = toastSeen(c.toast);
        pumpUntil([&] { return followTitle() == c.title; });
        EXPECT_EQ(followTitle(), c.title);
        EXPECT_EQ(viewer->bnFollow()->isEnabled(), c.ret != 0);
        if (!c.toast.empty())
            EXPECT_TRUE(toasted);
    }
    // The button itself follows.
    platform::NotificationCenter::defaultCenter().post(kGlobalNotificationFollowStatusUpdate, nullptr,
                                                       {{"followStatus", false}});
    ASSERT_TRUE(driver->tap(viewer->bnFollow())) << driver->lastError();
    // The three requests are the refused one, the accepted one and the tap. The notification just
    // before the tap undid the accepted follow, which had left the button disabled.
    pumpUntil([&] { return service->requestsTo(apiPath("ugc/live/follow")).size() == 3u; });
    EXPECT_EQ(followTitle(), "已关注");
    const auto follows = service->requestsTo(apiPath("ugc/live/follow"));
    ASSERT_EQ(follows.size(), 3u);
    // The "followed" field carries the id of the teacher to follow, not a flag.
    EXPECT_EQ(follows.back().json->at("followed"), kLily);
    // Unfollowing on Lily's page shows the button again.
    platform::NotificationCenter::defaultCenter().post(kGlobalNotificationFollowStatusUpdate, nullptr,
                                                       {{"followStatus", false}});
    EXPECT_EQ(followTitle(), "关注主播");
}

TEST_F(ViewerRoomTest, TheMoreMenuShowsTheDetailsSwitchesTheCommentsAndReports) {
    json detailArguments;
    std::shared_ptr<MVViewController> detail;
    // The factory records what the menu passes and keeps the screen it returns, so the test can
    // later compare that very object with the one presented.
    MVScreenRegistry::registerScreen(MVSpectatorLiveViewController::kDetailClassName, [&](const json& arguments) {
        detailArguments = arguments;
        detail = std::make_shared<MVViewController>();
        return detail;
    });
    openRoom();
    ASSERT_TRUE(driver->tap(viewer->barView()->bnMore())) << driver->lastError();
    driver->settle();
    screenshot("viewer_room_more");
    tapText("查看详情");
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(viewer->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_EQ(presented->topViewController(), detail);
    EXPECT_TRUE(detail->showDismissButton());
    EXPECT_EQ(detailArguments.value("liveId", 0), kRoom);
    viewer->dismissViewControllerAnimated(false);
    driver->settle();

    // The menu offers the opposite of the current state, so hiding has to come first: "显示评论" is
    // offered only once the comments are hidden.
    for (const auto& [offered, shownAfter] :
         std::vector<std::pair<std::string, bool>>{{"隐藏评论", false}, {"显示评论", true}}) {
        SCOPED_TRACE(offered);
        ASSERT_TRUE(driver->tap(viewer->barView()->bnMore())) << driver->lastError();
        driver->settle();
        tapText(offered);
        EXPECT_EQ(viewer->isHideText(), !shownAfter);
        EXPECT_EQ(viewer->chatViewController()->isShowChatView(), shownAfter);
    }

    struct Case {
        int ret;
        std::string toast;
    };
    for (const auto& c : {Case{0, "举报成功"}, Case{7, "直播不存在"}}) {
        SCOPED_TRACE(c.toast);
        // Clears what the previous case left, so the toast found below belongs to this report.
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        service->on(apiPath("ugc/livecast/report"),
                    c.ret ? FakeReply::envelope(json::object(), c.ret, "直播不存在") : FakeReply::envelope());
        ASSERT_TRUE(driver->tap(viewer->barView()->bnMore())) << driver->lastError();
        driver->settle();
        tapText("举报");
        EXPECT_EQ(alertTitle(), "确定举报？");
        // Not settled: the answer may land while the alert's animation runs, and the toast's time with it.
        auto confirm = driver->findViewWithText<ui::Button>("确定");
        ASSERT_TRUE(confirm);
        ASSERT_TRUE(driver->tap(confirm)) << driver->lastError();
        EXPECT_TRUE(toastSeen(c.toast));
        driver->settle();
    }
    EXPECT_EQ(service->requestsTo(apiPath("ugc/livecast/report")).size(), 2u);
}

TEST_F(ViewerRoomTest, ConfirmedExitLeavesTheRoomAndCancelStays) {
    openRoom();
    viewer->popSelf();
    driver->settle();
    EXPECT_EQ(alertTitle(), "确定退出直播么?");
    tapText("取消");
    EXPECT_EQ(navigation->topViewController(), viewer);
    viewer->popSelf();
    driver->settle();
    // Drops the requests made so far, so that the "exit" found below was sent by this
    // confirmation.
    log->fresh();
    tapText("确定");
    pump();
    // Here room is the fixture's plain first screen at the root of the stack, not the live room;
    // seeing it on top means the viewer was popped.
    EXPECT_EQ(navigation->topViewController(), room);
    EXPECT_TRUE(sent("exit"));
    EXPECT_FALSE(viewer->spectatorSession()->isInRoom());
    EXPECT_EQ(currentLive(), nullptr);
}

TEST_F(ViewerRoomTest, OnlyAConnectingCallClosesTheRoomWithoutAQuestion) {
    openRoom();
    frame();
    auto& center = platform::NotificationCenter::defaultCenter();
    // None of these new statuses may close the room; only the change to 3 below does.
    for (int64_t other : {1, 2, 4, 0}) {
        center.post(kMVCallManagerCallStatusChangedNotification, nullptr,
                    {{"old", int64_t{0}}, {"new", int64_t{other}}});
        driver->settle();
        EXPECT_EQ(navigation->topViewController(), viewer) << other;
    }
    log->fresh();
    center.post(kMVCallManagerCallStatusChangedNotification, nullptr, {{"old", int64_t{2}}, {"new", int64_t{3}}});
    driver->settle();
    pump();
    EXPECT_EQ(navigation->topViewController(), room);
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    EXPECT_TRUE(sent("exit"));
    EXPECT_FALSE(viewer->spectatorSession()->isInRoom());
    // Leaving has to release the player too, or the stream would go on beside the call.
    EXPECT_EQ(engine->livingPlayers(), 0u);
}

TEST_F(ViewerRoomTest, ARemovalToastsAndClosesOnce) {
    openRoom();
    deliver(1104, {{"opuid", kStudent}});
    deliver(1104, {{"opuid", kStudent}});
    // Checked before any pump, while the toast cannot have expired. Two identical messages must
    // give one toast, and the pop below must leave the first screen on top.
    EXPECT_EQ(QBToast::visibleToasts().size(), 1u);
    EXPECT_EQ(lastToast(), "您被移出了直播间");
    pump();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), room);
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    EXPECT_FALSE(viewer->spectatorSession()->isInRoom());
}

TEST_F(ViewerRoomTest, AnEntryThatMustBeBoughtCoversTheRoomAndCancellingLeaves) {
    // Code 3 on entry is what brings up the pay sheet instead of the room's normal start.
    service->on(apiPath("ugc/livecast/enter"), FakeReply::envelope(json::object(), 3, "请先报名"));
    viewer = MVSpectatorLiveViewController::initWithLive(makeLive());
    viewer->setReferId(77);
    navigation->pushViewController(viewer, false);
    driver->settle();
    pumpUntil([&] { return viewer->payLiveTipViewController() != nullptr; });
    auto sheet = viewer->payLiveTipViewController();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->referId(), 77);
    EXPECT_EQ(sheet->live()->liveId, kRoom);
    EXPECT_EQ(sheet->view()->frame(), viewer->view()->bounds());
    EXPECT_EQ(sheet->bnBuy()->titleForState(ui::ControlStateNormal), "付￥9.9继续观看");
    EXPECT_TRUE(sent("popfee"));
    screenshot("viewer_room_pay_sheet");

    // Covered and shown again, the sheet stays in front.
    navigation->pushViewController(std::make_shared<MVViewController>(), false);
    driver->settle();
    navigation->popViewControllerAnimated(false);
    driver->settle();
    // The last subview is drawn on top, so this shows that coming back did not put the room's own
    // views over the sheet.
    EXPECT_EQ(viewer->view()->subviews().back(), sheet->view());

    sheet->onCancel();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), room);
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    EXPECT_EQ(currentLive(), nullptr);
}

TEST_F(ViewerRoomTest, APurchaseReentersTheRoomAndTheSheetGoes) {
    service->on(apiPath("ugc/livecast/enter"), FakeReply::envelope(json::object(), 3, "请先报名"));
    service->on(apiPath("ugc/livecast/enroll"), FakeReply::envelope({{"ent", {{"share", false}}}}));
    viewer = MVSpectatorLiveViewController::initWithLive(makeLive());
    navigation->pushViewController(viewer, false);
    driver->settle();
    pumpUntil([&] { return viewer->payLiveTipViewController() != nullptr; });
    int bought = 0;
    auto token = platform::NotificationCenter::defaultCenter().addObserver("GlobalNotificationBuyLiveSuccess", nullptr,
                                                                           [&](const auto&) { ++bought; });
    // Must change before the purchase: the room enters again afterwards, and the old answer would
    // refuse it once more.
    enterAnswers(1, false);
    // Holding the sheet here keeps it alive after the viewer drops it, so its view can still be
    // checked for having left the screen.
    auto sheet = viewer->payLiveTipViewController();
    ASSERT_TRUE(driver->tap(sheet->bnBuy())) << driver->lastError();
    driver->settle();
    tapText("确认支付");
    pumpUntil([&] { return status() == MVLiveSpectatorStatusConnecting; });
    EXPECT_EQ(bought, 1);
    EXPECT_FALSE(viewer->payLiveTipViewController());
    EXPECT_FALSE(sheet->view()->superview());
    EXPECT_EQ(service->requestsTo(apiPath("ugc/livecast/enroll")).size(), 1u);
    // One refused entry and one after the purchase; a third would mean the room entered twice for
    // one payment.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/livecast/enter")).size(), 2u);
}

TEST_F(ViewerRoomTest, SigningOutLeavesTheRoom) {
    openRoom();
    log->fresh();
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountWillSignOut);
    pump();
    EXPECT_TRUE(sent("exit"));
    EXPECT_FALSE(viewer->spectatorSession()->isInRoom());
}

TEST_F(ViewerRoomTest, TheHeadViewOpensTheTeachersPage) {
    openRoom();
    frame();
    // The head view is hidden until a picture plays, so the frame and this update are both needed
    // before it can be tapped.
    viewer->timeElapse();
    driver->settle();
    ASSERT_TRUE(driver->tap(viewer->headView())) << driver->lastError();
    driver->settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<MVTeacherDetailController>(navigation->topViewController()));
}

TEST_F(ViewerRoomTest, TheRoomOpensByClassNameFromEitherFormOfTheLive) {
    registerLiveRoomScreens();
    // A live given as a plain string, or with id 0, must produce no screen at all.
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVSpectatorLiveViewController::kClassName, {{"live", "8003"}}));
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVSpectatorLiveViewController::kClassName, {{"live", {{"lid", 0}}}}));
    const auto stored = makeLive()->propertyJSONDictionary().value_or(json::object());
    // Both forms have to give the same ids: the service's short keys and the dictionary the model
    // writes for itself.
    for (const auto& form : {liveJson(), stored}) {
        auto room = std::dynamic_pointer_cast<MVSpectatorLiveViewController>(
            MVScreenRegistry::makeScreen(MVSpectatorLiveViewController::kClassName, {{"live", form}, {"referId", 12}}));
        ASSERT_TRUE(room);
        EXPECT_EQ(room->live()->liveId, kRoom);
        EXPECT_EQ(room->live()->ownerId, kLily);
        EXPECT_EQ(room->referId(), 12);
    }
    // The teacher's own list holds the stored form too: her room opens from it.
    auto anchor = MVScreenRegistry::makeScreen("MVAnchorLiveViewController", {{"live", stored}});
    ASSERT_TRUE(anchor);
    EXPECT_EQ(std::dynamic_pointer_cast<MVLiveBaseViewController>(anchor)->live()->liveId, kRoom);
    // The screen is released and the loop run dry before its class is taken out of the registry.
    anchor.reset();
    runUntilIdle();
    // The fixture's TearDown clears only the detail screen, so the test removes these two
    // registrations itself.
    MVScreenRegistry::registerScreen(MVSpectatorLiveViewController::kClassName, nullptr);
    MVScreenRegistry::registerScreen("MVAnchorLiveViewController", nullptr);
}

} // namespace viewer_room_test

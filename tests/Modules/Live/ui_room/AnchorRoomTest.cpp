// The teacher's live room on a phone window, on the scriptable capture engine and the loopback fake: what each
// state of the broadcast shows, closing with and without a broadcast, the background minute, removal, sign-out,
// the whiteboard, the comment switch and the room's mark that refuses calls.

#include "Modules/LiveRoom/LiveRoomTest.h"

#include "LiveUI/MVAnchorLiveViewController.h"
#include "LiveUI/MVLiveBuyersOrInLiveUsersViewController.h"
#include "LiveUI/MVLiveEndViewController.h"
#include "LiveUI/MVLiveRewardView.h"
#include "LiveUI/MVLiveRoomScreens.h"

#include "Live/MVLiveRequest.h"
#include "Live/MVNetEaseLiveCaptureKit.h"
#include "Live/MVNetEaseLiveCaptureSingleton.h"

#include "Base/Services/QBAccountNotifications.h"
#include "Call/MVCallSessionContext.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "MainStores/MVNewerGuideManager.h"
#include "People/MVProfileManager.h"
#include "Share/MVShareContentOf.h"
#include "Share/MVShareViewHelper.h"

#include "support/FakeLiveEngine.h"

#include "platform/Application.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using live_room_test::channelJson;
using live_room_test::RequestLog;
using nlohmann::json;
using testing_support::FakeLiveCapture;
using testing_support::FakeLiveCaptureEngine;
using testing_support::FakeReply;

namespace anchor_room_test {

// Walks the teacher's room through a broadcast by scripting both sides it depends on: the
// service's replies and the capture engine's events. openRoom brings the session to Ready,
// broadcast taps start and raises the engine's confirmation, and pump carries events between the
// service, the capture queue, the engine's thread and the main loop. Checks on a state must
// therefore come after a pump or pumpUntil, while checks placed right after a call look at its
// immediate effect. The room also touches shared state, such as the current live and the idle
// timer, which several tests read back.
constexpr int64_t kLily = 3100;
constexpr int64_t kRoom = 8002;
constexpr char kPush[] = "rtmp://127.0.0.1:1935/live/live_8002?key=k1";
constexpr char kPull[] = "rtmp://127.0.0.1:1935/live/live_8002";

// The fixture opens some members to the public because the step lambdas in the first test reach
// them through an AnchorRoomTest reference. From a test's derived class, protected members can't
// be reached through a reference to the base, so those lambdas wouldn't compile.
class AnchorRoomTest : public LiveRoomTest {
public:
    using LiveRoomTest::advance;
    using LiveRoomTest::driver;

protected:
    void SetUp() override {
        LiveRoomTest::SetUp();
        // The signed-in account is the owner that makeLive and liveJson name, so the room opens as
        // the teacher's own.
        account->midValue = kLily;
        account->userSignIn = true;
        engine = FakeLiveCaptureEngine::create();
        // Installed before a test makes a room, so that the captures come from this engine and
        // lastCapture can find them.
        MVNetEaseLiveCaptureKit::setEngine(engine);
        // The entry reply carries the channel with its push and pull addresses; openRoom waits for
        // the Ready state that follows from it.
        service->on(apiPath("ugc/livecast/anchor/enter"),
                    FakeReply::envelope({{"ent",
                                          {{"info", {{"lid", kRoom}, {"livecn", 3}, {"state", 1}}},
                                           {"channel", channelJson(kPush, kPull)}}}}));
        // These requests succeed without content. A test that needs a refusal registers the path
        // again after opening the room.
        for (const char* path : {"ugc/livecast/heartanchor", "ugc/livecast/start", "ugc/livecast/exit",
                                 "status/setuserstatus", "ugc/livecast/whiteboard/set"})
            service->on(apiPath(path), FakeReply::envelope());
        // The three numbers come back on the income page: enrollcn as the user count, rewardcn as
        // the reward count and income as the price.
        service->on(apiPath("ugc/livecast/stop"),
                    FakeReply::envelope({{"ent", {{"enrollcn", 2}, {"rewardcn", 1}, {"income", 300}}}}));
        service->on(apiPath("ugc/livecast/get/info"), FakeReply::envelope({{"ent", liveJson()}}));
        log = std::make_unique<RequestLog>(*service);
    }

    void TearDown() override {
        // A test may end in mid-broadcast. The session is left here unless it has left already, so
        // that leaveLive isn't called a second time.
        if (anchor) {
            if (auto session = anchor->anchorSession(); session && !session->hasLeft())
                session->leaveLive();
        }
        // Moves the clock past delayed work, such as the restart 2 s after a broken push, while
        // the room still exists.
        advance(10);
        // The capture queue is emptied first, then the engine's thread, and the main loop runs
        // last. Work still waiting there could otherwise reach into the next test.
        MVNetEaseLiveCaptureSingleton::sharedInstance()->queue()->drain();
        engine->thread()->drain();
        anchor.reset();
        runUntilIdle();
        // The idle timer flag belongs to the shared application, and a room on top sets it; it is
        // put back for the next test.
        platform::Application::shared().setIdleTimerDisabled(false);
        LiveRoomTest::TearDown();
    }

    static json liveJson() {
        return {{"lid", kRoom}, {"uid", kLily}, {"title", "Animal Songs with Lily"}, {"state", 1}, {"livecn", 3}};
    }

    // A live that began 600 s ago and lasts 3600 s, so 3000 s remain. Tests about the remaining
    // time overwrite startTime and duration.
    std::shared_ptr<MVLiveModel> makeLive() const {
        auto live = MVLiveModel::create();
        live->liveId = kRoom;
        live->ownerId = kLily;
        live->title = "Animal Songs with Lily";
        live->status = MVLiveStatusLiving;
        live->inLiveCount = 3;
        live->startTime = static_cast<int64_t>(platform::now()) - 600;
        live->duration = 3600;
        return live;
    }

    // The room pushed over the first screen, its channel arrived: the start button is up.
    void openRoom() {
        anchor = MVAnchorLiveViewController::initWithLive(makeLive());
        navigation->pushViewController(anchor, false);
        driver->settle();
        // The channel's arrival takes several hops between threads, so Ready is waited for and not
        // expected right after the push.
        pumpUntil([&] { return status() == MVLiveAnchorStatusReady; });
        // Lays the window out once more after the state change, so that the start button has its
        // place before a test taps it.
        window->layoutIfNeeded();
    }

    // Everything the engine raised reaches the session, and the service's answers the client.
public:
    void pump() {
        // Three rounds, because one hop can set off another: an answer queues capture work, that
        // work runs on the engine's thread, and its events return to the main loop, perhaps to
        // send a new request. Within a round the steps follow that same path.
        for (int i = 0; i < 3; ++i) {
            // Every answer handed on before the clock moves: one still on its way would be taken for a lost one.
            EXPECT_TRUE(testing_support::waitForAnswers());
            MVNetEaseLiveCaptureSingleton::sharedInstance()->queue()->drain();
            engine->thread()->drain();
            runUntilIdle();
        }
    }
    // At most 50 pumps, so a condition that doesn't come true ends in a failed expectation and not
    // in a hang. Being an EXPECT, the failure lets the test run on.
    template <class F> void pumpUntil(F done) {
        for (int i = 0; i < 50 && !done(); ++i)
            pump();
        EXPECT_TRUE(done());
    }

    int64_t status() const { return anchor->anchorSession()->status(); }
    std::shared_ptr<FakeLiveCapture> capture() const { return engine->lastCapture(); }
    // An absent tip and an empty one both read as "", which lets the step table write "no tip" as
    // an empty string.
    std::string tip() const { return anchor->infoViewController()->tip().value_or(""); }
    // One landscape direction in the mask is enough; the test is on the overlap with the mask, not
    // on equality.
    bool landscapeAllowed() const {
        return (anchor->supportedInterfaceOrientations() & ui::InterfaceOrientationMaskLandscape) != 0;
    }

    // The teacher taps start and the engine confirms: broadcasting.
    void broadcast() {
        // A failed ASSERT leaves just this helper; the calling test carries on after it.
        ASSERT_TRUE(driver->tap(anchor->bnStart())) << driver->lastError();
        // capture is null until the engine has made one, so it is checked before isPublishing.
        pumpUntil([&] { return capture() && capture()->isPublishing(); });
        // The engine doesn't confirm by itself. Without this call the room would stay in Starting
        // with its connecting tip.
        capture()->raiseStarted();
        pumpUntil([&] { return status() == MVLiveAnchorStatusLiving; });
        // The start offers the whiteboard guide once; it covers the window until tapped away.
        EXPECT_TRUE(guideShown());
        // The guide has to go, or it would take the taps that the tests aim at the room.
        MVNewerGuideManager::sharedManager()->hide();
    }
    // Counts a visible window other than the test's own as the guide, so it is meaningful only
    // while no other extra window is up.
    bool guideShown() const {
        for (const auto& view : ui::Window::windows())
            if (view != window && !view->isHidden())
                return true;
        return false;
    }

    // Finds a button by its text, so it works for alert and menu buttons the tests hold no pointer
    // to. It settles after the tap, and the effects can be checked at once.
    void tapText(const std::string& text) {
        auto button = driver->findViewWithText<ui::Button>(text);
        ASSERT_TRUE(button) << "no button " << text;
        ASSERT_TRUE(driver->tap(button)) << driver->lastError();
        driver->settle();
    }

    // The title of the newest alert, or an empty string when none is up.
    static std::string alertTitle() {
        auto alerts = QBAlertViewHelper::liveHelpers();
        return alerts.empty() ? std::string() : alerts.back()->alertView()->titleLabel()->text();
    }

    // Takes the requests logged since the last look, sorted, so that tests don't depend on the
    // order in which they reached the service.
    std::vector<std::string> requests() {
        auto seen = log->fresh();
        std::sort(seen.begin(), seen.end());
        return seen;
    }
    // Reports (stopping) go out without waiting for an answer, so the screen is ahead of them: waits for the
    // service to have received the request; each one it receives wakes the main run loop.
    bool sent(const std::string& request) {
        // Kept across calls of the condition, since fresh hands out a request once: a match found
        // on one pass would be gone on the next. For the same reason requests seen while waiting
        // don't show up in a later requests().
        bool seen = false;
        platform::RunLoop::main().runUntil([&] {
            const auto fresh = log->fresh();
            seen = seen || std::find(fresh.begin(), fresh.end(), request) != fresh.end();
            return seen;
        });
        return seen;
    }

    static std::shared_ptr<MVLiveModel> currentLive() { return MVProfileManager::sharedManager()->currentLive(); }

    std::shared_ptr<FakeLiveCaptureEngine> engine;

public:
    std::shared_ptr<MVAnchorLiveViewController> anchor;

protected:
    std::unique_ptr<RequestLog> log;
};

TEST_F(AnchorRoomTest, EachStateShowsItsStartButtonTipWhiteboardAndOrientations) {
    // openRoom isn't used, because the first checks need the room before its channel has arrived.
    anchor = MVAnchorLiveViewController::initWithLive(makeLive());
    navigation->pushViewController(anchor, false);
    // Before the channel: no start button, the whiteboard button usable, portrait only.
    EXPECT_TRUE(anchor->bnStart()->isHidden());
    EXPECT_TRUE(anchor->bnWhiteBoardImage()->isEnabled());
    EXPECT_FALSE(landscapeAllowed());

    // A step acts on the room and then names what must hold: the session's status, whether start
    // is shown, the whiteboard button enabled and landscape allowed, and the tip.
    struct Step {
        const char* what;
        std::function<void(AnchorRoomTest&)> act;
        int64_t status;
        bool startShown, whiteboard, landscape;
        std::string tip;
    };
    using T = AnchorRoomTest;
    // The steps build on one another and can't be reordered: the push must run before it can
    // break, and the bad network comes after the reconnect, which is why its status is LivingAgain
    // and not Living.
    const std::vector<Step> steps = {
        {"the channel arrives", [](T&) {}, MVLiveAnchorStatusReady, true, false, false, ""},
        {"the teacher starts", [](T& t) { ASSERT_TRUE(t.driver->tap(t.anchor->bnStart())); },
         MVLiveAnchorStatusStarting, false, false, false, "正在连接中..."},
        {"the push runs", [](T& t) { t.capture()->raiseStarted(); }, MVLiveAnchorStatusLiving, false, true, true, ""},
        {"a capture error", [](T& t) { t.capture()->raiseError(-5); }, MVLiveAnchorStatusReconnecting, false, false,
         false, "连接断开，正在重连中..."},
        {"2 s later the push restarts and runs",
         [](T& t) {
             // 2.1 s is just past the 2 s delay. The pump lets the restarted push reach the engine
             // before its start is confirmed.
             t.advance(2.1);
             t.pump();
             t.capture()->raiseStarted();
         },
         MVLiveAnchorStatusLivingAgain, false, true, true, ""},
        {"a bad network", [](T& t) { t.capture()->raiseBadNetwork(); }, MVLiveAnchorStatusLivingAgain, false, true,
         true, "网速较差，可能会影响直播"},
        {"the network is good again", [](T& t) { t.advance(3.1); }, MVLiveAnchorStatusLivingAgain, false, true, true,
         ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(*this);
        // Waits for status and tip together. The last two steps leave the status at LivingAgain,
        // so waiting for the status alone would end before the tip had changed.
        pumpUntil([&] { return status() == step.status && tip() == step.tip; });
        EXPECT_EQ(status(), step.status);
        EXPECT_EQ(!anchor->bnStart()->isHidden(), step.startShown);
        EXPECT_EQ(anchor->bnWhiteBoardImage()->isEnabled(), step.whiteboard);
        EXPECT_EQ(landscapeAllowed(), step.landscape);
        EXPECT_EQ(tip(), step.tip);
        // The "_tip" ending keeps the bad-network picture apart from the plain one of the same
        // status.
        screenshot(std::string("anchor_room_") + std::to_string(step.status) + (step.tip.empty() ? "" : "_tip"));
    }
    EXPECT_EQ(anchor->bnStart()->titleForState(ui::ControlStateNormal), "开始直播");
}

TEST_F(AnchorRoomTest, ALandscapeBroadcastTurnsBackToPortraitWhenThePushBreaks) {
    openRoom();
    broadcast();
    // Landscape is allowed only while the broadcast runs, so the turn has to come after broadcast.
    rotate(ui::InterfaceOrientationLandscapeRight);
    EXPECT_EQ(platform::Application::shared().statusBarOrientation(), ui::InterfaceOrientationLandscapeRight);
    screenshot("anchor_room_landscape");
    capture()->raiseError(-5);
    pumpUntil([&] { return status() == MVLiveAnchorStatusReconnecting; });
    EXPECT_EQ(platform::Application::shared().statusBarOrientation(), ui::InterfaceOrientationPortrait);
    // The screen's size must have turned back as well, not just the status bar: width is below
    // height again.
    EXPECT_LT(ui::Screen::main().size().width, ui::Screen::main().size().height);
}

TEST_F(AnchorRoomTest, ClosingBeforeTheStartAsksAndLeavesWithoutAStop) {
    openRoom();
    // Discards the requests made while opening, so that the count below covers the closing alone.
    log->fresh();
    anchor->popSelf();
    driver->settle();
    EXPECT_EQ(alertTitle(), "确定要结束本次直播吗？");
    tapText("确定");
    // Leaving goes through the capture queue, so it needs a pump before hasLeft can be checked.
    pump();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController(), room);
    EXPECT_TRUE(anchor->anchorSession()->hasLeft());
    const auto seen = requests();
    // The push was not started, so there is no broadcast to stop and no income page; the room
    // simply goes.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "stop"), 0) << testing::PrintToString(seen);
    EXPECT_EQ(currentLive(), nullptr);
}

TEST_F(AnchorRoomTest, CancellingTheQuestionKeepsTheBroadcast) {
    openRoom();
    broadcast();
    anchor->popSelf();
    driver->settle();
    tapText("取消");
    // Cancelling takes back nothing, since the question comes before the broadcast is touched.
    EXPECT_EQ(navigation->topViewController(), anchor);
    EXPECT_EQ(status(), MVLiveAnchorStatusLiving);
}

TEST_F(AnchorRoomTest, ClosingABroadcastShowsTheIncomeInPlaceOfTheRoom) {
    openRoom();
    broadcast();
    log->fresh();
    anchor->popSelf();
    driver->settle();
    tapText("确定");
    // The income page needs the numbers from the stop reply, so it appears only after the service
    // has answered.
    pumpUntil([&] { return std::dynamic_pointer_cast<MVLiveEndViewController>(navigation->topViewController()); });
    driver->settle();
    auto end = std::dynamic_pointer_cast<MVLiveEndViewController>(navigation->topViewController());
    ASSERT_TRUE(end);
    // 2, 1 and 300 are the values the fixture's stop reply carries.
    EXPECT_EQ(end->inLiveUserCount(), 2);
    EXPECT_EQ(end->inLiveRewardCount(), 1);
    EXPECT_EQ(end->price(), 300);
    // The first screen and the income page make two; a third would mean that the income page was
    // pushed on top of the room.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->viewControllers().front(), room);
    EXPECT_TRUE(sent("stop"));
    EXPECT_TRUE(anchor->anchorSession()->hasLeft());
    EXPECT_EQ(currentLive(), nullptr);
    screenshot("anchor_room_income");
    // Back from the income page: the screen before the room.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), room);
}

TEST_F(AnchorRoomTest, ARefusedStopClosesTheRoomWithoutTheIncomePage) {
    openRoom();
    broadcast();
    // Replaces the fixture's successful reply before the closing starts. Code 5 makes the stop a
    // refusal that brings no numbers to show.
    service->on(apiPath("ugc/livecast/stop"), FakeReply::envelope(json::object(), 5, "直播不存在"));
    anchor->popSelf();
    driver->settle();
    tapText("确定");
    pumpUntil([&] { return navigation->topViewController() == room; });
    driver->settle();
    // Even a refused stop must not keep the teacher in the room: the first screen alone is left.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_TRUE(anchor->anchorSession()->hasLeft());
}

TEST_F(AnchorRoomTest, ARoomTakenAwayWithoutClosingEndsItsBroadcast) {
    openRoom();
    // broadcast isn't used here because it hides the guide, and this test needs the guide still up
    // when the room goes.
    ASSERT_TRUE(driver->tap(anchor->bnStart())) << driver->lastError();
    pumpUntil([&] { return capture() && capture()->isPublishing(); });
    capture()->raiseStarted();
    pumpUntil([&] { return status() == MVLiveAnchorStatusLiving; });
    ASSERT_TRUE(guideShown());
    // Held separately, since the room pointer is dropped below while the session's end still has
    // to be read.
    const auto session = anchor->anchorSession();
    log->fresh();
    // As the window's back key does: straight off the stack, no question, from under the start's guide, which
    // goes with the room.
    navigation->popViewControllerAnimated(false);
    // Checked before the loop runs again: the guide must go with the pop itself, not some time
    // later.
    EXPECT_FALSE(guideShown());
    // The page below offers the room again as soon as it shows, whenever the room itself is released.
    EXPECT_EQ(currentLive(), nullptr);
    // Drops the test's hold on the room, so that it can be released; the broadcast must end all
    // the same.
    anchor.reset();
    driver->settle();
    pump();
    EXPECT_TRUE(session->hasLeft());
    EXPECT_EQ(session->status(), MVLiveAnchorStatusStopped);
    EXPECT_TRUE(sent("stop"));
    EXPECT_EQ(currentLive(), nullptr);
}

TEST_F(AnchorRoomTest, AMinuteInTheBackgroundEndsTheBroadcastWithoutAQuestion) {
    openRoom();
    broadcast();
    log->fresh();
    // Back after 59 s: the broadcast goes on; the service hears of both.
    driver->enterBackground();
    EXPECT_TRUE(anchor->hasBackgroundTimer());
    // One second short of the minute: coming back now cancels the timer.
    advance(59);
    driver->becomeActive();
    pump();
    EXPECT_FALSE(anchor->hasBackgroundTimer());
    EXPECT_EQ(status(), MVLiveAnchorStatusLiving);
    const auto seen = requests();
    // The two heartbeats tell the service about leaving and returning; they are searched for
    // because others may lie between them.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "heartanchor 1 AnchorDidEnterBackground"), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "heartanchor 1 AnchorWillEnterForeground"), seen.end());
    // A timer left over from the first absence would run out in this stretch, as 59 + 30 is more
    // than 60.
    advance(30);

    // A full minute: closed as if confirmed, to the income page.
    driver->enterBackground();
    advance(60);
    pumpUntil([&] { return std::dynamic_pointer_cast<MVLiveEndViewController>(navigation->topViewController()); });
    // Nobody is there to answer, so the close must not put up the question that popSelf asks.
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    EXPECT_TRUE(sent("stop"));
    // The application state is shared, so it is made active again for the tests that follow.
    driver->becomeActive();
}

TEST_F(AnchorRoomTest, AScreenCoveringTheRoomCancelsTheBackgroundClose) {
    openRoom();
    broadcast();
    driver->enterBackground();
    navigation->pushViewController(std::make_shared<MVViewController>(), false);
    driver->settle();
    // Going off the top of the stack removes the timer, although the application is still in the
    // background.
    EXPECT_FALSE(anchor->hasBackgroundTimer());
    // Twice the minute passes, and the broadcast must still be running.
    advance(120);
    pump();
    EXPECT_EQ(status(), MVLiveAnchorStatusLiving);
    driver->becomeActive();
}

TEST_F(AnchorRoomTest, ARemovalIsHandledOnceAndClosesTheRoom) {
    openRoom();
    broadcast();
    const auto session = anchor->anchorSession();
    // The callback is called twice in a row, as when the removal is reported over more than one
    // way. One toast shows that the second call did nothing.
    anchor->userRemovedAtSession(session);
    anchor->userRemovedAtSession(session);
    EXPECT_EQ(QBToast::visibleToasts().size(), 1u);
    EXPECT_EQ(lastToast(), "您被移出了直播间");
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), room);
    EXPECT_TRUE(session->hasLeft());
    EXPECT_EQ(session->status(), MVLiveAnchorStatusStopped);
    // The teacher has no choice in a removal, so no question is asked.
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    EXPECT_EQ(currentLive(), nullptr);
}

TEST_F(AnchorRoomTest, SigningOutStopsTheBroadcastAndLeaves) {
    openRoom();
    broadcast();
    log->fresh();
    // The notice comes before the sign-out itself, so the stop can still go out under the
    // teacher's account.
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountWillSignOut);
    pump();
    EXPECT_EQ(status(), MVLiveAnchorStatusStopped);
    EXPECT_TRUE(anchor->anchorSession()->hasLeft());
    EXPECT_TRUE(sent("stop"));
    // A background minute afterwards starts no second close.
    driver->enterBackground();
    // A second past the minute. The session is already stopped, so the background must not bring
    // up another close.
    advance(61);
    pump();
    EXPECT_TRUE(QBAlertViewHelper::liveHelpers().empty());
    driver->becomeActive();
}

TEST_F(AnchorRoomTest, TheRoomMarksItsLiveSoCallsAreRefusedUntilItCloses) {
    MVCallSessionContext calls;
    // The mark is set on creation: the room isn't pushed here and calls are already refused.
    auto first = MVAnchorLiveViewController::initWithLive(makeLive());
    EXPECT_EQ(currentLive(), first->markedLive());
    EXPECT_TRUE(calls.isWatchingLive());
    // A room opened later keeps its mark when the earlier one goes.
    auto second = MVAnchorLiveViewController::initWithLive(makeLive());
    // The first room goes while the second holds the mark. Clearing it without comparing would let
    // calls through during the second room.
    first.reset();
    runUntilIdle();
    EXPECT_EQ(currentLive(), second->markedLive());
    second.reset();
    runUntilIdle();
    // The last room takes its own mark with it, and calls are allowed again.
    EXPECT_EQ(currentLive(), nullptr);
    EXPECT_FALSE(calls.isWatchingLive());
}

TEST_F(AnchorRoomTest, TheRemainingTimeText) {
    openRoom();
    // On a whole second, as the service's times are.
    clock().set(std::ceil(platform::now()) + 1);
    // The cases below are counted from this second, and nothing moves the clock until they are
    // done.
    const auto now = static_cast<int64_t>(platform::now());
    struct Case {
        const char* what;
        int64_t start;
        std::string text;
    };
    // Minutes are rounded up: 3590 s left give 60, 61 s give 2 and 60 s give 1. Up to and
    // including the start there is no text, exactly at the end it reads 0 minutes, and one second
    // later the live counts as overdue.
    const Case cases[] = {
        {"the start is still to come", now + 100, ""},    {"exactly at the start", now, ""},
        {"10 s after the start", now - 10, "还剩60分钟"}, {"61 s left", now - 3600 + 61, "还剩2分钟"},
        {"60 s left", now - 3600 + 60, "还剩1分钟"},      {"exactly at the end", now - 3600, "还剩0分钟"},
        {"a second after the end", now - 3601, "已超时"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The room's own live is changed and timeElapse called by hand, so the text is computed at
        // once without waiting for a tick.
        anchor->live()->startTime = c.start;
        anchor->live()->duration = 3600;
        anchor->timeElapse();
        EXPECT_EQ(anchor->timeString(), c.text);
        EXPECT_EQ(anchor->infoViewController()->timeString().value_or(""), c.text);
        // The time button is hidden when there is no text, so that no empty button is left.
        EXPECT_EQ(anchor->infoViewController()->bnTime()->isHidden(), c.text.empty());
    }
    // The half-second tick keeps it current.
    anchor->live()->startTime = now - 3599;
    // 3600 - 3599 = 1 s is left, which rounds up to one minute.
    anchor->timeElapse();
    EXPECT_EQ(anchor->timeString(), "还剩1分钟");
    // After 1.5 s the live is 3600.5 s old and thus overdue. timeElapse isn't called here, so the
    // change has to come from the tick.
    advance(1.5);
    EXPECT_EQ(anchor->timeString(), "已超时");
}

TEST_F(AnchorRoomTest, ThePeopleButtonOpensTheListTitledWithTheCount) {
    openRoom();
    EXPECT_EQ(anchor->barView()->bnUsers()->titleForState(ui::ControlStateNormal), "3");
    // The service's count comes in: the button follows.
    anchor->live()->inLiveCount = 12;
    anchor->live()->title = "Farm Animals";
    // Stands for the session's report that the info has changed; writing to the model alone
    // doesn't update the button.
    anchor->infoUpdatedAtSession(anchor->liveSession());
    EXPECT_EQ(anchor->barView()->bnUsers()->titleForState(ui::ControlStateNormal), "12");
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*anchor)->title().value_or(""), "Farm Animals");
    // An empty page without more, so the list opens with no people; its title must take the count
    // from the live, not from the rows.
    service->on(apiPath("ugc/livecast/get/livers"),
                FakeReply::envelope({{"ent", {{"items", json::array()}, {"more", false}, {"offset", 0}}}}));
    ASSERT_TRUE(driver->tap(anchor->barView()->bnUsers())) << driver->lastError();
    driver->settle();
    // The list is presented inside a navigation controller of its own, so it has to be taken from
    // there.
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(anchor->presentedViewController());
    ASSERT_TRUE(presented);
    auto list = std::dynamic_pointer_cast<MVLiveBuyersOrInLiveUsersViewController>(presented->topViewController());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->customTitle(), "在线(12)");
    EXPECT_TRUE(list->showDismissButton());
    // Covered by the list, the room lets the phone lock again.
    EXPECT_FALSE(platform::Application::shared().idleTimerDisabled());
    list->dismissSelf();
    driver->settle();
    // With the list gone the room is on top again and must keep the phone awake once more.
    EXPECT_TRUE(platform::Application::shared().idleTimerDisabled());
}

TEST_F(AnchorRoomTest, OnTopTheRoomKeepsThePhoneAwakeAndTheBackSwipeOff) {
    openRoom();
    // The recognizer belongs to the navigation controller and is shared by its screens, so the
    // room has to give it back when it is covered.
    const auto& swipe = navigation->interactivePopGestureRecognizer();
    EXPECT_TRUE(platform::Application::shared().idleTimerDisabled());
    EXPECT_FALSE(swipe->isEnabled());
    // Tries the gesture as well as the flag: the swipe must find nothing to do.
    EXPECT_FALSE(driver->swipeBack());
    navigation->pushViewController(std::make_shared<MVViewController>(), false);
    driver->settle();
    EXPECT_FALSE(platform::Application::shared().idleTimerDisabled());
    EXPECT_TRUE(swipe->isEnabled());
    // Returning must set both again, so the room can't do this just once when it is first shown.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    EXPECT_TRUE(platform::Application::shared().idleTimerDisabled());
    EXPECT_FALSE(swipe->isEnabled());
}

TEST_F(AnchorRoomTest, TheCommentInputHidesTheOverlaysUntilItGoes) {
    openRoom();
    // The callbacks are called directly, which tests the overlays without bringing up a keyboard.
    anchor->chatViewControllerDidBecomeFirstResponder(*anchor->chatViewController()->viewController());
    EXPECT_TRUE(anchor->infoViewController()->view()->isHidden());
    EXPECT_TRUE(anchor->barView()->isHidden());
    // The container is hidden, not the button: the button's own hidden flag follows the
    // broadcast's state and must survive the input.
    EXPECT_TRUE(anchor->bnStartContainerView()->isHidden());
    anchor->chatViewControllerDidResignFirstResponder(*anchor->chatViewController()->viewController());
    EXPECT_FALSE(anchor->infoViewController()->view()->isHidden());
    EXPECT_FALSE(anchor->barView()->isHidden());
    EXPECT_FALSE(anchor->bnStartContainerView()->isHidden());
}

TEST_F(AnchorRoomTest, TheMoreMenuHidesAndShowsTheComments) {
    openRoom();
    EXPECT_TRUE(anchor->barView()->bnReward()->isHidden());
    // The menu offers the opposite of the present state, so hiding has to come first; the second
    // round finds its entry only if the first one worked.
    for (const auto& [offered, shownAfter] :
         std::vector<std::pair<std::string, bool>>{{"隐藏评论", false}, {"显示评论", true}}) {
        SCOPED_TRACE(offered);
        ASSERT_TRUE(driver->tap(anchor->barView()->bnMore())) << driver->lastError();
        driver->settle();
        tapText(offered);
        // isHideText and the visible comments are opposites, and both are checked so that they
        // can't drift apart.
        EXPECT_EQ(anchor->isHideText(), !shownAfter);
        EXPECT_EQ(anchor->chatViewController()->isShowChatView(), shownAfter);
    }
}

TEST_F(AnchorRoomTest, TheWhiteboardIsSetAndTakenAwayAndFailuresKeepThePicture) {
    openRoom();
    broadcast();
    auto picture = MVImageModel::create();
    // The picture has an address already, so setting it needs no upload here, only the service's
    // consent.
    picture->oriUrl = boardUrl();
    anchor->updateWhiteBoardWithImage(picture);
    // The address is set once the service has agreed, so it is waited for and not read right after
    // the call.
    pumpUntil([&] { return anchor->whiteBoardImageWithUrl().has_value(); });
    driver->settle();
    waitForPictures();
    EXPECT_EQ(anchor->whiteBoardImageWithUrl(), boardUrl());
    EXPECT_TRUE(anchor->videoViewController()->showWhiteBoardImage());
    EXPECT_FALSE(anchor->bnCloseWhiteBoard()->isHidden());
    EXPECT_FALSE(anchor->zoomOutImageView()->isHidden());
    screenshot("anchor_room_whiteboard");

    struct Case {
        const char* what;
        bool withPicture;
        std::string toast;
    };
    // Both cases get the same refusal. The two toasts then show that the room tells setting from
    // removing, which it does by whether a picture is passed or nullptr.
    service->on(apiPath("ugc/livecast/whiteboard/set"), FakeReply::envelope(json::object(), 5, "失败"));
    for (const Case& c : {Case{"a new picture refused", true, "设置图片白板失败，请重试"},
                          Case{"the removal refused", false, "关闭图片白板失败，请重试"}}) {
        SCOPED_TRACE(c.what);
        anchor->updateWhiteBoardWithImage(c.withPicture ? picture : nullptr);
        // The texts differ, so a toast left from the first case can't end the wait of the second.
        pumpUntil([&] { return lastToast() == c.toast; });
        // The first picture is still the one on the board: neither a refused new picture nor a
        // refused removal may change it.
        EXPECT_EQ(anchor->whiteBoardImageWithUrl(), boardUrl());
        EXPECT_TRUE(anchor->videoViewController()->showWhiteBoardImage());
        driver->settle();
    }

    service->on(apiPath("ugc/livecast/whiteboard/set"), FakeReply::envelope());
    // This time the removal starts from the close button, and the service agrees to it.
    ASSERT_TRUE(driver->tap(anchor->bnCloseWhiteBoard())) << driver->lastError();
    pumpUntil([&] { return !anchor->whiteBoardImageWithUrl().has_value(); });
    driver->settle();
    EXPECT_FALSE(anchor->videoViewController()->showWhiteBoardImage());
    EXPECT_TRUE(anchor->zoomOutImageView()->isHidden());
    EXPECT_TRUE(anchor->bnCloseWhiteBoard()->isHidden());
}

TEST_F(AnchorRoomTest, TheWhiteboardButtonOpensAOnePicturePickerThatCancels) {
    openRoom();
    broadcast();
    // In the Ready state this button is disabled, so the broadcast has to run before the tap.
    ASSERT_TRUE(driver->tap(anchor->bnWhiteBoardImage())) << driver->lastError();
    driver->settle();
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(anchor->presentedViewController());
    ASSERT_TRUE(presented);
    auto picker = std::dynamic_pointer_cast<QBAssetsMultiSelectionViewController>(presented->topViewController());
    ASSERT_TRUE(picker);
    // The whiteboard holds one picture, so the picker may not offer more.
    EXPECT_EQ(picker->maximumSelect(), 1);
    EXPECT_EQ(picker->bigImageFinishTitle(), "确定");
    // Cancelling is reported to the room, and it is the room that has to dismiss the picker.
    anchor->assetsMultiSelectViewControllerWillCancel(*picker);
    driver->settle();
    EXPECT_FALSE(anchor->presentedViewController());
}

TEST_F(AnchorRoomTest, TheShareButtonHandsTheLiveToTheShareController) {
    openRoom();
    ASSERT_TRUE(driver->tap(anchor->barView()->bnShare())) << driver->lastError();
    driver->settle();
    const auto shares = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_TRUE(shares[0].offersChat);
    // Compared with a link built from the same live, so the test holds whatever form the link
    // takes.
    EXPECT_EQ(shares[0].content->shareUrlWithBaseUrl(""), MVShareContentWith(anchor->live())->shareUrlWithBaseUrl(""));
    EXPECT_FALSE(anchor->presentedViewController());
}

TEST_F(AnchorRoomTest, ARedPacketRefusedForTheBalanceAsksToTopUpAndOtherRefusalsAreToasted) {
    setRewards(json::array({500}));
    openRoom();
    struct Case {
        const char* what;
        int code;
        std::string alert, toast;
    };
    // Code 4 brings an alert with the room's own text and no toast, code 5 shows the service's
    // message as a toast, and success is silent.
    const Case cases[] = {{"too little balance", 4, "您的余额不足，请充值", ""},
                          {"any other refusal", 5, "", "直播已结束"},
                          {"sent", 0, "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Code 4 carries the same message as code 5, so the empty toast in the first row shows
        // that the message isn't repeated beside the alert.
        service->on(apiPath("ugc/livecast/reward"),
                    c.code == 0 ? FakeReply::envelope() : FakeReply::envelope(json::object(), c.code, "直播已结束"));
        anchor->onReward();
        driver->settle();
        auto reward = driver->findViews<MVLiveRewardView>();
        ASSERT_FALSE(reward.empty());
        // The newest reward view is tapped, since the loop opens one per case.
        ASSERT_TRUE(driver->tap(reward.back()->bnSend())) << driver->lastError();
        pump();
        EXPECT_EQ(alertTitle(), c.alert);
        EXPECT_EQ(lastToast(), c.toast);
        // Alerts are closed after a case, because alertTitle reads the newest one and the next row
        // expects none.
        for (const auto& alert : QBAlertViewHelper::liveHelpers())
            alert->alertView()->hide();
        driver->settle();
    }
}

TEST_F(AnchorRoomTest, TheRoomOpensByClassNameForALive) {
    registerLiveRoomScreens();
    // The live has to be given as a JSON object; an id in a string gives no screen.
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVAnchorLiveViewController::kClassName, {{"live", "8002"}}));
    auto screen = MVScreenRegistry::makeScreen(MVAnchorLiveViewController::kClassName, {{"live", liveJson()}});
    auto opened = std::dynamic_pointer_cast<MVAnchorLiveViewController>(screen);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->live()->liveId, kRoom);
    // The teacher's live list stays as it is without the walk's setting.
    EXPECT_FALSE(
        std::dynamic_pointer_cast<MVAnchorLiveViewController>(MVScreenRegistry::makeScreen(kTeacherLiveListClassName)));
    // Both pointers hold the same room, so both are dropped to let it go before another one is
    // opened.
    opened.reset();
    screen.reset();

    // With it, the list's entry opens the named live's room for the signed-in teacher.
    platform::Settings::shared().set(kWalkAnchorLiveSetting, "8002");
    // Registered again, because the first call ran before the setting was there.
    registerLiveRoomScreens();
    auto walked =
        std::dynamic_pointer_cast<MVAnchorLiveViewController>(MVScreenRegistry::makeScreen(kTeacherLiveListClassName));
    ASSERT_TRUE(walked);
    EXPECT_EQ(walked->live()->liveId, kRoom);
    // The setting names just the live's id; the owner is the signed-in teacher.
    EXPECT_EQ(walked->live()->ownerId, kLily);
    // The registry is reached through static calls and outlives the test, so both names are set
    // back to no screen.
    MVScreenRegistry::registerScreen(MVAnchorLiveViewController::kClassName, nullptr);
    MVScreenRegistry::registerScreen(kTeacherLiveListClassName, nullptr);
}

} // namespace anchor_room_test

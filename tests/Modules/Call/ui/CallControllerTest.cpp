// The full-window call screen over real call sessions whose requests stay home (the ring acknowledgement
// excepted, which the loopback fake answers): the views of each state, the hint and answer buttons, the time
// talked, the low-balance alert, the hang-up confirmations, the back item, showing and hiding, and pictures of
// every state in each edition.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "CallUI/MVCallController.h"
#include "CallUI/MVCallScreens.h"

#include "Call/MVCallRequest.h"
#include "Call/MVCallSession.h"
#include "Call/MVCallSessionContext.h"
#include "Call/MVCallStatus.h"
#include "Call/MVRtcAgoraKit.h"
#include "Course/MVCourseDealInfoModel.h"
#include "People/MVTeacherProfileManager.h"
#include "People/MVUserModel.h"
#include "Push/Xpns/MVPushMessage.h"

#include "Interface/Alert/QBAlertView.h"

#include "platform/Application.h"
#include "platform/kits/Analytics.h"
#include "ui/Image.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "platform/media/TestPattern.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Drives call screens through real MVCallSession objects inside a phone window. The fixture's dial
// and ring start a session, which asks the context for its screen; the tests then tap buttons or
// call the screen's session callbacks directly, so states such as connected are reached without a
// working connection. What the screen sends back lands in the context's recorded paths, toasts and
// counters, and in the shared analytics, where the tests read it. One session is held at a time,
// so a test hangs up the running call before it starts the next. Clock, analytics, status bar
// style and teacher profile are shared objects, so tests set them to a known value first.
constexpr int64_t kCallMe = 5100;
constexpr int64_t kCallPeer = 5200;
constexpr int64_t kCallRoom = 77;
constexpr double kCallNow = 1700000000;

// A phone whose call requests are recorded and not sent, but the ring acknowledgement, which must come back
// before an incoming call's screen shows.
class ScreenCallContext : public MVCallSessionContext {
public:
    // Notes the path in call order, so a test can read the latest request from sent.back(). The
    // start closure is run for the ring acknowledgement alone; for any other path it is dropped
    // and no request is made.
    void send(std::string_view path, const std::function<std::shared_ptr<QBRequestHandle>()>& start) override {
        sent.emplace_back(path);
        if (path == "rtc/ringack")
            handles.push_back(start());
    }
    // Ignores the requested type and builds the Agora kit each time, so a session gets an engine
    // whatever its sdk data names.
    std::shared_ptr<MVRtcKit> rtcKitWithType(const std::optional<std::string>&,
                                             std::weak_ptr<MVRtcKitDelegate> delegate) override {
        return MVRtcAgoraKit::create(std::move(delegate));
    }
    int64_t accountMid() const override { return kCallMe; }
    bool isTeacher() const override { return kTestEdition == TestEdition::Teacher; }
    void setIsBusy(bool) override {}
    void updateProfile() override {}
    double studentBalance() const override { return balance; }
    void playRingingWithVibrate(bool) override {}
    void stopRinging() override {}
    // Locks the weak window for the moment of showing. A session that asks for its screen after
    // the window is gone passes null on.
    std::shared_ptr<MVCallScreen> showCall(const std::shared_ptr<MVCallSession>& session) override {
        return showCallController(session, window.lock());
    }
    void hideCall(const std::shared_ptr<MVCallScreen>& screen) override { hideCallController(screen); }
    // Shares its counter with callDidSettle, so a test that expects an exact number has to know
    // which of the two can have run since the last reset.
    void showRecharge() override { ++presented; }
    void callDidSettle(MVCallSettlement, const nlohmann::json&) override { ++presented; }
    void showToast(const std::string& text) override { toasts.push_back(text); }

    // Weak, because the fixture owns the window and the context must not keep it alive past
    // TearDown.
    std::weak_ptr<ui::Window> window;
    // Read afresh at each studentBalance call, so a test may change it before or during a call.
    // With the default of 100 and a price of 1, a short call stays far from the low-balance limit.
    double balance = 100;
    std::vector<std::string> sent;
    // Keeps the handle of a started acknowledgement for the life of the context, so it is not
    // released while its reply is still awaited.
    std::vector<std::shared_ptr<QBRequestHandle>> handles;
    std::vector<std::string> toasts;
    int presented = 0;
};

std::shared_ptr<MVUserModel> callPeer() {
    auto peer = MVUserModel::create();
    peer->mid = kCallPeer;
    peer->name = "Lily";
    return peer;
}

// Builds the push body of an incoming call from the peer to this account. The peerVideo flag fills
// both peer_video and openvideo, so these tests do not cover a request where the two differ.
json incomingCall(int64_t callType, bool peerVideo, bool wifi) {
    json data = {{"room", {{"id", kCallRoom}, {"caller", kCallPeer}, {"callee", kCallMe}, {"key", "k3y"}}},
                 {"sdk", {{"stype", "agora"}, {"ver", "4.0"}}},
                 {"caller", {{"id", kCallPeer}, {"name", "Amy"}}},
                 {"calltype", callType},
                 {"peer_video", peerVideo},
                 {"openvideo", peerVideo},
                 {"wifi", wifi}};
    return {{"type", 1001}, {"mid", kCallMe}, {"data", data}};
}

// The teacher's answer setting; only the teacher edition has a teacher's profile.
void setAnswerUseVideo(bool on) {
    // The manager is null in editions without a teacher's profile, which makes the call a no-op
    // there; tests can call it without asking for the edition. The setting sits on a shared
    // object, so a test that turns it on turns it off again at its end.
    if (auto profile = MVTeacherProfileManager::sharedManager())
        profile->answerUseVideo = on;
}

// Analytics from now on only.
void clearEvents() {
    // Called right after a screen is up, this drops the page-entry event, so that a test can
    // compare the whole event list with just the taps that follow.
    auto& analytics = platform::Analytics::shared();
    analytics.reset();
    analytics.startWithAppKey("calls", 1, std::nullopt);
}

// The test pattern the call engine sends when there is no camera, as a frame drawn into a video view.
ui::ImageRef patternFrame(int index) {
    // Pixels are pushed row by row from the top, x fastest, which is the order the loops must keep
    // for the picture to come out upright; 160 × 120 gives 19200 fully opaque pixels.
    constexpr int kWidth = 160, kHeight = 120;
    std::vector<ui::Rgba8> pixels;
    pixels.reserve(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto c = platform::test_pattern::colourAt(x, y, kWidth, kHeight, index, 150);
            pixels.push_back({c.r, c.g, c.b, 255});
        }
    return ui::Image::fromPixels(kWidth, kHeight, pixels);
}

// Holds the window, the context and the current session, in an order of set-up and tear-down that
// lets a call end while its screen and context still exist.
class CallControllerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        clock().set(kCallNow);
        // Has to come before any call: the session's screen comes from this registration, and dial
        // reports a missing one.
        registerCallScreens();
        window = testing_support::makePhoneWindow();
        window->setRootViewController(std::make_shared<ui::ViewController>());
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        context = std::make_shared<ScreenCallContext>();
        context->window = window;
        // Last in the set-up, so a test's event list starts with its own first call.
        clearEvents();
    }
    void TearDown() override {
        // A test may leave its last call running. It is hung up here while window and context are
        // alive, because ending a call hides its screen through the context. An earlier session
        // that dial or ring has replaced is out of reach by now.
        if (session && !session->isEnded())
            session->hangUp();
        session.reset();
        driver.reset();
        window.reset();
        context.reset();
        ShellTest::TearDown();
    }

    std::shared_ptr<MVCallController> screenOf(const std::shared_ptr<MVCallSession>& of) {
        // Gives null for a missing session, for one without a screen and for a screen of another
        // type, so callers need a single check.
        return of ? std::dynamic_pointer_cast<MVCallController>(of->callController()) : nullptr;
    }
    // Starts an outgoing call and returns its screen in the waiting state. The checks here are
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the test itself must
    // assert the result before using it.
    std::shared_ptr<MVCallController> dial(int64_t callType = MVCallTypeFreeTalk, double price = 1,
                                           std::shared_ptr<MVCourseDealInfoModel> deal = nullptr) {
        session = MVCallSession::session(context);
        session->callerStartCallWithUser(callPeer(), callType, price, deal);
        auto screen = screenOf(session);
        EXPECT_TRUE(screen) << "the registry's call screen";
        driver->settle();
        return screen;
    }
    std::shared_ptr<MVCallController> ring(int64_t callType = MVCallTypeFreeTalk, bool peerVideo = false,
                                           bool wifi = false) {
        // The reply is queued before the push is handed over, because receiving the push triggers
        // the acknowledgement and the loopback service must have its answer ready.
        service->enqueue(apiPath("rtc/ringack"), testing_support::FakeReply::envelope());
        session = MVCallSession::session(context);
        auto message = MVPushMessage::modelFromResponseJSONDictionary(incomingCall(callType, peerVideo, wifi));
        session->calleeReceiveCallWithPushMessage(*message);
        // The acknowledgement comes back through the event loop, so the screen is asked for after
        // the session has reached the ringing status.
        EXPECT_TRUE(loop().runUntil([&] { return session->status() == MVCallStatusRinging; }));
        driver->settle();
        auto screen = screenOf(session);
        EXPECT_TRUE(screen);
        return screen;
    }
    // The alerts showing on the window, newest last.
    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            // An alert that is being dismissed can still be in the view tree while it animates
            // out; skipping it lets a test count the open ones without settling first.
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            // Walks depth first in subview order. A view added later to the same parent is visited
            // later, which is why alerts().back() is the newest one.
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }
    std::vector<std::string> alertTitles() const {
        std::vector<std::string> titles;
        for (const auto& alert : alerts())
            titles.push_back(alert->titleLabel()->text());
        return titles;
    }
    static std::vector<std::string> eventTexts() {
        std::vector<std::string> texts;
        // Joins name and tag with a space, as in "s_call_page 页面进入". An event without a tag keeps
        // the trailing space.
        for (const auto& event : platform::Analytics::shared().events())
            texts.push_back(event.name + " " + event.attributes.value("tag", std::string()));
        return texts;
    }
    void shoot(const std::string& name) {
        // Running animations are finished and the layout brought up to date before the picture is
        // taken. The edition goes into the name, such as call_send_teacher.png, so runs of
        // different editions do not overwrite each other.
        driver->settle();
        window->layoutIfNeeded();
        const std::string edition = forEdition<std::string>("teacher", "student", "kids");
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("call_" + name + "_" + edition + ".png")));
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<ScreenCallContext> context;
    std::shared_ptr<MVCallSession> session;
};

// What reloadViews shows in each state: 1 shown, 0 hidden, -1 left as it was.
struct Visibility {
    // The order matters, as the tests fill this by position: {0, 0, 1, 0, 1, 0, 0, -1} means the
    // audio and send views are shown, the chat is not checked and the rest are hidden.
    int network, time, audio, video, send, receive, inCall, chat;
};

// Reads each view's own hidden flag and not that of its parents, so a view counts as shown even
// inside a hidden container. It yields 0 or 1; -1 occurs in expectations alone.
Visibility visibilityOf(const MVCallController& screen) {
    auto shown = [](const std::shared_ptr<ui::View>& view) { return view->isHidden() ? 0 : 1; };
    return {shown(screen.ivNetworkLabel()), shown(screen.ivtimeLabel()), shown(screen.audioView()),
            shown(screen.videoView()),      shown(screen.sendView()),    shown(screen.receiveView()),
            shown(screen.inCallView()),     shown(screen.icvTableView())};
}

void expectVisibility(const MVCallController& screen, const Visibility& expected, const std::string& state) {
    const auto got = visibilityOf(screen);
    // The arrays want, have and names run in parallel. A view added to Visibility needs an entry
    // at the same place in all three, and a higher loop bound.
    const int want[] = {expected.network, expected.time,    expected.audio,  expected.video,
                        expected.send,    expected.receive, expected.inCall, expected.chat};
    const int have[] = {got.network, got.time, got.audio, got.video, got.send, got.receive, got.inCall, got.chat};
    const char* names[] = {"network", "time", "audio", "video", "send", "receive", "in call", "chat"};
    for (int i = 0; i < 8; ++i)
        if (want[i] >= 0)
            EXPECT_EQ(have[i], want[i]) << state << ": " << names[i];
    // The info view is expected in each state, so it has no column of its own.
    EXPECT_FALSE(screen.infoView()->isHidden()) << state;
}

} // namespace

TEST_F(CallControllerTest, EachStateShowsItsViews) {
    auto caller = dial();
    ASSERT_TRUE(caller);
    EXPECT_EQ(caller->status(), MVCallViewStatusSend);
    EXPECT_EQ(caller->hint(), "等待对方接听...");
    expectVisibility(*caller, {0, 0, 1, 0, 1, 0, 0, -1}, "send");
    EXPECT_FALSE(caller->view()->isHidden());
    EXPECT_EQ(caller->view()->superview(), window);

    // Connecting without video: the avatar, not the video; the time and the chat's rows as they were.
    caller->setTime("00:07");
    // The callback is called on the screen directly; the session itself has not moved on. This
    // tests the screen's reaction apart from the engine.
    caller->callSessionDidConnectingWithSession(*session);
    expectVisibility(*caller, {1, 1, 1, 0, 0, 0, 1, 0}, "connecting");
    EXPECT_EQ(caller->ivHintButton()->titleForState(ui::ControlStateNormal), "正在连接...");
    caller->callSessionDidConnectedWithSession(*session);
    expectVisibility(*caller, {1, 1, 1, 0, 0, 0, 1, 1}, "in call");
    EXPECT_TRUE(caller->ivHintButton()->isHidden()) << "no hint while talking";
    // Hidden by hand to tell setting from leaving alone: the reconnecting state has to bring the
    // label back itself for the next check to find 1.
    caller->ivNetworkLabel()->setHidden(true);
    caller->setIsPeerVideoOn(true);
    caller->callSessionReConnectingWithSession(*session);
    expectVisibility(*caller, {1, 1, 0, 1, 0, 0, 1, 0}, "reconnecting with the peer's video");
    EXPECT_EQ(caller->ivHintButton()->titleForState(ui::ControlStateNormal), "正在重连中...");
    // The same trick with the other outcome: the connected state does not touch the network label,
    // so it stays hidden and the next check expects 0.
    caller->ivNetworkLabel()->setHidden(true);
    caller->callSessionDidConnectedWithSession(*session);
    expectVisibility(*caller, {0, 1, 0, 1, 0, 0, 1, 1}, "in call again");

    session->hangUp();
    auto callee = ring();
    ASSERT_TRUE(callee);
    EXPECT_EQ(callee->status(), MVCallViewStatusReceive);
    expectVisibility(*callee, {0, 0, 1, 0, 0, 1, 0, -1}, "receive");
}

// The video rules: either side's video shows the video view; the avatar only without both and without a
// whiteboard picture; the own picture's placeholder while the own video is off.
TEST_F(CallControllerTest, TheVideoViewsFollowBothSidesVideo) {
    auto screen = ring(MVCallTypeFreeTalk, true, true);
    ASSERT_TRUE(screen);
    screen->callSessionDidConnectedWithSession(*session);
    // The columns follow simple rules: video is mine or peer, audio its opposite, mask and
    // peerView equal peer, myView equals mine and placeholder is its opposite. From the second row
    // to the third the own video goes off again, so hiding is tested as well as showing.
    const struct {
        bool mine, peer;
        bool video, audio, mask, peerView, myView, placeholder;
    } cases[] = {{false, false, false, true, false, false, false, true},
                 {true, false, true, false, false, false, true, false},
                 {false, true, true, false, true, true, false, true},
                 {true, true, true, false, true, true, true, false}};
    for (const auto& c : cases) {
        screen->setIsMyVideoOn(c.mine);
        screen->setIsPeerVideoOn(c.peer);
        const std::string label = std::string(c.mine ? "mine" : "-") + "/" + (c.peer ? "peer" : "-");
        EXPECT_EQ(!screen->videoView()->isHidden(), c.video) << label;
        EXPECT_EQ(!screen->audioView()->isHidden(), c.audio) << label;
        EXPECT_EQ(!screen->backgroundMaskImageView()->isHidden(), c.mask) << label;
        EXPECT_EQ(!screen->vvPeerVideoView()->isHidden(), c.peerView) << label;
        EXPECT_EQ(!screen->vvMyVideoView()->isHidden(), c.myView) << label;
        EXPECT_EQ(!screen->myVideoViewContainer()->isHidden(), c.myView) << label;
        EXPECT_EQ(!screen->vvMyVideoFlagImageView()->isHidden(), c.placeholder) << label;
    }
    EXPECT_EQ(screen->myVideoView(), screen->vvMyVideoView());
    EXPECT_EQ(screen->peerVideoView(), screen->vvPeerVideoView());
    // Compares identity, not looks: the engine must draw into the very view the screen shows, or
    // the picture would go to a view nobody sees.
    EXPECT_EQ(session->myVideoView(), screen->vvMyVideoView()) << "the session hands the engine the screen's views";
}

// An incoming voice call offers one answer button; a video or evaluation request the voice answer too. Only
// the teacher edition answers with video, and only a peer on Wi-Fi that sends video.
TEST_F(CallControllerTest, TheIncomingHintAndTheAnswerButtonsFollowTheRequest) {
    setAnswerUseVideo(true);
    const bool teacher = kTestEdition == TestEdition::Teacher;
    // The second row has video without Wi-Fi and stays a voice request in each edition. The third
    // has both and turns into a video request for the teacher, with the extra voice button. The
    // evaluation row offers that button without any video.
    const struct {
        int64_t callType;
        bool peerVideo, wifi;
        std::string hint;
        int64_t hintType;
        bool voiceAnswer;
    } cases[] = {
        {MVCallTypeFreeTalk, false, true, "请求和你语音通话...", MVCallHintTypeVoice, false},
        {MVCallTypeFreeTalk, true, false, "请求和你语音通话...", MVCallHintTypeVoice, false},
        {MVCallTypeFreeTalk, true, true, teacher ? "请求和你视频通话..." : "请求和你语音通话...",
         teacher ? MVCallHintTypeVideo : MVCallHintTypeVoice, teacher},
        {MVCallTypeEvaluation, false, false, "群请求进行口语评测...", MVCallHintTypeEvaluation, true},
    };
    for (const auto& c : cases) {
        auto screen = ring(c.callType, c.peerVideo, c.wifi);
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->hint(), c.hint) << c.callType << c.peerVideo << c.wifi;
        EXPECT_EQ(screen->hintType(), c.hintType);
        EXPECT_EQ(screen->isAnswerAtVideo(), c.hintType == MVCallHintTypeVideo);
        EXPECT_EQ(!screen->bnAnswerAtAudioForReceiveView()->isHidden(), c.voiceAnswer);
        EXPECT_FALSE(screen->bnAnswerForReceiveView()->isHidden());
        // Ends this call before the next row rings, since ring replaces the held session.
        session->hangUp();
    }
    setAnswerUseVideo(false);
    // Nothing has cleared the events since the set-up, so the first one is the page entry of the
    // first ring; the later rings add theirs behind it.
    EXPECT_EQ(eventTexts().front(), teacher ? "t_call_receive_page 页面进入" : "s_call_page 页面进入");
}

TEST_F(CallControllerTest, AnsweringByVoiceOrByVideoTellsTheSessionAndSetsTheVideo) {
    setAnswerUseVideo(true);
    const bool teacher = kTestEdition == TestEdition::Teacher;
    auto screen = ring(MVCallTypeFreeTalk, true, true);
    ASSERT_TRUE(screen);
    driver->tap(screen->bnAnswerForReceiveView());
    EXPECT_EQ(context->sent.back(), "rtc/answer");
    // The same tap on the main answer button turns the own video on for the teacher and leaves it
    // off for the others. Screen and session each keep a flag, and both must agree.
    EXPECT_EQ(screen->isMyVideoOn(), teacher);
    EXPECT_EQ(session->isMyEnableVideo(), teacher);
    EXPECT_TRUE(screen->isPeerVideoOn());
    session->hangUp();

    // An evaluation request is used because it shows the voice answer button in each edition; a
    // plain talk would hide it from students and the tap would miss.
    screen = ring(MVCallTypeEvaluation, true, true);
    clearEvents();
    ASSERT_TRUE(driver->tap(screen->bnAnswerAtAudioForReceiveView()));
    EXPECT_FALSE(screen->isMyVideoOn());
    EXPECT_FALSE(session->isMyEnableVideo());
    EXPECT_EQ(eventTexts(),
              teacher ? std::vector<std::string>{"t_video_call 点击语音接听"} : std::vector<std::string>{});
    setAnswerUseVideo(false);
}

TEST(CallControllerTime, MinutesAndSecondsUpToAnHourThenHours) {
    // The formatting needs neither window nor session, so a bare controller will do.
    auto screen = std::make_shared<MVCallController>();
    const struct {
        int64_t elapse;
        const char* text;
    } cases[] = {{0, "00:00"}, {61, "01:01"}, {3600, "60:00"}, {3601, "01:00:01"}, {-5, "00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(screen->timeTextForElapse(c.elapse), c.text) << c.elapse;
}

TEST_F(CallControllerTest, ACourseCallShowsTheTimeLeftWithinTheLastHour) {
    const struct {
        int64_t left;
        const char* text;
    } cases[] = {{3600, "05:00 / 60:00"}, {3601, "05:00"}, {59, "05:00 / 00:59"}};
    // The 300 seconds talked give 05:00. The time left is printed as the deal holds it, without
    // taking the 300 off: 59 gives 00:59. At 3601 the second part is left out.
    for (const auto& c : cases) {
        auto deal = MVCourseDealInfoModel::create();
        deal->left = c.left;
        auto screen = dial(MVCallTypeCourse, 0, deal);
        ASSERT_TRUE(screen);
        screen->callSessionTimeChangeWithSession(*session, 300);
        EXPECT_EQ(screen->time(), c.text);
        EXPECT_EQ(screen->ivtimeLabel()->text(), c.text);
        EXPECT_FALSE(screen->ivtimeLabel()->isHidden());
        session->hangUp();
    }
}

// Balance 4, price 1: 4 − 1 − 1 = 2 is not below 2 in the first two minutes; at 120 s it is, once per call.
TEST_F(CallControllerTest, TheLowBalanceAlertShowsOnceWhenLessThanTwoMinutesAreLeft) {
    EXPECT_FALSE(MVCallController::isBalanceLow(4, 1, 119));
    EXPECT_TRUE(MVCallController::isBalanceLow(4, 1, 120));
    // 10 at a price of 2.5 buys the same four minutes as 4 at 1, so the answer must turn at the
    // same second; this shows the limit scales with the price.
    EXPECT_FALSE(MVCallController::isBalanceLow(10, 2.5, 119));
    EXPECT_TRUE(MVCallController::isBalanceLow(10, 2.5, 120));
    EXPECT_TRUE(MVCallController::isBalanceLow(0, 1, 0));

    // True for the kids edition too, which shares the student's behaviour here.
    const bool student = kTestEdition != TestEdition::Teacher;
    context->balance = 4;
    for (int64_t callType : {MVCallTypeFreeTalk, MVCallTypeEvaluation, MVCallTypeCourse}) {
        auto screen = dial(callType, 1, callType == MVCallTypeCourse ? MVCourseDealInfoModel::create() : nullptr);
        ASSERT_TRUE(screen);
        screen->callSessionDidConnectedWithSession(*session);
        // Drops the page-entry event, so the comparison below sees the alert's events alone.
        clearEvents();
        screen->callSessionTimeChangeWithSession(*session, 119);
        EXPECT_TRUE(alertTitles().empty()) << callType;
        screen->callSessionTimeChangeWithSession(*session, 120);
        const bool reminds = student && callType != MVCallTypeCourse;
        EXPECT_EQ(alertTitles(),
                  reminds ? std::vector<std::string>{"您的余额不足通话2分钟，请充值"} : std::vector<std::string>{})
            << callType;
        EXPECT_EQ(screen->hasReminded(), reminds);
        if (reminds) {
            auto alert = alerts().back();
            EXPECT_EQ(alert->rightButton()->titleForState(ui::ControlStateNormal), "立即充值");
            alert->onRightButton(*alert->rightButton());
            EXPECT_EQ(context->presented, 1);
            EXPECT_EQ(eventTexts(), (std::vector<std::string>{"s_call_page 充值提示弹出", "s_call_page 点击立即充值"}));
            // Back to zero, so that the next call type again counts from nothing.
            context->presented = 0;
        }
        // Lets the closed alert leave the screen. At 180 seconds the balance is lower still, so an
        // empty list now shows that the reminder flag holds it back.
        driver->settle();
        screen->callSessionTimeChangeWithSession(*session, 180);
        EXPECT_TRUE(alertTitles().empty()) << "once per call";
        session->hangUp();
        driver->settle();
    }
}

// Within ten seconds of dialing the caller is asked to wait; from ten on the call ends at once.
TEST_F(CallControllerTest, TheCallerIsAskedToWaitOnlyInTheFirstTenSeconds) {
    const bool student = kTestEdition != TestEdition::Teacher;
    auto screen = dial();
    ASSERT_TRUE(screen);
    // Measured from the session's own start and not from kCallNow, because the clock has already
    // been moved when the second call below is dialed.
    clock().set(static_cast<double>(session->startCallTimestamp()) + 9.9);
    screen->onHangUpForSendView();
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"再等等吧"});
    EXPECT_FALSE(session->isEnded());
    auto alert = alerts().back();
    EXPECT_EQ(screen->alertViewHandle(), alert);
    alert->onRightButton(*alert->rightButton());
    EXPECT_FALSE(session->isEnded()) << "再等会儿 keeps the call";
    screen->onHangUpForSendView();
    // The first alert was answered a moment ago and may still be closing; alerts() passes over it,
    // so exactly one is counted.
    ASSERT_EQ(alerts().size(), 1u);
    alert = alerts().back();
    EXPECT_EQ(alert->leftButton()->titleForState(ui::ControlStateNormal), "不等了");
    // In this alert the left button ends the call and the right one keeps it, the reverse of the
    // callee's refusal alert.
    alert->onLeftButton(*alert->leftButton());
    EXPECT_TRUE(session->isEnded());
    EXPECT_TRUE(screen->view()->isHidden());
    if (student)
        EXPECT_EQ(eventTexts(), (std::vector<std::string>{"s_call_page 页面进入", "s_call_page 挂断alert弹出",
                                                          "s_call_page 点击\"坚持一下\"", "s_call_page 挂断alert弹出",
                                                          "s_call_page 点击“不等了”"}));
    driver->settle();

    screen = dial();
    clock().set(static_cast<double>(session->startCallTimestamp()) + 10);
    ASSERT_TRUE(driver->tap(screen->bnHangUpForSendView()));
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_TRUE(session->isEnded());

    // An alert still open when the call connects closes with the waiting state.
    screen = dial();
    // The clock has not moved since this dial, so the screen still asks.
    screen->onHangUpForSendView();
    ASSERT_EQ(alertTitles().size(), 1u);
    screen->callSessionDidConnectingWithSession(*session);
    driver->settle();
    EXPECT_TRUE(alertTitles().empty());
}

TEST_F(CallControllerTest, TheCalleeConfirmsARefusalAndARunningCallEndsAtOnce) {
    const bool teacher = kTestEdition == TestEdition::Teacher;
    auto screen = ring();
    ASSERT_TRUE(screen);
    clearEvents();
    ASSERT_TRUE(driver->tap(screen->bnHangUpForReceiveView()));
    EXPECT_EQ(alertTitles(), std::vector<std::string>{"挂断提醒"});
    auto alert = alerts().back();
    EXPECT_EQ(alert->rightButton()->titleForState(ui::ControlStateNormal), "确定挂断");
    // Left cancels here and right hangs up. Cancelling logs no event of its own, which is why the
    // list below has two alert events but one confirmation.
    alert->onLeftButton(*alert->leftButton());
    EXPECT_FALSE(session->isEnded());
    driver->settle();
    ASSERT_TRUE(driver->tap(screen->bnHangUpForReceiveView()));
    alert = alerts().back();
    alert->onRightButton(*alert->rightButton());
    EXPECT_TRUE(session->isEnded());
    EXPECT_EQ(context->sent.back(), "rtc/roomclose");
    if (teacher)
        EXPECT_EQ(eventTexts(), (std::vector<std::string>{"t_call_receive_page 挂断提醒Alert弹出",
                                                          "t_call_receive_page 挂断提醒Alert弹出",
                                                          "t_call_receive_page 点击Alert上的\"确认挂断\""}));
    driver->settle();

    // The clock is not moved on after dialing, yet no alert appears: the request to wait belongs
    // to the waiting state, not to the age of the call.
    screen = dial();
    screen->callSessionDidConnectedWithSession(*session);
    ASSERT_TRUE(driver->tap(screen->bnHangUpForInCallView()));
    EXPECT_TRUE(alertTitles().empty());
    EXPECT_TRUE(session->isEnded());
}

// The back item hides the screen while the call goes on, but not while an incoming call rings; showing keeps
// the phone awake and the status bar light, hiding gives both back.
TEST_F(CallControllerTest, BackHidesTheScreenButNotWhileRingingAndShowingKeepsThePhoneAwake) {
    auto& application = platform::Application::shared();
    // The style is global, so it is given a known value before the screen first changes it; that
    // value is what hiding must bring back.
    ui::Window::setStatusBarStyle(ui::StatusBarStyle::Default);
    auto screen = ring();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(application.idleTimerDisabled());
    EXPECT_EQ(ui::Window::statusBarStyle(), ui::StatusBarStyle::LightContent);
    screen->onBack();
    EXPECT_FALSE(screen->view()->isHidden()) << "ringing";
    session->hangUp();
    EXPECT_FALSE(application.idleTimerDisabled());
    EXPECT_EQ(ui::Window::statusBarStyle(), ui::StatusBarStyle::Default);

    screen = dial();
    EXPECT_TRUE(application.idleTimerDisabled());
    // Hiding lets the phone sleep again although the call goes on, so the sleep setting follows
    // the screen and not the session.
    screen->onBack();
    EXPECT_TRUE(screen->view()->isHidden());
    EXPECT_FALSE(application.idleTimerDisabled());
    EXPECT_FALSE(session->isEnded()) << "the call goes on";
    session->showCallPage();
    EXPECT_FALSE(screen->view()->isHidden());
    EXPECT_TRUE(application.idleTimerDisabled());
    EXPECT_EQ(screen->status(), MVCallViewStatusSend) << "showing again keeps the state";
    // Brought back while it shows, it still gives back the style from before it first showed.
    session->showCallPage();
    session->hangUp();
    // Had the second showing saved the style it found, LightContent would come back here instead
    // of Default.
    EXPECT_EQ(ui::Window::statusBarStyle(), ui::StatusBarStyle::Default);
    EXPECT_FALSE(application.idleTimerDisabled());
}

TEST_F(CallControllerTest, TheOwnVideoNeedsAPeerThatShowsVideoAndTheNetworkLineFollowsTheQuality) {
    const bool teacher = kTestEdition == TestEdition::Teacher;
    auto screen = dial();
    ASSERT_TRUE(screen);
    screen->callSessionDidConnectedWithSession(*session);
    // An outgoing call has no word yet of the peer's video, so the tap ends in a toast and both
    // flags stay off.
    ASSERT_TRUE(driver->tap(screen->bnOnOffVideoInCallView()));
    EXPECT_EQ(context->toasts, std::vector<std::string>{"对方版本过低，不支持视频哦"});
    EXPECT_FALSE(screen->isMyVideoOn());
    EXPECT_FALSE(session->isMyEnableVideo());

    // The order is chosen: 3 brings the warning, 0 must clear it again and 6 must bring it back.
    // The limit lies between 2 and 3.
    for (int quality : {2, 3, 0, 6}) {
        screen->callSessionAudioMediaQualityWithSession(*session, quality);
        EXPECT_EQ(screen->ivNetworkLabel()->text(), quality < 3 ? "" : "您的网络不太好，可能影响通话") << quality;
    }
    session->hangUp();

    // Without Wi-Fi, on purpose: that decides how a call is answered, but does not stop the own
    // video from being turned on later.
    screen = ring(MVCallTypeFreeTalk, true, false);
    screen->callSessionDidConnectedWithSession(*session);
    clearEvents();
    ASSERT_TRUE(driver->tap(screen->bnOnOffVideoInCallView()));
    EXPECT_TRUE(screen->isMyVideoOn());
    EXPECT_TRUE(session->isMyEnableVideo());
    EXPECT_EQ(context->sent.back(), "rtc/openvideo");
    ASSERT_TRUE(driver->tap(screen->bnOnOffVideoInCallView()));
    EXPECT_FALSE(session->isMyEnableVideo());
    EXPECT_EQ(context->sent.back(), "rtc/closevideo");
    // The video is off again by now; the tap on the camera switch is still logged.
    screen->onSwitchCamera();
    EXPECT_EQ(eventTexts(), teacher ? (std::vector<std::string>{"t_video_call 开启摄像头", "t_video_call 关闭摄像头",
                                                                "t_video_call 点击“切换摄像头”"})
                                    : (std::vector<std::string>{"s_video_call 开启摄像头", "s_video_call 关闭摄像头",
                                                                "s_video_call 点击“切换摄像头”"}));
}

// The money item of a per-minute call opens the balance: the student's balance and the minutes at the price.
TEST_F(CallControllerTest, TheMoneyItemOfAPerMinuteCallShowsTheBalance) {
    // 10 at a price of 4 is 2.5 minutes, which the balance view shows as 3.
    context->balance = 10;
    auto screen = dial(MVCallTypeFreeTalk, 4);
    ASSERT_TRUE(screen);
    // The teacher has no money item at all, so the rest of the test does not apply to that
    // edition.
    if (kTestEdition == TestEdition::Teacher) {
        EXPECT_FALSE(screen->bnMoney());
        return;
    }
    ASSERT_TRUE(screen->bnMoney());
    screen->onMoneyTapped();
    driver->settle();
    std::vector<std::string> texts;
    // Gathers the text of every label in the window, so the check does not depend on how the
    // balance view is built.
    std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
        if (auto label = std::dynamic_pointer_cast<ui::Label>(view); label && !label->text().empty())
            texts.push_back(label->text());
        for (const auto& sub : view->subviews())
            walk(sub);
    };
    walk(window);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "10.00元"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "3分钟"), texts.end());
    shoot("balance");
    session->hangUp();
    // A course call is not paid by the minute and has no money item. This call is left running for
    // TearDown to end.
    EXPECT_FALSE(dial(MVCallTypeCourse, 0, MVCourseDealInfoModel::create())->bnMoney());
}

// Pictures of every state, looked at by eye.
TEST_F(CallControllerTest, PicturesOfEachState) {
    setAnswerUseVideo(true);
    // Chosen for the pictures below at the default price of 1: at 65 seconds 4 − 1 − 1 = 2 raises
    // no alert, while at 125 seconds 4 − 2 − 1 = 1 does, outside the teacher edition.
    context->balance = 4;
    auto screen = dial();
    ASSERT_TRUE(screen);
    shoot("send");
    session->hangUp();
    driver->settle();

    screen = ring(MVCallTypeFreeTalk, false, true);
    shoot("receive_voice");
    session->hangUp();
    driver->settle();
    screen = ring(MVCallTypeFreeTalk, true, true);
    shoot("receive_video");
    session->hangUp();
    driver->settle();

    screen = dial();
    screen->callSessionDidConnectingWithSession(*session);
    shoot("connecting");
    screen->callSessionDidConnectedWithSession(*session);
    screen->setIsMyVideoOn(true);
    screen->setIsPeerVideoOn(true);
    // Two different frame numbers, so the own and the peer's picture can be told apart; a swap of
    // the two views would be visible.
    screen->vvMyVideoView()->layer().setContents(patternFrame(40));
    screen->vvMyVideoView()->layer().setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    screen->vvPeerVideoView()->layer().setContents(patternFrame(90));
    screen->vvPeerVideoView()->layer().setContentsGravity(ui::ContentsGravity::ResizeAspectFill);
    screen->callSessionTimeChangeWithSession(*session, 65);
    shoot("in_call_video");
    screen->callSessionReConnectingWithSession(*session);
    // A poor quality value puts the network warning into the same picture as the reconnecting
    // hint.
    screen->callSessionAudioMediaQualityWithSession(*session, 6);
    shoot("reconnecting");
    screen->callSessionDidConnectedWithSession(*session);
    // Both videos go off, so the last picture shows the avatar view behind the alert.
    screen->setIsMyVideoOn(false);
    screen->setIsPeerVideoOn(false);
    screen->callSessionTimeChangeWithSession(*session, 125);
    shoot("low_balance");
    setAnswerUseVideo(false);
}

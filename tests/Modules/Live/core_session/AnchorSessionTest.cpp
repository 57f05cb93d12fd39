// The anchor's room session against the scriptable capture engine and the loopback fake: each step of a broadcast,
// the heartbeat's pace, the bad-network window, the restarts after capture errors and the stop.

#include "Modules/LiveSession/LiveSessionSupport.h"
#include "Modules/ShellTest.h"

#include "Live/MVLiveAnchorSession.h"
#include "Live/MVNetEaseLiveCaptureKit.h"
#include "Live/MVNetEaseLiveCaptureSingleton.h"

#include "Interface/Toast/QBToast.h"
#include "People/MVProfileManager.h"

#include "support/FakeLiveEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using live_session_test::channelJson;
using live_session_test::RequestLog;
using nlohmann::json;
using testing_support::FakeLiveCapture;
using testing_support::FakeLiveCaptureEngine;
using testing_support::FakeReply;

// Named, not anonymous: the suites share unity batches.
namespace anchor_session_test {

// The signed-in account and the owner of the live both get this id in SetUp, so the session under
// test belongs to the room's owner.
constexpr int64_t kLily = 20002;
constexpr int64_t kRoom = 8002;
// The two addresses differ only in the key. The fake engine journals the address it is given, so a
// session that took the pull address for publishing would fail on kMakeCapture.
constexpr char kPush[] = "rtmp://127.0.0.1:1935/live/live_8002?key=k1";
constexpr char kPull[] = "rtmp://127.0.0.1:1935/live/live_8002";

// The room screen's ears: every delegate call, and the stop's answers, in order.
class AnchorScreen final : public MVLiveAnchorSessionDelegate {
public:
    void infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) override {
        events.push_back("info " + std::to_string(session->live()->inLiveCount));
    }
    void userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>&) override { events.push_back("removed"); }
    void failureAtSession(const std::shared_ptr<MVLiveBaseSession>&, const std::string& message) override {
        events.push_back("failure " + message);
    }
    void sessionStatusChangedWithStatusOldStatus(const std::shared_ptr<MVLiveAnchorSession>&, int64_t status,
                                                 int64_t old) override {
        events.push_back("status " + std::to_string(old) + ">" + std::to_string(status));
    }
    void sessionNetworkStatusChanged(const std::shared_ptr<MVLiveAnchorSession>&, bool bad) override {
        events.push_back(bad ? "bad network" : "network fine");
    }

    std::vector<std::string> events;
};

// Runs a broadcast as a table of rows. Each row acts on the session, settle() waits and collects
// what came of it, and run() compares that with the row. Three things are collected: delegate
// calls from the screen, requests from the log and calls from the engine's journal. Time is the
// test's own clock, moved only by advance(), so delays of a tenth of a second can be checked
// exactly.
class AnchorSessionTest : public ShellTest {
public:
    using ShellTest::advance;

    // What one row brought about, without anything from the rows before it; only the status is a
    // running value.
    struct Seen {
        int64_t status = 0;
        std::vector<std::string> events, requests, engine;
    };
    // Rows are not independent: each starts from the state and the clock time the previous one
    // left. The status is the one expected afterwards, also when the row does not change it. An
    // empty list means that nothing of that kind may happen.
    struct Row {
        const char* what;
        std::function<void(AnchorSessionTest&)> act;
        int64_t status;
        std::vector<std::string> events;
        // In any order: requests sent together may reach the service either way round.
        std::vector<std::string> requests;
        std::vector<std::string> engine;
    };

    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kLily;
        account->userSignIn = true;
        window = live_session_test::makeWindow();
        engine = FakeLiveCaptureEngine::create();
        // Installed before the session is made, so that whatever capture the session opens comes
        // from the fake.
        MVNetEaseLiveCaptureKit::setEngine(engine);
        // The livecn of 3 is what the screen later reports as "info 3"; the channel carries the
        // push address that ends up in the engine's journal.
        service->on(apiPath("ugc/livecast/anchor/enter"),
                    FakeReply::envelope({{"ent",
                                          {{"info", {{"lid", kRoom}, {"livecn", 3}, {"state", 1}}},
                                           {"channel", channelJson(kPush, kPull)}}}}));
        for (const char* path :
             {"ugc/livecast/heartanchor", "ugc/livecast/start", "ugc/livecast/exit", "status/setuserstatus"})
            service->on(apiPath(path), FakeReply::envelope());
        // These three numbers come back through the success callback in the order enroll, reward,
        // income, hence "stopped 2 1 300".
        service->on(apiPath("ugc/livecast/stop"),
                    FakeReply::envelope({{"ent", {{"enrollcn", 2}, {"rewardcn", 1}, {"income", 300}}}}));
        live = MVLiveModel::create();
        live->liveId = kRoom;
        live->ownerId = kLily;
        // Set to living on purpose: the first test expects not living before it calls anything,
        // which shows that preparing the session resets the mark.
        live->status = MVLiveStatusLiving;
        session = MVLiveAnchorSession::initWithLive(live);
        session->setDelegate(screen);
        preview->setFrame({0, 0, 375, 667});
        session->setAnchorVideoView(preview);
        log = std::make_unique<RequestLog>(*service);
    }
    // A session that a test has already left is not left again. The queues are emptied while the
    // session and the engine still exist, and the run loop gets a last turn after the session is
    // dropped, before the window and the base fixture go.
    void TearDown() override {
        if (session && !session->hasLeft())
            session->leaveLive();
        // No queue may be left waiting on this test's clock.
        advance(10);
        MVNetEaseLiveCaptureSingleton::sharedInstance()->queue()->drain();
        engine->thread()->drain();
        session.reset();
        runUntilIdle();
        window.reset();
        ShellTest::TearDown();
    }

    // Use it only after the enter() row: the capture is made when the channel arrives, not when
    // the session is created.
    std::shared_ptr<FakeLiveCapture> capture() const { return engine->lastCapture(); }
    // Everything the engine raised reaches the session.
    void pump() {
        // One round is not enough: work on the engine's thread or the run loop may hand something
        // back to the adapter's queue, which was drained earlier in the same round. The later
        // rounds pick that up.
        for (int i = 0; i < 3; ++i) {
            MVNetEaseLiveCaptureSingleton::sharedInstance()->queue()->drain();
            engine->thread()->drain();
            runUntilIdle();
        }
    }

    void stop() {
        session->stopLiveWithSuccess(
            [this](int64_t enroll, int64_t reward, int64_t income) {
                screen->events.push_back("stopped " + std::to_string(enroll) + " " + std::to_string(reward) + " " +
                                         std::to_string(income));
            },
            [this](const QBError& error) {
                // A missing message gets its own wording, because a second stop is expected to
                // fail with no message at all, which is different from an empty one.
                const std::optional<std::string> message = error.errMessage;
                screen->events.push_back(message ? "stop failed: " + *message : "stop failed without a message");
            });
    }

    // Lets the adapter's queue, the engine's thread, the run loop and the fake service go on until what the row
    // expects has happened (or a few seconds have passed), and whatever was still on its way lands too.
    Seen settle(const Row& row) {
        // The counts are compared with "at least", so surplus events end the wait and then fail in
        // run(). A row that expects nothing new is satisfied at once; the steps after the wait are
        // what bring unwanted calls to light.
        auto enough = [&] {
            return session->status() == row.status && screen->events.size() >= row.events.size() &&
                   log->pending() >= row.requests.size() &&
                   engine->journal().texts().size() - engineSeen >= row.engine.size();
        };
        // The result is not checked here: after a timeout run() still compares everything and
        // shows which part is missing.
        loop().runUntil(enough, 3);
        // Every answer handed on before the clock moves: one still on its way would be taken for a lost one.
        EXPECT_TRUE(testing_support::waitForAnswers());
        pump();
        Seen seen;
        seen.status = session->status();
        // Taking the list leaves an empty one behind, so the next row starts from nothing.
        seen.events = std::exchange(screen->events, {});
        seen.requests = log->fresh();
        // Only the requests are sorted, here and in run(). Events and engine calls keep their
        // order, so "finished" before "stopLiveStream" would fail.
        std::sort(seen.requests.begin(), seen.requests.end());
        const auto calls = engine->journal().texts();
        // The journal is never cleared, so only the part past the last mark belongs to this row.
        // After enter() the mark stands at 4, and the startLiveStream of a later row is found at
        // index 4.
        seen.engine.assign(calls.begin() + static_cast<std::ptrdiff_t>(engineSeen), calls.end());
        engineSeen = calls.size();
        return seen;
    }

    // The checks are EXPECTs, so a failing row does not end the table. Since later rows build on
    // it, the first failure reported is the one to look at; the trace names the row.
    void run(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            row.act(*this);
            const Seen seen = settle(row);
            auto requests = row.requests;
            std::sort(requests.begin(), requests.end());
            EXPECT_EQ(seen.status, row.status);
            EXPECT_EQ(seen.events, row.events);
            EXPECT_EQ(seen.requests, requests);
            EXPECT_EQ(seen.engine, row.engine);
        }
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> preview = ui::View::create();
    std::shared_ptr<FakeLiveCaptureEngine> engine;
    std::shared_ptr<MVLiveModel> live;
    std::shared_ptr<MVLiveAnchorSession> session;
    std::shared_ptr<AnchorScreen> screen = std::make_shared<AnchorScreen>();
    std::unique_ptr<RequestLog> log;
    // How many journal entries earlier rows have already accounted for; settle() moves it on to
    // the journal's full length.
    size_t engineSeen = 0;
};

using Row = AnchorSessionTest::Row;
using T = AnchorSessionTest;

const std::string kMakeCapture = std::string("makeCapture ") + kPush;
// Compared in this order. It must stay below kMakeCapture: both strings are built at run time, and
// within one file that happens in order of definition.
const std::vector<std::string> kPrepared = {kMakeCapture, "subscribe", "setErrorHandler", "startPreview"};

// The first row of both tables. It takes the session from status 1, created, to 2, ready, and sets
// the zero point from which the 30 s heartbeats are counted.
Row enter() {
    return {"the channel: the preview, the first heartbeat at once, the timer",
            [](T& t) { t.session->createLive(); },
            MVLiveAnchorStatusReady,
            {"info 3", "status 1>2"},
            {"anchor/enter", "heartanchor 2"},
            kPrepared};
}

// The status numbers in the rows: 2 is ready, 3 a start asked for, 4 the push confirmed, 5 waiting
// to restart after an error, 6 confirmed again, 7 stopped. The regular heartbeats fall at 0, 30
// and 60 s, and the extra ones sent for a start or a bad network do not shift them. Adding or
// changing an advance() moves every later row against that timetable.
TEST_F(AnchorSessionTest, ABroadcastFromThePreviewToTheStopThroughErrorsAndABadNetwork) {
    // The room opens before the broadcast: the live is no longer marked broadcasting, and the first heartbeat says
    // so.
    EXPECT_EQ(live->status, MVLiveStatusNotLiving);
    EXPECT_EQ(session->status(), MVLiveAnchorStatusCreated);
    EXPECT_EQ(session->liveKit()->delegate(), session);
    // The clock starts on a whole second; every time below is counted from it.
    run({
        enter(),
        {"29 s later nothing", [](T& t) { t.advance(29); }, 2, {}, {}, {}},
        {"30 s after the first heartbeat the next", [](T& t) { t.advance(1); }, 2, {}, {"heartanchor 2"}, {}},
        {"an error in the preview publishes nothing, now or later",
         [](T& t) {
             // Raised at 30 s and pumped, so the session has the error before time moves. The 2.5
             // s that follow are longer than the restart delay of 2 s, so a wrongly planned
             // restart would show up.
             t.capture()->raiseError(-5);
             t.pump();
             t.advance(2.5);
         },
         2,
         {},
         {},
         {}},
        {"the teacher starts: the live broadcasts and she is busy",
         [](T& t) { t.session->startLive(); },
         3,
         {"status 2>3"},
         {"status/setuserstatus 2"},
         {"startLiveStream"}},
        {"the push started: two reports",
         [](T& t) { t.capture()->raiseStarted(); },
         4,
         {"status 3>4"},
         {"heartanchor 1 AnchorDidStartLive", "start"},
         {}},
        {"an error while publishing: the adapter stops first",
         [](T& t) { t.capture()->raiseError(-5); },
         5,
         {"status 4>5"},
         {},
         {"stopLiveStream", "finished"}},
        {"1.9 s later no restart yet", [](T& t) { t.advance(1.9); }, 5, {}, {}, {}},
        {"2 s after the error the push restarts", [](T& t) { t.advance(0.1); }, 5, {}, {}, {"startLiveStream"}},
        {"started again: living again, not living",
         [](T& t) { t.capture()->raiseStarted(); },
         6,
         {"status 5>6"},
         {"heartanchor 1 AnchorDidStartLive", "start"},
         {}},
        {"the first bad network: the flag and one heartbeat with the reason",
         [](T& t) { t.capture()->raiseBadNetwork(); },
         6,
         {"bad network"},
         {"heartanchor 1 AnchorBadNetworking"},
         {}},
        {"another 2 s later: nothing new",
         [](T& t) {
             // The first event came at 34.5 s and this one comes at 36.5 s. The window is counted
             // from the latest, so the flag drops at 39.5 s and not at 37.5 s.
             t.advance(2);
             t.capture()->raiseBadNetwork();
         },
         6,
         {},
         {},
         {}},
        {"2.9 s after it the flag is still up", [](T& t) { t.advance(2.9); }, 6, {}, {}, {}},
        {"3 s after the last event the flag drops", [](T& t) { t.advance(0.1); }, 6, {"network fine"}, {}, {}},
        {"a later bad network sends nothing by itself",
         [](T& t) { t.capture()->raiseBadNetwork(); },
         6,
         {"bad network"},
         {},
         {}},
        {"the flag drops again; no heartbeat is due before 60 s",
         [](T& t) { t.advance(20); },
         6,
         {"network fine"},
         {},
         {}},
        {"while the flag is up the regular heartbeat carries the reason",
         [](T& t) {
             // It is now 59.5 s. The pump raises the flag first; the half second then reaches the
             // heartbeat due at 60 s, which must already carry the reason.
             t.capture()->raiseBadNetwork();
             t.pump();
             t.advance(0.5);
         },
         6,
         {"bad network"},
         {"heartanchor 1 AnchorBadNetworking"},
         {}},
        {"the flag drops", [](T& t) { t.advance(3); }, 6, {"network fine"}, {}, {}},
        {"the stop: not broadcasting, not busy, the stop request",
         [](T& t) { t.stop(); },
         7,
         {"status 6>7", "stopped 2 1 300"},
         {"status/setuserstatus 1", "stop"},
         {"stopLiveStream", "finished"}},
        {"an error after the stop restarts nothing",
         [](T& t) {
             // The 3 s run past the restart delay, so a restart planned by this error would appear
             // in the engine's journal.
             t.capture()->raiseError(-5);
             t.pump();
             t.advance(3);
         },
         7,
         {},
         {},
         {}},
        {"a start that the engine confirms after the stop is no broadcast",
         [](T& t) { t.capture()->raiseStarted(); },
         7,
         {},
         {},
         {}},
        {"stopping twice: failure without a message and no second stop request",
         [](T& t) { t.stop(); },
         7,
         {"stop failed without a message"},
         {"status/setuserstatus 1"},
         {}},
        {"the timer is off: no heartbeat", [](T& t) { t.advance(61); }, 7, {}, {}, {}},
        {"leaving releases the engine and tells the service",
         [](T& t) { t.session->leaveLive(); },
         7,
         {},
         {"exit"},
         {"unsubscribe", "setErrorHandler", "release"}},
    });
    EXPECT_EQ(live->status, MVLiveStatusNotLiving);
    EXPECT_FALSE(MVProfileManager::sharedManager()->isBusy());
    ASSERT_TRUE(session->error());
    // The last error stays readable after the stop and the leave.
    EXPECT_EQ(session->error()->code, -5);
    // This stays true although the flag itself has dropped three times: it records that the one
    // extra heartbeat for a bad network has been sent.
    EXPECT_TRUE(session->hasReportBadNetworking());
}

// A refused start and an error during the push lead to the same waiting status, 5. Each new error
// starts the 2 s anew, and leaving the room cancels a restart that is still waiting.
TEST_F(AnchorSessionTest, RestartsComeTwoSecondsAfterTheLatestErrorOnlyWhileTheBroadcastLives) {
    const platform::live::LiveError refusal{-7, "refused"};
    run({
        enter(),
        {"a start the engine refuses",
         [&](T& t) {
             // The refusal is set before the start, so the session goes from 3 straight to 5 and
             // never reaches 4. The engine still journals the attempt.
             t.engine->setStartRefusal(refusal);
             t.session->startLive();
         },
         5,
         {"status 2>3", "status 3>5"},
         {"status/setuserstatus 2"},
         {"startLiveStream"}},
        {"it is asked again 2 s later, and refused again", [](T& t) { t.advance(2); }, 5, {}, {}, {"startLiveStream"}},
        {"and again, until a start is taken",
         [](T& t) {
             // The refusal is lifted before the 2 s are up, so this retry is taken. The pump lets
             // it reach the engine before the confirmation is raised. The status becomes 6, not 4,
             // even though no push had been confirmed before.
             t.engine->setStartRefusal(std::nullopt);
             t.advance(2);
             t.pump();
             t.capture()->raiseStarted();
         },
         6,
         {"status 5>6"},
         {"heartanchor 1 AnchorDidStartLive", "start"},
         {"startLiveStream"}},
        {"two errors 1 s apart",
         [](T& t) {
             // Call the first error second 0. The second comes at 1 s and causes neither a status
             // change nor another stop. The next rows look at 2 s, where nothing may happen, and
             // at 3 s, where exactly one restart is due.
             t.capture()->raiseError(-5);
             t.pump();
             t.advance(1);
             t.capture()->raiseError(-6);
         },
         5,
         {"status 6>5"},
         {},
         {"stopLiveStream", "finished"}},
        {"2 s after the first nothing restarts", [](T& t) { t.advance(1); }, 5, {}, {}, {}},
        {"2 s after the latest the one restart", [](T& t) { t.advance(1); }, 5, {}, {}, {"startLiveStream"}},
        {"an error, then the room is left before the restart",
         [](T& t) {
             // The session leaves 0.5 s after the error, so the restart would have fallen due 1.5
             // s later, well within the 3 s waited. The status stays at 5, since leaving does not
             // change it.
             t.capture()->raiseStarted();
             t.capture()->raiseError(-5);
             t.pump();
             t.advance(0.5);
             t.session->leaveLive();
             t.advance(3);
         },
         5,
         {"status 5>6", "status 6>5"},
         {"heartanchor 1 AnchorDidStartLive", "start", "exit"},
         {"stopLiveStream", "finished", "unsubscribe", "setErrorHandler", "release"}},
        {"an error told after the leave restarts nothing",
         [](T& t) {
             // Called directly on the session, because the row before has already unsubscribed
             // from the capture and released it.
             t.session->liveCaptureKit(t.session->liveKit(), platform::live::makeLiveError(-5, "late"));
             t.advance(3);
         },
         5,
         {},
         {},
         {}},
    });
    // The late error is still recorded, even though it restarts nothing.
    EXPECT_EQ(session->error()->message, "late");
}

// The session tells its screen the message, once, and shows nothing itself: the screen shows it.
TEST_F(AnchorSessionTest, ARefusedEntryTellsTheScreenTheMessageAndLeavesNoStartButton) {
    // Takes the place of the successful answer from SetUp for this test.
    service->on(apiPath("ugc/livecast/anchor/enter"), FakeReply::envelope({}, -2, "直播已结束"));
    session->createLive();
    ASSERT_TRUE(loop().runUntil([&] { return !screen->events.empty(); }));
    EXPECT_TRUE(QBToast::visibleToasts().empty());
    // Long enough for two regular heartbeats, had the timer been started by mistake.
    advance(61);
    runUntilIdle();
    EXPECT_EQ(session->status(), MVLiveAnchorStatusCreated);
    // Comparing the whole list proves both that the message came once and that no info or status
    // call came with it.
    EXPECT_EQ(screen->events, std::vector<std::string>{"failure 直播已结束"});
    EXPECT_EQ(log->fresh(), std::vector<std::string>{"anchor/enter"});
    EXPECT_TRUE(engine->journal().texts().empty());
}

TEST_F(AnchorSessionTest, AChannelThatComesAfterTheRoomWasLeftOpensNothing) {
    // The held answer carries a proper channel, so the only reason not to open the preview is that
    // the room was left.
    service->on(apiPath("ugc/livecast/anchor/enter"),
                FakeReply::envelope({{"ent", {{"channel", channelJson(kPush, kPull)}}}}).heldUntilReleased());
    session->createLive();
    // The counts fix the order: at 1 the entry has reached the service and is held, at 2 the exit
    // has arrived too. Only then is the channel let go, so it cannot overtake the leave.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    session->leaveLive();
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 2; }));
    service->releaseHeld();
    // The answer lands, and half a minute passes.
    ASSERT_TRUE(testing_support::waitForAnswers());
    // One second past the heartbeat interval, so a timer started by the late channel would have
    // sent a request.
    advance(31);
    runUntilIdle();
    EXPECT_EQ(session->status(), MVLiveAnchorStatusCreated);
    EXPECT_TRUE(screen->events.empty());
    auto requests = log->fresh();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string>{"anchor/enter", "exit"}));
    EXPECT_TRUE(engine->journal().texts().empty());
}

} // namespace anchor_session_test

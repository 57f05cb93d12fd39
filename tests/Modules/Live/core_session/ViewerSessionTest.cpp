// A viewer's room session against the scriptable player and the loopback fake: entering, the room's start and stop
// messages, breaks and replays, the heartbeat's view of the broadcast, the free watching time and refused entries.

#include "Modules/LiveSession/LiveSessionSupport.h"
#include "Modules/ShellTest.h"

#include "Live/MVLiveViewerSession.h"
#include "Live/MVNetEaseLivePlayerSingleton.h"

#include "Chat/MVChatManager.h"
#include "Interface/Toast/QBToast.h"

#include "support/FakeLiveEngine.h"

#include "platform/NotificationCenter.h"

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
using testing_support::FakeLivePlayerEngine;
using testing_support::FakeReply;

// Named, not anonymous: the suites share unity batches.
namespace spectator_session_test {

// Drives a room session from three sides (replies set on the fake service, events raised on the
// fake player, chat messages posted as notifications) and compares what comes out. The fixture
// installs the fakes before it opens the session. SpectatorScreen collects delegate calls,
// RequestLog the requests, and the engine's journal the players made and shut down. The long
// scenarios are tables of Row that run() plays in order on one session, so a row starts from the
// state and clock time its predecessor left. The other tests drive a session step by step, some
// with rooms of their own.
constexpr double kStart = 1700000000.0;
constexpr int64_t kStudent = 10001;
constexpr int64_t kRoom = 8002;
constexpr char kPull[] = "rtmp://127.0.0.1:1935/live/live_8002";
constexpr char kPullAgain[] = "rtmp://127.0.0.1:1935/live/live_8002_b";

// Turns the delegate calls into short texts in the order they come, so one comparison catches a
// wrong order as well as a missing call. Status changes read old>new: a call with status 4 and old
// 3 becomes "status 3>4".
class SpectatorScreen final : public MVLiveSpectatorSessionDelegate {
public:
    void infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) override {
        // The count is read from the session's live during the call, so the text holds what a
        // screen would find at that moment.
        events.push_back("info " + std::to_string(session->live()->inLiveCount));
    }
    void userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>&) override { events.push_back("removed"); }
    void failureAtSession(const std::shared_ptr<MVLiveBaseSession>&, const std::string& message) override {
        events.push_back("failure " + message);
    }
    void sessionNeedBuy(const std::shared_ptr<MVLiveSpectatorSession>& session) override {
        // Two texts, so that a test sees whether the viewer was still in the room when payment was
        // asked for. The tests expect the plain one: the session is out of the room before it
        // calls.
        events.push_back(session->isInRoom() ? "need buy in the room" : "need buy");
    }
    void sessionStatusChangedWithStatusOldStatus(const std::shared_ptr<MVLiveSpectatorSession>&, int64_t status,
                                                 int64_t old) override {
        events.push_back("status " + std::to_string(old) + ">" + std::to_string(status));
    }

    std::vector<std::string> events;
};

// Builds a message addressed to the test room by chatType and dialogId. The content is JSON dumped
// to text; a literal {} gives a null value, so the stop messages below carry just the text null.
std::shared_ptr<MVChatMessage> roomMessage(int64_t type, const json& content) {
    auto message = MVChatMessage::create();
    message->chatType = MVChatTypeLiveGroup;
    message->dialogId = kRoom;
    message->messageType = type;
    message->content = content.dump();
    return message;
}

// Posts the message the way the chat manager announces received ones. The payload must be a shared
// list of messages even for a single one, because that is the type receivers unpack.
void deliver(const std::shared_ptr<MVChatMessage>& message) {
    platform::NotificationCenter::defaultCenter().post(
        kMVChatManagerLiveGroupMessageReceiveNotification,
        std::make_shared<MVLiveBaseSession::Messages>(MVLiveBaseSession::Messages{message}));
}

// The service's answer to an entry. tip is the free watching time in seconds, which the session
// reports as audition(), with 0 for no limit; state 1 means the broadcast runs and 2 that it does
// not. The livecn of 4 is the viewer count behind the "info 4" events.
json enterReply(int64_t tip, int64_t state) {
    return {{"ent",
             {{"tip", tip},
              {"info", {{"lid", kRoom}, {"livecn", 4}, {"state", state}}},
              {"channel", channelJson("", kPull)}}},
            {"ext", {{"isfollowed", true}}}};
}

class SpectatorSessionTest : public ShellTest {
public:
    using ShellTest::advance;

    // One step of a scenario: act runs, then status, events, requests and player must match
    // exactly. An empty list is a claim too: nothing of that kind may have happened during the
    // step.
    struct Row {
        const char* what;
        std::function<void(SpectatorSessionTest&)> act;
        int64_t status;
        std::vector<std::string> events;
        // In any order: requests sent together may reach the service either way round.
        std::vector<std::string> requests;
        // Players made and shut down.
        std::vector<std::string> player;
    };

    // The engine and the default replies are in place before open() makes the session. By default
    // the entry has no time limit and finds a running broadcast, and heartbeats confirm it; tests
    // override single paths with another on().
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kStudent;
        account->userSignIn = true;
        window = live_session_test::makeWindow();
        engine = FakeLivePlayerEngine::create();
        MVNetEaseLivePlayerSingleton::setEngine(engine);
        service->on(apiPath("ugc/livecast/enter"), FakeReply::envelope(enterReply(0, 1)));
        service->on(apiPath("ugc/livecast/heartuser"),
                    FakeReply::envelope({{"ent", {{"state", 1}, {"channel", channelJson("", kPull)}}}}));
        service->on(apiPath("ugc/livecast/exit"), FakeReply::envelope());
        // The model starts with ids alone. The viewer count that the first row expects comes from
        // the entry's answer.
        live = MVLiveModel::create();
        live->liveId = kRoom;
        live->ownerId = 20002;
        session = open();
        log = std::make_unique<RequestLog>(*service);
    }
    // Leaves first, so a room still open ends its heartbeats and its player, and then lets the
    // engine's thread and the loop finish before the session goes. For a test that has already
    // left this sends nothing more, as a second leave tells the service nothing.
    void TearDown() override {
        if (session)
            session->LeaveLiveRoom();
        advance(10);
        engine->thread()->drain();
        session.reset();
        runUntilIdle();
        window.reset();
        ShellTest::TearDown();
    }

    // Makes a further session on the same live and the same screen. Tests that open several rooms
    // therefore clear the screen's events between them, or one case would see the texts of the
    // last.
    std::shared_ptr<MVLiveSpectatorSession> open() {
        auto made = MVLiveSpectatorSession::initWithLive(live);
        made->setDelegate(screen);
        return made;
    }
    // Everything the player raised reaches the session.
    void pump() {
        // An event raised on the engine's thread is handled on the loop, and handling it may give
        // the engine new work. One round would miss what that work raises, hence several.
        for (int i = 0; i < 3; ++i) {
            engine->thread()->drain();
            runUntilIdle();
        }
    }
    // Raises the end of playback on the latest player. The session takes this as a break while the
    // broadcast runs, and as the real end once the broadcast has stopped.
    void finish() {
        if (auto player = engine->lastPlayer())
            player->raiseFinished();
        pump();
    }
    // Without a scripted first picture a new player stays silent, so the session remains
    // connecting until frame() is called. The script is copied, changed and set back, and governs
    // the players from then on.
    void noAutoFrames() {
        auto script = engine->script();
        script.firstFrame.reset();
        engine->setScript(script);
    }
    void frame() {
        engine->lastPlayer()->raiseFirstFrame();
        pump();
    }
    // Seconds from the clock's start.
    void advanceTo(double seconds) { advance(kStart + seconds - platform::now()); }
    // Replaces the heartbeat's answer from the next request on; nothing is sent by this call
    // itself.
    void heartbeatSays(int64_t state, const char* pull) {
        service->on(apiPath("ugc/livecast/heartuser"),
                    FakeReply::envelope({{"ent", {{"state", state}, {"channel", channelJson("", pull)}}}}));
    }
    // Returns the players made and shut down since the last call, in order. Other journal entries
    // are left out but still counted as seen, because playerSeen indexes the whole journal.
    std::vector<std::string> freshPlayerCalls() {
        const auto all = engine->journal().texts();
        std::vector<std::string> out;
        for (size_t i = playerSeen; i < all.size(); ++i)
            if (all[i].rfind("makePlayer", 0) == 0 || all[i].rfind("shutdown", 0) == 0)
                out.push_back(all[i]);
        playerSeen = all.size();
        return out;
    }

    // Plays the rows on the one session. Each comparison also empties what it compared, so
    // whatever a step causes too late shows up as an unexpected entry in a later row.
    void run(const std::vector<Row>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            row.act(*this);
            // Waits for at least as much as the row expects, for at most 3 seconds; the exact
            // comparison follows below. A row that expects no change passes this wait at once, so
            // the two steps after it are what give an unwanted effect time to appear.
            loop().runUntil(
                [&] {
                    return session->status() == row.status && screen->events.size() >= row.events.size() &&
                           log->pending() >= row.requests.size();
                },
                3);
            // Every answer handed on before the clock moves: one still on its way would be taken for a lost one.
            EXPECT_TRUE(testing_support::waitForAnswers());
            pump();
            auto requests = row.requests;
            std::sort(requests.begin(), requests.end());
            // Both lists are sorted because requests have no fixed order. The events and player
            // calls stay unsorted: there the order is part of the expectation.
            auto sent = log->fresh();
            std::sort(sent.begin(), sent.end());
            EXPECT_EQ(session->status(), row.status);
            EXPECT_EQ(std::exchange(screen->events, {}), row.events);
            EXPECT_EQ(sent, requests);
            EXPECT_EQ(freshPlayerCalls(), row.player);
        }
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<FakeLivePlayerEngine> engine;
    std::shared_ptr<MVLiveModel> live;
    std::shared_ptr<MVLiveSpectatorSession> session;
    std::shared_ptr<SpectatorScreen> screen = std::make_shared<SpectatorScreen>();
    std::unique_ptr<RequestLog> log;
    size_t playerSeen = 0;
};

using Row = SpectatorSessionTest::Row;
using T = SpectatorSessionTest;

// Texts as the engine's journal writes them, with the address included, so a row also proves which
// channel was played.
const std::string kMake = std::string("makePlayer ") + kPull;
const std::string kShut = std::string("shutdown ") + kPull;
const std::string kMakeAgain = std::string("makePlayer ") + kPullAgain;
const std::string kShutAgain = std::string("shutdown ") + kPullAgain;

// The first row of the scenarios: it takes the session from 0 to 2. The count event comes before
// the status change, and the heartbeat goes out at once instead of waiting a minute.
Row enter() {
    return {"the entry of a running broadcast: play, the first heartbeat, the timer",
            [](T& t) { t.session->enterLiveRoomAndWatchLiveIfCan(); },
            MVLiveSpectatorStatusConnecting,
            {"info 4", "status 0>2"},
            {"enter", "heartuser 1"},
            {kMake}};
}

// Lets the scripted picture arrive, 0.1 s after playing began. The session then sends a heartbeat
// out of turn, with a reason. The target differs with the history: 2 leads to 3, but 4, the state
// after a break, leads to 5.
Row firstFrame(int64_t from, int64_t to) {
    return {"a picture",
            [](T& t) { t.advance(0.1); },
            to,
            {"status " + std::to_string(from) + ">" + std::to_string(to)},
            {"heartuser 1 SpectatorDidWatchLive"},
            {}};
}

// Statuses as the rows show them: 0 opened, 2 connecting, 3 watching, 4 broken off, 5 watching
// again after a replay, 6 stopped but still playing out, 7 ended.
TEST_F(SpectatorSessionTest, WatchingThroughBreaksStopsAndStartsAndTheHeartbeatsView) {
    EXPECT_EQ(session->status(), MVLiveSpectatorStatusInitial);
    // The session is the player kit's delegate. That is why a later row can hand it a finish
    // directly through livePlayerKitDidFinish.
    EXPECT_EQ(session->liveKit()->delegate(), session);
    // The clock starts on a whole second; every time below is counted from it.
    run({
        enter(),
        firstFrame(2, 3),
        {"the playback breaks", [](T& t) { t.finish(); }, 4, {"status 3>4"}, {}, {}},
        {"1.9 s later nothing", [](T& t) { t.advance(1.9); }, 4, {}, {}, {}},
        {"2 s after the break it plays again",
         [](T& t) {
             // 1.9 s and 0.1 s make up the 2 s delay. The old player is kept until then: its
             // shutdown and the new player come together, while the status stays 4 until a picture
             // arrives.
             t.advance(0.1);
             t.pump();
         },
         4,
         {},
         {},
         {kShut, kMake}},
        firstFrame(4, 5),
        {"the stop in state 5 releases the player at once",
         [](T&) { deliver(roomMessage(1102, {})); },
         7,
         {"status 5>7"},
         {},
         {kShut}},
        {"the start message plays its own channel",
         [](T&) {
             // The address comes from the message, not from the entry, so the player is made for
             // the second channel.
             deliver(roomMessage(1101, {{"channel", channelJson("", kPullAgain)}}));
         },
         2,
         {"status 7>2"},
         {},
         {kMakeAgain}},
        firstFrame(2, 3),
        {"the stop while watching lets the player play out",
         [](T&) { deliver(roomMessage(1102, {})); },
         6,
         {"status 3>6"},
         {},
         {}},
        {"its end ends the watching", [](T& t) { t.finish(); }, 7, {"status 6>7"}, {}, {kShutAgain}},
        {"a finish once it has ended mends nothing",
         [](T& t) {
             // With the broadcast ended there is nothing to replay; 2.5 s goes past the 2 s at
             // which a replay would have made a player.
             t.session->livePlayerKitDidFinish(t.session->liveKit());
             t.advance(2.5);
         },
         7,
         {},
         {},
         {}},
        {"the heartbeat a minute after the first finds a start that was missed",
         [](T& t) {
             // From here on pictures come when the test says.
             t.noAutoFrames();
             // The advances so far add up to 4.8 s, so this moves on by about 55.8 s. The
             // heartbeat reports state 2, what the session believes when it sends; the answer says
             // 1 and brings the channel that is then played.
             t.advanceTo(60.6);
         },
         2,
         {"status 7>2"},
         {"heartuser 2"},
         {kMake}},
        {"a break before any picture stays connecting and still plays again",
         [](T& t) {
             t.finish();
             t.advance(2);
             t.pump();
         },
         2,
         {},
         {},
         {kShut, kMake}},
        {"a break, then a start message before the replay: only the start plays",
         [](T& t) {
             // The break schedules a replay, but the start message makes a player at once and must
             // cancel it. If the replay still ran, a second shutdown and makePlayer would appear
             // within the 2.5 s.
             t.finish();
             deliver(roomMessage(1101, {{"channel", channelJson("", kPullAgain)}}));
             t.pump();
             t.advance(2.5);
             t.pump();
         },
         2,
         {},
         {},
         {kShut, kMakeAgain}},
        {"a picture", [](T& t) { t.frame(); }, 3, {"status 2>3"}, {"heartuser 1 SpectatorDidWatchLive"}, {}},
        {"the heartbeat finds the broadcast over without a stop message",
         [](T& t) {
             // The request still says 1 because it leaves before the answer is known. The answer
             // then counts like a stop message while watching: the player plays out in 6.
             t.heartbeatSays(2, kPull);
             t.advanceTo(120.6);
         },
         6,
         {"status 3>6"},
         {"heartuser 1"},
         {}},
        {"the player's end then ends it", [](T& t) { t.finish(); }, 7, {"status 6>7"}, {}, {kShutAgain}},
        {"leaving tells the service once",
         [](T& t) { t.session->LeaveLiveRoom(), t.session->LeaveLiveRoom(); },
         7,
         {},
         {"exit"},
         {}},
        {"outside the room a start message plays nothing and no heartbeat goes out",
         [](T& t) {
             // Having left, the session ignores the message although it names a playable channel;
             // 61 s is longer than the heartbeat's interval.
             deliver(roomMessage(1101, {{"channel", channelJson("", kPull)}}));
             t.advance(61);
         },
         7,
         {},
         {},
         {}},
    });
    EXPECT_FALSE(session->isInRoom());
    EXPECT_TRUE(session->isFollowed());
    // Later pictures do not move this time: it is still that of the first one, 0.1 s after the
    // clock's start.
    EXPECT_EQ(session->firstWatchTime(), 1700000000.1);
}

TEST_F(SpectatorSessionTest, AReplayRunsOnlyWhileTheViewerIsInTheRoomAndTheBreakIsTheLatest) {
    run({
        enter(),
        firstFrame(2, 3),
        {"a break, then the stop message before the replay",
         [](T& t) {
             // The stop comes while a replay is pending. It shuts the player and ends the session,
             // and no makePlayer follows when the 2 s run out.
             t.finish();
             deliver(roomMessage(1102, {}));
             t.advance(2.5);
         },
         7,
         {"status 3>4", "status 4>7"},
         {},
         {kShut}},
        {"the start message; from here on pictures come when the test says",
         [](T& t) {
             t.noAutoFrames();
             deliver(roomMessage(1101, {{"channel", channelJson("", kPull)}}));
         },
         2,
         {"status 7>2"},
         {},
         {kMake}},
        {"two breaks 1 s apart replay once, 2 s after the latest",
         [](T& t) {
             // Counted from the first break, the second comes at 1 s and this step ends at 2.5 s.
             // That is past the first break's 2 s but short of the second's 3 s, so nothing may
             // play yet; the next row adds the missing 0.5 s.
             t.finish();
             t.advance(1);
             t.finish();
             t.advance(1.5);
             t.pump();
         },
         2,
         {},
         {},
         {}},
        {"the one replay", [](T& t) { t.advance(0.5), t.pump(); }, 2, {}, {}, {kShut, kMake}},
        {"a break, then the viewer leaves before the replay",
         [](T& t) {
             // Leaving shuts the player and drops the pending replay. The status stays 2, as
             // leaving is no status change.
             t.finish();
             t.session->LeaveLiveRoom();
             t.advance(3);
             t.pump();
         },
         2,
         {},
         {"exit"},
         {kShut}},
    });
}

TEST_F(SpectatorSessionTest, TheFreeTimeRunsFromTheFirstPictureAndAsksForPaymentOnce) {
    service->on(apiPath("ugc/livecast/enter"), FakeReply::envelope(enterReply(300, 1)));
    // The first picture comes 0.1 s after playing begins: on the whole second T.
    advance(0.9);
    // Entering at 0.9 s puts the picture at 1.0 s, a whole second. The timer starts with the entry
    // and ticks every half second, which fixes the tick times given below.
    const double firstPicture = platform::now() + 0.1;
    session->enterLiveRoomAndWatchLiveIfCan();
    ASSERT_TRUE(loop().runUntil([&] { return session->status() == MVLiveSpectatorStatusConnecting; }));
    advance(0.1);
    pump();
    ASSERT_EQ(session->status(), MVLiveSpectatorStatusWatching);
    EXPECT_EQ(session->firstWatchTime(), firstPicture);
    EXPECT_EQ(session->audition(), 300);
    // Matches the plain text exactly, so a request for payment made while still in the room would
    // not be counted and would fail the test.
    auto needs = [&] { return std::count(screen->events.begin(), screen->events.end(), "need buy"); };

    // The timer ticks at T + k + 0.4 and T + k + 0.9: the tick at T + 300.9 finds 300 s, not more.
    advance(300.9);
    pump();
    EXPECT_EQ(needs(), 0);
    EXPECT_TRUE(session->isInRoom());
    // The next tick, at T + 301.4, finds 301 whole seconds, more than the 300 allowed: the session
    // leaves and asks.
    advance(0.5);
    pump();
    EXPECT_EQ(needs(), 1);
    EXPECT_FALSE(session->isInRoom());
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath("ugc/livecast/exit")).size() == 1; }));
    advance(120);
    pump();
    EXPECT_EQ(needs(), 1);

    // Paid: a new entry keeps the first picture's time, so its own free time is already over at its first tick.
    session->enterLiveRoomAndWatchLiveIfCan();
    ASSERT_TRUE(loop().runUntil([&] { return session->isInRoom(); }));
    advance(0.5);
    pump();
    EXPECT_EQ(needs(), 2);
    EXPECT_EQ(session->firstWatchTime(), firstPicture);
    EXPECT_FALSE(session->isInRoom());
    EXPECT_EQ(engine->livingPlayers(), 0u);
}

TEST_F(SpectatorSessionTest, WithoutAFreeTimeLimitNothingAsksForPayment) {
    session->enterLiveRoomAndWatchLiveIfCan();
    ASSERT_TRUE(loop().runUntil([&] { return session->status() == MVLiveSpectatorStatusConnecting; }));
    advance(0.1);
    pump();
    ASSERT_EQ(session->status(), MVLiveSpectatorStatusWatching);
    advance(3600);
    pump();
    EXPECT_EQ(std::count(screen->events.begin(), screen->events.end(), "need buy"), 0);
    EXPECT_TRUE(session->isInRoom());
}

// The refusal's message goes to the screen (before a removal), which shows it; the session shows nothing itself.
TEST_F(SpectatorSessionTest, ARefusedEntryLeavesTheViewerOutside) {
    struct Case {
        const char* name;
        FakeReply reply;
        std::vector<std::string> events;
    };
    // The service's code decides the events: 3 asks for payment without passing its message on, 2
    // reports the message and then the removal, and another code such as 9 gives the message
    // alone.
    const Case cases[] = {
        {"the live must be bought", FakeReply::envelope({}, 3, "请先购买"), {"need buy"}},
        {"removed from the room", FakeReply::envelope({}, 2, "您已被移出"), {"failure 您已被移出", "removed"}},
        {"another refusal", FakeReply::envelope({}, 9, "直播不存在"), {"failure 直播不存在"}},
        // A transport status is no refusal of the service, whatever its number.
        {"the transport fails", FakeReply::text("busy").withStatus(503), {"failure 服务器处理失败: 503"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->on(apiPath("ugc/livecast/enter"), c.reply);
        // Emptied per case, so a count of 1 means this room's entry and nothing else.
        service->clearLog();
        auto room = open();
        room->enterLiveRoomAndWatchLiveIfCan();
        ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
        ASSERT_TRUE(loop().runUntil([&] { return !screen->events.empty(); }, 3));
        EXPECT_TRUE(QBToast::visibleToasts().empty());
        // Longer than a heartbeat's interval: a session that had started its timer in spite of the
        // refusal would send a second request here.
        advance(61);
        pump();
        EXPECT_EQ(std::exchange(screen->events, {}), c.events);
        EXPECT_EQ(room->status(), MVLiveSpectatorStatusInitial);
        EXPECT_FALSE(room->isInRoom());
        EXPECT_EQ(service->requestCount(), 1u) << "no heartbeat";
        EXPECT_FALSE(room->timeHolder().timer() && room->timeHolder().timer()->isValid());
        EXPECT_EQ(engine->livingPlayers(), 0u);
    }
}

TEST_F(SpectatorSessionTest, AnswersThatArriveAfterTheViewerLeftPlayNothing) {
    struct Case {
        const char* name;
        const char* path;
        FakeReply reply;
        bool enterFirst;
    };
    const Case cases[] = {
        {"the entry", "ugc/livecast/enter", FakeReply::envelope(enterReply(0, 1)).heldUntilReleased(), false},
        {"a heartbeat saying the broadcast runs", "ugc/livecast/heartuser",
         FakeReply::envelope({{"ent", {{"state", 1}, {"channel", channelJson("", kPull)}}}}).heldUntilReleased(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The broadcast is not running, so an entry that is answered leads to waiting and makes no
        // player. In the first case the next line replaces this reply with the held one, so the
        // two must stay in this order.
        service->on(apiPath("ugc/livecast/enter"), FakeReply::envelope(enterReply(0, 2)));
        service->on(apiPath(c.path), c.reply);
        auto room = open();
        if (c.enterFirst) {
            room->enterLiveRoomAndWatchLiveIfCan();
            ASSERT_TRUE(loop().runUntil([&] { return room->status() == MVLiveSpectatorStatusWaiting; }));
        } else {
            room->enterLiveRoomAndWatchLiveIfCan();
        }
        // The viewer must leave after the request is in and before its answer; leaving earlier
        // would test nothing about late answers.
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(apiPath(c.path)).size() >= 1; }));
        room->LeaveLiveRoom();
        service->releaseHeld();
        ASSERT_TRUE(testing_support::waitForAnswers());
        advance(61);
        pump();
        EXPECT_FALSE(room->isInRoom());
        EXPECT_NE(room->status(), MVLiveSpectatorStatusConnecting);
        EXPECT_EQ(freshPlayerCalls(), std::vector<std::string>{});
        EXPECT_FALSE(room->timeHolder().timer() && room->timeHolder().timer()->isValid()) << "no heartbeats";
        screen->events.clear();
        room.reset();
        runUntilIdle();
    }
}

// On a slow network the room's information, refetched as the screen opens, may come after the entry or a count
// message though the service counted it before them: the bar said 0 with the viewer in the room.
TEST_F(SpectatorSessionTest, ARefetchAnsweredLateKeepsTheNewerCountOfTheEntryOrTheRoom) {
    struct Case {
        const char* name;
        bool holdInfo;
        std::function<void(SpectatorSessionTest&)> meanwhile;
        int64_t count;
    };
    const Case cases[] = {
        {"the refetch comes after the entry", true, [](SpectatorSessionTest&) {}, 4},
        {"the refetch comes after a count message", true,
         [](SpectatorSessionTest&) {
             deliver(roomMessage(MVLiveMessageTypeInLiveCount, {{"livecn", 5}}));
         },
         5},
        {"the entry comes after the refetch replaced the live", false, [](SpectatorSessionTest&) {}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = FakeReply::envelope({{"ent", {{"info", {{"lid", kRoom}, {"livecn", 0}, {"state", 1}}}}}});
        service->on(apiPath("ugc/livecast/get/info"), c.holdInfo ? info.heldUntilReleased() : info);
        auto entry = FakeReply::envelope(enterReply(0, 1));
        service->on(apiPath("ugc/livecast/enter"), c.holdInfo ? entry : entry.heldUntilReleased());
        // The cases share one live, and an entry or a message writes its count there; without the
        // reset a case could pass on the count of the one before.
        live->inLiveCount = 0;
        // The service's log runs on through the cases, so a new request is recognised by the
        // number growing past this one.
        const size_t heldBefore =
            service->requestsTo(apiPath(c.holdInfo ? "ugc/livecast/get/info" : "ugc/livecast/enter")).size();
        auto room = open();
        // A refetch puts a new live object into the session. Comparing with this one tells when
        // the refetch has been applied.
        const auto opened = room->live();
        room->enterLiveRoomAndWatchLiveIfCan();
        room->updateLive();
        if (c.holdInfo) {
            ASSERT_TRUE(loop().runUntil([&] { return room->isInRoom(); }));
            c.meanwhile(*this);
        } else {
            ASSERT_TRUE(loop().runUntil([&] { return room->live() != opened; }));
        }
        // A reply is let go only once its request is in: one released before would be held for good.
        const auto held = apiPath(c.holdInfo ? "ugc/livecast/get/info" : "ugc/livecast/enter");
        ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(held).size() > heldBefore; }));
        service->releaseHeld();
        ASSERT_TRUE(loop().runUntil([&] { return room->isInRoom() && room->live() != opened; }));
        ASSERT_TRUE(testing_support::waitForAnswers());
        pump();
        EXPECT_EQ(room->live()->inLiveCount, c.count);
        // Searched from the back: earlier texts may hold an older count, but the last one is what
        // stays on the screen.
        const auto told = std::find_if(screen->events.rbegin(), screen->events.rend(),
                                       [](const std::string& event) { return event.rfind("info ", 0) == 0; });
        ASSERT_NE(told, screen->events.rend());
        EXPECT_EQ(*told, "info " + std::to_string(c.count)) << "what the screen was told last";
        room->LeaveLiveRoom();
        advance(10);
        pump();
        screen->events.clear();
        room.reset();
        runUntilIdle();
    }
}

TEST_F(SpectatorSessionTest, AStartMessageThatIsNoJsonPlaysNothing) {
    service->on(apiPath("ugc/livecast/enter"), FakeReply::envelope(enterReply(0, 2)));
    // The heartbeat the entry sends goes unanswered: its answer that the broadcast runs would play it.
    service->on(
        apiPath("ugc/livecast/heartuser"),
        FakeReply::envelope({{"ent", {{"state", 1}, {"channel", channelJson("", kPull)}}}}).heldUntilReleased());
    session->enterLiveRoomAndWatchLiveIfCan();
    ASSERT_TRUE(loop().runUntil([&] { return session->status() == MVLiveSpectatorStatusWaiting; }));
    // 100000 arrays inside one another with no object among them, so there is no channel to find
    // however far it is read.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (const std::string& content : {std::string("\xff\xfe{\"channel\""), deep}) {
        // Built by hand because roomMessage() dumps a JSON value and so cannot carry broken bytes
        // as they are.
        auto message = MVChatMessage::create();
        message->chatType = MVChatTypeLiveGroup;
        message->dialogId = kRoom;
        message->messageType = MVLiveMessageTypeLiveStarted;
        message->content = content;
        deliver(message);
        pump();
        // The broadcast runs, but there is no address to play.
        EXPECT_EQ(session->status(), MVLiveSpectatorStatusConnecting);
        // A channel is still set, but with an empty address, and for that no player is made.
        ASSERT_TRUE(session->channel());
        EXPECT_EQ(session->channel()->playURLString(), "");
        EXPECT_EQ(freshPlayerCalls(), std::vector<std::string>{});
    }
    EXPECT_TRUE(live->isLiving());
}

} // namespace spectator_session_test

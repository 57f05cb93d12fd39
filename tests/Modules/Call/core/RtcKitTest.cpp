// The engine adapter against the in-process test engine: the factory by type, the engine log file, the join's
// steps, the video switches, the events passed on and dropped, the loudspeaker route, and leaves that complete
// late or after the adapter has gone.

#include "Call/MVRtcAgoraKit.h"
#include "Call/MVRtcRoomModel.h"

#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "platform/media/AudioSession.h"
#include "support/LogCapture.h"
#include "support/PlatformTest.h"
#include "support/TestRtcEngine.h"
#include "ui/View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using testing_support::TestRtcEngine;
using testing_support::TestRtcEngineFactory;
using testing_support::TestRtcHub;
using testing_support::viewOf;

namespace {

// The channel name is this id as decimal text, so SetUp registers the key under "4242" and the
// tests ask the hub for members("4242"). Changing the id or the key also means changing the
// literals in the expected journal lines.
constexpr int64_t kRoomId = 4242;
// Both user ids are also spelled out in expected events such as "join 7001" and "join 9002", so
// they can't be changed here alone.
constexpr int64_t kCallerId = 7001;
constexpr int64_t kCalleeId = 9002;
constexpr char kRoomKey[] = "k3y-of-room-4242";

// The session's side: what it heard, in order ("join 7001", "error 17" ...), and the operations it leaves out.
class RecordingSession : public MVRtcKitDelegate {
public:
    std::vector<std::string> heard;
    // Holds views, not copies, so whatever is put in must outlive the session. The tests use the
    // delegate's own selector constants.
    std::set<std::string_view> unanswered;
    // Set when any call came on another thread than the main run loop's.
    bool calledOffMain = false;

    // The flag is sticky: one call off the main run loop leaves it true however many correct calls
    // follow, so a single check at the end covers the whole test.
    void note() { calledOffMain = calledOffMain || !platform::RunLoop::main().isCurrent(); }
    // Answers yes to any selector unless it is listed in unanswered, so an event reaches heard by
    // default and a test opts out by name.
    bool respondsToSelector(std::string_view selector) const override { return !unanswered.contains(selector); }
    void userDidRejoinRoomWithUserId(int64_t userId) override {
        note();
        heard.push_back("rejoin " + std::to_string(userId));
    }
    void userDidJoinRoomWithUserId(int64_t userId) override {
        note();
        heard.push_back("join " + std::to_string(userId));
    }
    void sdkErrorWithCode(int code) override {
        note();
        heard.push_back("error " + std::to_string(code));
    }
    void sdkConnectionLostWithCode(int code) override {
        note();
        heard.push_back("lost " + std::to_string(code));
    }
    void audioMediaQuality(int quality) override {
        note();
        heard.push_back("quality " + std::to_string(quality));
    }
};

// Gives a new room each time, so a test can change one without touching another's. A calleeId of 0
// stands for a callee without an id of its own.
std::shared_ptr<MVRtcRoomModel> makeRoom(int64_t callerId = kCallerId, int64_t calleeId = kCalleeId) {
    auto room = MVRtcRoomModel::create();
    room->roomId = kRoomId;
    room->callerId = callerId;
    room->calleeId = calleeId;
    room->roomKey = kRoomKey;
    room->sdkType = "agora";
    return room;
}

// Builds the journal's text for a canvas call with the keys in the journal's order, e.g.
// setupLocalVideo {"renderMode":1,"uid":0,"view":true}. The text tells only whether a view was
// bound, so tests that care which one compare the view itself as well.
std::string canvasText(const char* operation, int64_t uid, bool view) {
    return std::string(operation) + " {\"renderMode\":1,\"uid\":" + std::to_string(uid) +
           ",\"view\":" + (view ? "true" : "false") + "}";
}

std::string muteText(const char* operation, bool mute) {
    return std::string(operation) + " {\"mute\":" + (mute ? "true" : "false") + "}";
}

// A file that can't be opened reads as an empty string, so a check that some text is absent needs
// a second check that the file had content.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each factory stands for one device with one engine, and all of them meet in the one hub, which
// knows the rooms, their keys and their members. A test makes an adapter with makeKit, acts on it,
// calls settle() to let the threads finish, then compares the engine's journal and what the
// session heard. Delays and timeouts need advance() as well, since settle() doesn't move the
// clock.
class RtcKitTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        hub = TestRtcHub::create();
        hub->setRoomKey(std::to_string(kRoomId), kRoomKey);
        factory = device("phone");
    }

    // Adapters local to a test body are destroyed before this runs, and their destruction may
    // still leave a room. Settling first lets that work end while the platform's shared state is
    // still up.
    void TearDown() override {
        settle();
        PlatformTest::TearDown();
    }

    // Each device is kept in factories so that settle() also drains its engine's thread. Using a
    // name again still gives a separate factory with its own engine.
    std::shared_ptr<TestRtcEngineFactory> device(const std::string& name) {
        auto made = std::make_shared<TestRtcEngineFactory>(hub, name);
        factories.push_back(made);
        return made;
    }

    // Uses the fixture's current factory unless another is passed. It also points queue at the new
    // adapter's queue for settle(); this covers earlier adapters too, because all of them share
    // one queue.
    std::shared_ptr<MVRtcAgoraKit> makeKit(const std::shared_ptr<RecordingSession>& session,
                                           std::shared_ptr<TestRtcEngineFactory> from = nullptr) {
        auto kit = MVRtcAgoraKit::create(session, from ? from : factory);
        queue = kit->queue();
        return kit;
    }

    // Follows whatever factory currently is, so a test that replaces factory talks to the new
    // device from then on. It goes through sharedEngine(), so tests that expect
    // sharedEngineCalls() to be 0 check that before using this helper.
    TestRtcEngine& engine() { return *std::static_pointer_cast<TestRtcEngine>(factory->sharedEngine()); }

    // Lets the adapter's queue, the engines' threads and the main run loop hand work to one another until all is
    // done (nothing here waits on the clock).
    void settle() {
        // One round follows the usual path of a join: the adapter's queue, then the engine's
        // thread, then the main run loop. Work that a later stage hands back to an earlier one is
        // picked up in the next round, so a chain that goes back more than three times would need
        // more rounds.
        for (int round = 0; round < 4; ++round) {
            if (queue)
                queue->drain();
            // Uses engine() and its null check rather than sharedEngine(), so that settling never
            // asks a factory for an engine the test hasn't used.
            for (const auto& each : factories)
                if (each->engine())
                    each->engine()->thread()->drain();
            runUntilIdle();
        }
    }

    // Gives the calls made since a journal size noted earlier. The start is clamped to the
    // journal's length, so a start past the end gives an empty list instead of an invalid
    // iterator.
    std::vector<std::string> journalFrom(size_t start) {
        auto texts = engine().journalTexts();
        return {texts.begin() + static_cast<std::ptrdiff_t>(std::min(start, texts.size())), texts.end()};
    }

    std::shared_ptr<TestRtcHub> hub;
    std::shared_ptr<TestRtcEngineFactory> factory;
    std::vector<std::shared_ptr<TestRtcEngineFactory>> factories;
    // Null until the first makeKit, which is why settle() checks it.
    platform::DispatchQueueRef queue;
    // The fixture owns both views. The adapter refers to them weakly, so a view made in a test has
    // to be kept alive there for as long as its binding is checked.
    std::shared_ptr<ui::View> localView = ui::View::create();
    std::shared_ptr<ui::View> remoteView = ui::View::create();
};

TEST_F(RtcKitTest, OnlyTheAgoraTypeHasAnAdapter) {
    // Has to come before the factory is set: with no factory there is no engine version to give,
    // and the result is empty.
    EXPECT_EQ(MVRtcAgoraKit::sdkVer(), "");
    // rtcKitWithType takes no factory, so its adapters get theirs from this static setting.
    MVRtcAgoraKit::setEngineFactory(factory);
    auto session = std::make_shared<RecordingSession>();
    const std::optional<std::string> none;
    struct Case {
        std::optional<std::string> type;
        bool adapter;
    };
    // The type has to match byte for byte: another case, a trailing space or a trailing NUL (6
    // bytes against 5) gives no adapter, and neither does an empty or absent type.
    const Case cases[] = {{"agora", true},
                          {"Agora", false},
                          {"agora ", false},
                          {"", false},
                          {"zego", false},
                          {none, false},
                          {std::string("agora\0", 6), false},
                          {"\xff\xfe", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("<none>"));
        auto kit = MVRtcKit::rtcKitWithType(c.type, session);
        EXPECT_EQ(kit != nullptr, c.adapter);
        if (kit) {
            EXPECT_NE(std::dynamic_pointer_cast<MVRtcAgoraKit>(kit), nullptr);
            EXPECT_EQ(kit->delegate.lock(), session);
        }
    }
    EXPECT_EQ(MVRtcKit::supportSdks(),
              nlohmann::json::parse(R"([{"stype":"agora","ver":"test-rtc 1.0","os":"ios","video":true}])"));
    EXPECT_EQ(MVRtcAgoraKit::sdkVer(), "test-rtc 1.0");
    EXPECT_EQ(MVRtcKit::sdkType(), "");
}

TEST_F(RtcKitTest, TheEngineLogStartsEmptyOncePerProcess) {
    const auto path = platform::Sandbox::tmp() / "agorasdk.log";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "the last run's lines\n";
    EXPECT_EQ(MVRtcAgoraKit::logFilePath(), path.string());
    // The first call in a process removes the old file as well as giving its path.
    EXPECT_FALSE(std::filesystem::exists(path));

    std::ofstream(path) << "this run's lines\n";
    EXPECT_EQ(MVRtcAgoraKit::logFilePath(), path.string());
    // Later calls only give the path. Each join asks for it, so removing the file again would lose
    // the lines already written in this run.
    EXPECT_EQ(readFile(path.string()), "this run's lines\n");

    // A new process (the shared state made again) starts it anew.
    platform::SharedInstances::resetAll();
    // Called only for its side effect of removing the file.
    MVRtcAgoraKit::logFilePath();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(RtcKitTest, AJoinSetsUpTheEngineInOrderAndJoinsOnTheQueue) {
    struct Case {
        bool isCaller, myVideo, peerVideo;
        int64_t callerId, calleeId;
        std::vector<std::string> video; // between the local canvas and the join
        // uid is what the adapter passes to joinChannel, joinedUid what the session hears back.
        // They differ only when uid is 0, where the engine picks 100000.
        int64_t uid, joinedUid;
    };
    const auto mute = [](const char* op, bool on) { return muteText(op, on); };
    const Case cases[] = {
        {true, false, false, kCallerId, kCalleeId, {}, kCallerId, kCallerId},
        {false, false, false, kCallerId, kCalleeId, {}, kCalleeId, kCalleeId},
        {true,
         true,
         false,
         kCallerId,
         kCalleeId,
         {"enableVideo {}", mute("muteLocalVideoStream", false)},
         kCallerId,
         kCallerId},
        {false,
         false,
         true,
         kCallerId,
         kCalleeId,
         {"enableVideo {}", mute("muteAllRemoteVideoStreams", false)},
         kCalleeId,
         kCalleeId},
        {true,
         true,
         true,
         kCallerId,
         kCalleeId,
         {"enableVideo {}", mute("muteLocalVideoStream", false), mute("muteAllRemoteVideoStreams", false)},
         kCallerId,
         kCallerId},
        // No id for this side: the engine gives one, and that is the one reported.
        {false, false, false, kCallerId, 0, {}, 0, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.isCaller) + std::to_string(c.myVideo) + std::to_string(c.peerVideo));
        // A new device for each case gives an engine with an empty journal, which the comparison
        // of the full journal below needs. It has to be replaced before makeKit and engine() are
        // used.
        factory = device("phone");
        auto session = std::make_shared<RecordingSession>();
        auto kit = makeKit(session);
        // Atomic because the observer sets it on the adapter's queue while the test's own thread
        // reads it.
        std::atomic<bool> joinedOnQueue{false};
        engine().setCallObserver([&](const testing_support::TestRtcCall& call) {
            if (call.operation == "joinChannel")
                joinedOnQueue = kit->queue()->isCurrent();
        });
        kit->joinRoomWithRoom(makeRoom(c.callerId, c.calleeId), c.isCaller, c.myVideo, c.peerVideo, localView,
                              remoteView);
        settle();

        std::vector<std::string> expected = {
            "setEventReceiver {\"key\":\"k3y-of-room-4242\"}",
            "setLogFile {\"path\":\"" + MVRtcAgoraKit::logFilePath() + "\"}",
            "setLogFilter {\"filter\":15}",
        };
        // With own video off, the local stream is muted here, before the canvas is set. With it
        // on, the unmute comes after the canvas and after enableVideo, as part of c.video.
        if (!c.myVideo)
            expected.push_back(mute("muteLocalVideoStream", true));
        // The period is given in milliseconds: 60000 is the 60 seconds that connectionLostPeriod()
        // reports in the lost-connection test.
        expected.push_back(R"(setParameters {"json":"{\"rtc.connection_lost_period\":60000}"})");
        expected.push_back(canvasText("setupLocalVideo", 0, true));
        expected.insert(expected.end(), c.video.begin(), c.video.end());
        expected.push_back(R"(joinChannel {"channel":"4242","info":"iPhone","key":"k3y-of-room-4242","uid":)" +
                           std::to_string(c.uid) + "}");
        EXPECT_EQ(engine().journalTexts(), expected);

        auto journal = engine().journal();
        for (const auto& call : journal)
            EXPECT_EQ(call.onMainThread, call.operation != "joinChannel") << call.operation;
        EXPECT_TRUE(joinedOnQueue);
        EXPECT_EQ(kit->queue()->label(), "MVRtcAgoraKit.queue");
        EXPECT_FALSE(session->calledOffMain);
        // Counts back from the end: joinChannel is last, the video calls come before it and the
        // local canvas before those. With both videos on the journal has 9 entries and 3 video
        // calls, so 9 - 2 - 3 gives index 4, setupLocalVideo.
        EXPECT_EQ(journal.at(journal.size() - 2 - c.video.size()).view.lock(), localView);
        EXPECT_EQ(engine().receiver(), kit);
        EXPECT_EQ(session->heard, (std::vector<std::string>{"join " + std::to_string(c.joinedUid)}));
        EXPECT_EQ(kit->isCaller(), c.isCaller);
        EXPECT_EQ(kit->enableMyVideo(), c.myVideo);
        EXPECT_EQ(kit->enablePeerVideo(), c.peerVideo);
        EXPECT_EQ(kit->enableVideoMode(), c.myVideo || c.peerVideo);
        EXPECT_EQ(kit->localView.lock(), localView);
        EXPECT_EQ(kit->remoteView.lock(), remoteView);
        // The observer refers to this round's locals, so it is removed before they go out of scope
        // and before the leave makes more engine calls.
        engine().setCallObserver({});
        // The hub is shared by all cases. A member left behind would be reported to the next
        // case's session as an extra join.
        kit->leaveRoom();
        settle();
    }
}

TEST_F(RtcKitTest, OddRoomsJoinWithTheirOwnBytesAndMissingPartsJoinNothing) {
    struct Case {
        int64_t roomId;
        std::string key;
        std::string channel;
    };
    // Covers the largest id, a negative one and 0, which counts as a real room and not as a
    // missing one. The keys hold bytes that aren't valid UTF-8, an embedded NUL and 4096
    // characters, none of which may be cut or changed on the way.
    const Case cases[] = {
        {std::numeric_limits<int64_t>::max(), "k\xff\xfe\xc0y", "9223372036854775807"},
        {-5, std::string("k\0y", 3), "-5"},
        {0, std::string(4096, 'k'), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        factory = device("phone");
        hub->setRoomKey(c.channel, c.key);
        auto session = std::make_shared<RecordingSession>();
        auto kit = makeKit(session);
        auto room = makeRoom();
        room->roomId = c.roomId;
        room->roomKey = c.key;
        kit->joinRoomWithRoom(room, true, false, false, localView, remoteView);
        settle();
        auto journal = engine().journal();
        ASSERT_EQ(journal.back().operation, "joinChannel");
        // Compares the stored argument rather than the journal's printed text, so the key is
        // checked byte for byte.
        EXPECT_EQ(journal.back().arguments.value("key", ""), c.key);
        EXPECT_EQ(journal.back().arguments.value("channel", ""), c.channel);
        EXPECT_EQ(session->heard, (std::vector<std::string>{"join 7001"}));
        kit->leaveRoom();
        settle();
    }

    // No room, or no engine to be had: nothing is held and nothing is heard.
    factory = device("unused");
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    // A null room ends the join before the adapter asks for an engine, which the count of 0 below
    // shows.
    kit->joinRoomWithRoom(nullptr, true, true, true, localView, remoteView);
    // Made without a factory, and this test sets no static one. The one set by the factory-by-type
    // test must therefore not survive into this test.
    auto orphan = MVRtcAgoraKit::create(session);
    orphan->joinRoomWithRoom(makeRoom(), true, true, true, localView, remoteView);
    settle();
    EXPECT_FALSE(kit->holdsEngine());
    EXPECT_FALSE(orphan->holdsEngine());
    EXPECT_EQ(factory->sharedEngineCalls(), 0);
    EXPECT_TRUE(session->heard.empty());
}

TEST_F(RtcKitTest, VideoSwitchesActOnlyWithAnEngineAndAChange) {
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    // Before a join nothing is held: not even the values are kept.
    kit->setEnableMyVideo(true);
    kit->setEnablePeerVideo(true);
    kit->setEnableVideoMode(true);
    EXPECT_FALSE(kit->enableMyVideo());
    EXPECT_FALSE(kit->enablePeerVideo());
    EXPECT_FALSE(kit->enableVideoMode());
    EXPECT_EQ(factory->sharedEngineCalls(), 0);

    kit->joinRoomWithRoom(makeRoom(), true, false, false, localView, remoteView);
    settle();
    EXPECT_TRUE(engine().journalTexts("enableVideo").empty());

    enum Which { Mine, Peer };
    struct Step {
        Which which;
        bool on;
        std::vector<std::string> calls;
        bool mode;
    };
    // The steps build on one another. Step 2 turns the first video on, so enableVideo comes first;
    // step 4 adds the peer's and needs only the unmute. Step 5 turns own video off but the mode
    // stays on for the peer, and step 6 turns off the last one, so disableVideo comes before the
    // mute. Repeating a value, as in steps 0, 1 and 3, makes no call.
    const Step steps[] = {
        {Mine, false, {}, false},
        {Peer, false, {}, false},
        {Mine, true, {"enableVideo {}", muteText("muteLocalVideoStream", false)}, true},
        {Mine, true, {}, true},
        {Peer, true, {muteText("muteAllRemoteVideoStreams", false)}, true},
        {Mine, false, {muteText("muteLocalVideoStream", true)}, true},
        {Peer, false, {"disableVideo {}", muteText("muteAllRemoteVideoStreams", true)}, false},
        {Peer, true, {"enableVideo {}", muteText("muteAllRemoteVideoStreams", false)}, true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& step = steps[i];
        SCOPED_TRACE(i);
        size_t start = engine().journal().size();
        if (step.which == Mine)
            kit->setEnableMyVideo(step.on);
        else
            kit->setEnablePeerVideo(step.on);
        // There is no settle() between the switch and this check: the setter has to reach the
        // engine before it returns.
        EXPECT_EQ(journalFrom(start), step.calls);
        EXPECT_EQ(kit->enableVideoMode(), step.mode);
        EXPECT_EQ(engine().videoEnabled(), step.mode);
    }

    // Once the leave has completed the engine is let go and the switches do nothing again.
    kit->leaveRoom();
    settle();
    EXPECT_FALSE(kit->holdsEngine());
    size_t start = engine().journal().size();
    kit->setEnablePeerVideo(false);
    kit->switchCamera();
    EXPECT_TRUE(journalFrom(start).empty());
    // The value from the last step stays as it was, because without an engine the setter ignores
    // the false just passed.
    EXPECT_TRUE(kit->enablePeerVideo());
}

TEST_F(RtcKitTest, EngineErrorsAndWarningsReachTheSessionByTheServiceNumbers) {
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    kit->joinRoomWithRoom(makeRoom(), true, false, false, localView, remoteView);
    settle();
    // Drops the adapter's own "join 7001", so that each check below sees only the event it caused.
    session->heard.clear();

    // Each of the engine's errors reaches the session by the service's number; the warning as a loss.
    using platform::rtc::RtcError;
    const std::pair<RtcError, std::string> errors[] = {
        {RtcError::JoinRejected, "error 17"},
        {RtcError::NoSuchChannel, "error 102"},
        {RtcError::InvalidKey, "error 110"},
        {RtcError::MediaEngine, "error 1001"},
    };
    for (const auto& [error, heard] : errors) {
        SCOPED_TRACE(heard);
        session->heard.clear();
        engine().sendError(error);
        runUntilIdle();
        EXPECT_EQ(session->heard, std::vector<std::string>{heard});
    }
    session->heard.clear();
    engine().sendWarning(platform::rtc::RtcWarning::ConnectionLost);
    runUntilIdle();
    EXPECT_EQ(session->heard, std::vector<std::string>{"lost 106"});

    // A session that leaves an operation out is not told it.
    session->heard.clear();
    session->unanswered = {MVRtcKitDelegate::kSdkErrorSelector, MVRtcKitDelegate::kAudioMediaQualitySelector};
    engine().sendError(platform::rtc::RtcError::JoinRejected);
    // Lets a quality interval pass, so that a quality report would also be due while its selector
    // is unanswered.
    advance(TestRtcHub::kQualityInterval);
    // Sent last and still answered: hearing it shows that the events are being delivered and that
    // the silence before it comes from the selectors.
    engine().sendWarning(platform::rtc::RtcWarning::ConnectionLost);
    runUntilIdle();
    EXPECT_EQ(session->heard, (std::vector<std::string>{"lost 106"}));
}

TEST_F(RtcKitTest, ALostConnectionComesBackOrEndsAfterSixtySeconds) {
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    // Joins as the callee, so the adapter's own id in the events is 9002.
    kit->joinRoomWithRoom(makeRoom(), false, false, false, localView, remoteView);
    settle();
    EXPECT_EQ(engine().connectionLostPeriod(), 60);
    engine().setQuality(3);
    advance(TestRtcHub::kQualityInterval);
    EXPECT_EQ(session->heard, (std::vector<std::string>{"join 9002", "quality 3"}));

    session->heard.clear();
    engine().interrupt();
    // 30 seconds is inside the 60-second period, so the restore brings the call back as a rejoin
    // instead of an error.
    advance(30);
    engine().restore();
    runUntilIdle();
    // Only the first and last events are fixed, which leaves room for others during the 30
    // seconds.
    EXPECT_EQ(session->heard.front(), "lost 106");
    EXPECT_EQ(session->heard.back(), "rejoin 9002");

    session->heard.clear();
    engine().interrupt();
    // Checks the limit from both sides: no error at 59.5 seconds, one at 60. It also shows that
    // the count starts again with each interruption, since the 30 seconds from before would
    // otherwise have ended this one early.
    advance(59.5);
    EXPECT_EQ(std::count(session->heard.begin(), session->heard.end(), "error -2033"), 0);
    advance(0.5);
    EXPECT_EQ(std::count(session->heard.begin(), session->heard.end(), "error -2033"), 1);
    EXPECT_EQ(session->heard.front(), "lost 106");
}

TEST_F(RtcKitTest, TheLoudspeakerIsOnOnlyForBuiltInOutputs) {
    using Port = platform::AudioSession::Port;
    auto& audio = platform::AudioSession::shared();
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    kit->joinRoomWithRoom(makeRoom(), true, false, false, localView, remoteView);
    settle();

    struct Route {
        std::vector<Port> outputs;
        bool speaker;
    };
    // The loudspeaker is on when no output lies outside the built-in ones. An empty list meets
    // that too, while a single outside port turns it off even beside the built-in speaker.
    const Route routes[] = {
        {{}, true},
        {{Port::BuiltInReceiver}, true},
        {{Port::BuiltInSpeaker}, true},
        {{Port::BuiltInReceiver, Port::BuiltInSpeaker}, true},
        {{Port::Headphones}, false},
        {{Port::Bluetooth}, false},
        {{Port::BuiltInSpeaker, Port::Bluetooth}, false},
        {{Port::Other}, false},
    };
    for (size_t i = 0; i < std::size(routes); ++i) {
        SCOPED_TRACE(i);
        // From the opposite state, so that every route shows.
        kit->setEnableSpeaker(!routes[i].speaker);
        audio.setRoute(routes[i].outputs, platform::AudioSession::ReasonNewDeviceAvailable);
        // Read straight after setRoute, without settling, so the adapter has to handle the route
        // change within that call.
        EXPECT_EQ(kit->isEnableSpeaker(), routes[i].speaker);
        EXPECT_EQ(engine().speakerphone(), routes[i].speaker);
    }

    const int64_t reasons[] = {0, 1, 2, 3, 4, 6, 7, 8};
    for (int64_t reason : reasons) {
        SCOPED_TRACE(reason);
        // Set again for each reason, since most of them turn it off and the next one would then
        // have nothing to show.
        kit->setEnableSpeaker(true);
        audio.setRoute({Port::Headphones}, static_cast<platform::AudioSession::RouteChangeReason>(reason));
        // With headphones as the output a re-route turns the loudspeaker off, so a value still
        // true means the reason was ignored. That holds for 3 and 8 only.
        EXPECT_EQ(kit->isEnableSpeaker(), reason == 3 || reason == 8);
    }
    // A change without a reason is re-routed as an unknown one.
    kit->setEnableSpeaker(true);
    platform::NotificationCenter::defaultCenter().post(platform::AudioSession::RouteChangeNotification);
    EXPECT_FALSE(kit->isEnableSpeaker());
}

TEST_F(RtcKitTest, APeerJoiningReroutesAndShowsItsVideo) {
    using Port = platform::AudioSession::Port;
    // A headset went in with only a category change heard: the peer's join finds it.
    platform::AudioSession::shared().setRoute({Port::Headphones}, platform::AudioSession::ReasonCategoryChange);
    auto callerSession = std::make_shared<RecordingSession>();
    auto caller = makeKit(callerSession);
    caller->setEnableSpeaker(true);
    caller->joinRoomWithRoom(makeRoom(), true, true, true, localView, remoteView);
    settle();
    // The adapter's own join doesn't re-route: the loudspeaker stays on although headphones are
    // the output. It goes off only with the peer's join below.
    EXPECT_TRUE(caller->isEnableSpeaker());

    // The callee needs a device of its own because adapters on one factory share one engine. The
    // common hub is what brings the two together.
    auto calleeDevice = device("tablet");
    auto calleeSession = std::make_shared<RecordingSession>();
    auto callee = makeKit(calleeSession, calleeDevice);
    auto calleeLocal = ui::View::create();
    auto calleeRemote = ui::View::create();
    callee->joinRoomWithRoom(makeRoom(), false, true, true, calleeLocal, calleeRemote);
    settle();

    EXPECT_EQ(hub->members("4242"), (std::vector<int64_t>{kCallerId, kCalleeId}));
    EXPECT_EQ(callerSession->heard, (std::vector<std::string>{"join 7001", "join 9002"}));
    // The member already in the room is reported before the callee's own join, so both sessions
    // hear the same order.
    EXPECT_EQ(calleeSession->heard, (std::vector<std::string>{"join 7001", "join 9002"}));
    EXPECT_FALSE(caller->isEnableSpeaker());
    EXPECT_FALSE(engine().speakerphone());
    EXPECT_EQ(caller->peerId(), kCalleeId);
    EXPECT_EQ(callee->peerId(), kCallerId);
    // The peer's canvas on its join, and again on its first frame.
    EXPECT_EQ(engine().journalTexts("setupRemoteVideo"),
              (std::vector<std::string>(2, canvasText("setupRemoteVideo", kCalleeId, true))));
    // The journal's text can't tell one view from another, so the bound view is compared itself.
    EXPECT_EQ(viewOf(*engine().remoteCanvas(kCalleeId)), remoteView);
    auto calleeEngine = calleeDevice->engine();
    EXPECT_EQ(viewOf(*calleeEngine->remoteCanvas(kCallerId)), calleeRemote);

    // Leaving unbinds both canvases, the peer's by its id.
    caller->leaveRoom();
    settle();
    auto tail = engine().journalTexts();
    // Asserted, not expected, because end() - 3 below would be out of range with fewer entries.
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(tail.end() - 3, tail.end()),
              (std::vector<std::string>{"leaveChannel {}", canvasText("setupLocalVideo", 0, false),
                                        canvasText("setupRemoteVideo", kCalleeId, false)}));
    // This entry is leaveChannel, which runs on the adapter's queue like the join. The canvases
    // are unbound only after it.
    EXPECT_FALSE(engine().journal().at(tail.size() - 3).onMainThread);
    EXPECT_FALSE(caller->holdsEngine());
    EXPECT_EQ(hub->members("4242"), (std::vector<int64_t>{kCalleeId}));
}

TEST_F(RtcKitTest, MuteAndCameraGoToTheHeldEngine) {
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    // Unlike the video switches, the mute value is kept before a join, and keeping it asks for no
    // engine.
    kit->setMute(true);
    EXPECT_TRUE(kit->isMute());
    EXPECT_EQ(factory->sharedEngineCalls(), 0);
    kit->joinRoomWithRoom(makeRoom(), true, false, false, localView, remoteView);
    settle();
    size_t start = engine().journal().size();
    kit->setMute(false);
    kit->switchCamera();
    EXPECT_EQ(journalFrom(start),
              (std::vector<std::string>{muteText("muteLocalAudioStream", false), "switchCamera {}"}));
    EXPECT_FALSE(kit->isMute());
    EXPECT_FALSE(engine().frontCamera());
}

TEST_F(RtcKitTest, AnOldCallsLateLeaveLeavesTheNewCallsViewsBound) {
    auto oldSession = std::make_shared<RecordingSession>();
    auto oldCall = makeKit(oldSession);
    oldCall->joinRoomWithRoom(makeRoom(), true, true, false, localView, remoteView);
    settle();
    // settle() doesn't move the clock, so the old call's leave stays pending through the new join
    // until advance(5).
    engine().setLeaveDelay(5);
    oldCall->leaveRoom();
    settle();

    auto newSession = std::make_shared<RecordingSession>();
    // Uses the same factory and so the same engine, whose single receiver and local canvas pass
    // from the old call to the new one.
    auto newCall = makeKit(newSession);
    auto newLocal = ui::View::create();
    auto newRemote = ui::View::create();
    newCall->joinRoomWithRoom(makeRoom(), true, true, false, newLocal, newRemote);
    settle();
    advance(5);
    settle();

    // The old leave has completed by now. It must not unbind the canvas, which belongs to the new
    // call.
    EXPECT_EQ(viewOf(engine().localCanvas()), newLocal);
    EXPECT_EQ(engine().journalTexts("setupLocalVideo").back(), canvasText("setupLocalVideo", 0, true));
    EXPECT_FALSE(oldCall->holdsEngine());
    EXPECT_TRUE(newCall->holdsEngine());
    EXPECT_EQ(engine().receiver(), newCall);
    // One queue for every call, so that one call's leave and the next one's join never overlap.
    EXPECT_EQ(oldCall->queue(), newCall->queue());
    EXPECT_EQ(newSession->heard.front(), "join 7001");
    // The old call's late completion must not make the new session hear its own join twice.
    EXPECT_EQ(std::count(newSession->heard.begin(), newSession->heard.end(), "join 7001"), 1);

    // The same adapter joining again before its own leave completes keeps what it joined with.
    newCall->leaveRoom();
    // Called with no settling after leaveRoom, and with the 5-second delay still set, so the
    // completion of the leave arrives when the adapter already has a newer join. It must then let
    // go of neither the engine nor the view.
    newCall->joinRoomWithRoom(makeRoom(), true, true, false, newLocal, newRemote);
    settle();
    advance(5);
    settle();
    EXPECT_TRUE(newCall->holdsEngine());
    EXPECT_EQ(viewOf(engine().localCanvas()), newLocal);
    EXPECT_EQ(hub->members("4242"), (std::vector<int64_t>{kCallerId}));
}

TEST_F(RtcKitTest, AJoinLeftBeforeItSucceededIsNotReported) {
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    kit->joinRoomWithRoom(makeRoom(), true, false, false, localView, remoteView);
    // Join results are delivered on the main run loop, which doesn't run until settle(). The leave
    // is therefore certain to come before any report of success.
    kit->leaveRoom();
    settle();
    EXPECT_TRUE(session->heard.empty());
    EXPECT_FALSE(kit->holdsEngine());
    EXPECT_TRUE(hub->members("4242").empty());
}

TEST_F(RtcKitTest, AnAdapterReleasedMidJoinLeavesAndTellsNobody) {
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    engine().setJoinDelay(3);
    kit->joinRoomWithRoom(makeRoom(), true, false, false, localView, remoteView);
    // Gets the join as far as the engine, where the 3-second delay holds back its success.
    settle();
    std::weak_ptr<MVRtcAgoraKit> gone = kit;
    kit.reset();
    // The adapter must be destroyed at this reset. Pending work or an engine that held it strongly
    // would keep it alive and fail this check.
    EXPECT_TRUE(gone.expired());
    settle();
    // Moves past the delay, so that a success still pending would come due with the adapter gone.
    advance(3);
    settle();
    EXPECT_TRUE(session->heard.empty());
    EXPECT_TRUE(hub->members("4242").empty());
    // Releasing the adapter leaves the room by itself, and exactly once.
    EXPECT_EQ(engine().journalTexts("leaveChannel").size(), 1u);
    EXPECT_EQ(viewOf(engine().localCanvas()), nullptr);

    // Released while the engine's join success is on its way to the main run loop.
    engine().setJoinDelay(0);
    kit = makeKit(session);
    // The engine's thread is held, so that the success waits there until the adapter has gone.
    platform::DispatchSemaphore hold;
    engine().thread()->async([&hold] { hold.wait(); });
    kit->joinRoomWithRoom(makeRoom(), true, false, false, localView, remoteView);
    // Drains only the adapter's queue. settle() would also drain the engine's thread, which is
    // waiting on hold, and would never return.
    queue->drain();
    runUntilIdle();
    // The hub already counts the caller as a member although the success is still waiting on the
    // held thread, so the release below has a room to leave.
    EXPECT_EQ(hub->members("4242"), (std::vector<int64_t>{kCallerId}));
    kit.reset();
    // Has to come before settle(), and before hold goes out of scope, because the waiting block
    // refers to it.
    hold.signal();
    settle();
    engine().sendError(platform::rtc::RtcError::JoinRejected);
    runUntilIdle();
    EXPECT_TRUE(session->heard.empty());
    EXPECT_TRUE(hub->members("4242").empty());

    // The session gone mid-join: the adapter goes on, with nobody to tell.
    auto shortLived = std::make_shared<RecordingSession>();
    kit = makeKit(shortLived);
    kit->joinRoomWithRoom(makeRoom(), true, false, false, localView, remoteView);
    std::weak_ptr<RecordingSession> goneSession = shortLived;
    // Released before anything settles, so the join's success finds the adapter's weak delegate
    // already empty.
    shortLived.reset();
    settle();
    EXPECT_TRUE(goneSession.expired());
    EXPECT_EQ(hub->members("4242"), (std::vector<int64_t>{kCallerId}));
    // No check follows: the point is that an event with no session to tell is dropped without
    // harm.
    engine().sendWarning(platform::rtc::RtcWarning::ConnectionLost);
    runUntilIdle();
}

TEST_F(RtcKitTest, AnAdapterReleasedMidLeaveStillUnbindsItsViews) {
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    kit->joinRoomWithRoom(makeRoom(), true, true, false, localView, remoteView);
    settle();
    engine().setLeaveDelay(2);
    kit->leaveRoom();
    settle();
    // The leave is on its way and completes 2 seconds later, so the unbinding can't depend on the
    // adapter still being there.
    kit.reset();
    session->heard.clear();
    advance(2);
    settle();
    EXPECT_EQ(viewOf(engine().localCanvas()), nullptr);
    // Releasing an adapter that is already leaving must not send a second leave.
    EXPECT_EQ(engine().journalTexts("leaveChannel").size(), 1u);
    EXPECT_TRUE(session->heard.empty());
}

TEST_F(RtcKitTest, TheRoomKeyReachesNoLogAndNoLogFile) {
    // Made before the adapter, so that it also captures what is logged while joining.
    testing_support::LogCapture capture;
    auto session = std::make_shared<RecordingSession>();
    auto kit = makeKit(session);
    kit->joinRoomWithRoom(makeRoom(), true, true, true, localView, remoteView);
    settle();
    // The error, the interruption and its full 60 seconds take the adapter through its failure
    // events as well, so their log lines are searched for the key too.
    engine().sendError(platform::rtc::RtcError::JoinRejected);
    engine().interrupt();
    advance(60);
    kit->leaveRoom();
    settle();
    kit.reset();

    auto logged = readFile(MVRtcAgoraKit::logFilePath());
    // Shows that the log file has content. Without this, a missing or empty file would pass the
    // search for the key below.
    EXPECT_NE(logged.find("joinChannel"), std::string::npos);
    EXPECT_EQ(logged.find(kRoomKey), std::string::npos);
    // The same guard for the captured log: the adapter has to have logged something before the
    // key's absence means anything.
    EXPECT_TRUE(capture.contains("MVRtcAgoraKit"));
    EXPECT_FALSE(capture.contains(kRoomKey)) << capture.text();
    // The engine had it where it belongs.
    EXPECT_EQ(engine().journal().front().arguments.value("key", ""), kRoomKey);
}

} // namespace

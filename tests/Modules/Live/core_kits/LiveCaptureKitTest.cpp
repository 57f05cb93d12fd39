/*
 * Runs the capture adapter against a fake engine and a clock that moves only when a test moves it.
 * Calls on the adapter mostly become work on one queue shared by all adapters, engine events
 * arrive on the engine's own thread, and the delegate is told on the main thread. Tests therefore
 * make their calls, let all three settle, and then compare the engine's journal and the delegate's
 * events. A stop holds the queue until the engine reports the end or 5 s pass on the clock, so
 * while one is waiting a test must wait on the journal and advance the clock before it drains the
 * queue.
 */
#include "support/FakeLiveEngine.h"
#include "support/PlatformTest.h"

#include "Live/MVLiveChannelModel.h"
#include "Live/MVNetEaseLiveCaptureKit.h"
#include "Live/MVNetEaseLiveCaptureSingleton.h"

#include "ui/View.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::live::LiveErrorRef;
using testing_support::FakeLiveCall;
using testing_support::FakeLiveCapture;
using testing_support::FakeLiveCaptureEngine;
using Finish = FakeLiveCaptureEngine::FinishPolicy;

constexpr char kPush[] = "rtmp://127.0.0.1:1935/live/7?key=abc";

// What the anchor session heard, in order, with the thread it heard it on.
class CaptureDelegate final : public MVLiveCaptureKitDelegate {
public:
    bool answersStart = true;
    bool answersBadNetwork = true;
    std::vector<std::string> events;
    std::vector<LiveErrorRef> errors;
    bool allOnMain = true;

    // Only the start and bad network calls can be switched off. Any other selector is answered
    // with true, so errors get through in every setting.
    bool respondsToSelector(std::string_view selector) const override {
        if (selector == kLiveCaptureKitDidStartSelector)
            return answersStart;
        if (selector == kLiveCaptureKitBadNetworkingSelector)
            return answersBadNetwork;
        return true;
    }
    void liveCaptureKitDidStart(const std::shared_ptr<MVLiveCaptureKitProtocol>&) override { note("start"); }
    // A null error is kept as "error none" and is pushed into errors too. Check the event or the
    // pointer before reading a stored error.
    void liveCaptureKit(const std::shared_ptr<MVLiveCaptureKitProtocol>&, const LiveErrorRef& error) override {
        errors.push_back(error);
        note(error ? "error " + std::to_string(error->code) : "error none");
    }
    void liveCaptureKitBadNetworking(const std::shared_ptr<MVLiveCaptureKitProtocol>&) override { note("bad network"); }

private:
    // The flag stays false once a single event has come in on another thread, so one check at the
    // end of a test covers all the events before it.
    void note(std::string event) {
        allOnMain = allOnMain && platform::RunLoop::main().isCurrent();
        events.push_back(std::move(event));
    }
};

// The channel reads its addresses out of JSON text, so the object is dumped to a string first. An
// empty push gives a channel with no usable push address.
std::shared_ptr<MVLiveChannelModel> channelWith(const std::string& push) {
    auto channel = MVLiveChannelModel::create();
    channel->dataString = nlohmann::json{{"live_push", push}, {"live_pull", "rtmp://127.0.0.1:1935/live/7"}}.dump();
    return channel;
}

class LiveCaptureKitTest : public testing_support::PlatformTest {
protected:
    // The queue belongs to a singleton and outlives the test, while the engine and the adapter are
    // new each time. Watching the queue lets the journal mark which engine calls were made on it.
    void SetUp() override {
        PlatformTest::SetUp();
        engine = FakeLiveCaptureEngine::create();
        engine->journal().watchQueue(MVNetEaseLiveCaptureSingleton::sharedInstance()->queue());
        kit = MVNetEaseLiveCaptureKit::init(engine);
        kit->setDelegate(delegate);
        view->setFrame({0, 0, 375, 667});
        kit->setAnchorVideoView(view);
    }
    void TearDown() override {
        // No queue may be left waiting on this test's clock.
        clock().advance(60);
        // The clock has moved 60 s by now, so a 5 s wait still running on the queue has ended.
        // Draining before that would block on such a wait.
        MVNetEaseLiveCaptureSingleton::sharedInstance()->queue()->drain();
        engine->thread()->drain();
        kit.reset();
        PlatformTest::TearDown();
    }

    // Runs everything queued: the adapter's queue, the engine's thread, the main run loop, until all are quiet.
    void settle() {
        // One pass is not enough, because work hops between the threads: an error starts on the
        // engine's thread, causes a stop on the queue, and ends as a call on the main thread.
        for (int i = 0; i < 3; ++i) {
            kit->queue()->drain();
            engine->thread()->drain();
            runUntilIdle();
        }
    }
    // A failed ASSERT in here returns only from this helper and not from the test that called it.
    // On success the fixture holds a reference of its own to the engine object, which tests drop
    // when they look at its release.
    void createAndStart() {
        kit->createLiveWithChannel(channelWith(kPush));
        kit->startLive();
        settle();
        ASSERT_TRUE(kit->isStart());
        capture = engine->lastCapture();
        ASSERT_TRUE(capture);
    }
    std::vector<std::string> journal() const { return engine->journal().texts(); }
    size_t count(const std::string& text) const { return engine->journal().count(text); }

    std::shared_ptr<FakeLiveCaptureEngine> engine;
    std::shared_ptr<MVNetEaseLiveCaptureKit> kit;
    std::shared_ptr<CaptureDelegate> delegate = std::make_shared<CaptureDelegate>();
    std::shared_ptr<ui::View> view = ui::View::create();
    std::shared_ptr<FakeLiveCapture> capture;
};

TEST_F(LiveCaptureKitTest, PublishesThroughTheEngineOnTheQueueAndTellsTheDelegateOnTheMainThread) {
    EXPECT_EQ(kit->SDKType(), 1);
    EXPECT_EQ(kit->SDKVer(), "fake-live-capture 1.0");
    EXPECT_FALSE(kit->isStart());
    createAndStart();
    EXPECT_EQ(capture->url(), kPush);
    EXPECT_EQ(capture->previewView(), view);
    EXPECT_EQ(kit->channel()->streamURLString(), kPush);
    capture->raiseStarted();
    settle();
    EXPECT_EQ(delegate->events, std::vector<std::string>{"start"});
    kit->switchCamera();
    kit->pausePreview();
    kit->resumePreview();
    kit->stopLive();
    // With the fixture's reference gone, the leave on the queue can let go of the last one, so the
    // release is journalled there and not on the thread of the test.
    capture.reset();
    kit->leaveLive();
    settle();
    EXPECT_FALSE(kit->mediaCapture());
    // Preview on the main thread, its pause and resume on the caller's; every other engine call on the queue, in
    // the order asked for.
    std::vector<std::string> onQueue, onMain;
    for (const FakeLiveCall& call : engine->journal().calls()) {
        // The finished entry is an event of the engine and not a call made by the adapter, so it
        // is left out of the thread check and counted separately below.
        if (call.text == "finished")
            continue;
        // Unequal flags mean that exactly one of the two holds. A call from some third thread
        // would have both false and fail here.
        EXPECT_NE(call.onMainThread, call.onWatchedQueue) << call.text;
        (call.onWatchedQueue ? onQueue : onMain).push_back(call.text);
    }
    // setErrorHandler appears twice: once when the capture is set up and once after the
    // unsubscribe, when the adapter lets go of it.
    EXPECT_EQ(onQueue, (std::vector<std::string>{"makeCapture " + std::string(kPush), "subscribe", "setErrorHandler",
                                                 "startLiveStream", "switchCamera", "stopLiveStream", "unsubscribe",
                                                 "setErrorHandler", "release"}));
    EXPECT_EQ(onMain, (std::vector<std::string>{"startPreview", "pausePreview", "resumePreview"}));
    EXPECT_EQ(count("finished"), 1u);
    EXPECT_TRUE(delegate->allOnMain);
}

// The channel contributes only the address; the values below are the same for each stream, so a
// change to them in the adapter has to be repeated here.
TEST_F(LiveCaptureKitTest, HandsTheEngineTheFixedStreamSettings) {
    createAndStart();
    const auto& p = capture->parameters();
    using namespace platform::live;
    EXPECT_EQ(p.streams, LiveStreamKind::AudioAndVideo);
    EXPECT_EQ(p.format, LiveOutputFormat::FlvOverRtmp);
    EXPECT_EQ(p.videoCodec, LiveVideoCodec::H264);
    EXPECT_EQ(p.videoFps, 15);
    EXPECT_EQ(p.videoBitrate, 500000);
    EXPECT_EQ(std::make_pair(p.videoWidth, p.videoHeight), std::make_pair(640, 480));
    EXPECT_EQ(std::make_pair(p.captureWidth, p.captureHeight), std::make_pair(640, 480));
    EXPECT_EQ(p.cameraPosition, LiveCameraPosition::Front);
    EXPECT_EQ(p.orientation, LiveOrientation::Portrait);
    EXPECT_TRUE(p.beautyFilter);
    EXPECT_FALSE(p.watermark);
    EXPECT_TRUE(p.pinchToZoom);
    EXPECT_TRUE(p.cameraLight);
    EXPECT_EQ(p.audioCodec, LiveAudioCodec::Aac);
    EXPECT_EQ(p.audioSampleRate, 44100);
    EXPECT_EQ(p.audioChannels, 1);
    // At 44100 samples a second, 2048 samples make an audio frame of about 46 ms.
    EXPECT_EQ(p.audioSamplesPerFrame, 2048);
    EXPECT_EQ(p.audioBitrate, 64000);
}

TEST_F(LiveCaptureKitTest, StopWithoutAStartedStreamNeitherStopsNorWaits) {
    // With an engine that does not report the end, a stop that waited by mistake would be noticed,
    // because the clock stands still in this part.
    engine->setFinishPolicy({Finish::Kind::Never});
    kit->createLiveWithChannel(channelWith(kPush));
    kit->stopLive();
    settle(); // would hang on the manual clock if the stop waited
    EXPECT_EQ(count("stopLiveStream"), 0u);

    // A second stop after a stop does nothing either.
    engine->setFinishPolicy({Finish::Kind::AtOnce});
    // All three calls are made before anything is settled. The first stop ends the stream, and the
    // second finds none running.
    kit->startLive();
    kit->stopLive();
    kit->stopLive();
    settle();
    EXPECT_EQ(count("stopLiveStream"), 1u);
    EXPECT_FALSE(kit->isStart());
}

// stopLive then leaveLive: the engine object goes only once the stop has finished, by the event or after 5 s.
TEST_F(LiveCaptureKitTest, LeaveWaitsBehindTheStopForTheFinishedEventOrFiveSeconds) {
    struct Case {
        const char* name;
        double advanceFirst; // seconds on the clock while the stop waits
        bool finishedThen;   // the event comes then
        double advanceAfter;
    };
    // In the first case the event ends the wait at 4.9 s with no more time needed. In the second,
    // 4.9 + 0.1 = 5.0 s brings the timeout.
    for (const Case& c : {Case{"finished at 4.9 s", 4.9, true, 0}, Case{"never finished", 4.9, false, 0.1}}) {
        SCOPED_TRACE(c.name);
        engine = FakeLiveCaptureEngine::create();
        kit = MVNetEaseLiveCaptureKit::init(engine);
        engine->setFinishPolicy({Finish::Kind::Never});
        createAndStart();
        // Only a weak reference is kept, so the object's lifetime depends on the adapter and its
        // expiry can be observed.
        std::weak_ptr<FakeLiveCapture> weak = capture;
        capture.reset();
        kit->stopLive();
        kit->leaveLive();
        // The stop runs on the queue's thread. The clock may move only after the engine has been
        // asked to stop, or the time could pass before there is a wait to measure.
        ASSERT_TRUE(engine->journal().waitFor("stopLiveStream"));
        clock().advance(c.advanceFirst);
        EXPECT_FALSE(weak.expired()) << "released before the stop ended";
        EXPECT_EQ(count("release"), 0u);
        if (c.finishedThen)
            weak.lock()->raiseFinished();
        clock().advance(c.advanceAfter);
        ASSERT_TRUE(engine->journal().waitFor("release"));
        settle();
        EXPECT_TRUE(weak.expired());
    }
}

// A finished event after a stop gave up waiting must not let the next stop skip its own wait.
TEST_F(LiveCaptureKitTest, ALateFinishedEventDoesNotEndTheNextStopsWait) {
    engine->setFinishPolicy({Finish::Kind::Never});
    createAndStart();
    kit->stopLive();
    ASSERT_TRUE(engine->journal().waitFor("stopLiveStream"));
    clock().advance(5);
    // Draining is possible here because the 5 s have ended the wait and the queue is moving again.
    kit->queue()->drain();
    capture->raiseFinished(); // five seconds late
    engine->thread()->drain();
    // Nobody was waiting for the late event any more, so its signal stays behind in the semaphore.
    // This is the state the next stop has to cope with.
    EXPECT_EQ(kit->semaphore().count(), 1);

    // Written on the queue's thread and read on the test's, hence atomic. The -1 would remain if
    // the observer had not run, and so cannot be mistaken for a count.
    std::atomic<long> countAtStop{-1};
    // The observer looks in while the engine is being asked to stop, before the wait for its
    // answer. A count of 0 at that point shows that the stale signal was taken away in time.
    engine->journal().setObserver([&](const FakeLiveCall& call) {
        if (call.text == "stopLiveStream")
            countAtStop = kit->semaphore().count();
    });
    kit->startLive();
    kit->stopLive();
    capture.reset();
    kit->leaveLive();
    // The journal still holds the first stop, so the test waits for the second entry.
    ASSERT_TRUE(engine->journal().waitFor("stopLiveStream", 2));
    EXPECT_EQ(countAtStop.load(), 0) << "the stale signal would have ended the wait at once";
    clock().advance(4.9);
    EXPECT_EQ(count("release"), 0u);
    clock().advance(0.1);
    ASSERT_TRUE(engine->journal().waitFor("release"));
    // The observer refers to a local variable of this test and is removed before that variable
    // goes away.
    engine->journal().setObserver({});
}

TEST_F(LiveCaptureKitTest, AnEngineErrorIsReportedOnceAfterTheStopAndItsWait) {
    struct Case {
        const char* name;
        bool publishing;
        Finish finish;
        double advance; // before the error may be reported
        std::vector<std::string> engineCalls;
    };
    const Case cases[] = {
        {"publishing, finished at once", true, {Finish::Kind::AtOnce}, 0, {"stopLiveStream", "finished"}},
        {"publishing, never finished", true, {Finish::Kind::Never}, 5, {"stopLiveStream"}},
        {"preview only", false, {Finish::Kind::Never}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine = FakeLiveCaptureEngine::create();
        kit = MVNetEaseLiveCaptureKit::init(engine);
        kit->setDelegate(delegate);
        delegate->events.clear();
        engine->setFinishPolicy(c.finish);
        kit->createLiveWithChannel(channelWith(kPush));
        if (c.publishing)
            kit->startLive();
        settle();
        capture = engine->lastCapture();
        // Entries from creating and starting are dropped, so the comparison below sees only what
        // the error caused.
        engine->journal().clear();
        capture->raiseError(-3, "broken pipe");
        engine->thread()->drain();
        // For the engine that stays silent, the stop must first be under way and hold the report
        // back; the 5 s then free it. With 0 there is no wait to sit through.
        if (c.advance > 0) {
            ASSERT_TRUE(engine->journal().waitFor("stopLiveStream"));
            // Runs the main loop alone. Draining the queue here would hang, as the stop is still
            // waiting on it.
            runUntilIdle();
            EXPECT_TRUE(delegate->events.empty()) << "reported before the stop's wait ended";
            clock().advance(c.advance);
        }
        settle();
        EXPECT_EQ(journal(), c.engineCalls);
        EXPECT_EQ(delegate->events, std::vector<std::string>{"error -3"});
        ASSERT_EQ(delegate->errors.size(), 1u);
        EXPECT_EQ(delegate->errors[0]->message, "broken pipe");
        EXPECT_FALSE(kit->isStart());
        // Unlike the events, the errors are not cleared at the top of the loop. Left in place,
        // they would make the next case count 2.
        delegate->errors.clear();
        // The session restarts after an error: a stopped adapter publishes again.
        kit->startLive();
        settle();
        EXPECT_TRUE(kit->isStart());
        EXPECT_TRUE(capture->isPublishing());
    }
}

TEST_F(LiveCaptureKitTest, OptionalEventsReachOnlyADelegateThatAnswersThem) {
    struct Case {
        bool answersStart, answersBadNetwork;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {true, true, {"start", "bad network", "bad network", "bad network", "error -3"}},
        {false, true, {"bad network", "bad network", "bad network", "error -3"}},
        {true, false, {"start", "error -3"}},
        {false, false, {"error -3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.answersStart << c.answersBadNetwork);
        delegate->events.clear();
        delegate->answersStart = c.answersStart;
        delegate->answersBadNetwork = c.answersBadNetwork;
        // The same adapter is used in each round. The error at the end of the round before has
        // stopped it, so it can be given a channel and started again.
        createAndStart();
        capture->raiseStarted();
        for (int i = 0; i < 3; ++i)
            capture->raiseBadNetwork(); // a burst: each one is told
        capture->raiseError(-3);
        settle();
        EXPECT_EQ(delegate->events, c.heard);
    }
}

TEST_F(LiveCaptureKitTest, EventsAfterLeaveReachNobody) {
    createAndStart();
    // Raised before the leave, delivered after it; and raised after it.
    capture->raiseStarted();
    capture->raiseBadNetwork();
    capture->raiseError(-3);
    // This moves the events off the engine's thread without running the main loop. They are still
    // waiting there when the leave is asked for, and must be dropped on arrival.
    engine->thread()->drain();
    kit->leaveLive();
    capture->raiseBadNetwork();
    settle();
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_FALSE(capture->hasEventReceiver());
    // Whatever is asked after the leave finds no engine object and tells nobody.
    kit->startLive();
    kit->switchCamera();
    settle();
    EXPECT_TRUE(delegate->events.empty());
    // The one start is that of createAndStart; the start asked for after the leave has not reached
    // the engine.
    EXPECT_EQ(count("startLiveStream"), 1u);
    EXPECT_EQ(count("switchCamera"), 0u);
}

TEST_F(LiveCaptureKitTest, ARefusedStartIsReportedWithTheEnginesErrorAndLeavesNothingToStop) {
    engine->setStartRefusal(platform::live::LiveError{platform::live::kLiveErrorBusy, "busy"});
    // If the refused start were counted as running, the stop behind it would wait for an event
    // that does not come, and settle() would hang.
    engine->setFinishPolicy({Finish::Kind::Never});
    kit->createLiveWithChannel(channelWith(kPush));
    kit->startLive();
    kit->stopLive();
    settle();
    EXPECT_EQ(delegate->events, std::vector<std::string>{"error -6"});
    EXPECT_FALSE(kit->isStart());
    EXPECT_EQ(count("stopLiveStream"), 0u);
}

TEST_F(LiveCaptureKitTest, ACaptureThatCouldNotBeMadeStartsNothingAndReportsAnEmptyError) {
    struct Case {
        const char* name;
        bool failCreate;
        std::string push;
    };
    // The second case switches creation back on, so the empty address alone must keep the capture
    // from being made.
    for (const Case& c : {Case{"engine refuses", true, kPush}, Case{"no push address", false, ""}}) {
        SCOPED_TRACE(c.name);
        delegate->events.clear();
        engine->setFailCreate(c.failCreate);
        kit = MVNetEaseLiveCaptureKit::init(engine);
        kit->setDelegate(delegate);
        kit->setAnchorVideoView(view);
        kit->createLiveWithChannel(channelWith(c.push));
        kit->startLive();
        kit->pausePreview();
        settle();
        EXPECT_FALSE(kit->mediaCapture());
        EXPECT_EQ(delegate->events, std::vector<std::string>{"error none"});
        EXPECT_EQ(count("startPreview"), 0u);
    }
}

// Both calls have run on the queue before the main loop gets its turn. By then the stream is
// already stopped, and that must not be taken for a start that failed.
TEST_F(LiveCaptureKitTest, AStopQueuedBehindASuccessfulStartReportsNoError) {
    kit->createLiveWithChannel(channelWith(kPush));
    kit->startLive();
    kit->stopLive();
    settle();
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_EQ(count("stopLiveStream"), 1u);
}

TEST_F(LiveCaptureKitTest, AdaptersShareOneQueueSoASecondCreationWaitsBehindTheFirstStop) {
    engine->setFinishPolicy({Finish::Kind::Never});
    createAndStart();
    auto second = MVNetEaseLiveCaptureKit::init(engine);
    EXPECT_EQ(second->queue(), kit->queue());
    EXPECT_EQ(kit->queue()->label(), "MVNetEaseLiveCaptureSingleton.queue");
    // The first adapter's stop occupies the shared queue, so the creation asked for by the second
    // has to wait out the same 5 s: nothing at 4.9 s, made at 5.0 s.
    kit->stopLive();
    second->createLiveWithChannel(channelWith("rtmp://127.0.0.1:1935/live/8?key=def"));
    ASSERT_TRUE(engine->journal().waitFor("stopLiveStream"));
    clock().advance(4.9);
    EXPECT_EQ(count("makeCapture rtmp://127.0.0.1:1935/live/8?key=def"), 0u);
    clock().advance(0.1);
    EXPECT_TRUE(engine->journal().waitFor("makeCapture rtmp://127.0.0.1:1935/live/8?key=def"));
    second->leaveLive();
    settle();
}

TEST_F(LiveCaptureKitTest, AnAdapterThatIsGoneHearsNothingAndReleasesItsEngineObject) {
    createAndStart();
    kit->stopLive();
    settle();
    std::weak_ptr<MVNetEaseLiveCaptureKit> weakKit = kit;
    std::weak_ptr<FakeLiveCapture> weakCapture = capture;
    // The adapter goes without a leaveLive. Once the fixture's own reference is dropped too,
    // nothing else may hold the engine object.
    kit.reset();
    capture.reset();
    EXPECT_TRUE(weakKit.expired());
    EXPECT_TRUE(weakCapture.expired());
    kit = MVNetEaseLiveCaptureKit::init(engine); // for the fixture's own settling
    settle();
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(LiveCaptureKitTest, ThePreviewGoesIntoTheViewOfTheMomentTheChannelArrives) {
    auto other = ui::View::create();
    kit->setAnchorVideoView(other);
    kit->createLiveWithChannel(channelWith(kPush));
    settle();
    EXPECT_EQ(engine->lastCapture()->previewView(), other);

    // A view gone by then leaves the preview without one.
    kit->leaveLive();
    settle();
    kit = MVNetEaseLiveCaptureKit::init(engine);
    {
        // The view lives only inside this block. It is gone when the channel arrives, which works
        // only if the adapter does not keep it alive.
        auto gone = ui::View::create();
        kit->setAnchorVideoView(gone);
    }
    kit->createLiveWithChannel(channelWith(kPush));
    settle();
    EXPECT_EQ(count("startPreview without view"), 1u);
}

} // namespace

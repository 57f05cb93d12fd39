// The in-process test engine's hub: members meeting in channels, the key check, quality reports, first frames and
// the faults it can be told to make.

#include "support/PlatformTest.h"
#include "support/TestRtcEngine.h"

#include "Call/MVRtcAgoraKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using testing_support::TestRtcEngine;
using testing_support::TestRtcEngineFactory;
using testing_support::TestRtcHub;

namespace {

// Turns each event into a short text, so a test can compare the whole sequence in order or count
// one exact entry.
class HubEventLog : public platform::rtc::RtcEngineEvents {
public:
    std::vector<std::string> events;
    // By the numbers the adapter gives them.
    void rtcEngineWarning(platform::rtc::RtcWarning warning) override {
        events.push_back("warning " + std::to_string(MVRtcAgoraKit::codeOf(warning)));
    }
    void rtcEngineError(platform::rtc::RtcError error) override {
        events.push_back("error " + std::to_string(MVRtcAgoraKit::codeOf(error)));
    }
    void rtcEngineConnectionLost() override { events.push_back("lost"); }
    void rtcEngineUserJoined(int64_t uid) override { events.push_back("joined " + std::to_string(uid)); }
    void rtcEngineRejoined(int64_t uid) override { events.push_back("rejoined " + std::to_string(uid)); }
    void rtcEngineNetworkQuality(int quality) override { events.push_back("quality " + std::to_string(quality)); }
    void rtcEngineFirstRemoteVideoFrame(int64_t uid) override { events.push_back("frame " + std::to_string(uid)); }
    size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
};

// One simulated device: its engine, what it hears, and what its joins and leaves reported.
struct HubDevice {
    std::shared_ptr<TestRtcEngineFactory> factory;
    std::shared_ptr<TestRtcEngine> engine;
    std::shared_ptr<HubEventLog> log = std::make_shared<HubEventLog>();
    std::vector<int64_t> joined;
    int left = 0;
    // Starts true and is and-ed with each join's result, so a single callback on the main thread
    // turns it false for good. It also stays true when no join succeeded, so it means something
    // only beside a filled joined list.
    bool joinedOffMain = true;
};

class TestRtcHubTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        hub = TestRtcHub::create();
    }

    std::shared_ptr<HubDevice> device(const std::string& name) {
        auto made = std::make_shared<HubDevice>();
        made->factory = std::make_shared<TestRtcEngineFactory>(hub, name);
        made->engine = std::static_pointer_cast<TestRtcEngine>(made->factory->sharedEngine());
        made->engine->setEventReceiver(made->log, "key");
        // The fixture holds each device until the test ends, and settle() walks this list to drain
        // their engine threads.
        devices.push_back(made);
        return made;
    }

    void join(const std::shared_ptr<HubDevice>& d, int64_t uid, const std::string& key = "key",
              const std::string& channel = "1") {
        // The callback is handed to an engine that the device itself owns; a strong pointer here
        // could keep both alive in a circle.
        std::weak_ptr<HubDevice> weak = d;
        d->engine->joinChannel(key, channel, "info", uid, [weak](const std::string&, int64_t taken) {
            // Read before posting, because inside the posted block the answer would be the main
            // thread every time.
            bool offMain = !platform::RunLoop::main().isCurrent();
            // The device's fields are changed on the main thread only, where the tests read them,
            // so they need no lock.
            platform::postToMain([weak, taken, offMain] {
                if (auto device = weak.lock()) {
                    device->joined.push_back(taken);
                    device->joinedOffMain = device->joinedOffMain && offMain;
                }
            });
        });
    }

    void leave(const std::shared_ptr<HubDevice>& d) {
        std::weak_ptr<HubDevice> weak = d;
        d->engine->leaveChannel([weak] {
            platform::postToMain([weak] {
                if (auto device = weak.lock())
                    ++device->left;
            });
        });
    }

    void settle() {
        // Work on an engine thread can post to the main loop and the other way round, so one pass
        // may leave something queued. Each round drains every engine thread first and then the
        // main loop.
        for (int round = 0; round < 3; ++round) {
            for (const auto& d : devices)
                d->engine->thread()->drain();
            runUntilIdle();
        }
    }

    std::shared_ptr<TestRtcHub> hub;
    std::vector<std::shared_ptr<HubDevice>> devices;
};

TEST_F(TestRtcHubTest, MembersMeetInTheirChannelOnly) {
    auto a = device("a"), b = device("b"), c = device("c");
    join(a, 11);
    settle();
    // a is already in when b joins, yet both hear of each other: a is told "joined 22" and b
    // "joined 11". c, alone in channel 2, hears nothing.
    join(b, 22);
    join(c, 33, "key", "2");
    settle();
    EXPECT_EQ(hub->members("1"), (std::vector<int64_t>{11, 22}));
    EXPECT_EQ(hub->members("2"), (std::vector<int64_t>{33}));
    EXPECT_EQ(a->log->events, (std::vector<std::string>{"joined 22"}));
    EXPECT_EQ(b->log->events, (std::vector<std::string>{"joined 11"}));
    EXPECT_TRUE(c->log->events.empty());
    EXPECT_EQ(a->joined, (std::vector<int64_t>{11}));
    EXPECT_TRUE(a->joinedOffMain);

    leave(b);
    settle();
    EXPECT_EQ(b->left, 1);
    EXPECT_EQ(hub->members("1"), (std::vector<int64_t>{11}));
    EXPECT_FALSE(b->engine->channel());

    // Without a uid the hub gives one.
    auto d = device("d");
    join(d, 0);
    settle();
    // The callback reports the uid that was taken, not the 0 that was asked for.
    EXPECT_EQ(d->joined, (std::vector<int64_t>{100000}));
    EXPECT_EQ(hub->members("1"), (std::vector<int64_t>{11, 100000}));
}

TEST_F(TestRtcHubTest, AJoinNeedsTheRoomsKey) {
    hub->setRoomKey("1", "right");
    auto a = device("a");
    join(a, 11, "wrong");
    settle();
    // A wrong key is reported as an event; the join callback does not run and the channel stays
    // empty.
    EXPECT_EQ(a->log->events, (std::vector<std::string>{"error 110"}));
    EXPECT_TRUE(a->joined.empty());
    EXPECT_TRUE(hub->members("1").empty());

    // A refused join leaves the engine usable, so the same device gets in with the right key.
    join(a, 11, "right");
    settle();
    EXPECT_EQ(a->joined, (std::vector<int64_t>{11}));

    // The log file has every call, but never a key.
    auto path = sandboxRoot() / "engine.log";
    a->engine->setLogFile(path.string());
    join(a, 11, "right");
    // Read straight after the call, without settling, so the line has to be in the file by the
    // time joinChannel returns.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("joinChannel {\"channel\":\"1\",\"info\":\"info\",\"key\":\"***\""), std::string::npos)
        << text.str();
    EXPECT_EQ(text.str().find("right"), std::string::npos);
    a->engine->setEventReceiver(a->log, "secret");
    std::stringstream again;
    again << std::ifstream(path).rdbuf();
    EXPECT_EQ(again.str().find("secret"), std::string::npos);
    // The in-memory journal keeps the real key so tests can check what was passed; only the file
    // masks it.
    EXPECT_EQ(a->engine->journalTexts("setEventReceiver").back(), "setEventReceiver {\"key\":\"secret\"}");
}

TEST_F(TestRtcHubTest, QualityIsReportedEveryTwoSecondsWhileInAChannel) {
    auto a = device("a");
    a->engine->setQuality(2);
    // Two full periods pass outside a channel without a report.
    advance(4);
    EXPECT_TRUE(a->log->events.empty());
    join(a, 11);
    settle();
    advance(1.5);
    EXPECT_EQ(a->log->count("quality 2"), 0u);
    // 1.5 and 0.5 seconds complete the first period, so the first report comes at 2 seconds and
    // not at the join.
    advance(0.5);
    EXPECT_EQ(a->log->count("quality 2"), 1u);
    // While the connection is down the report is 6, whatever setQuality chose.
    a->engine->interrupt();
    advance(2);
    EXPECT_EQ(a->log->count("quality 6"), 1u);
    leave(a);
    settle();
    // Leaving must also stop the repeating report; a leftover timer would show up here.
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(TestRtcHubTest, ALostConnectionIsRestoredOrReportedLostAfterThePeriod) {
    auto a = device("a");
    EXPECT_EQ(a->engine->setParameters(R"({"rtc.connection_lost_period":5000})"), 0);
    EXPECT_EQ(a->engine->setParameters("{not json"), -2);
    // The parameter is in milliseconds and the getter in seconds, so 5000 reads as 5. The text
    // that failed to parse returned -2 and left the period as it was.
    EXPECT_EQ(a->engine->connectionLostPeriod(), 5);
    a->engine->interrupt(); // not in a channel: nothing to lose
    join(a, 11);
    settle();
    a->log->events.clear();

    a->engine->interrupt();
    // A second interruption while already down adds no second warning 106.
    a->engine->interrupt();
    advance(4.5);
    a->engine->restore();
    // Restored at 4.5 of 5 seconds. Running on well past the period shows that the pending "lost"
    // report was cancelled.
    advance(10);
    EXPECT_EQ(a->log->count("warning 106"), 1u);
    EXPECT_EQ(a->log->count("rejoined 11"), 1u);
    EXPECT_EQ(a->log->count("lost"), 0u);

    a->engine->interrupt();
    advance(5);
    EXPECT_EQ(a->log->count("lost"), 1u);
    // Still trying after the report: a later restore brings it back.
    a->engine->restore();
    runUntilIdle();
    EXPECT_EQ(a->log->count("rejoined 11"), 2u);
}

TEST_F(TestRtcHubTest, ADroppedMemberLosesItsConnectionForGood) {
    auto a = device("a"), b = device("b");
    a->engine->setParameters(R"({"rtc.connection_lost_period":3000})");
    join(a, 11);
    join(b, 22);
    settle();
    a->log->events.clear();
    hub->dropMember("1", 11);
    // Unlike after interrupt(), restore() does nothing for a dropped member: a "rejoined 11" would
    // break the exact list below, and "lost" still comes after the 3 seconds.
    a->engine->restore();
    advance(3);
    EXPECT_EQ(a->log->events, (std::vector<std::string>{"warning 106", "lost"}));
    EXPECT_EQ(hub->members("1"), (std::vector<int64_t>{22}));
}

TEST_F(TestRtcHubTest, JoinsCanBeDelayedOrRefusedAndLeavesDelayed) {
    auto a = device("a");
    a->engine->setJoinDelay(3);
    join(a, 11);
    settle();
    advance(2.5);
    EXPECT_TRUE(hub->members("1").empty());
    advance(0.5);
    // The delay ends on the loop's clock, but the join callback still has to cross back from
    // another thread.
    settle();
    EXPECT_EQ(a->joined, (std::vector<int64_t>{11}));

    // Left before the delay is over: never taken in.
    auto b = device("b");
    b->engine->setJoinDelay(3);
    join(b, 22);
    settle();
    leave(b);
    settle();
    advance(3);
    settle();
    EXPECT_TRUE(b->joined.empty());
    EXPECT_EQ(hub->members("1"), (std::vector<int64_t>{11}));

    // The delay stays set until changed, so it is cleared to let the refusal come at once. The
    // exact event list then also shows that the join b gave up never told it about 11.
    b->engine->setJoinDelay(0);
    b->engine->failNextJoin(platform::rtc::RtcError::JoinRejected);
    join(b, 22);
    settle();
    EXPECT_EQ(b->log->events, (std::vector<std::string>{"error 17"}));
    EXPECT_TRUE(b->joined.empty());

    a->engine->setLeaveDelay(4);
    leave(a);
    settle();
    // The member is out of the channel at once; only the report of the leave waits the 4 seconds.
    EXPECT_TRUE(hub->members("1").empty());
    EXPECT_EQ(a->left, 0);
    advance(4);
    settle();
    EXPECT_EQ(a->left, 1);
}

TEST_F(TestRtcHubTest, AFirstFrameIsShownEachTimeVideoStartsToFlow) {
    auto a = device("a"), b = device("b");
    // Both send and receive before they meet, so joining alone starts the video and each sees one
    // first frame.
    for (const auto& d : {a, b})
        d->engine->enableVideo();
    join(a, 11);
    join(b, 22);
    settle();
    EXPECT_EQ(a->log->count("frame 22"), 1u);
    EXPECT_EQ(b->log->count("frame 11"), 1u);

    // b stops sending and starts again: a sees a new first frame; a not receiving sees none.
    b->engine->muteLocalVideoStream(true);
    b->engine->muteLocalVideoStream(false);
    runUntilIdle();
    EXPECT_EQ(a->log->count("frame 22"), 2u);
    a->engine->muteAllRemoteVideoStreams(true);
    b->engine->muteLocalVideoStream(true);
    b->engine->muteLocalVideoStream(false);
    runUntilIdle();
    EXPECT_EQ(a->log->count("frame 22"), 2u);
    // Receiving again counts as a new start, which takes a from 2 to 3. b turning its video off
    // right after adds none.
    a->engine->muteAllRemoteVideoStreams(false);
    b->engine->disableVideo();
    runUntilIdle();
    EXPECT_EQ(a->log->count("frame 22"), 3u);
    EXPECT_EQ(b->log->count("frame 11"), 1u);
    // Disabling video stopped b's receiving as well as its sending, so enabling it starts both
    // directions: a goes from 3 to 4 and b from 1 to 2.
    b->engine->enableVideo();
    runUntilIdle();
    EXPECT_EQ(a->log->count("frame 22"), 4u);
    EXPECT_EQ(b->log->count("frame 11"), 2u);
}

TEST_F(TestRtcHubTest, EventsGoToTheReceiverOfTheirTimeAndNeverToAGoneOne) {
    auto a = device("a");
    join(a, 11);
    settle();
    auto first = a->log;
    auto second = std::make_shared<HubEventLog>();
    a->engine->sendError(platform::rtc::RtcError::JoinRejected);
    // The loop has not run since the first error was sent, yet error 17 still goes to the first
    // log: the receiver is fixed when an event is sent, not when it is delivered.
    a->engine->setEventReceiver(second, "key");
    a->engine->sendError(platform::rtc::RtcError::NoSuchChannel);
    runUntilIdle();
    EXPECT_EQ(first->events, (std::vector<std::string>{"error 17"}));
    EXPECT_EQ(second->events, (std::vector<std::string>{"error 102"}));
    // The device and the test each hold the first log, so both let go; the engine now reports to
    // the second.
    a->log.reset();
    first.reset();
    std::weak_ptr<HubEventLog> gone = second;
    a->engine->sendError(platform::rtc::RtcError::InvalidKey);
    // Drops the test's last hold on the receiver while an event for it is still waiting. Neither
    // the engine nor that event may own the log, or it would not have expired below.
    second.reset();
    runUntilIdle();
    EXPECT_TRUE(gone.expired());
}

} // namespace

/*
 * Runs the player adapter against a scripted fake engine and a manual clock. The adapter passes
 * its requests to a singleton that holds the one player, the channel to play and the adapter to
 * notify. Asking for another channel while a player exists shuts that player down first, and the
 * new one is made when the engine reports the release or after 5 s, whichever comes first. Events
 * start on the engine's thread and reach the delegate on the main thread, so the tests step the
 * clock and settle both before they compare the players made with the events heard.
 */
#include "support/FakeLiveEngine.h"
#include "support/PlatformTest.h"

#include "Live/MVLiveChannelModel.h"
#include "Live/MVNetEaseLivePlayerKit.h"
#include "Live/MVNetEaseLivePlayerSingleton.h"

#include "ui/View.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::FakeLivePlayer;
using testing_support::FakeLivePlayerEngine;

class PlayerDelegate final : public MVLivePlayerKitDelegate {
public:
    bool answers = true;
    std::vector<std::string> events;
    bool allOnMain = true;

    // One switch covers every selector, so setting it to false makes this a delegate that
    // implements none of the optional calls.
    bool respondsToSelector(std::string_view) const override { return answers; }
    void livePlayerKitDidWatch(const std::shared_ptr<MVLivePlayerKitProtocol>&) override { note("watch"); }
    void livePlayerKitDidFinish(const std::shared_ptr<MVLivePlayerKitProtocol>&) override { note("finish"); }

private:
    void note(std::string event) {
        allOnMain = allOnMain && platform::RunLoop::main().isCurrent();
        events.push_back(std::move(event));
    }
};

// Only the pull address varies. The push address is there to show that the player does not pick up
// the wrong one of the two.
std::shared_ptr<MVLiveChannelModel> channelPlaying(const std::string& pull) {
    auto channel = MVLiveChannelModel::create();
    channel->dataString = nlohmann::json{{"live_push", "rtmp://127.0.0.1/live/x?key=k"}, {"live_pull", pull}}.dump();
    return channel;
}

// One letter stands for one stream, which keeps the expected lists of made players short.
std::string address(char name) {
    return std::string("rtmp://127.0.0.1:1935/live/") + name;
}

class LivePlayerKitTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        engine = FakeLivePlayerEngine::create();
        // The singleton is shared by all the tests of the process, so each test has to give it its
        // own engine before anything is played.
        MVNetEaseLivePlayerSingleton::setEngine(engine);
        kit = MVNetEaseLivePlayerKit::init();
        kit->setDelegate(delegate);
        room->setFrame({0, 0, 375, 300});
        kit->setAnchorVideoView(room);
    }
    void TearDown() override {
        engine->thread()->drain();
        PlatformTest::TearDown();
    }
    // The engine's thread, then the main run loop, until both are quiet.
    void settle() {
        // An event passes from the engine's thread to the main loop, and handling it there can
        // give the engine new work, so both are run several times.
        for (int i = 0; i < 3; ++i) {
            engine->thread()->drain();
            runUntilIdle();
        }
    }
    // Moves the clock first and settles afterwards, so whatever fell due in that time has reached
    // the delegate when the call returns.
    void step(double seconds) {
        advance(seconds);
        settle();
    }
    std::shared_ptr<MVNetEaseLivePlayerSingleton> singleton() { return MVNetEaseLivePlayerSingleton::sharedInstance(); }
    // Lists the addresses of the players made, in order. The prefix "makePlayer " has 11
    // characters, so cutting at 11 leaves the bare address.
    std::vector<std::string> made() const {
        std::vector<std::string> urls;
        for (const auto& text : engine->journal().texts())
            if (text.rfind("makePlayer ", 0) == 0)
                urls.push_back(text.substr(11));
        return urls;
    }

    std::shared_ptr<FakeLivePlayerEngine> engine;
    std::shared_ptr<MVNetEaseLivePlayerKit> kit;
    std::shared_ptr<PlayerDelegate> delegate = std::make_shared<PlayerDelegate>();
    std::shared_ptr<ui::View> room = ui::View::create();
};

TEST_F(LivePlayerKitTest, PlaysThePullAddressInTheRoomViewWithTheFixedSettings) {
    EXPECT_EQ(kit->SDKType(), 1);
    EXPECT_EQ(kit->SDKVer(), "fake-live-player 1.0");
    kit->watchLiveWithChannel(channelPlaying(address('A')));
    auto player = engine->lastPlayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->url(), address('A'));
    // The order counts as well as the values: the subscription and all the settings come before
    // prepareToPlay, so the player is set up by the time it starts to load.
    EXPECT_EQ(engine->journal().texts(),
              (std::vector<std::string>{"makePlayer " + address('A'), "subscribe 127", "setScalingMode 2",
                                        "setBuffering 1", "setShouldAutoplay 1", "setHardwareDecoder 1",
                                        "setPauseInBackground 0", "prepareToPlay " + address('A')}));
    ASSERT_EQ(room->subviews().size(), 1u);
    EXPECT_EQ(room->subviews()[0], player->view());
    // The view fills the room's bounds at once, and the flexible width and height keep it filling
    // them when the room is resized.
    EXPECT_EQ(player->view()->frame(), room->bounds());
    EXPECT_EQ(player->view()->autoresizingMask(), ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    EXPECT_EQ(singleton()->liveplayer(), player);
    EXPECT_EQ(singleton()->kit(), kit);

    // Nothing is raised by hand here: the fake shows its first frame by itself within this time,
    // and that is what becomes "watch".
    step(0.1);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"watch"});
    player->raiseFinished();
    settle();
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"watch", "finish"}));
    EXPECT_TRUE(delegate->allOnMain);
}

TEST_F(LivePlayerKitTest, AChannelWithoutAPullAddressPlaysNothing) {
    // The data runs from empty text and text that is no JSON to an empty address, a number in its
    // place and an array. A null channel follows after the loop.
    for (const std::string data : {"", "not json", R"({"live_pull": ""})", R"({"live_pull": 12})", R"([1])"}) {
        auto channel = MVLiveChannelModel::create();
        channel->dataString = data;
        kit->watchLiveWithChannel(channel);
    }
    kit->watchLiveWithChannel(nullptr);
    // Ten seconds is well past the 5 s fallback, so a start that was merely delayed would show up
    // too.
    step(10);
    EXPECT_TRUE(made().empty());
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(room->subviews().empty());
}

// Watching A and then B: B's player comes only once A's release has ended, by its event or the 5 s fallback.
TEST_F(LivePlayerKitTest, TheNextPlayerWaitsForTheOldOnesRelease) {
    struct Case {
        const char* name;
        // No value means that the engine does not report the release, which leaves the fallback to
        // end it.
        std::optional<double> releaseFinished;
        double madeAt;
    };
    const Case cases[] = {
        {"released after 1 s", 1.0, 1.0},
        {"released at 4.9 s", 4.9, 4.9},
        {"never released", std::nullopt, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLivePlayerEngine::Script script;
        script.releaseFinished = c.releaseFinished;
        engine->setScript(script);
        engine->journal().clear();
        kit->watchLiveWithChannel(channelPlaying(address('A')));
        step(0.5);
        auto a = engine->lastPlayer();
        auto aView = a->view();
        ASSERT_TRUE(aView);
        kit->watchLiveWithChannel(channelPlaying(address('B')));
        // The old player is shut down and its view taken out of the room at once; only the making
        // of the next player is put off.
        EXPECT_TRUE(a->isShutDown());
        EXPECT_FALSE(aView->superview());
        EXPECT_TRUE(singleton()->isReleaseing());
        EXPECT_FALSE(singleton()->liveplayer());
        // Stops 0.01 s short of the expected moment and then covers the rest. For the release
        // after 1 s that is 0.99 s with A alone, and B at 1.00 s.
        step(c.madeAt - 0.01);
        EXPECT_EQ(made(), std::vector<std::string>{address('A')});
        step(0.01);
        EXPECT_EQ(made(), (std::vector<std::string>{address('A'), address('B')}));
        // The later of the two signals starts nothing more.
        step(6);
        EXPECT_EQ(made().size(), 2u);
        EXPECT_EQ(singleton()->playerView()->superview(), room);
        EXPECT_EQ(room->subviews().size(), 1u);
        // The singleton is carried over to the next case. B is released and 6 s allowed for it, so
        // that the next A can be made straight away.
        kit->unWatchLive();
        step(6);
    }
}

TEST_F(LivePlayerKitTest, OnlyTheLastChannelAskedForDuringAReleaseIsPlayed) {
    FakeLivePlayerEngine::Script script;
    script.releaseFinished = 1.0;
    engine->setScript(script);
    // A is made at once because no player exists yet. B starts A's release and becomes the pending
    // channel, and C takes B's place before the release ends.
    kit->watchLiveWithChannel(channelPlaying(address('A')));
    kit->watchLiveWithChannel(channelPlaying(address('B')));
    kit->watchLiveWithChannel(channelPlaying(address('C')));
    step(10);
    EXPECT_EQ(made(), (std::vector<std::string>{address('A'), address('C')}));
    EXPECT_EQ(singleton()->playerView()->superview(), room);
}

TEST_F(LivePlayerKitTest, UnwatchingDuringAReleasePlaysNothingAfterIt) {
    FakeLivePlayerEngine::Script script;
    script.releaseFinished = 1.0;
    engine->setScript(script);
    kit->watchLiveWithChannel(channelPlaying(address('A')));
    step(0.5);
    kit->watchLiveWithChannel(channelPlaying(address('B')));
    // The release of A is already running and goes on to its end. Only the channel waiting behind
    // it is forgotten, so no player is left afterwards.
    kit->unWatchLive();
    step(10);
    EXPECT_EQ(made(), std::vector<std::string>{address('A')});
    EXPECT_FALSE(singleton()->liveplayer());
    EXPECT_FALSE(singleton()->isReleaseing());
    EXPECT_TRUE(room->subviews().empty());
    EXPECT_EQ(engine->livingPlayers(), 0u);
}

TEST_F(LivePlayerKitTest, UnwatchingWithNoPlayerOnlyForgetsThePendingChannel) {
    kit->unWatchLive();
    kit->unWatchLive();
    step(6);
    EXPECT_TRUE(engine->journal().texts().empty());
    EXPECT_FALSE(singleton()->isReleaseing());

    kit->watchLiveWithChannel(channelPlaying(address('A')));
    kit->unWatchLive();
    kit->unWatchLive(); // the second finds a release under way and does nothing
    step(0.1);
    EXPECT_EQ(engine->journal().count("shutdown " + address('A')), 1u);
}

// Each release has its own token: an older release's fallback never ends a newer release.
TEST_F(LivePlayerKitTest, AnOlderReleasesFallbackDoesNotEndANewerRelease) {
    FakeLivePlayerEngine::Script script;
    script.releaseFinished = 1.0;
    engine->setScript(script);
    kit->watchLiveWithChannel(channelPlaying(address('A'))); // t = 0
    kit->watchLiveWithChannel(channelPlaying(address('B'))); // release 1 (A) ends at 1 s, then B plays
    step(2);                                                 // t = 2
    EXPECT_EQ(made(), (std::vector<std::string>{address('A'), address('B')}));
    // Changed after B was made but before it is shut down, so it is B's release that goes without
    // an event and has to rely on its fallback.
    script.releaseFinished = std::nullopt;
    engine->setScript(script);
    kit->watchLiveWithChannel(channelPlaying(address('C'))); // release 2 (B): its fallback at 7 s
    step(3.5);                                               // t = 5.5: release 1's fallback went by
    // The first release began at 0 s, so its fallback fell due at 5 s. Had it ended the second
    // release, C would have been made by now.
    EXPECT_EQ(made().size(), 2u);
    EXPECT_TRUE(singleton()->isReleaseing());
    step(1.5); // t = 7
    EXPECT_EQ(made(), (std::vector<std::string>{address('A'), address('B'), address('C')}));
}

TEST_F(LivePlayerKitTest, EventsOfAPlayerThatIsBeingReleasedReachNobody) {
    kit->watchLiveWithChannel(channelPlaying(address('A')));
    settle();
    auto a = engine->lastPlayer();
    // Already on its way to the main thread when the release begins.
    a->raiseFirstFrame();
    a->raiseFinished();
    // The events are moved to the main loop but not yet handled there. The release then begins
    // while they are waiting, and they must not be passed to either adapter.
    engine->thread()->drain();
    auto other = MVNetEaseLivePlayerKit::init();
    auto otherDelegate = std::make_shared<PlayerDelegate>();
    other->setDelegate(otherDelegate);
    other->watchLiveWithChannel(channelPlaying(address('B')));
    // During the release the old player stays subscribed to the one event that ends it; frames and
    // the end of playback are no longer asked for.
    EXPECT_EQ(a->subscribedEvents(), platform::live::kLivePlayerEventReleaseFinished);
    a->raiseFirstFrame(); // and after it
    // Short enough that B has not yet shown its first frame by itself, so an event heard here
    // could only have come from A.
    step(0.05);
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_TRUE(otherDelegate->events.empty());
    // B's own events go to the adapter that last asked to watch.
    step(0.2);
    EXPECT_EQ(otherDelegate->events, std::vector<std::string>{"watch"});
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(LivePlayerKitTest, EventsReachNobodyWhenTheAdapterIsGoneOrTheDelegateDoesNotAnswer) {
    delegate->answers = false;
    kit->watchLiveWithChannel(channelPlaying(address('A')));
    step(0.2);
    engine->lastPlayer()->raiseFinished();
    settle();
    EXPECT_TRUE(delegate->events.empty());

    // The delegate answers again from here on, so the silence in the second half can only be due
    // to the missing adapter.
    delegate->answers = true;
    kit->unWatchLive();
    // Gives A's release time to end, so that B is made immediately and lastPlayer() below returns
    // B and not A.
    step(1);
    kit->watchLiveWithChannel(channelPlaying(address('B')));
    auto b = engine->lastPlayer();
    // The singleton keeps B playing but must not keep the adapter alive, so B's events find nobody
    // to go to.
    kit.reset(); // the room went
    step(0.2);
    b->raiseFinished();
    settle();
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(LivePlayerKitTest, ARunningPlayerIsNotReplacedByAStartWithoutARelease) {
    kit->watchLiveWithChannel(channelPlaying(address('A')));
    // Goes past the adapter and sets the channel directly, with no release in between. The start
    // has to notice the player that is still there and leave it alone.
    singleton()->setChannel(channelPlaying(address('B')));
    singleton()->startPlayIfCan();
    EXPECT_EQ(made(), std::vector<std::string>{address('A')});
}

} // namespace

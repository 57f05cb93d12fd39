/*
 * Drives an audio player through scripted engine events and checks the states, positions, errors
 * and notifications that follow. The fixture makes a fake engine the shared one, so a test can
 * start an address, then make the resulting item ready, starved or failed and read the player
 * back. Time moves through advance() and runUntilIdle(), which puts ticks and buffering waits at
 * exact moments. An item exists once playback has started, so playWithUrl comes before any call on
 * item(). The last test swaps in the FFmpeg engine and plays a generated file to its end.
 */
#include "platform/media/MediaTestFiles.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "Funtion/Audio/QBLAudioPlayer.h"

#include "platform/Application.h"
#include "platform/media/AudioSession.h"
#include "platform/media/FakeMediaEngine.h"
#include "platform/media/FfmpegMediaEngine.h"

#include <gtest/gtest.h>

namespace {

using platform::FakeMediaEngine;

// The scheme decides the first state: a web address starts in Buffering, a file address in
// Playing.
constexpr char kRemote[] = "https://media.example/clip.aac";
constexpr char kFile[] = "file:///tmp/clip.aac";

class QBLAudioPlayerTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        engine = std::make_shared<FakeMediaEngine>();
        platform::MediaEngine::setShared(engine);
        player = QBLAudioPlayer::create();
        recorder = std::make_unique<testing_support::NotificationRecorder>(std::initializer_list<std::string>{
            kQBLAudioPlayerStateChangedNotification, kQBLAudioPlayerProgressChangedNotification,
            kQBLAudioPlayerLoadProgressChangedNotification});
    }
    // Drops the recorder and the player while the platform is still up, then lets the base class
    // take it down.
    void TearDown() override {
        recorder.reset();
        player.reset();
        PlatformTest::TearDown();
    }
    size_t posted(const char* name) const { return recorder->count(name); }
    // Needs at least one started item, since it dereferences the engine's latest one. After
    // another playWithUrl it refers to the new item, so a test that needs the old one must keep
    // its own handle.
    FakeMediaEngine::Item& item() { return *engine->lastItem(); }
    // Starts the address and makes its item ready with the length; the loop turns once.
    void startReady(const std::string& url, double itemLength, double duration = 0, double start = 0) {
        player->playWithUrl(url, duration, start);
        // Readiness sets the item running, and the loop turn after it delivers the first tick,
        // which moves a web address from Buffering to Playing.
        item().becomeReady(itemLength);
        runUntilIdle();
    }

    std::shared_ptr<FakeMediaEngine> engine;
    std::shared_ptr<QBLAudioPlayer> player;
    std::unique_ptr<testing_support::NotificationRecorder> recorder;
};

TEST_F(QBLAudioPlayerTest, StartReportsPlayingForFilesAndBufferingForTheWeb) {
    struct Case {
        const char* url;
        double start;
        int64_t state;
        size_t progressPosts;
    };
    // The upper-case scheme shows that file addresses are recognised whatever their case.
    const Case cases[] = {
        {kFile, 0, QBLAudioPlayerStatePlaying, 1},
        {"FILE:///tmp/b.aac", 0, QBLAudioPlayerStatePlaying, 1},
        {kRemote, 0, QBLAudioPlayerStateBuffering, 1},
        {"http://media.example/a.mp3", 0.5, QBLAudioPlayerStateBuffering, 0}, // a start point: first from a tick
    };
    // One player runs through all the cases, so from the second on a start replaces an item that
    // is still current. Clearing the recorder keeps the counts to one start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        recorder->clear();
        player->playWithUrl(c.url, 0, c.start);
        EXPECT_EQ(player->state(), c.state);
        EXPECT_EQ(posted(kQBLAudioPlayerStateChangedNotification), 1u);
        EXPECT_EQ(posted(kQBLAudioPlayerProgressChangedNotification), c.progressPosts);
        EXPECT_FALSE(player->isPauseByUser());
        // Holds for the start point of 0.5 as well: the position stays 0 until the item is ready
        // and can seek.
        EXPECT_EQ(player->current(), 0);
    }
    // Starting the same kind again still tells observers (a new item began).
    recorder->clear();
    player->playWithUrl(kRemote);
    player->playWithUrl(kRemote);
    // The state was Buffering before both calls and stays so, yet each start posts once.
    EXPECT_EQ(posted(kQBLAudioPlayerStateChangedNotification), 2u);
    // Each start let go of the previous item.
    EXPECT_FALSE(engine->items()[0]->isAlive() && engine->items()[0]->rate() != 0);
}

TEST_F(QBLAudioPlayerTest, ReadyPlaysTicksInWholeSecondsAndADurationStretches) {
    player->playWithUrl(kRemote, 3);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateBuffering);
    item().becomeReady(10);
    // The item runs as soon as it is ready, but the player reports Playing from the first tick,
    // hence the loop turn before the state is read.
    EXPECT_EQ(item().rate(), 1);
    EXPECT_TRUE(player->hasPlaybackTimeObserver());
    runUntilIdle(); // the tick of the start
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    EXPECT_EQ(player->duration(), 3); // the caller's length wins over the item's
    // Positions are cut to whole seconds: 2.9 s reads as 2, and progress is 2 / 3 from that whole
    // second, not 2.9 / 3.
    advance(2.9);
    EXPECT_EQ(player->current(), 2);
    EXPECT_NEAR(player->progress(), 2.0 / 3, 1e-9);
    recorder->clear();
    // Now at 4.9 s. The ticks at 3 and 4 give the two progress posts, and the one at 4 passes the
    // caller's length of 3, so the duration grows with it and progress cannot exceed 1.
    advance(2.0);
    EXPECT_EQ(player->current(), 4);
    EXPECT_EQ(player->duration(), 4); // stretched by a position past it
    EXPECT_EQ(posted(kQBLAudioPlayerProgressChangedNotification), 2u);
    EXPECT_EQ(posted(kQBLAudioPlayerStateChangedNotification), 0u);

    // No length from the caller: the item's own.
    player->playWithUrl(kFile);
    // With no length known yet, progress has to be 0 and not the result of a division by zero.
    EXPECT_EQ(player->duration(), 0);
    EXPECT_EQ(player->progress(), 0);
    item().becomeReady(7.5);
    EXPECT_EQ(player->duration(), 7.5);
}

TEST_F(QBLAudioPlayerTest, AStarvedBufferGetsThreeTwoSecondWaitsThenFailsWithNetworkError) {
    startReady(kRemote, 30);
    advance(1);
    // The first argument says the buffer is empty, the second whether the item is likely to keep
    // up. This starts the first wait at once, so the counter reads 1 before any time passes.
    item().setBuffer(true, false);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateBuffering);
    EXPECT_EQ(player->bufferingTimes(), 1);
    EXPECT_EQ(item().rate(), 0); // paused while it waits
    advance(2);
    EXPECT_EQ(player->bufferingTimes(), 2);
    advance(2);
    EXPECT_EQ(player->bufferingTimes(), 3);
    // Waits begin at 0, 2 and 4 s after the starvation, so at 5.9 s the third is still running.
    // The last 0.1 s ends it and no fourth follows.
    advance(1.9);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateBuffering);
    EXPECT_FALSE(player->errorMessage());
    advance(0.1);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    EXPECT_EQ(player->errorMessage(), "network error");
    EXPECT_FALSE(player->currentPlayerItem());
}

TEST_F(QBLAudioPlayerTest, ABufferThatRefillsDuringAWaitPlaysOn) {
    startReady(kRemote, 30);
    item().setBuffer(true, false);
    // The refill comes in the middle of the wait and does not cut it short; the item is looked at
    // again when the 2 s are over.
    advance(1);
    item().setBuffer(false, true);
    advance(1); // the wait ends: likely to keep up, done
    EXPECT_EQ(item().rate(), 1);
    // Long enough to cross a whole second of playback, so a tick has confirmed Playing and the
    // wait counter is back at 0.
    advance(1.5);
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    EXPECT_EQ(player->bufferingTimes(), 0);
    EXPECT_FALSE(player->errorMessage());
    // The retry belongs to the player: a wait pending while the user pauses just ends.
    item().setBuffer(true, false);
    player->pause();
    // The full length of a wait. If its end started the item without looking at the user's pause,
    // the rate would be 1 here.
    advance(2);
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    EXPECT_EQ(item().rate(), 0);
}

TEST_F(QBLAudioPlayerTest, FailuresStopWithTheirReason) {
    struct Case {
        const char* name;
        std::function<void(FakeMediaEngine::Item&)> script;
        const char* url;
        const char* message;
    };
    const Case cases[] = {
        {"failed", [](FakeMediaEngine::Item& i) { i.fail("The file is damaged."); }, kFile, "The file is damaged."},
        {"unknown", [](FakeMediaEngine::Item& i) { i.becomeUnknown(); }, kRemote, "player unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player->playWithUrl(c.url, 10);
        // Cleared after the start, so the single progress post counted below comes from the
        // failure, which puts the duration of 10 back to 0.
        recorder->clear();
        c.script(item());
        EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
        EXPECT_EQ(player->errorMessage(), c.message);
        EXPECT_EQ(player->duration(), 0);
        EXPECT_EQ(posted(kQBLAudioPlayerProgressChangedNotification), 1u);
    }
    // An address that is no URL fails its item instead of reaching the engine.
    const auto made = engine->items().size();
    player->playWithUrl("no url at all", 10);
    runUntilIdle();
    EXPECT_EQ(engine->items().size(), made);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    EXPECT_EQ(player->errorMessage(), "unsupported URL");
    // pause, resume and seek clear the reason.
    player->playWithUrl(kFile);
    player->setErrorMessage("old");
    player->pause();
    EXPECT_FALSE(player->errorMessage());
}

TEST_F(QBLAudioPlayerTest, EndStopsWithEverythingAtZero) {
    startReady(kFile, 3);
    advance(2.5);
    recorder->clear();
    // Crosses the end at 3 s. Reaching it gives one state post and one progress post with
    // everything already reset, and leaves the player marked as paused by the user, as a fresh one
    // is.
    advance(1);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    EXPECT_EQ(player->current(), 0);
    EXPECT_EQ(player->duration(), 0);
    EXPECT_TRUE(player->isPauseByUser());
    EXPECT_FALSE(player->currentPlayerItem());
    EXPECT_EQ(posted(kQBLAudioPlayerStateChangedNotification), 1u);
    EXPECT_EQ(posted(kQBLAudioPlayerProgressChangedNotification), 1u);
}

TEST_F(QBLAudioPlayerTest, SeekClampsWaitsForReadinessAndDoesNothingWhileStopped) {
    // Without an item there is nothing to seek in, and the call must not create one.
    player->seekToProgress(0.5);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    EXPECT_TRUE(engine->items().empty());

    player->playWithUrl(kRemote, 20);
    player->seekToProgress(0.25); // before ready: waits
    EXPECT_EQ(player->startProgress(), 0.25);
    item().becomeReady(20);
    // The stored fraction is turned into seconds once the length is known, 0.25 * 20 = 5, and then
    // cleared so that it is applied once.
    EXPECT_EQ(item().seeks(), (std::vector<double>{5}));
    EXPECT_EQ(player->startProgress(), 0);
    runUntilIdle();
    EXPECT_EQ(item().rate(), 1);

    // NaN compares false with every number, so a plain range check can let it through; it has to
    // end up at 0. A fraction above 1 is tried separately below, because seeking to the end stops
    // the player.
    const struct {
        double fraction;
        double seconds;
    } clamps[] = {{-0.5, 0}, {std::nan(""), 0}, {0.5, 10}};
    for (const auto& c : clamps) {
        player->seekToProgress(c.fraction);
        runUntilIdle();
        EXPECT_DOUBLE_EQ(item().seeks().back(), c.seconds) << c.fraction;
    }
    // A seek resumes a paused item; one whose item lags shows buffering until the tick of the new start.
    player->pause();
    runUntilIdle(); // the tick of the pause
    item().setLikelyToKeepUp(false);
    std::vector<int64_t> states;
    // Notes the state at the moment of each notification, so the passing Buffering is caught
    // although the player is Playing again once the loop is idle.
    testing_support::NotificationRecorder watch({kQBLAudioPlayerStateChangedNotification},
                                                [&](const auto&) { states.push_back(player->state()); });
    player->seekToProgress(0.5);
    EXPECT_FALSE(player->isPauseByUser());
    runUntilIdle();
    EXPECT_EQ(item().rate(), 1);
    EXPECT_EQ(states, (std::vector<int64_t>{QBLAudioPlayerStateBuffering, QBLAudioPlayerStatePlaying}));
    // Past the end clamps to it, and the item plays out from there.
    player->seekToProgress(1.7);
    EXPECT_DOUBLE_EQ(item().seeks().back(), 20);
    runUntilIdle();
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
}

TEST_F(QBLAudioPlayerTest, ASeekThatCompletesAfterStopChangesNothing) {
    startReady(kRemote, 20);
    // Keeps the seek's completion pending, so that it can arrive after stop().
    item().holdSeeks(true);
    item().setLikelyToKeepUp(false);
    player->seekToProgress(0.5);
    // The handle lets the test release the seek and read the rate after the player has let go of
    // the item.
    auto old = engine->lastItem();
    player->stop();
    // The late completion now arrives. If it still acted on the player, it would restart the item
    // or bring the state out of Stopped.
    old->holdSeeks(false);
    runUntilIdle();
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    EXPECT_EQ(old->rate(), 0);
}

TEST_F(QBLAudioPlayerTest, PauseAndResumeWithoutAnItemDoNothing) {
    recorder->clear();
    player->pause();
    player->resume();
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    EXPECT_TRUE(player->isPauseByUser());
    EXPECT_TRUE(recorder->empty());
}

TEST_F(QBLAudioPlayerTest, PausedBeforeReadyStillTicksOnceResumed) {
    player->playWithUrl(kRemote, 10);
    player->pause();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    item().becomeReady(10);
    runUntilIdle();
    EXPECT_EQ(item().rate(), 0);
    // The tick observer is installed at readiness even while paused; without it the position would
    // stay at 0 after resume.
    EXPECT_TRUE(player->hasPlaybackTimeObserver());
    player->resume();
    runUntilIdle();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    advance(1);
    EXPECT_EQ(player->current(), 1);
}

TEST_F(QBLAudioPlayerTest, PullingTheHeadphonesKeepsPlayingButNotWhatTheUserPaused) {
    auto& session = platform::AudioSession::shared();
    startReady(kFile, 30);
    session.plugHeadset();
    session.unplugHeadset();
    EXPECT_EQ(item().rate(), 1);
    session.plugHeadset();
    player->pause();
    session.unplugHeadset();
    EXPECT_EQ(item().rate(), 0);
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
}

TEST_F(QBLAudioPlayerTest, LoadedRangesGiveTheLoadedFraction) {
    startReady(kRemote, 20);
    recorder->clear();
    item().setLoadedRange({0, 5});
    EXPECT_DOUBLE_EQ(player->loadedProgress(), 0.25);
    // The first range gives 5 / 20 = 0.25. The same range again changes nothing, so it must not
    // post a second time.
    item().setLoadedRange({0, 5});
    EXPECT_EQ(posted(kQBLAudioPlayerLoadProgressChangedNotification), 1u);
}

TEST_F(QBLAudioPlayerTest, BaseSessionSetupUsesTheBackgroundOptionsAndActivates) {
    auto& session = platform::AudioSession::shared();
    platform::Application::shared().enterBackground();
    // Options are chosen at each start and not once per player: this start in the background gives
    // 14, the next one in the foreground 12.
    player->playWithUrl(kFile);
    EXPECT_EQ(session.category(), platform::AudioSession::CategoryPlayAndRecord);
    EXPECT_EQ(session.categoryOptions(), 14u);
    EXPECT_TRUE(session.isActive());
    platform::Application::shared().enterForeground();
    player->playWithUrl(kFile);
    EXPECT_EQ(session.categoryOptions(), 12u);
}

TEST_F(QBLAudioPlayerTest, AGeneratedFilePlaysToItsEndOnTheRealEngine) {
    testing_support::TempDir dir;
    const auto path = media_test::writeTone(dir.path() / "voice.aac", 2.4);
    ASSERT_FALSE(path.empty());
    platform::FfmpegMediaEngine::Options options;
    options.output = platform::FfmpegMediaEngine::Output::NullSink;
    // The player already exists here, so it has to look up the shared engine when playback starts,
    // not when it is created.
    platform::MediaEngine::setShared(std::make_shared<platform::FfmpegMediaEngine>(options));
    player->playWithUrl(media_test::fileUrl(path));
    // Waits for a length or for the item to go away, so that a failed load ends the wait early
    // too.
    ASSERT_TRUE(loop().runUntil([&] { return player->duration() > 0 || !player->currentPlayerItem(); }, 20));
    // ADTS carries the encoder's delay and last-frame padding (up to two frames).
    EXPECT_NEAR(player->duration(), 2.45, 0.05);
    std::vector<double> seconds;
    // Made after the load, so the list holds just the posts that follow: whole seconds 1 and 2,
    // then 0 from the stop at the end.
    testing_support::NotificationRecorder progress({kQBLAudioPlayerProgressChangedNotification},
                                                   [&](const auto&) { seconds.push_back(player->current()); });
    advance(3);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);
    EXPECT_FALSE(player->errorMessage());
    EXPECT_EQ(seconds, (std::vector<double>{1, 2, 0}));
}

} // namespace

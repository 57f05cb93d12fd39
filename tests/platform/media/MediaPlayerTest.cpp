/*
 * Pins down how media addresses and times are read and how MediaItem and MediaPlayer behave, using
 * an engine whose items the test scripts by hand. Giving an item to a player makes the fake engine
 * create its own item, reached through lastItem; the test then makes that one ready, starves it or
 * ends it and watches what comes out as key-value changes, ticks, seek completions and
 * notifications. Time passes only through advance and runUntilIdle.
 */
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "platform/media/AudioSession.h"
#include "platform/media/FakeMediaEngine.h"
#include "platform/media/MediaPlayer.h"

#include <gtest/gtest.h>

namespace {

using platform::FakeMediaEngine;
using platform::MediaItem;
using platform::MediaPlayer;
using platform::MediaTime;
using platform::MediaURL;

TEST(MediaURLTest, ParsesPlayableAddressesOnly) {
    struct Case {
        const char* text;
        bool playable;
        bool file;
        // Compared only for playable file addresses, with escapes decoded; the other rows leave it
        // empty.
        const char* path;
    };
    const Case cases[] = {
        {"file:///tmp/a.aac", true, true, "/tmp/a.aac"},
        {"FILE:///tmp/a%20b.aac", true, true, "/tmp/a b.aac"},
        {"file://localhost/tmp/x.m4a", true, true, "/tmp/x.m4a"},
        {"http://example.com/a.aac", true, false, ""},
        {"HTTPS://127.0.0.1:8443/files/clip.m4a?x=1", true, false, ""},
        {"", false, false, ""},
        {"/tmp/a.aac", false, false, ""},       // a path is no address
        {"a.aac", false, false, ""},            // nor a bare name
        {"ftp://host/a.aac", false, false, ""}, // another scheme
        {"rtsp://host/stream", false, false, ""},
        {"file://tmp/a.aac", false, false, ""}, // a host other than localhost
        {"file:///tmp/a%00.aac", false, false, ""},
        {"file:///tmp/a%zz.aac", false, false, ""},
        {"http://", false, false, ""},
        {"http:///path", false, false, ""},
        {"http://host/a b.aac", false, false, ""},
        {"http://host/\xe4\xb8\xad.aac", false, false, ""}, // unescaped UTF-8
        {"http://host/\xff\xfe", false, false, ""},
        {"https://host/a%2", false, false, ""},
    };
    for (const auto& c : cases) {
        auto url = MediaURL::parse(c.text);
        EXPECT_EQ(url.has_value(), c.playable) << c.text;
        // Dereferences the result only when there is one, so a wrongly refused address is reported
        // by the line above and the loop goes on.
        if (url && c.playable) {
            EXPECT_EQ(url->isFile(), c.file) << c.text;
            if (c.file) {
                EXPECT_EQ(url->path.string(), c.path) << c.text;
            }
        }
    }
}

TEST(MediaTimeTest, WholeSecondsTruncate) {
    // Value over timescale is an integer division, so 4.9 s gives 4 and is not rounded up to 5.
    EXPECT_EQ(MediaTime::fromSeconds(4.9).value / MediaTime::fromSeconds(4.9).timescale, 4);
    // Negative times and NaN both become zero, so no caller gets a position before the start.
    EXPECT_EQ(MediaTime::fromSeconds(-3).value, 0);
    EXPECT_EQ(MediaTime::fromSeconds(std::nan("")).value, 0);
    EXPECT_DOUBLE_EQ(MediaTime::fromSeconds(2.5).seconds(), 2.5);
}

class MediaPlayerTest : public testing_support::PlatformTest, public platform::KeyValueObserver {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        engine = std::make_shared<FakeMediaEngine>();
    }
    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable*,
                                const platform::KeyValueChange& change, void*) override {
        // Flattens each change into text such as "status=2", so that tests can compare key, value
        // and order in one list.
        changes.push_back(keyPath + "=" + (change.newValue ? change.newValue->dump() : "none"));
    }

    std::shared_ptr<FakeMediaEngine> engine;
    std::vector<std::string> changes;
};

TEST_F(MediaPlayerTest, ItemChangesArriveAfterObserversAreAdded) {
    auto item = MediaItem::itemWithURL("file:///tmp/clip.aac", engine);
    for (const char* key : {"status", "loadedTimeRanges", "playbackBufferEmpty", "playbackLikelyToKeepUp"})
        item->addObserver(*this, key, platform::KeyValueObservingOptionNew);
    auto player = MediaPlayer::playerWithItem(item);
    ASSERT_TRUE(engine->lastItem());
    // Attaching the item to a player must not report anything by itself; the changes begin when
    // the engine speaks.
    EXPECT_TRUE(changes.empty());
    engine->lastItem()->becomeReady(5);
    EXPECT_EQ(item->status(), MediaItem::Status::ReadyToPlay);
    EXPECT_DOUBLE_EQ(item->durationSeconds(), 5);
    EXPECT_NE(std::find(changes.begin(), changes.end(), "status=1"), changes.end());
    engine->lastItem()->setLoadedRange({0, 2.5});
    EXPECT_EQ(changes.back(), R"(loadedTimeRanges=[{"duration":2.5,"start":0.0}])");
    // The item holds the fixture as observer, so every key added above is taken off again.
    for (const char* key : {"status", "loadedTimeRanges", "playbackBufferEmpty", "playbackLikelyToKeepUp"})
        item->removeObserver(*this, key);
}

TEST_F(MediaPlayerTest, AnAddressThatIsNoURLFailsTheItemOnALaterTurn) {
    for (const char* bad : {"not a url", "", "/var/audio.aac", "ftp://x/y"}) {
        auto item = MediaItem::itemWithURL(bad, engine);
        item->addObserver(*this, "status", platform::KeyValueObservingOptionNew);
        auto player = MediaPlayer::playerWithItem(item);
        // Still Unknown right after the player is made: the failure waits for a later turn of the
        // loop, so code that adds its observers late does not miss it.
        EXPECT_EQ(item->status(), MediaItem::Status::Unknown) << bad;
        runUntilIdle();
        EXPECT_EQ(item->status(), MediaItem::Status::Failed) << bad;
        ASSERT_TRUE(item->error()) << bad;
        EXPECT_EQ(item->error()->localizedDescription, "unsupported URL");
        EXPECT_EQ(changes.back(), "status=2");
        item->removeObserver(*this, "status");
    }
    // A bad address is turned down before the engine is asked to create anything.
    EXPECT_TRUE(engine->items().empty());
}

TEST_F(MediaPlayerTest, PeriodicObserverTicksAtWholeSecondsOfPlayingTimeAndOnStartPauseAndSeek) {
    auto item = MediaItem::itemWithURL("https://host/a.aac", engine);
    auto player = MediaPlayer::playerWithItem(item);
    std::vector<double> ticks;
    player->addPeriodicTimeObserverForInterval(MediaTime::fromSeconds(1),
                                               [&](MediaTime time) { ticks.push_back(time.seconds()); });
    player->play(); // before ready: plays once ready
    runUntilIdle();
    // Drops whatever play() reported before the item was ready, so the list below starts with the
    // real start.
    ticks.clear();
    engine->lastItem()->becomeReady(10);
    EXPECT_DOUBLE_EQ(engine->lastItem()->rate(), 1);
    advance(2.5);
    EXPECT_EQ(ticks, (std::vector<double>{0, 1, 2})); // the start, then each whole second
    // An empty buffer stops the clock of the item: no ticks while starved.
    engine->lastItem()->setBuffer(true, false);
    // The position stays at 2.5 s however long the starving lasts.
    advance(3);
    EXPECT_EQ(ticks.size(), 3u);
    engine->lastItem()->setBuffer(false, true);
    // Goes on from 2.5 to 3.1 s, crossing one whole second, hence the single tick at 3.
    advance(0.6);
    EXPECT_EQ(ticks.back(), 3);
    player->pause();
    runUntilIdle();
    // Pausing reports the exact position, not the last whole second.
    EXPECT_NEAR(ticks.back(), 3.1, 1e-6);
    const auto before = ticks.size();
    advance(5);
    EXPECT_EQ(ticks.size(), before);
    bool finished = false;
    player->seekToTime(MediaTime::fromSeconds(7.25), [&](bool f) { finished = f; });
    runUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_NEAR(ticks.back(), 7.25, 1e-6);
}

TEST_F(MediaPlayerTest, SeekBeforeReadyWaitsAndANewerSeekReplacesIt) {
    auto item = MediaItem::itemWithURL("https://host/a.aac", engine);
    auto player = MediaPlayer::playerWithItem(item);
    std::vector<std::string> done;
    player->seekToTime(MediaTime::fromSeconds(2), [&](bool f) { done.push_back(f ? "first ok" : "first dropped"); });
    player->seekToTime(MediaTime::fromSeconds(4), [&](bool f) { done.push_back(f ? "second ok" : "second dropped"); });
    runUntilIdle();
    // The replaced seek is answered with false at once, while the newer one keeps waiting for the
    // item.
    EXPECT_EQ(done, (std::vector<std::string>{"first dropped"}));
    EXPECT_TRUE(engine->lastItem()->seeks().empty());
    engine->lastItem()->becomeReady(10);
    runUntilIdle();
    // Only the second target reaches the engine; the first must not be carried out on the way.
    EXPECT_EQ(engine->lastItem()->seeks(), (std::vector<double>{4}));
    EXPECT_EQ(done.back(), "second ok");
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 4);
}

TEST_F(MediaPlayerTest, EndPausesThePlayerAndPostsWithTheItem) {
    testing_support::NotificationRecorder recorder({MediaItem::DidPlayToEndTimeNotification});
    auto item = MediaItem::itemWithURL("file:///tmp/a.aac", engine);
    auto player = MediaPlayer::playerWithItem(item);
    engine->lastItem()->becomeReady(2);
    player->play();
    // The two steps, 1.9 and 0.2 s, lie on either side of the two-second end.
    advance(1.9);
    EXPECT_TRUE(recorder.empty());
    advance(0.2);
    ASSERT_EQ(recorder.size(), 1u);
    EXPECT_EQ(recorder[0].object.get(), item.get());
    EXPECT_EQ(player->rate(), 0);
    // The position rests on the duration, not on the 2.1 s that have passed.
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 2);
}

TEST_F(MediaPlayerTest, ObserverRemovedInsideItsOwnTickIsNotCalledAgain) {
    auto item = MediaItem::itemWithURL("file:///tmp/a.aac", engine);
    auto player = MediaPlayer::playerWithItem(item);
    engine->lastItem()->becomeReady(10);
    int calls = 0;
    // Declared before the call because the callback needs the token that the call returns.
    MediaPlayer::TimeObserverToken token;
    token = player->addPeriodicTimeObserverForInterval(MediaTime::fromSeconds(1), [&](MediaTime) {
        ++calls;
        player->removeTimeObserver(token);
    });
    player->play();
    // Time for several more ticks, which a removed observer must not get.
    advance(3);
    EXPECT_EQ(calls, 1);
}

TEST_F(MediaPlayerTest, LosingTheOutputDevicePausesPlayersBeforeTheNotification) {
    auto& session = platform::AudioSession::shared();
    auto item = MediaItem::itemWithURL("file:///tmp/a.aac", engine);
    auto player = MediaPlayer::playerWithItem(item);
    engine->lastItem()->becomeReady(10);
    player->play();
    std::vector<std::pair<int64_t, double>> seen;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        platform::AudioSession::RouteChangeNotification, nullptr, [&](const platform::Notification& n) {
            auto reason = platform::userInfoValue<int64_t>(n.userInfo, platform::AudioSession::kRouteChangeReasonKey);
            // Notes the rate while the notification is being delivered, which shows whether the
            // pause came first; -1 marks a missing reason.
            seen.emplace_back(reason ? *reason : -1, player->rate());
        });
    session.unplugHeadset(); // nothing plugged: no change
    session.plugHeadset();
    session.unplugHeadset();
    // Plugging in arrives with reason 1 and the player still running; unplugging with reason 2 and
    // the rate already 0.
    EXPECT_EQ(seen, (std::vector<std::pair<int64_t, double>>{{1, 1.0}, {2, 0.0}}));
}

TEST_F(MediaPlayerTest, DroppingThePlayerLetsTheItemGoQuietly) {
    auto item = MediaItem::itemWithURL("file:///tmp/a.aac", engine);
    auto player = MediaPlayer::playerWithItem(item);
    // Kept apart from the item, so the fake can still be questioned after the item is gone.
    auto fake = engine->lastItem();
    fake->becomeReady(10);
    player->play();
    player.reset();
    // The item is still held here, so the silence comes from losing the player, not from losing
    // the item.
    EXPECT_EQ(fake->rate(), 0);
    item.reset();
    EXPECT_FALSE(fake->isAlive());
    fake->playToEnd(); // scripting a gone item does nothing
    advance(20);
}

} // namespace

// The playback screen on the shared player over the fake media engine, the recording grids, against the loopback
// fake.

#include "Modules/LiveCatalogue/LiveCatalogueTest.h"

#include "LiveUI/MVDiscoveryLivePlaybackListController.h"
#include "LiveUI/MVLiveCollectionViewCell.h"
#include "LiveUI/MVLivePlayBackViewController.h"
#include "LiveUI/MVLivePlaybackListController.h"

#include "MediaUI/MVAudioPlayer.h"
#include "People/MVCallStatusNotification.h"
#include "Share/MVShareViewHelper.h"

#include "Interface/Hint/UIViewController+Load.h"
#include "platform/media/FakeMediaEngine.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives the playback screen and the recording grids with scripted service replies and an engine
// whose items become ready and end on command. A usual test sets the segment reply, opens the
// screen, then alternates ready and playToEnd on the engine's newest item while reading labels,
// buttons and the player's state. The order matters: replySegments goes before open, and ready
// after whatever made a new item. Screen and tests share one MVAudioPlayer, which lets a test
// start a clip elsewhere and check that the screen doesn't take it for its own.
constexpr char kPlayback[] = "ugc/livecast/playback";
constexpr char kA[] = "https://media.example/a.mp4";
constexpr char kB[] = "https://media.example/b.mp4";
constexpr char kC[] = "https://media.example/c.mp4";

class LivePlaybackTest : public LiveCatalogueTest {
protected:
    void SetUp() override {
        LiveCatalogueTest::SetUp();
        engine = std::make_shared<platform::FakeMediaEngine>();
        platform::MediaEngine::setShared(engine);
        player = MVAudioPlayer::sharedInstance();
    }
    void TearDown() override {
        player.reset();
        LiveCatalogueTest::TearDown();
    }
    // Builds the playback reply from the given addresses and appends one segment with an empty
    // address. The tests expect urls() without it, so a segment without a video has to be skipped
    // and left out of the tip's count.
    void replySegments(std::vector<std::string> urls, bool followed) {
        json info = json::array();
        for (const auto& url : urls)
            info.push_back({{"url", url}});
        info.push_back({{"url", ""}});
        service->on(apiPath(kPlayback),
                    FakeReply::envelope({{"ent", {{"playinfo", info}}}, {"ext", {{"isfollowed", followed}}}}));
    }
    std::shared_ptr<MVLivePlayBackViewController> open(int64_t owner) {
        auto shown = live(61, owner, 100);
        auto screen = MVLivePlayBackViewController::initWithLive(shown);
        push(screen);
        // Waits for segments or a toast, so that a refused fetch ends the wait too.
        EXPECT_TRUE(loop().runUntil([&] { return !screen->urls().empty() || !lastToast().empty(); }));
        settle();
        return screen;
    }
    // The current item becomes ready with that length and plays.
    void ready(double seconds = 60) {
        // lastItem is whatever the engine made last, a segment or a voice clip, so this belongs
        // after the play call that makes the item.
        engine->lastItem()->becomeReady(seconds);
        runUntilIdle();
    }
    void playToEnd() {
        engine->lastItem()->playToEnd();
        runUntilIdle();
    }

    std::shared_ptr<platform::FakeMediaEngine> engine;
    std::shared_ptr<MVAudioPlayer> player;
};

} // namespace

TEST_F(LivePlaybackTest, TimeTextIsMinutesAndSecondsOfWholeSeconds) {
    // Seconds are cut, not rounded (59.9 gives 59), minutes run on past the hour (3600 gives 60),
    // and a negative or NaN time reads as zero.
    const std::vector<std::pair<double, std::string>> cases = {{0, "00'00''"},    {59.9, "00'59''"}, {61, "01'01''"},
                                                               {3600, "60'00''"}, {-3, "00'00''"},   {NAN, "00'00''"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(MVLivePlayBackViewController::stringWithTime(seconds), text) << seconds;
    // A bare path is turned into a file address with the space escaped; an address that already
    // has a scheme comes back as it is.
    EXPECT_EQ(MVLivePlayBackViewController::addressOfVideo("/tmp/a b.mp4"), "file:///tmp/a%20b.mp4");
    EXPECT_EQ(MVLivePlayBackViewController::addressOfVideo(kA), kA);
}

TEST_F(LivePlaybackTest, SegmentsPlayInOrderWithTheTipThenTheEndOffersToFollowAndPlayStartsOver) {
    // The viewer must differ from the owner, 3001, for the follow button to appear at the end.
    account->switchTo(1001);
    replySegments({kA, kB, kC}, false);
    auto screen = open(3001);
    EXPECT_EQ(screen->urls(), (std::vector<std::string>{kA, kB, kC}));
    EXPECT_EQ(player->audioUrl(), kA);
    EXPECT_EQ(player->type(), MVAudioPlayTypeLiveVideo);
    EXPECT_FALSE(screen->tipButton()->isHidden());
    EXPECT_EQ(screen->tipButton()->titleForState(ui::ControlStateNormal), "第 1 段/共 3 段");
    EXPECT_TRUE(screen->bnPlay()->isSelected());
    ready();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    // The still image and the spinner belong to the wait; once the item plays, both must be gone.
    EXPECT_FALSE(screen->videoImageView()->image());
    EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
    EXPECT_EQ(screen->layerPlayer(), player->player());
    advance(3);
    EXPECT_EQ(screen->currentLabel()->text(), "00'03''");
    EXPECT_EQ(screen->durationLabel()->text(), "01'00''");
    EXPECT_FALSE(screenshot("live_playback_playing").empty());

    // The end of kA starts kB without a tap, but the new item still needs its own ready call
    // before it plays.
    playToEnd();
    EXPECT_EQ(screen->currentUrl(), kB);
    EXPECT_EQ(player->audioUrl(), kB);
    EXPECT_EQ(screen->tipButton()->titleForState(ui::ControlStateNormal), "第 2 段/共 3 段");
    ready();
    playToEnd();
    ready();
    EXPECT_EQ(screen->currentUrl(), kC);
    // With no fourth segment this is the end of the recording, so the screen shows its closing
    // state and sets time and slider back to zero.
    playToEnd();
    settle();
    EXPECT_FALSE(screen->endTipLabel()->isHidden());
    EXPECT_EQ(screen->endTipLabel()->text(), "观看回放结束");
    EXPECT_TRUE(screen->playerLayer()->isHidden());
    EXPECT_FALSE(screen->bnFollow()->isHidden());
    EXPECT_EQ(screen->bnFollow()->titleForState(ui::ControlStateNormal), "关注主播");
    EXPECT_EQ(screen->currentLabel()->text(), "00'00''");
    EXPECT_EQ(screen->progressSlider()->progress(), 0);
    EXPECT_FALSE(screen->bnPlay()->isSelected());
    EXPECT_FALSE(screenshot("live_playback_end").empty());

    // Play after the end starts again from the first segment at 0.
    screen->onPlay();
    EXPECT_EQ(screen->currentUrl(), kA);
    EXPECT_EQ(player->audioUrl(), kA);
    EXPECT_TRUE(screen->endTipLabel()->isHidden());
    EXPECT_TRUE(screen->bnFollow()->isHidden());
    // A start progress of 0 shows that no position is carried over from the first run.
    EXPECT_EQ(player->startProgress(), 0);

    // Pause and resume through the same button.
    ready();
    screen->onPlay();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    EXPECT_FALSE(screen->bnPlay()->isSelected());
    // No ready call follows this one: resuming goes on with the item that is already loaded.
    screen->onPlay();
    runUntilIdle();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
}

TEST_F(LivePlaybackTest, ADragRestartsTheSegmentAtTheFractionWithoutMovingOn) {
    replySegments({kA, kB}, false);
    auto screen = open(3001);
    ready(100);
    // Counted before the drag, so that the check below can tell a seek within the loaded item from
    // a new item being made.
    const size_t items = engine->items().size();
    // During the drag the label follows the fraction: 0.25 of 100 s reads 00'25''. The seek is
    // checked after progressChanged, where 0.5 gives 50 s.
    screen->progressChanging(0.25);
    EXPECT_EQ(screen->currentLabel()->text(), "00'25''");
    EXPECT_EQ(screen->durationLabel()->text(), "01'40''");
    // The handlers are called without a touch, so the slider is moved by hand to agree with the
    // fraction they receive.
    screen->progressSlider()->setProgress(0.5);
    screen->progressChanged(0.5);
    runUntilIdle();
    EXPECT_EQ(engine->items().size(), items);
    EXPECT_EQ(engine->lastItem()->seeks().back(), 50);
    EXPECT_EQ(screen->currentUrl(), kA);
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);

    // After a pause the drag still plays on from the dropped place.
    player->pause();
    screen->progressSlider()->setProgress(0.8);
    screen->progressChanged(0.8);
    runUntilIdle();
    EXPECT_EQ(engine->lastItem()->seeks().back(), 80);
    EXPECT_EQ(screen->currentUrl(), kA);
    EXPECT_TRUE(screen->endTipLabel()->isHidden());
}

TEST_F(LivePlaybackTest, OnlyItsOwnPlaybackEndingMovesTheScreenOn) {
    // Audio playing when the screen opens is stopped; that stop is not the end of a recording.
    player->playOrPauseCommonAudioUrl("https://media.example/voice.aac", 5);
    // Gets the clip playing before the screen exists, so that opening the screen has something to
    // stop.
    ready(5);
    replySegments({kA, kB}, true);
    auto screen = open(3001);
    EXPECT_TRUE(screen->endTipLabel()->isHidden());
    EXPECT_EQ(screen->currentUrl(), kA);
    ready();

    // A voice clip started elsewhere takes the player over; neither its start nor its end is this screen's.
    player->playOrPauseCommonAudioUrl("https://media.example/voice.aac", 5);
    ready(5);
    // This ends the clip and not a segment, since the clip's item is the newest by now.
    playToEnd();
    settle();
    EXPECT_EQ(screen->currentUrl(), kA);
    EXPECT_TRUE(screen->endTipLabel()->isHidden());
    // The clip's end leaves the player without an address, so the next play has to load the
    // recording afresh, which is why ready follows it.
    EXPECT_EQ(player->audioUrl(), std::nullopt);

    // Play takes the recording up again from its first segment.
    screen->onPlay();
    ready();
    // This end belongs to the screen again, so it moves on to kB.
    playToEnd();
    EXPECT_EQ(screen->currentUrl(), kB);
    ready();
    playToEnd();
    settle();
    // A viewer who follows the owner is not offered the follow.
    EXPECT_FALSE(screen->endTipLabel()->isHidden());
    EXPECT_TRUE(screen->bnFollow()->isHidden());
}

TEST_F(LivePlaybackTest, OneSegmentHasNoTipAndTheOwnerIsNotOfferedToFollow) {
    // Viewer and owner are both 3100. The reply says isfollowed false, so the hidden button at the
    // end comes from the ownership and not from a follow.
    account->switchTo(3100);
    replySegments({kA}, false);
    auto screen = open(3100);
    // The reply holds kA and the empty segment; a tip here would mean that the empty one was
    // counted.
    EXPECT_TRUE(screen->tipButton()->isHidden());
    ready();
    playToEnd();
    settle();
    EXPECT_FALSE(screen->endTipLabel()->isHidden());
    EXPECT_TRUE(screen->bnFollow()->isHidden());
}

TEST_F(LivePlaybackTest, SharingARecordingHandsItsLiveToTheShareController) {
    account->switchTo(1001);
    replySegments({kA}, false);
    auto screen = open(3001);
    screen->onShare();
    const auto shares = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(shares.size(), 1u);
    // The link checked below carries the live's id and, as uid, the signed-in account 1001 rather
    // than the owner 3001.
    EXPECT_TRUE(shares[0].offersChat);
    EXPECT_EQ(shares[0].content->shareUrlWithBaseUrl(""),
              "/vosel/web/share/live.html?id=" + std::to_string(screen->live()->liveId) + "&uid=1001");
}

TEST_F(LivePlaybackTest, FollowShowsAtOnceAndATurnedDownFollowIsUndone) {
    account->switchTo(1001);
    replySegments({kA}, false);
    auto screen = open(3001);
    service->on(apiPath("ugc/live/follow"), FakeReply::envelope({}, 3, "关注失败"));
    // The next checks run before the loop does, so they see the button as it stands ahead of the
    // service's refusal.
    screen->onFollow();
    EXPECT_TRUE(screen->isFollowed());
    EXPECT_FALSE(screen->bnFollow()->isEnabled());
    EXPECT_EQ(screen->bnFollow()->titleForState(ui::ControlStateNormal), "已关注");
    ASSERT_TRUE(loop().runUntil([&] { return !screen->isFollowed(); }));
    EXPECT_EQ(lastToast(), "关注失败");
    EXPECT_EQ(screen->bnFollow()->titleForState(ui::ControlStateNormal), "关注主播");
    EXPECT_TRUE(screen->bnFollow()->isEnabled());
    ASSERT_EQ(service->requestsTo(apiPath("ugc/live/follow")).size(), 1u);
    // The request names the owner, 3001, under "followed"; one request is expected, so undoing the
    // follow sends nothing more.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/follow"))[0].json->value("followed", 0), 3001);
}

TEST_F(LivePlaybackTest, ACallClosesTheScreenAndStopsItsVideoAndLeavingStopsOnlyItsOwnType) {
    replySegments({kA, kB}, false);
    auto screen = open(3001);
    ready();
    // A notice with old and new both 0 is no change and must leave the screen open; the next one,
    // from 0 to 2, closes it.
    platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification, nullptr,
                                                       {{"old", int64_t{0}}, {"new", int64_t{0}}});
    EXPECT_EQ(navigation->topViewController(), screen);
    platform::NotificationCenter::defaultCenter().post(kMVCallManagerCallStatusChangedNotification, nullptr,
                                                       {{"old", int64_t{0}}, {"new", int64_t{2}}});
    settle();
    EXPECT_NE(navigation->topViewController(), screen);
    EXPECT_EQ(player->state(), QBLAudioPlayerStateStopped);

    // Audio another screen starts before this one goes keeps playing.
    auto second = open(3001);
    ready();
    // The clip replaces the recording on the shared player, whose type is then no longer the
    // screen's live video.
    player->playOrPauseCommonAudioUrl("https://media.example/voice.aac", 600);
    ready(600);
    navigation->popViewControllerAnimated(false);
    settle();
    // Both screens are let go so that their clean-up runs as well; if that stopped the player
    // whatever its type, the clip would fall silent.
    second.reset();
    screen.reset();
    runUntilIdle();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    EXPECT_EQ(player->audioUrl(), "https://media.example/voice.aac");
}

TEST_F(LivePlaybackTest, ASingleVideoPlaysOnceAndClosesAndAFailedFetchOnlyToasts) {
    auto video = MVLivePlayBackViewController::initWithVideoUrl(kA);
    push(video);
    EXPECT_TRUE(video->bnShare()->isHidden());
    // The address is known from the start, so the video is handed to the player without a fetch.
    EXPECT_EQ(player->audioUrl(), kA);
    ready();
    playToEnd();
    settle();
    // Unlike a recording, a single video has no closing state: the screen leaves the stack at its
    // end.
    EXPECT_NE(navigation->topViewController(), video);

    service->on(apiPath(kPlayback), FakeReply::envelope({}, 2, "回放不存在"));
    auto screen = MVLivePlayBackViewController::initWithLive(live(62, 3001, 100));
    // Not settled: settling waits for the reply and then runs the clock past the toast's two seconds.
    navigation->pushViewController(screen, false);
    screen->view();
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "回放不存在"; }));
    EXPECT_FALSE(screen->activityIndicatorView()->isAnimating());
    EXPECT_TRUE(screen->endTipLabel()->isHidden());
    // The player is left without an address, so a failed fetch starts nothing.
    EXPECT_EQ(player->audioUrl(), std::nullopt);
}

TEST_F(LivePlaybackTest, PlaybackGridsShowTilesWithoutTagsAndOpenTheDetail) {
    // Two lives with different ids; the second one, 72, is what the tap at the end must open.
    const json page1 = page({liveJson(71, 3001, 100, {{"stshow", 1}, {"isplayback", true}, {"avatar", coverUrl()}}),
                             liveJson(72, 3100, 100, {{"isplayback", true}, {"buyplaycn", 7}})});
    service->on(apiPath("ugc/livecast/playback/hot/list"), FakeReply::envelope(page1));
    service->on(apiPath("ugc/livecast/playback/new/list"), FakeReply::envelope(page({})));
    auto screen = std::make_shared<MVDiscoveryLivePlaybackListController>();
    push(screen);
    // Both lists are asked for as the screen opens, not when the second one is first looked at.
    ASSERT_TRUE(loop().runUntil([&] {
        return service->requestsTo(apiPath("ugc/livecast/playback/hot/list")).size() == 1 &&
               service->requestsTo(apiPath("ugc/livecast/playback/new/list")).size() == 1;
    }));
    auto hot = screen->livePlaybackHotListController();
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*hot) == QBHintTypeNone; }));
    // An empty page must end in the no-data hint, which tells it from a list that is still
    // loading.
    ASSERT_TRUE(loop().runUntil(
        [&] { return UIViewControllerLoad::hintType(*screen->livePlaybackNewListController()) == QBHintTypeNoData; }));
    settle();
    EXPECT_EQ(hot->collectionView()->numberOfItemsInSection(0), 2);
    auto tile =
        std::dynamic_pointer_cast<MVLiveCollectionViewCell>(hot->collectionView()->cellForItemAtIndexPath({0, 0}));
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->stateLabel()->isHidden());
    EXPECT_EQ(tile->numLabel()->text(), "0人看过");
    waitForPictures(window);
    EXPECT_FALSE(screenshot("live_playback_grid").empty());
    // Section 0, second item: indexes count from 0, so this is live 72.
    hot->didSelectItemAtIndexPath(*hot->collectionView(), {0, 1});
    settle();
    ASSERT_TRUE(topPlaceholder());
    // A placeholder stands in for the detail screen and keeps the class name and arguments it was
    // opened with.
    EXPECT_EQ(topPlaceholder()->className(), "MVLiveDetailViewController");
    EXPECT_EQ(topPlaceholder()->arguments().value("liveId", 0), 72);
}

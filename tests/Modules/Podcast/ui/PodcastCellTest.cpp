// The podcast row: its look for each kind of podcast, the button and spinner following the shared player for
// its own podcast only, the play reports (one per start or resume), the video's playback screen, the count's
// refresh, and pictures of its states on a phone and a pad.

#include "Modules/PodcastUI/PodcastUITest.h"

#include "PodcastUI/MVPodcastPlayback.h"

#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "support/NotificationRecorder.h"

#include "ui/Font.h"

#include <limits>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Shows podcast rows inside a host controller on the test's navigation stack and checks them
// against the one player the rows share. Steps reach that player in two ways: straight through its
// own methods, which proves that rows follow it, or through a row's play button, which also sends
// a play report to the fake service. Reports and count updates arrive later than the tap, so tests
// run the loop until a total is reached before they read a label. Most tests build on the player
// state left by their previous step, so the order of steps matters.
constexpr int64_t kA = 701;
constexpr int64_t kB = 702;

class PodcastCellTest : public PodcastUITest {
protected:
    // The host is pushed and settled before it is returned, so callers can ask for its rows at
    // once. The avatar flags go by row position, and an empty list leaves the choice to the host.
    std::shared_ptr<PodcastRowsHost> showRows(std::vector<std::shared_ptr<MVPodcastModel>> podcasts,
                                              std::vector<bool> avatars = {}) {
        auto host = std::make_shared<PodcastRowsHost>(std::move(podcasts), std::move(avatars));
        push(host);
        driver->settle();
        return host;
    }
    // Both halves are needed: a visible image with no rotation attached, or a rotation left on a
    // hidden image, does not count as spinning.
    static bool spinning(const MVPodcastCell& cell) {
        return !cell.loadingImageView()->isHidden() &&
               cell.loadingImageView()->layer().animationForKey("rotateAnimation") != nullptr;
    }
    // Looks at the picture actually set on the button, so it can disagree with isPlaying() when a
    // row changes its state without redrawing.
    static bool showsStop(const MVPodcastCell& cell) {
        return cell.bnPlay()->imageForState(ui::ControlStateNormal) ==
               QBSkin::sharedManager()->imageForKey(MVPodcastCell::kStopImage);
    }
};

} // namespace

// Drives the player directly and never taps a row, so whatever changes on screen must have come
// from the row following the player.
TEST_F(PodcastCellTest, RowsMirrorThePlayerForTheirOwnPodcastOnly) {
    auto host = showRows({podcast(kA), podcast(kB)});
    auto a = host->row(0), b = host->row(1);
    ASSERT_TRUE(a && b);
    struct Case {
        const char* name;
        std::function<void()> step;
        // One flag stands for both isPlaying() and the stop picture. It is already true while
        // buffering, when the spinner shows as well.
        bool aSpins, aStop;
    };
    auto item = MVPodcastPlayback::playerItem(*a->podcast());
    // The entries form one sequence rather than separate cases: "paused" works only because
    // "playing" came before it, and the same player call starts, pauses or resumes depending on
    // what the previous entry left.
    const std::vector<Case> cases = {
        {"nothing loaded", [] {}, false, false},
        {"buffering", [&] { player()->playOrPausePodcast(item); }, true, true},
        {"playing", [&] { ready(); }, false, true},
        {"paused", [&] { player()->playOrPausePodcast(item); }, false, false},
        {"resumed",
         [&] {
             // A resume needs no ready(), because the clip was loaded before the pause. After
             // stop() the clip has to become ready again, as the last entry shows.
             player()->playOrPausePodcast(item);
             runUntilIdle();
         },
         false, true},
        {"stopped", [&] { player()->stop(); }, false, false},
        {"playing again",
         [&] {
             player()->playOrPausePodcast(item);
             ready();
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.step();
        EXPECT_EQ(spinning(*a), c.aSpins);
        EXPECT_EQ(a->isPlaying(), c.aStop);
        EXPECT_EQ(showsStop(*a), c.aStop);
        // The other row never follows A's playback.
        EXPECT_FALSE(spinning(*b));
        EXPECT_FALSE(b->isPlaying());
        EXPECT_FALSE(showsStop(*b));
    }
    // A reused row takes the state of the podcast it shows now.
    auto aPodcast = a->podcast();
    // A's podcast is kept in a local first, because this call replaces the podcast the row holds.
    // The player is still playing A, so the stop state must leave this row and turn up on the
    // other one.
    a->setCellWithPodcast(b->podcast(), true, host);
    EXPECT_FALSE(a->isPlaying());
    b->setCellWithPodcast(aPodcast, true, host);
    EXPECT_TRUE(b->isPlaying());
}

// Taps the real buttons one after another on a single player, so each entry starts from the state
// the previous tap left.
TEST_F(PodcastCellTest, EachStartOrResumeReportsOnceAndPausesReportNothing) {
    auto host = showRows({podcast(kA), podcast(kB)});
    auto a = host->row(0), b = host->row(1);
    struct Step {
        const char* name;
        std::shared_ptr<MVPodcastCell> row;
        // Set only for the third tap, the first time A's clip becomes ready. The later resume
        // finds the clip loaded and reaches the playing state without it.
        bool makeReady;
        int64_t state;
        // Running totals, not the reports of this step alone. A pause repeats the previous
        // numbers, as in 1, 1, 2, 2, 3 for A.
        size_t reportsA, reportsB;
    };
    const std::vector<Step> steps = {
        {"first tap starts A", a, false, QBLAudioPlayerStateBuffering, 1, 0},
        {"a tap while it buffers pauses", a, false, QBLAudioPlayerStatePaused, 1, 0},
        {"a third tap resumes", a, true, QBLAudioPlayerStatePlaying, 2, 0},
        {"a tap while it plays pauses", a, false, QBLAudioPlayerStatePaused, 2, 0},
        {"resumed again", a, false, QBLAudioPlayerStatePlaying, 3, 0},
        {"B over a playing A", b, false, QBLAudioPlayerStateBuffering, 3, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(driver->tap(s.row->bnPlay())) << driver->lastError();
        if (s.makeReady)
            ready();
        runUntilIdle();
        EXPECT_EQ(player()->state(), s.state);
        // The tapped row's clip stays loaded through a pause; only the tap on B replaces it.
        EXPECT_EQ(player()->audioUrl(), s.row->podcast()->audioUrl);
        // Reports arrive after the tap, hence the wait. A surplus report would push a total past
        // its expected value, and the exact comparison in a later step could then not be met.
        ASSERT_TRUE(loop().runUntil([&] { return reportsOf(kA) == s.reportsA && reportsOf(kB) == s.reportsB; }));
    }
    EXPECT_EQ(player()->type(), MVAudioPlayTypePodcast);
    // A's row went back to the play image; B's spins until its clip is ready, then shows stop.
    EXPECT_FALSE(showsStop(*a));
    EXPECT_TRUE(spinning(*b));
    ready();
    EXPECT_FALSE(spinning(*b));
    EXPECT_TRUE(showsStop(*b));
    // Every accepted report raised the row's count, on the model and in its text.
    ASSERT_TRUE(loop().runUntil([&] { return a->podcast()->playCount == 15 && b->podcast()->playCount == 13; }));
    // Podcasts from the fixture start at 12 plays, so A's three reports give 15 and B's single one
    // gives 13.
    EXPECT_EQ(a->playTimesLabel()->text(), "15");
    EXPECT_EQ(b->playTimesLabel()->text(), "13");
    // The host heard of every tap that counted as a play, at once.
    EXPECT_EQ(host->playTaps.size(), 4u);
}

TEST_F(PodcastCellTest, AFailedReportChangesNothingAndPlaybackStillStarts) {
    // A non-zero code in the envelope makes the service refuse the report. Playback must not
    // depend on that answer.
    service->on(apiPath("ugc/live/play"), FakeReply::envelope(json::object(), 7, "稍后再试"));
    auto host = showRows({podcast(kA)});
    auto a = host->row(0);
    a->onPlay();
    ASSERT_TRUE(loop().runUntil([&] { return reportsOf(kA) == 1; }));
    // The wait above ends once the request has been seen; this lets the refusal reach the row, so
    // the unchanged count below means something.
    runUntilIdle();
    EXPECT_EQ(player()->state(), QBLAudioPlayerStateBuffering);
    EXPECT_EQ(a->podcast()->playCount, 12);
    EXPECT_EQ(a->playTimesLabel()->text(), "12");
    EXPECT_FALSE(toastShown("稍后再试"));
}

TEST_F(PodcastCellTest, AVideoRowOpensThePlaybackScreenAndReports) {
    std::vector<json> opened;
    // Registering a factory under the screen's name records the arguments the row passes and puts
    // an empty controller on the stack in place of a real playback screen.
    MVScreenRegistry::registerScreen(MVPodcastCell::kPlaybackScreen, [&](const json& arguments) {
        opened.push_back(arguments);
        return std::make_shared<MVViewController>();
    });
    auto host = showRows({podcast(kA, kLily, true)});
    auto row = host->row(0);
    ASSERT_TRUE(driver->tap(row->bnPlay())) << driver->lastError();
    driver->settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].value("video_url", ""), "https://media.example/video701.mp4");
    // The home screen, the rows' host and the playback screen.
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
    EXPECT_TRUE(navigation->topViewController()->hidesBottomBarWhenPushed());
    ASSERT_TRUE(loop().runUntil([&] { return reportsOf(kA) == 1; }));
    EXPECT_FALSE(showsStop(*row));
    // The row hands the video over through the screen's arguments and loads nothing into the
    // shared player itself.
    EXPECT_FALSE(player()->audioUrl());
    EXPECT_EQ(host->playTaps.size(), 1u);
    // A podcast with nothing to play does nothing at all.
    auto none = podcast(kB);
    // Without its audio address this podcast has neither sound nor video to open.
    none->audioUrl.reset();
    row->setCellWithPodcast(none, true, host);
    EXPECT_TRUE(row->bnPlay()->isHidden());
    // Calls the handler directly, past the hidden button, so the handler itself must ignore such a
    // podcast.
    row->onPlay();
    runUntilIdle();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(reportsOf(kB), 0u);
}

TEST_F(PodcastCellTest, TheFillFollowsTheKindOfPodcastAndTheAvatarChoice) {
    auto cell = MVPodcastCell::cell();
    const double line = ui::Font::systemFontOfSize(MVPodcastCell::kContentFontSize).lineHeight();
    struct Case {
        const char* name;
        std::string text;
        double height;
    };
    // The text is cut at two lines and one point is added: five lines measure 2 * line + 1, a
    // single line measures line + 1, and empty text still leaves 1.
    for (const Case& c : std::vector<Case>{
             {"five lines", "1\n2\n3\n4\n5", 2 * line + 1}, {"one line", "Hello", line + 1}, {"no text", "", 1}}) {
        SCOPED_TRACE(c.name);
        auto p = podcast(kA);
        p->content = c.text;
        cell->setCellWithPodcast(p, true, {});
        EXPECT_DOUBLE_EQ(cell->contentLabelHeight(), c.height);
    }

    auto audio = podcast(kA);
    // With the avatar off its width collapses to 0 and the title moves left, from 60 to 15.
    cell->setCellWithPodcast(audio, false, {});
    EXPECT_TRUE(cell->avatarImageView()->isHidden());
    EXPECT_EQ(cell->avatarImageViewWidth(), 0);
    EXPECT_EQ(cell->avatarImageViewLeading(), 5);
    EXPECT_EQ(cell->titleLabelLeft(), 15);
    EXPECT_TRUE(cell->showsDefaultImage());
    EXPECT_STREQ(cell->playNumImageName(), "icon_play_num");
    EXPECT_EQ(cell->photoImageViewWidth(), 60);

    cell->setCellWithPodcast(audio, true, {});
    EXPECT_FALSE(cell->avatarImageView()->isHidden());
    EXPECT_EQ(cell->avatarImageViewWidth(), 35);
    EXPECT_EQ(cell->titleLabelLeft(), 60);

    auto video = podcast(kB, kLily, true);
    auto picture = MVImageModel::create();
    // A different address from the video's own poster, so the check below shows that a video row
    // ignores its attached pictures.
    picture->thumbUrl = "https://media.example/not-this.png";
    video->mvImages = {picture};
    cell->setCellWithPodcast(video, true, {});
    EXPECT_FALSE(cell->showsDefaultImage());
    EXPECT_EQ(cell->photoImageView()->imageUrl(), pictureUrl());
    EXPECT_STREQ(cell->playNumImageName(), "icon_play_video_num");

    EXPECT_EQ(MVPodcastCell::cellHeight(), 118);
    // Comes last because the wider screen stays in force. The pad sizes are read from newly made
    // cells, not from the one laid out for the phone.
    useScreen(768, true);
    EXPECT_EQ(MVPodcastCell::cellHeight(), 140);
    EXPECT_EQ(MVPodcastCell::cell()->avatarImageViewWidth(), 45);
    EXPECT_EQ(MVPodcastCell::cell()->photoImageViewWidth(), 70);
}

TEST_F(PodcastCellTest, ThePagesNoticeRewritesEveryRowsCountAndTheAvatarGoesToTheHost) {
    auto shared = podcast(kA);
    auto host = showRows({shared, podcast(kB)});
    shared->playCount = 99;
    // The notice names no podcast, so each row reads its own model again: the first picks up 99
    // and the second keeps 12.
    platform::NotificationCenter::defaultCenter().post(MVPodcastPlayback::kPlayPodcastNotification);
    EXPECT_EQ(host->row(0)->playTimesLabel()->text(), "99");
    EXPECT_EQ(host->row(1)->playTimesLabel()->text(), "12");

    host->row(1)->avatarClicked();
    ASSERT_EQ(host->avatarTaps.size(), 1u);
    ASSERT_TRUE(host->avatarTaps[0]);
    EXPECT_EQ(host->avatarTaps[0]->mid, kLily);

    // A count at the top of its range stays there.
    EXPECT_EQ(MVPodcastPlayback::countPlusOne(std::numeric_limits<int64_t>::max()),
              std::numeric_limits<int64_t>::max());
    EXPECT_EQ(MVPodcastPlayback::countPlusOne(41), 42);
}

TEST_F(PodcastCellTest, PicturesOfTheRowStatesOnAPhoneAndAPad) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        // The phone pass must run first, since nothing in the loop switches the screen back.
        if (pad)
            useScreen(768, true);
        auto buffering = podcast(kA);
        buffering->title = "Hello! Welcome to my class";
        auto playing = podcast(kB);
        playing->title = "Animals and their sounds";
        auto withPicture = MVImageModel::create();
        withPicture->thumbUrl = pictureUrl();
        playing->mvImages = {withPicture};
        auto paused = podcast(703);
        paused->title = "Paused: colours of the rainbow";
        paused->content = "A long text that runs over more than two lines in the row, so that the row cuts it after "
                          "the second line and the rest waits for the page.";
        auto video = podcast(704, kLily, true);
        video->title = "Colours and shapes (video)";
        auto noAvatar = podcast(705);
        noAvatar->title = "My own podcast, no avatar";
        auto host = showRows({buffering, playing, paused, video, noAvatar}, {true, true, true, true, false});
        // The paused row looks like any row at rest; one row at a time plays or waits for its clip.
        host->row(2)->onPlay();
        ready();
        // The second call pauses the clip that has just become ready. Starting row 1 then takes
        // the player over and leaves row 2 at rest.
        host->row(2)->onPlay();
        host->row(1)->onPlay();
        ready();
        EXPECT_TRUE(host->row(1)->isPlaying());
        EXPECT_FALSE(host->row(2)->isPlaying());
        waitForPictures();
        const std::string idiom = pad ? "pad" : "phone";
        // Checks only that a picture was produced; its look is not compared here.
        EXPECT_FALSE(screenshot("podcast_rows_playing_" + idiom).empty());
        // No ready() follows, so row 0 stays buffering with its spinner on while row 1 gives up
        // the player.
        host->row(0)->onPlay();
        runUntilIdle();
        EXPECT_TRUE(spinning(*host->row(0)));
        EXPECT_FALSE(host->row(1)->isPlaying());
        EXPECT_FALSE(screenshot("podcast_rows_buffering_" + idiom).empty());
        // Clears the player and removes the host, so the pad pass does not inherit a playing row.
        player()->stop();
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

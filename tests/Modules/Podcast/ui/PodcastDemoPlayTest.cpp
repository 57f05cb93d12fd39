// Lily's two seeded podcasts on the whole demo service, played by a student with the real player (libav into a
// silent sink): each start or resume of her audio podcast, from its row or its page, raises its play count in the
// service once; her video podcast opens the playback screen, plays, and counts once too.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/PodcastUI/PodcastUITest.h"

#include "PodcastUI/MVPodcastDetailController.h"
#include "PodcastUI/MVPodcastPlayback.h"

#include "LiveUI/MVLiveListScreens.h"
#include "LiveUI/MVLivePlayBackViewController.h"

#include "support/DemoClient.h"
#include "support/NotificationRecorder.h"

#include "platform/media/FfmpegMediaEngine.h"

using nlohmann::json;

namespace {

constexpr char kPodcastPlaySalt[] = "P0dcastPl4ySaltQ8m2Zt";

class PodcastDemoPlayTest : public PodcastUITest {
protected:
    void SetUp() override {
        PodcastUITest::SetUp();
        demoService = std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR,
                                                                        kPodcastPlaySalt);
        platform::FfmpegMediaEngine::Options options;
        options.output = platform::FfmpegMediaEngine::Output::NullSink;
        platform::MediaEngine::setShared(std::make_shared<platform::FfmpegMediaEngine>(options));
        registerLiveListScreens();
        ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1));
    }
    void TearDown() override {
        if (auto shared = MVAudioPlayer::sharedInstance())
            shared->stop();
        demoService.reset();
        PodcastUITest::TearDown();
    }

    // Lily's podcasts as a list page gives them, with their author.
    std::vector<std::shared_ptr<MVPodcastModel>> lilysPodcasts() {
        const auto reply =
            testing_support::demoPost("ugc/live/get", {{"offset", 0}, {"owner", demo::DemoAccounts::kDemoTeacherMid}});
        EXPECT_TRUE(reply);
        std::vector<std::shared_ptr<MVPodcastModel>> podcasts;
        if (!reply)
            return podcasts;
        const json& ent = (*reply.data)["ent"];
        const json users =
            reply.data->contains("ext") ? (*reply.data)["ext"].value("users", json::array()) : json::array();
        for (const auto& item : ent.value("items", json::array())) {
            auto podcast = MVPodcastModel::modelFromResponseJSONDictionary(item);
            podcast->user = MVUserModel::userWithId(podcast->userId, users);
            podcasts.push_back(podcast);
        }
        return podcasts;
    }
    // The play count the service keeps now.
    static int64_t servicePlays(int64_t podcastId) {
        const auto reply = testing_support::demoPost("ugc/live/detail", {{"lid", podcastId}});
        if (!reply)
            return -1;
        return (*reply.data)["ent"]["info"].value("play", int64_t{-1});
    }
    // The clip arrives whole in real time first: the player's waits for a starved buffer run on the test's clock,
    // which only then moves on.
    void waitForState(int64_t state) {
        ASSERT_TRUE(loop().runUntil([&] { return player()->loadedProgress() >= 0.99 || !player()->audioUrl(); }, 20));
        ASSERT_TRUE(loop().runUntil(
            [&] {
                advance(0.05);
                return player()->state() == state;
            },
            20))
            << "player state " << player()->state();
    }

    testing_support::TempDir state;
    std::unique_ptr<testing_support::DemoServiceRun> demoService;
};

} // namespace

TEST_F(PodcastDemoPlayTest, LilysAudioPodcastCountsOnceForEachStartOrResume) {
    auto podcasts = lilysPodcasts();
    std::shared_ptr<MVPodcastModel> audio;
    for (const auto& p : podcasts)
        if (p->type() == MVPodcastTypeAudio)
            audio = p;
    ASSERT_TRUE(audio && audio->user);
    const int64_t plays = servicePlays(audio->podcastId);
    ASSERT_GE(plays, 0);

    auto host = std::make_shared<PodcastRowsHost>(podcasts);
    push(host);
    driver->runUntilIdle();
    window->layoutIfNeeded();
    std::shared_ptr<MVPodcastCell> row;
    for (long i = 0; i < static_cast<long>(podcasts.size()); ++i)
        if (host->row(i) && host->row(i)->podcast() == audio)
            row = host->row(i);
    ASSERT_TRUE(row);

    // Start, pause, resume: two plays.
    ASSERT_TRUE(driver->tap(row->bnPlay())) << driver->lastError();
    waitForState(QBLAudioPlayerStatePlaying);
    EXPECT_TRUE(row->isPlaying());
    ASSERT_TRUE(driver->tap(row->bnPlay())) << driver->lastError();
    EXPECT_EQ(player()->state(), QBLAudioPlayerStatePaused);
    EXPECT_FALSE(row->isPlaying());
    ASSERT_TRUE(loop().runUntil([&] { return audio->playCount == plays + 1; }, 20));
    EXPECT_EQ(servicePlays(audio->podcastId), plays + 1);
    ASSERT_TRUE(driver->tap(row->bnPlay())) << driver->lastError();
    waitForState(QBLAudioPlayerStatePlaying);
    ASSERT_TRUE(loop().runUntil([&] { return audio->playCount == plays + 2; }, 20));
    EXPECT_EQ(servicePlays(audio->podcastId), plays + 2);
    EXPECT_EQ(row->playTimesLabel()->text(), std::to_string(plays + 2));
    ASSERT_TRUE(driver->tap(row->bnPlay())) << driver->lastError();
    EXPECT_EQ(player()->state(), QBLAudioPlayerStatePaused);

    // Its page, on the row's model: a resume from the page counts once, and the row shows it.
    auto page = MVPodcastDetailController::initWithPodcast(audio);
    push(page);
    ASSERT_TRUE(loop().runUntil([&] { return page->isLoaded(); }, 20));
    driver->runUntilIdle();
    auto cell = page->podcastDetailCell();
    EXPECT_FALSE(cell->isPlaying());
    ASSERT_TRUE(driver->tap(cell->bnPlay())) << driver->lastError();
    waitForState(QBLAudioPlayerStatePlaying);
    EXPECT_TRUE(cell->isPlaying());
    ASSERT_TRUE(loop().runUntil([&] { return audio->playCount == plays + 3; }, 20));
    EXPECT_EQ(servicePlays(audio->podcastId), plays + 3);
    EXPECT_EQ(cell->playTimesLabel()->text(), std::to_string(plays + 3));
    EXPECT_EQ(row->playTimesLabel()->text(), std::to_string(plays + 3));
    // Two taps on the page: a pause, then nothing more counted.
    ASSERT_TRUE(driver->tap(cell->bnPlay())) << driver->lastError();
    EXPECT_EQ(player()->state(), QBLAudioPlayerStatePaused);
    EXPECT_EQ(servicePlays(audio->podcastId), plays + 3);
}

// The playback screen hands the video to the shared player, whose engine decodes sound only: the seeded test
// pattern has no sound track, so the screen gets no further than the start and closes. The play still counts once.
TEST_F(PodcastDemoPlayTest, LilysVideoPodcastOpensThePlaybackScreenOnItsVideoAndCountsOnce) {
    auto podcasts = lilysPodcasts();
    std::shared_ptr<MVPodcastModel> video;
    for (const auto& p : podcasts)
        if (p->type() == MVPodcastTypeVideo)
            video = p;
    ASSERT_TRUE(video);
    const int64_t plays = servicePlays(video->podcastId);
    ASSERT_GE(plays, 0);
    auto host = std::make_shared<PodcastRowsHost>(std::vector<std::shared_ptr<MVPodcastModel>>{video});
    push(host);
    driver->runUntilIdle();
    window->layoutIfNeeded();
    auto row = host->row(0);
    ASSERT_TRUE(row);
    std::vector<std::optional<std::string>> handed;
    testing_support::NotificationRecorder states({kQBLAudioPlayerStateChangedNotification}, [&](const auto&) {
        if (player()->state() == QBLAudioPlayerStateBuffering)
            handed.push_back(player()->audioUrl());
    });
    ASSERT_TRUE(driver->tap(row->bnPlay())) << driver->lastError();
    driver->runUntilIdle();
    auto playback = std::dynamic_pointer_cast<MVLivePlayBackViewController>(navigation->topViewController());
    ASSERT_TRUE(playback);
    EXPECT_EQ(playback->videoUrl(), video->videoUrl);
    EXPECT_EQ(handed, (std::vector<std::optional<std::string>>{video->videoUrl}));
    EXPECT_FALSE(row->isPlaying());
    ASSERT_TRUE(loop().runUntil([&] { return video->playCount == plays + 1; }, 20));
    EXPECT_EQ(servicePlays(video->podcastId), plays + 1);
    EXPECT_EQ(row->playTimesLabel()->text(), std::to_string(plays + 1));

    // From its page the poster opens the same screen, and the play counts once more.
    // The screen closes itself once the player gives up on the file; back to the list either way.
    driver->settle();
    navigation->popToViewController(host, false);
    driver->settle();
    ASSERT_EQ(navigation->topViewController(), host);
    auto page = MVPodcastDetailController::initWithPodcast(video);
    push(page);
    ASSERT_TRUE(loop().runUntil([&] { return page->isLoaded(); }, 20));
    driver->runUntilIdle();
    window->layoutIfNeeded();
    ASSERT_TRUE(driver->tap(page->podcastDetailCell()->videoPosterView()->playButton())) << driver->lastError();
    driver->runUntilIdle();
    auto fromPage = std::dynamic_pointer_cast<MVLivePlayBackViewController>(navigation->topViewController());
    ASSERT_TRUE(fromPage);
    EXPECT_EQ(fromPage->videoUrl(), video->videoUrl);
    ASSERT_TRUE(loop().runUntil([&] { return video->playCount == plays + 2; }, 20));
    EXPECT_EQ(servicePlays(video->podcastId), plays + 2);
}

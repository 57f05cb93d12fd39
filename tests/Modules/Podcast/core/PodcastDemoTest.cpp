// The podcasts against the demo service: Lily's two podcasts, her new audio and video podcasts uploaded for real
// and the student who follows her hearing of them through the chat sync; only the author changes or deletes one.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "Podcast/MVPodcastHasNewManager.h"
#include "Podcast/MVPodcastListModel.h"
#include "Podcast/MVTeacherPodcastManager.h"

#include "Chat/MVChatManager.h"
#include "People/MVTeacherProfileManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Funtion/Photos/QBLAsset.h"

#include "support/FakeServices.h"
#include "support/PhotoFixtures.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

using testing_support::demoRefusal;

using nlohmann::json;

namespace {

constexpr char kPodcastDemoSalt[] = "Pq7Lm2Vx9Rt4Kc8Wz3Hb";
constexpr int64_t kLily = demo::DemoAccounts::kDemoTeacherMid;

class PodcastDemoTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install()->setTeacherEdition();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kPodcastDemoSalt);
        const auto folder = sandboxRoot() / "PhotoLibrary";
        library = testing_support::installPhotoLibrary(folder);
        testing_support::writeFile(folder / "40.jpg",
                                   testing_support::jpegWithExif(testing_support::quarteredImage(40, 30), {}));
        // What the recorder and the picker would have left in the application's folders.
        const std::filesystem::path files = std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "files";
        recording = platform::Sandbox::tmp() / "podcast.m4a";
        video = platform::Sandbox::tmp() / "podcast.mp4";
        std::filesystem::copy_file(files / "demo_speech_1.m4a", recording);
        std::filesystem::copy_file(files / "demo_pattern.mp4", video);
    }

    void TearDown() override {
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    void signIn(const char* phone, int cate) { ASSERT_TRUE(testing_support::demoSwitchTo(*account, phone, cate)); }

    bool loadPage(const std::shared_ptr<QBListModel>& list) {
        std::optional<bool> ok;
        list->getListAtFirst(
            true, [&] { ok = true; }, [&](const QBError&) { ok = false; });
        EXPECT_TRUE(loop().runUntil([&] { return ok.has_value(); }));
        return ok.value_or(false);
    }

    void sync() {
        auto chat = MVChatManager::sharedManager();
        chat->getMessages();
        ASSERT_TRUE(loop().runUntil([&] { return !chat->isGettingMessages; }));
    }

    static std::vector<std::string> titles(const std::shared_ptr<QBListModel>& list) {
        std::vector<std::string> all;
        for (const auto& item : list->list())
            all.push_back(std::static_pointer_cast<MVPodcastModel>(item)->title.value_or(""));
        return all;
    }

    MVImageModel::Models localImages() const {
        MVImageModel::Models models;
        for (const auto& asset : library->fetchAssets({}))
            models.push_back(MVImageModel::initWithLocalAsset(QBLAsset::initWithAsset(asset)));
        return models;
    }

    std::shared_ptr<testing_support::FakeAccountService> account;
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<platform::PhotoLibrary> library;
    std::filesystem::path recording;
    std::filesystem::path video;
};

} // namespace

TEST_F(PodcastDemoTest, LilysNewPodcastsReachTheStudentWhoFollowsHer) {
    // The student follows Lily and has seen everything so far.
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    const int64_t student = account->midValue;
    MVPodcastHasNewManager::installChatHooks();
    EXPECT_FALSE(demoRefusal("ugc/live/follow", {{"followed", kLily}}));
    sync();
    EXPECT_EQ(MVPodcastHasNewManager::sharedManager()->unReadCount, 0);

    // Lily starts with her audio and her video podcast, the video the more played.
    auto hot = MVPodcastListModel::initWithType(MVPodcastListTypeHot);
    ASSERT_TRUE(loadPage(hot));
    ASSERT_EQ(hot->list().size(), 2u);
    EXPECT_EQ(std::static_pointer_cast<MVPodcastModel>(hot->list()[0])->type(), MVPodcastTypeVideo);
    EXPECT_EQ(std::static_pointer_cast<MVPodcastModel>(hot->list()[1])->type(), MVPodcastTypeAudio);
    EXPECT_EQ(std::static_pointer_cast<MVPodcastModel>(hot->list()[0])->user->realname(), "Lily");

    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    ASSERT_EQ(account->midValue, kLily);
    auto store = MVTeacherPodcastManager::sharedInstance();
    ASSERT_TRUE(loadPage(store));
    EXPECT_EQ(store->podcasts().size(), 2u);
    MVTeacherProfileManager::sharedManager()->setPodcastCount(2);

    // An audio podcast: her recording and a photo go up first.
    bool audioStarted = false;
    std::vector<int64_t> pictures;
    std::shared_ptr<MVPodcastModel> audio;
    store->createPodcastWithTitle(
        "Fruit", "Apple, banana, cherry.", "file://" + recording.string(), 6, localImages(),
        [&] { audioStarted = true; }, [&](int64_t handled) { pictures.push_back(handled); },
        [&](const auto& podcast) { audio = podcast; },
        [](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return audio != nullptr; }));
    EXPECT_TRUE(audioStarted);
    EXPECT_EQ(pictures, std::vector<int64_t>{0});
    EXPECT_EQ(audio->type(), MVPodcastTypeAudio);
    EXPECT_EQ(audio->audioDuration, 6);
    ASSERT_EQ(audio->mvImages.size(), 1u);
    EXPECT_NE(audio->audioUrl.value_or("").find("/uploads/"), std::string::npos);

    // A video podcast through the large-file uploader, re-encoded, with its first frame as the cover.
    std::vector<float> compress;
    int64_t sent = 0;
    std::shared_ptr<MVPodcastModel> clip;
    std::optional<QBError> failed;
    store->createVideoPodcastWithTitle(
        "Squares", "Watch the square.", video.string(), [&](float fraction) { compress.push_back(fraction); },
        [&](int64_t, int64_t bytes) { sent = bytes; }, [&](const auto& podcast) { clip = podcast; },
        [&](const QBError& error) { failed = error; });
    ASSERT_TRUE(loop().runUntil([&] { return clip != nullptr || failed.has_value(); }));
    ASSERT_FALSE(failed) << failed->errMessage.value_or("");
    EXPECT_GT(sent, 0);
    EXPECT_EQ(clip->type(), MVPodcastTypeVideo);
    EXPECT_NE(clip->videoUrl.value_or("").find("/uploads/"), std::string::npos);
    EXPECT_NE(clip->videoImageUrl.value_or("").find("/uploads/"), std::string::npos);
    EXPECT_EQ(store->podcasts().front(), clip);
    EXPECT_EQ(store->podcasts().size(), 4u);
    EXPECT_EQ(MVTeacherProfileManager::sharedManager()->podcastCount(), 4);

    // Back to the student: the sync brings both notices, the entry shows the newest.
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    ASSERT_EQ(account->midValue, student);
    sync();
    auto entry = MVPodcastHasNewManager::sharedManager();
    EXPECT_EQ(entry->unReadCount, 2);
    EXPECT_EQ(entry->content, "LilySquares");
    EXPECT_TRUE(entry->showInMessage);
    EXPECT_EQ(MVChatManager::sharedManager()->badge() >= 2, true);
    ASSERT_TRUE(loadPage(entry));
    EXPECT_EQ(titles(entry),
              (std::vector<std::string>{"Squares", "Fruit", "Colours and shapes", "Hello! Welcome to my class"}));

    std::shared_ptr<MVPodcastModel> detail;
    MVPodcastModel::getPodcastWithPodcastId(
        clip->podcastId, [&](const auto& podcast) { detail = podcast; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return detail != nullptr; }));
    EXPECT_TRUE(detail->isFollow);
    EXPECT_EQ(detail->videoUrl, clip->videoUrl);
}

TEST_F(PodcastDemoTest, OnlyTheAuthorChangesOrDeletesAndOnlyThisServicesFilesAreTaken) {
    // Another teacher (the demo phone's teacher account) may neither change nor delete Lily's podcast.
    signIn(demo::DemoAccounts::kDemoPhone, 2);
    const json change = {{"lid", 1}, {"title", "Mine now"}, {"audio", "x"}, {"audiolen", 3}};
    EXPECT_EQ(demoRefusal("ugc/live/change", change), "只能修改自己的播客");
    EXPECT_EQ(demoRefusal("ugc/live/del", {{"lid", 1}}), "只能删除自己的播客");
    // A recording from elsewhere is refused; a student publishes nothing.
    EXPECT_EQ(demoRefusal("ugc/live/add", {{"title", "t"}, {"audio", "http://elsewhere/a.m4a"}, {"audiolen", 3}}),
              "录音无效");
    signIn(demo::DemoAccounts::kDemoPhone, 1);
    EXPECT_EQ(demoRefusal("ugc/live/add", {{"title", "t"}, {"audio", "http://elsewhere/a.m4a"}, {"audiolen", 3}}),
              "只有老师可以发布播客");

    // Lily keeps her video and cover while she renames the podcast: nothing is uploaded.
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    auto store = MVTeacherPodcastManager::sharedInstance();
    ASSERT_TRUE(loadPage(store));
    std::shared_ptr<MVPodcastModel> videoPodcast;
    for (const auto& podcast : store->podcasts())
        if (podcast->type() == MVPodcastTypeVideo)
            videoPodcast = podcast;
    ASSERT_TRUE(videoPodcast);
    const auto oldVideo = videoPodcast->videoUrl;
    std::shared_ptr<MVPodcastModel> edited;
    store->updateVideoPodcastWithPodcastId(
        videoPodcast->podcastId, "Colours", "Renamed", videoPodcast->videoUrl.value_or(""), videoPodcast->videoImageUrl,
        nullptr, nullptr, [&](const auto& podcast) { edited = podcast; },
        [](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return edited != nullptr; }));
    EXPECT_EQ(edited, videoPodcast);
    EXPECT_EQ(edited->title, "Colours");
    EXPECT_EQ(edited->videoUrl, oldVideo);

    // Her delete: gone from her list and from the service.
    bool deleted = false;
    store->deletePodcastWithPodcastId(
        videoPodcast->podcastId, [&] { deleted = true; },
        [](const QBError& error) { FAIL() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return deleted; }));
    EXPECT_EQ(store->podcasts().size(), 1u);
    EXPECT_EQ(demoRefusal("ugc/live/detail", {{"lid", videoPodcast->podcastId}}), "播客已删除");
}

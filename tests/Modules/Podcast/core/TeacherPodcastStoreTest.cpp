// The teacher's podcast store: pages, the audio and video chains with their progress and failures, the cover,
// deleting with the re-fetch, the profile's count, the local-file rule and the account change.

#include "Modules/ShellTest.h"

#include "Podcast/MVTeacherPodcastManager.h"

#include "People/MVTeacherProfileManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Funtion/Cache/MVCache.h"
#include "Funtion/Photos/QBLAsset.h"
#include "platform/Files.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "support/NotificationRecorder.h"
#include "support/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::NotificationRecorder;
using testing_support::ReceivedRequest;

namespace {

// The account test of the kept file spells this number out in the name it looks for,
// "MVTeacherPodcastManager1001", so the two have to change together.
constexpr int64_t kStoreTeacher = 1001;
constexpr char kStoreUpdated[] = "MVTeacherPodcastManagerUpdatedNotification";

// The audio address is the one the edit cases send back as an existing recording. The time grows
// with the id, so podcast 9 gets 1700000009 and later ids are newer.
json storeAudio(int64_t lid, const std::string& title, int64_t uid = kStoreTeacher) {
    return {{"lid", lid},
            {"uid", uid},
            {"title", title},
            {"text", "words"},
            {"audio", "http://a/old.m4a"},
            {"audiolen", 7},
            {"ct", 1700000000 + lid}};
}

json storeVideo(int64_t lid, const std::string& title) {
    return {{"lid", lid},
            {"uid", kStoreTeacher},
            {"title", title},
            {"text", "words"},
            {"video", "http://v/" + std::to_string(lid) + ".mp4"},
            {"cover", "http://c/" + std::to_string(lid) + ".jpg"}};
}

// The id has to equal the uid in storeAudio and storeVideo, because the tests expect a podcast's
// user to be found here and to be called Lily.
json storeUsers() {
    return json::array({{{"id", kStoreTeacher}, {"name", "Lily"}}});
}

// The answer to an add or a change: the podcast sits under ent.info and its author in the separate
// ext.users list, so the store has to join the two.
json storeReply(const json& info) {
    return {{"ent", {{"info", info}}}, {"ext", {{"users", storeUsers()}}}};
}

// An empty vector gives an empty items array, which is how a test answers with a page that has no
// podcasts.
json storePage(std::vector<json> items, int64_t offset, bool more) {
    return {{"ent", {{"offset", offset}, {"more", more}, {"items", std::move(items)}}},
            {"ext", {{"users", storeUsers()}}}};
}

// Stands in for the large-file uploader: records what it was asked and lets the test play its progress and end.
struct StoreFakeUploads {
    // The callbacks are kept, not called, so a test can look at the store while an upload is still
    // running and then decide how it ends.
    struct Started {
        std::string path;
        std::string bussType;
        MVLargeFileUploader::Success success;
        MVLargeFileUploader::Failure failure;
        MVLargeFileUploader::UploadProgress progress;
        MVLargeFileUploader::CompressProgress compress;
        std::shared_ptr<MVLargeFileUploader> uploader;
    };
    std::vector<Started> started;

    // The starter holds a plain pointer to this object, so the object must stay alive for as long
    // as the store may start an upload.
    void install() {
        MVTeacherPodcastManager::setVideoUploaderStarter(
            [this](const std::string& path, const std::string& bussType, MVLargeFileUploader::Success success,
                   MVLargeFileUploader::Failure failure, MVLargeFileUploader::UploadProgress progress,
                   MVLargeFileUploader::CompressProgress compress) {
                // Every start gets an uploader object of its own, which lets a test check by
                // identity that the store holds this very one.
                started.push_back({path, bussType, std::move(success), std::move(failure), std::move(progress),
                                   std::move(compress), std::make_shared<MVLargeFileUploader>()});
                return started.back().uploader;
            });
    }
    // Compression, two progress steps, then the service's answer.
    void finish(const std::optional<std::string>& uri) {
        // This is a reference into the vector, so a callback run below must not start another
        // upload: growing the vector would leave it dangling.
        auto& last = started.back();
        // Callers may pass null for both progress callbacks, so each is tested before it is
        // called.
        if (last.compress)
            last.compress(0.5f);
        if (last.progress) {
            last.progress(100, 0);
            last.progress(100, 100);
        }
        // Without a uri the upload still ends through success, but with an empty result. The store
        // is expected to turn that into a failure.
        last.success(uri ? std::optional<MVUploadResult>(MVUploadResult{"md5", *uri}) : std::nullopt);
    }
};

class TeacherPodcastStoreTest : public ShellTest {
protected:
    // The base class goes first because account and service are used right after it. The teacher
    // is signed in before profile() is first asked for here, so the count of 5 is set for teacher
    // 1001.
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kStoreTeacher;
        account->userSignIn = true;
        const auto folder = sandboxRoot() / "PhotoLibrary";
        library = testing_support::installPhotoLibrary(folder);
        testing_support::writeFile(folder / "10.jpg",
                                   testing_support::jpegWithExif(testing_support::quarteredImage(10, 10), {}));
        // The names in the reply are made from the width of the image that really arrived, so a
        // test can tell which picture was uploaded. The flag is read on each request, so a test
        // can set it after SetUp. Data that does not decode as an image is refused in the same
        // way.
        service->on(apiPath("upload/photo"), [this](const ReceivedRequest& request) {
            const auto* part = request.part("data");
            auto image = part ? ui::Image::decode(part->content) : nullptr;
            if (failPhotos || !image)
                return FakeReply::envelope({}, -5, "photo refused");
            const std::string name = std::to_string(image->pixelWidth());
            return FakeReply::envelope({{"tiny", {{"url", "http://t/" + name}, {"uri", "t" + name}}},
                                        {"origin", {{"url", "http://o/" + name}, {"uri", "o" + name}}}});
        });
        service->on(apiPath("upload/liveaudio"), [this](const ReceivedRequest&) {
            if (failVoice)
                return FakeReply::envelope({}, -6, "voice refused");
            return FakeReply::envelope({{"url", "http://a/new.m4a"}, {"uri", "a/new"}});
        });
        // The content is only 64 letters, not real audio, which is enough because the fake service
        // never looks at what it was sent. The file lies in the tmp folder, so the store takes it
        // for a local one and uploads it.
        recording = (platform::Sandbox::tmp() / "record.aac").string();
        ASSERT_TRUE(platform::writeFileAtomically(recording, std::string(64, 'a')));
        // The demo service's test pattern: a real video whose first frame becomes the cover.
        video = (platform::Sandbox::tmp() / "clip.mp4").string();
        // Without options copy_file throws when the target exists, so each test needs a tmp folder
        // that holds no clip.mp4 yet.
        std::filesystem::copy_file(std::filesystem::path(MORAVIN_DEMO_FIXTURES_DIR) / "files/demo_pattern.mp4", video);
        uploads.install();
        // The starting point for the counts the tests expect: 6 after one create, 4 after one
        // delete.
        profile()->setPodcastCount(5);
    }

    // The shared instance is asked for on each call and never kept, so a test that resets it gets
    // the new store from the next call.
    static std::shared_ptr<MVTeacherPodcastManager> store() { return MVTeacherPodcastManager::sharedInstance(); }
    static std::shared_ptr<MVTeacherProfileManager> profile() { return MVTeacherProfileManager::sharedManager(); }

    // Gives the body of the request with that index, oldest first since the log was last cleared,
    // without the keys that requestHeader() supplies. Tests can then compare the whole object and
    // also notice a key too many. A request that was not sent, or has no JSON body, gives null,
    // which matches no expected object.
    json ownParameters(const char* path, size_t index = 0) const {
        auto sent = service->requestsTo(apiPath(path));
        if (sent.size() <= index || !sent[index].json)
            return nullptr;
        json own = *sent[index].json;
        // The header needs a name of its own because items() only refers to the object it walks; a
        // temporary could be gone before the loop runs.
        const json common = MVHttpRequest::requestHeader();
        for (const auto& [key, value] : common.items())
            own.erase(key);
        return own;
    }
    size_t sentTo(const char* path) const { return service->requestsTo(apiPath(path)).size(); }
    // The resource id the fake gave the last photo it took.
    std::string lastPhotoUri() const {
        // Works the id out again from the request, with the same rule as the photo handler: a
        // width of 10 gives "o10". The test thus need not know the size of the video's first
        // frame. Without a readable photo the text is empty.
        const auto sent = service->requestsTo(apiPath("upload/photo"));
        const auto* part = sent.empty() ? nullptr : sent.back().part("data");
        auto image = part ? ui::Image::decode(part->content) : nullptr;
        return image ? "o" + std::to_string(image->pixelWidth()) : "";
    }

    // Queues one reply for the page and runs the loop until the store has answered. A failure ends
    // the wait as well, so the test goes on to its own expectations. The assertion leaves only
    // this helper, not the test that called it.
    void loadFirstPage(json pageReply) {
        service->enqueue(apiPath("ugc/live/get"), FakeReply::envelope(std::move(pageReply)));
        bool done = false;
        store()->getListAtFirst(
            true, [&] { done = true; }, [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
    }

    // The ids in the store's order, separated by spaces, so one comparison checks content and
    // order together. An empty store gives an empty text.
    std::string ids() const {
        std::string text;
        for (const auto& podcast : store()->podcasts())
            text += (text.empty() ? "" : " ") + std::to_string(podcast->podcastId);
        return text;
    }

    // One picture of each kind, the local one first: 10.jpg from the photo library, which has to
    // be uploaded, and a remote one that already has its addresses. The expected parameters rely
    // on this order.
    MVImageModel::Models pictures() const {
        MVImageModel::Models models;
        for (const auto& asset : library->fetchAssets({}))
            models.push_back(MVImageModel::initWithLocalAsset(QBLAsset::initWithAsset(asset)));
        auto remote = MVImageModel::create();
        remote->thumbUrl = "https://cdn/t0.jpg";
        remote->oriUrl = "https://cdn/o0.jpg";
        models.push_back(remote);
        return models;
    }

    std::shared_ptr<platform::PhotoLibrary> library;
    StoreFakeUploads uploads;
    std::string recording;
    std::string video;
    // Covers count as photos too, so this flag also makes the cover of a video podcast fail.
    bool failPhotos = false;
    bool failVoice = false;
};

} // namespace

TEST_F(TeacherPodcastStoreTest, APageAsksForTheOwnPodcastsAndIsKeptInTheAccountsFile) {
    NotificationRecorder updated({kStoreUpdated});
    loadFirstPage(storePage({storeAudio(1, "A"), storeVideo(2, "B")}, 2, true));
    EXPECT_EQ(ownParameters("ugc/live/get"), json({{"offset", 0}, {"owner", kStoreTeacher}}));
    EXPECT_EQ(ids(), "1 2");
    EXPECT_EQ(store()->podcasts()[0]->user->realname(), "Lily");
    EXPECT_EQ(updated.count(kStoreUpdated), 1u);
    // The file is looked for only after the clock has moved on by 1.1 seconds; the account test
    // waits just as long before it switches.
    advance(1.1);
    EXPECT_TRUE(std::filesystem::exists(platform::Sandbox::documents() / "MVTeacherPodcastManager1001"));
    // Drops the store, so the next store() builds a new one. No second page is queued, which means
    // the ids below can only come from the kept file.
    platform::Shared<MVTeacherPodcastManager>::reset();
    EXPECT_EQ(ids(), "1 2");
}

TEST_F(TeacherPodcastStoreTest, AnAudioPodcastUploadsTheRecordingThenThePicturesThenPosts) {
    loadFirstPage(storePage({storeAudio(1, "A")}, 1, false));
    // This reply stays in place for both creates in this test, so the second one is answered with
    // podcast 9 as well. That part therefore checks the parameters and the count, not the list.
    service->on(apiPath("ugc/live/add"), FakeReply::envelope(storeReply(storeAudio(9, "New"))));
    NotificationRecorder updated({kStoreUpdated});
    std::vector<std::string> steps;
    std::shared_ptr<MVPodcastModel> created;
    // The number given to the picture callback is how many pictures are already done: 0 before the
    // local one, 1 before the remote one, and no call with 2 at the end.
    store()->createPodcastWithTitle(
        "New", "text", recording, 12, pictures(), [&] { steps.push_back("audio"); },
        [&](int64_t handled) { steps.push_back("picture " + std::to_string(handled)); },
        [&](const auto& podcast) { created = podcast; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    // Before each picture, the remote one passed through included.
    EXPECT_EQ(steps, (std::vector<std::string>{"audio", "picture 0", "picture 1"}));
    EXPECT_EQ(sentTo("upload/liveaudio"), 1u);
    EXPECT_EQ(sentTo("upload/photo"), 1u);
    // The uploaded picture is sent with the addresses from the photo reply, the remote one with
    // those it already had. The audio is likewise the address from the voice reply, not the local
    // path.
    EXPECT_EQ(ownParameters("ugc/live/add"),
              json({{"title", "New"},
                    {"text", "text"},
                    {"audio", "http://a/new.m4a"},
                    {"audiolen", 12},
                    {"pictures", json::array({{{"tiny", "http://t/10"}, {"origin", "http://o/10"}},
                                              {{"tiny", "https://cdn/t0.jpg"}, {"origin", "https://cdn/o0.jpg"}}})}}));
    // A new podcast goes to the front of the list, and the list holds the same object that the
    // success callback was given.
    EXPECT_EQ(ids(), "9 1");
    EXPECT_EQ(store()->podcasts()[0], created);
    EXPECT_EQ(created->user->realname(), "Lily");
    EXPECT_EQ(profile()->podcastCount(), 6);
    EXPECT_EQ(updated.count(kStoreUpdated), 1u);

    // No pictures: an empty array and no picture progress.
    created.reset();
    steps.clear();
    store()->createPodcastWithTitle(
        "Bare", "", recording, 3, {}, nullptr,
        [&](int64_t handled) { steps.push_back("picture " + std::to_string(handled)); },
        [&](const auto& podcast) { created = podcast; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    EXPECT_TRUE(steps.empty());
    // The fallback is null, not an empty array, so a request that leaves the key out would fail
    // here.
    EXPECT_EQ(ownParameters("ugc/live/add", 1).value("pictures", json()), json::array());
    EXPECT_EQ(profile()->podcastCount(), 7);
}

TEST_F(TeacherPodcastStoreTest, AFailedStepEndsTheChainBeforeThePost) {
    loadFirstPage(storePage({storeAudio(1, "A")}, 1, false));
    // A case has a post reply only if the chain is meant to get that far. The last case is a
    // success envelope without a podcast in it, which the store must report as a failure, with no
    // message of its own.
    struct Case {
        const char* name;
        bool voice;
        bool photos;
        std::optional<FakeReply> post;
        std::string message;
    } cases[] = {
        {"recording refused", true, false, std::nullopt, "voice refused"},
        {"picture refused", false, true, std::nullopt, "photo refused"},
        {"post refused", false, false, FakeReply::envelope(json::object(), 4, "too long"), "too long"},
        {"post without a podcast", false, false, FakeReply::envelope(json::object()), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        failVoice = c.voice;
        failPhotos = c.photos;
        // The log is emptied for each case so that the number of posts below belongs to this case
        // alone.
        service->clearLog();
        // Queued only when it will be used: a reply left in the queue would answer the post of a
        // later case.
        if (c.post)
            service->enqueue(apiPath("ugc/live/add"), *c.post);
        std::optional<std::string> failed;
        store()->createPodcastWithTitle("X", "", recording, 3, pictures(), nullptr, nullptr, nullptr,
                                        [&](const QBError& error) { failed = error.errMessage.value_or(""); });
        ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
        EXPECT_EQ(*failed, c.message);
        // A refused recording or picture must leave no post behind, while the last two cases fail
        // only after exactly one. In all four the list and the count of 5 stay as they were.
        EXPECT_EQ(sentTo("ugc/live/add"), c.post ? 1u : 0u);
        EXPECT_EQ(ids(), "1");
        EXPECT_EQ(profile()->podcastCount(), 5);
    }
}

TEST_F(TeacherPodcastStoreTest, AnAudioEditKeepsAnExistingRecordingAndRefusesAPodcastNotListed) {
    loadFirstPage(storePage({storeAudio(1, "A"), storeAudio(2, "B")}, 2, false));
    // Kept to check later that the edit changed this object in place and did not put a new one in
    // the list.
    const auto listed = store()->podcastWithId(2);
    service->on(apiPath("ugc/live/change"), FakeReply::envelope(storeReply(storeAudio(2, "B2"))));

    struct Case {
        const char* name;
        std::string audio;
        bool uploads;
        std::string sentAudio;
        int64_t sentLength;
    } cases[] = {
        {"the podcast's own recording", "http://a/old.m4a", false, "http://a/old.m4a", 7},
        {"a secure address", "https://a/old.m4a", false, "https://a/old.m4a", 7},
        {"a new recording", "", true, "http://a/new.m4a", 7},
        // Outside the application's folders: an address as it is, never read.
        {"a file elsewhere", "/etc/passwd", false, "/etc/passwd", 7},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->clearLog();
        // An empty audio in the table stands for the recording written in SetUp, the only case
        // here that uploads.
        const std::string audio = c.audio.empty() ? recording : c.audio;
        bool started = false;
        bool done = false;
        store()->updatePodcastWithPodcastId(
            2, "B2", "more", audio, 7, {}, [&] { started = true; }, nullptr, [&] { done = true; }, nullptr);
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        // The audio callback reports an upload, so it must stay silent when the address is passed
        // on as it is.
        EXPECT_EQ(started, c.uploads);
        EXPECT_EQ(sentTo("upload/liveaudio"), c.uploads ? 1u : 0u);
        const json sent = ownParameters("ugc/live/change");
        EXPECT_EQ(sent.value("lid", 0), 2);
        EXPECT_EQ(sent.value("audio", ""), c.sentAudio);
        EXPECT_EQ(sent.value("audiolen", 0), c.sentLength);
        EXPECT_EQ(sent.value("pictures", json()), json::array());
    }
    // The listed object took the reply's values and kept its place; the count stayed.
    EXPECT_EQ(store()->podcastWithId(2), listed);
    EXPECT_EQ(listed->title, "B2");
    EXPECT_EQ(ids(), "1 2");
    EXPECT_EQ(profile()->podcastCount(), 5);

    service->clearLog();
    std::optional<std::string> refused;
    bool started = false;
    store()->updatePodcastWithPodcastId(
        99, "t", "", recording, 3, pictures(), [&] { started = true; }, nullptr, nullptr,
        [&](const QBError& error) { refused = error.errMessage.value_or(""); });
    // Checked before the loop runs again: the refusal has to come from within the call itself.
    EXPECT_EQ(refused, "edit podcast error");
    // Gives anything started by mistake the time to reach the service, so that the zero below
    // means something.
    runUntilIdle();
    EXPECT_FALSE(started);
    EXPECT_EQ(service->requestCount(), 0u);
}

TEST_F(TeacherPodcastStoreTest, AVideoPodcastUploadsTheVideoThenItsFirstFrameAsCover) {
    loadFirstPage(storePage({storeAudio(1, "A")}, 1, false));
    service->on(apiPath("ugc/live/add"), FakeReply::envelope(storeReply(storeVideo(9, "Clip"))));
    std::vector<float> compress;
    std::vector<std::pair<int64_t, int64_t>> progress;
    std::shared_ptr<MVPodcastModel> created;
    store()->createVideoPodcastWithTitle(
        "Clip", "watch", video, [&](float fraction) { compress.push_back(fraction); },
        [&](int64_t total, int64_t sent) { progress.emplace_back(total, sent); },
        [&](const auto& podcast) { created = podcast; }, nullptr);
    // The loop has not run since the call, so the upload must be started before the call returns.
    ASSERT_EQ(uploads.started.size(), 1u);
    EXPECT_EQ(uploads.started[0].bussType, "moravin_live_upvideo");
    // The uploader gets the resolved path. The expected one is resolved as well, so a tmp folder
    // reached through a link compares equal.
    EXPECT_EQ(std::filesystem::path(uploads.started[0].path), std::filesystem::weakly_canonical(video));
    // Held while it runs, let go when it ends.
    EXPECT_EQ(store()->uploader, uploads.started[0].uploader);
    uploads.finish("video/9");
    // Still before the loop runs: the uploader is released as soon as the video is up, without
    // waiting for the cover or the post.
    EXPECT_FALSE(store()->uploader);
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    EXPECT_EQ(compress, std::vector<float>{0.5f});
    EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{100, 0}, {100, 100}}));
    // The test pattern's first frame went up as a photo.
    ASSERT_EQ(sentTo("upload/photo"), 1u);
    ASSERT_FALSE(lastPhotoUri().empty());
    // Video and cover are sent as resource ids, unlike the pictures of an audio podcast, which are
    // sent as addresses.
    EXPECT_EQ(ownParameters("ugc/live/add"),
              json({{"title", "Clip"}, {"text", "watch"}, {"video", "video/9"}, {"cover", lastPhotoUri()}}));
    EXPECT_EQ(ids(), "9 1");
    EXPECT_EQ(created->type(), MVPodcastTypeVideo);
    EXPECT_EQ(profile()->podcastCount(), 6);

    // A cover that fails does not fail the podcast: it goes without one.
    failPhotos = true;
    created.reset();
    store()->createVideoPodcastWithTitle(
        "Clip", "", video, nullptr, nullptr, [&](const auto& podcast) { created = podcast; }, nullptr);
    uploads.finish("video/10");
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    EXPECT_FALSE(ownParameters("ugc/live/add", 1).contains("cover"));

    // A failed upload, or one whose answer names no video, posts nothing.
    for (bool withError : {true, false}) {
        SCOPED_TRACE(withError);
        service->clearLog();
        std::optional<QBError> failed;
        store()->createVideoPodcastWithTitle("Clip", "", video, nullptr, nullptr, nullptr,
                                             [&](const QBError& error) { failed = error; });
        if (withError) {
            UploadError error;
            error.errorType = QBErrorTypeUpload;
            error.errorCode = kUploadErrorFileTooLarge;
            error.errMessage = "最大上传大小: 100Mb";
            uploads.started.back().failure(error);
        } else {
            uploads.finish(std::nullopt);
        }
        ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
        EXPECT_EQ(failed->errorType, QBErrorTypeUpload);
        if (withError)
            EXPECT_EQ(failed->errMessage, "最大上传大小: 100Mb");
        EXPECT_FALSE(store()->uploader);
        runUntilIdle();
        EXPECT_EQ(sentTo("ugc/live/add"), 0u);
        // Two creates have succeeded so far, 5 to 6 to 7, and the failed uploads must not add to
        // that.
        EXPECT_EQ(profile()->podcastCount(), 7);
    }
}

TEST_F(TeacherPodcastStoreTest, AVideoEditKeepsTheVideoItIsGivenAndRefusesAPodcastNotListed) {
    loadFirstPage(storePage({storeVideo(3, "V")}, 1, false));
    const auto listed = store()->podcastWithId(3);
    service->on(apiPath("ugc/live/change"), FakeReply::envelope(storeReply(storeVideo(3, "V2"))));

    // The podcast's own video and cover go back as they are: nothing is uploaded.
    std::shared_ptr<MVPodcastModel> edited;
    // Neither address is a local file, so the store goes straight to the change request.
    store()->updateVideoPodcastWithPodcastId(
        3, "V2", "t", "http://v/3.mp4", std::string("http://c/3.jpg"), nullptr, nullptr,
        [&](const auto& podcast) { edited = podcast; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return edited != nullptr; }));
    EXPECT_TRUE(uploads.started.empty());
    EXPECT_EQ(
        ownParameters("ugc/live/change"),
        json({{"lid", 3}, {"title", "V2"}, {"text", "t"}, {"video", "http://v/3.mp4"}, {"cover", "http://c/3.jpg"}}));
    EXPECT_EQ(edited, listed);
    EXPECT_EQ(listed->title, "V2");
    ASSERT_TRUE(listed->user);

    // A new local video goes up first, with its own cover.
    edited.reset();
    store()->updateVideoPodcastWithPodcastId(
        3, "V3", "t", "file://" + video, std::string("http://c/3.jpg"), nullptr, nullptr,
        [&](const auto& podcast) { edited = podcast; }, nullptr);
    ASSERT_EQ(uploads.started.size(), 1u);
    uploads.finish("video/new");
    ASSERT_TRUE(loop().runUntil([&] { return edited != nullptr; }));
    // The log was not cleared after the first edit, so this request is the second one, index 1.
    const json sent = ownParameters("ugc/live/change", 1);
    EXPECT_EQ(sent.value("video", ""), "video/new");
    EXPECT_EQ(sent.value("cover", ""), lastPhotoUri());
    EXPECT_EQ(ids(), "3");
    EXPECT_EQ(profile()->podcastCount(), 5);

    // Not listed: refused before any upload, and no new podcast appears.
    service->clearLog();
    std::optional<QBError> refused;
    store()->updateVideoPodcastWithPodcastId(77, "x", "", video, std::nullopt, nullptr, nullptr, nullptr,
                                             [&](const QBError& error) { refused = error; });
    // No loop run comes before this, so the refusal is given within the call, as for the audio
    // edit.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errMessage, "edit podcast error");
    runUntilIdle();
    // The one upload counted here is that of the edit above; the refused one adds none.
    EXPECT_EQ(uploads.started.size(), 1u);
    EXPECT_EQ(service->requestCount(), 0u);
    EXPECT_EQ(ids(), "3");
    EXPECT_EQ(profile()->podcastCount(), 5);
}

TEST_F(TeacherPodcastStoreTest, ADeleteLowersTheCountAndEndsAfterTheRefetchWhateverItBrings) {
    loadFirstPage(storePage({storeAudio(1, "A"), storeAudio(2, "B")}, 2, false));
    // The cases build on one another and must keep their order: the count goes 5, 4, 3, 2.
    // Deleting 50, which is not in the list, still lowers it, because the service accepted the
    // delete. In the last case podcast 1 is the only one left, so the list is empty even though
    // the new page fails to load.
    struct Case {
        const char* name;
        int64_t podcastId;
        FakeReply refetch;
        std::string idsAfter;
        int64_t count;
    } cases[] = {
        {"listed", 2, FakeReply::envelope(storePage({storeAudio(1, "A")}, 1, false)), "1", 4},
        {"not listed", 50, FakeReply::envelope(storePage({storeAudio(1, "A")}, 1, false)), "1", 3},
        {"the re-fetch fails", 1, FakeReply::envelope(json::object(), 9, "busy"), "", 2},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->enqueue(apiPath("ugc/live/del"), FakeReply::envelope());
        service->enqueue(apiPath("ugc/live/get"), c.refetch);
        NotificationRecorder updated({kStoreUpdated});
        // The log keeps growing through the cases and already holds the first page, so the
        // re-fetch is checked as one request more than before.
        const size_t pagesBefore = sentTo("ugc/live/get");
        bool done = false;
        store()->deletePodcastWithPodcastId(
            c.podcastId, [&] { done = true; }, nullptr);
        // The success callback is expected in every case, so a failed re-fetch does not turn a
        // successful delete into a failure.
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        EXPECT_EQ(sentTo("ugc/live/get"), pagesBefore + 1);
        EXPECT_EQ(ownParameters("ugc/live/del", sentTo("ugc/live/del") - 1), json({{"lid", c.podcastId}}));
        EXPECT_EQ(ids(), c.idsAfter);
        EXPECT_EQ(profile()->podcastCount(), c.count);
        EXPECT_GE(updated.count(kStoreUpdated), 1u);
    }

    // Refused: the message, nothing changes. A count at 0 never goes below it.
    service->enqueue(apiPath("ugc/live/del"), FakeReply::envelope(json::object(), 3, "not yours"));
    std::optional<std::string> failed;
    store()->deletePodcastWithPodcastId(1, nullptr,
                                        [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return failed.has_value(); }));
    EXPECT_EQ(*failed, "not yours");
    EXPECT_EQ(profile()->podcastCount(), 2);
    // Here the delete itself succeeds, so only the lower limit can keep the count at 0 and not -1.
    profile()->setPodcastCount(0);
    service->enqueue(apiPath("ugc/live/del"), FakeReply::envelope());
    service->enqueue(apiPath("ugc/live/get"), FakeReply::envelope(storePage({}, 0, false)));
    bool done = false;
    store()->deletePodcastWithPodcastId(
        1, [&] { done = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    EXPECT_EQ(profile()->podcastCount(), 0);

    // A count near 2^63 stops at the top instead of wrapping.
    profile()->setPodcastCount(INT64_MAX);
    service->on(apiPath("ugc/live/add"), FakeReply::envelope(storeReply(storeAudio(12, "Top"))));
    std::shared_ptr<MVPodcastModel> created;
    // The audio is already a remote address and there are no pictures, so this create needs only
    // the post.
    store()->createPodcastWithTitle(
        "Top", "", "http://a/old.m4a", 3, {}, nullptr, nullptr, [&](const auto& podcast) { created = podcast; },
        nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    EXPECT_EQ(profile()->podcastCount(), INT64_MAX);
}

TEST_F(TeacherPodcastStoreTest, OnlyFilesInsideTheApplicationsFoldersAreLocal) {
    // The cache folder is asked for, not written out, because the rule has to follow wherever the
    // cache really lies.
    const auto cacheFolder = MVCache::sharedCache()->diskCache()->cacheURL();
    // The place decides, not whether the file exists: a.mp4 and b.mp4 are never created, yet count
    // as local. A folder itself is not inside itself, and lying under the sandbox root is not
    // enough either. The text with a zero byte needs its length of 7 spelled out, or it would end
    // after "/tmp".
    struct Case {
        std::string text;
        bool local;
    } cases[] = {
        {(platform::Sandbox::tmp() / "a.mp4").string(), true},
        {(platform::Sandbox::documents() / "videos" / "b.mp4").string(), true},
        {(cacheFolder / "c.aac").string(), true},
        {(sandboxRoot() / "PhotoLibrary" / "10.jpg").string(), true},
        {"file://" + (platform::Sandbox::tmp() / "a%20b.mp4").string(), true},
        {"file://" + video, true},
        // Elsewhere on the machine, or out of a folder through "..".
        {"/etc/passwd", false},
        {"file:///etc/passwd", false},
        {(platform::Sandbox::tmp() / ".." / ".." / "etc" / "passwd").string(), false},
        {(platform::Sandbox::tmp() / ".." / "Library" / "Preferences" / "x.plist").string(), false},
        {platform::Sandbox::tmp().string(), false},
        {(sandboxRoot() / "elsewhere.mp4").string(), false},
        // Remote schemes and anything that is no path.
        {"http://v/1.mp4", false},
        {"https://v/1.mp4", false},
        {"rtmp://live/1", false},
        {"rtsp://cam/1", false},
        {"ftp://host/1.mp4", false},
        {"videos/1.mp4", false},
        {"", false},
        {std::string("/tmp\0/x", 7), false},
        {"\xff\xfe/not utf-8", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MVTeacherPodcastManager::isFilePath(c.text), c.local);
    }

    // A link inside a folder that leads out of it is followed, and so is not local.
    std::filesystem::create_symlink("/etc/passwd", platform::Sandbox::tmp() / "link");
    EXPECT_FALSE(MVTeacherPodcastManager::isFilePath((platform::Sandbox::tmp() / "link").string()));

    // Nothing outside is read: the video upload fails without starting.
    std::optional<QBError> failed;
    store()->uploadVideo(
        "/etc/passwd", nullptr, [&](const QBError& error) { failed = error; }, nullptr, nullptr);
    // The failure arrives within the call, and the fake uploader was never asked to start.
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->errorType, QBErrorTypeUpload);
    EXPECT_TRUE(uploads.started.empty());
}

TEST_F(TeacherPodcastStoreTest, AnotherAccountSeesItsOwnPodcastsAndAReplyForTheFirstLandsNowhere) {
    loadFirstPage(storePage({storeAudio(1, "A")}, 1, false));
    // Gives the first teacher's list time to reach its file; the last check reads it back from
    // there.
    advance(1.1);
    // A create in flight when the other teacher signs in.
    service->enqueue(apiPath("ugc/live/add"), FakeReply::envelope(storeReply(storeAudio(9, "Late"))));
    std::shared_ptr<MVPodcastModel> created;
    store()->createPodcastWithTitle(
        "Late", "", "http://a/old.m4a", 3, {}, nullptr, nullptr, [&](const auto& podcast) { created = podcast; },
        nullptr);

    NotificationRecorder updated({kStoreUpdated});
    // The loop has not run since the create, so its reply can only arrive once the second teacher
    // is signed in.
    account->switchTo(2002);
    EXPECT_EQ(ids(), "");
    // Counted before the late reply is handled, so both updates belong to the switch.
    EXPECT_EQ(updated.count(kStoreUpdated), 2u);
    // The caller still gets its podcast, because the service did create it. Only the list of the
    // teacher now signed in must stay untouched.
    ASSERT_TRUE(loop().runUntil([&] { return created != nullptr; }));
    EXPECT_EQ(created->podcastId, 9);
    EXPECT_EQ(ids(), "");

    account->switchTo(kStoreTeacher);
    // No page is queued for this switch, so podcast 1 comes from the kept file. Podcast 9 is
    // missing here too: the late reply was not added to the first teacher's list either.
    EXPECT_EQ(ids(), "1");
}

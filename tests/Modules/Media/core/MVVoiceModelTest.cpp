/*
 * Checks how a voice clip model uploads a sound file, reports failures, resolves its address and
 * converts to and from JSON. The fixture points the client's settings at a fake HTTP service on
 * the local machine and writes a small clip into the sandbox. Upload tests register a reply, start
 * an upload whose two callbacks write into one Outcome, and run the loop until an answer arrives.
 * They then examine both the outcome and the request the service received. The address and JSON
 * tests work on models directly, without uploading.
 */
#include "support/FakeService.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "Media/MVVoiceModel.h"

#include "Funtion/Audio/QBLAudioRecorder.h"
#include "Funtion/Cache/MVCache.h"

#include "platform/Reachability.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::FakeService;

namespace {

class MVVoiceModelTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        config = testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        service = std::make_unique<FakeService>(FakeService::Transport::Plain);
        auto& settings = platform::Settings::shared();
        // The service has to exist before this line, since its port goes into the host setting.
        settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
        settings.set("api_scheme", "http");
        settings.set("allow_plain_http", true);
        settings.set("sign_salt", "abcdefghij0123456789");
        clip = sandboxRoot() / "clip one.aac";
        // The explicit length keeps the zero byte inside the clip, where a plain C string would
        // stop. The 16 bytes are the 15 written ones plus the literal's own closing zero.
        std::ofstream(clip, std::ios::binary) << std::string("\xff\xf1 clip bytes\0\x80", 16);
    }
    void TearDown() override {
        service.reset();
        PlatformTest::TearDown();
    }
    // Both callbacks raise the same counter, so a count of 1 proves that exactly one of them ran,
    // exactly once.
    struct Outcome {
        int calls = 0;
        std::shared_ptr<MVVoiceModel> voice;
        std::optional<std::string> error;
    };
    MVVoiceModel::UploadSuccess successInto(Outcome& o) {
        // The lambda holds a reference, so the Outcome must outlive the request. Tests therefore
        // run the loop to the end before their Outcome leaves scope.
        return [&o](const std::shared_ptr<MVVoiceModel>& voice) {
            ++o.calls;
            o.voice = voice;
        };
    }
    MVVoiceModel::UploadFailure failureInto(Outcome& o) {
        return [&o](const QBError& error) {
            ++o.calls;
            // The placeholder keeps a failure without a message distinct from no failure at all,
            // which leaves the optional empty.
            o.error = error.errMessage.value_or("(none)");
        };
    }
    void waitFor(const Outcome& o) {
        // After the first answer the loop still runs until idle, so that a wrong second callback
        // would be counted too. A failed assertion here leaves only this helper, not the calling
        // test.
        ASSERT_TRUE(loop().runUntil([&] { return o.calls > 0; }));
        runUntilIdle();
    }

    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<testing_support::FakeAppConfigService> config;
    std::unique_ptr<FakeService> service;
    std::filesystem::path clip;
};

TEST_F(MVVoiceModelTest, BothQualitiesUploadTheFileWithTheirPathAndKeepTheCallersLength) {
    using Upload = void (*)(const std::string&, int64_t, MVVoiceModel::UploadSuccess, MVVoiceModel::UploadFailure);
    struct Case {
        std::string suffix;
        Upload upload;
    };
    // Both entry points are static and share one signature, so a plain function pointer can select
    // the quality while the rest of the check stays the same.
    const std::vector<Case> cases = {{"upload/onceaudio", &MVVoiceModel::uploadLowQualityVoiceWithLocalPath},
                                     {"upload/liveaudio", &MVVoiceModel::uploadHighQualityVoiceWithLocalPath}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix);
        // The reply claims a length of 99 while the caller passes 7, so the duration check below
        // can tell which of the two was kept.
        service->on("/mrapi/" + c.suffix,
                    FakeReply::envelope({{"duration", 99}, {"url", "http://cdn.example/v.aac"}, {"uri", "v/1.aac"}}));
        Outcome outcome;
        // The clip goes in as a file URL here, and its name contains a space, so the path has to
        // survive the conversion to a URL and back. The failure test passes the bare path instead,
        // which covers the other accepted form.
        c.upload(QBLAudioRecorder::fileURLForPath(clip.string()), 7, successInto(outcome), failureInto(outcome));
        waitFor(outcome);
        ASSERT_EQ(outcome.calls, 1);
        ASSERT_TRUE(outcome.voice);
        EXPECT_EQ(outcome.voice->duration, 7) << "the reply's own length is not used";
        EXPECT_EQ(outcome.voice->url(), "http://cdn.example/v.aac");
        EXPECT_EQ(outcome.voice->uri, "v/1.aac");
        EXPECT_FALSE(outcome.voice->isLocal());

        auto received = service->requestsTo("/mrapi/" + c.suffix);
        ASSERT_EQ(received.size(), 1u);
        const auto* json = received[0].part("json");
        ASSERT_TRUE(json && json->json);
        EXPECT_EQ((*json->json)["busstype"], "moravin_im_audio");
        const auto* data = received[0].part("data");
        ASSERT_TRUE(data);
        // The uploaded name is fixed and does not follow the local file, which is called "clip
        // one.aac".
        EXPECT_EQ(data->fileName, "chat.wav");
        EXPECT_EQ(data->contentType, "application/octet-stream");
        EXPECT_EQ(data->content, std::string("\xff\xf1 clip bytes\0\x80", 16));
    }
}

TEST_F(MVVoiceModelTest, AFailureReachesTheCallerAsItsMessage) {
    // The envelope's code of -3 makes this a failure even though the service did answer. Its
    // message must reach the caller unchanged.
    service->on("/mrapi/upload/onceaudio", FakeReply::envelope(json::object(), -3, "存储已满"));
    Outcome outcome;
    MVVoiceModel::uploadLowQualityVoiceWithLocalPath(clip.string(), 3, successInto(outcome), failureInto(outcome));
    waitFor(outcome);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, "存储已满");

    // A success whose data holds no clip address is no success: the caller would keep a clip that plays nothing.
    for (const json& data : {json("not a clip"), json{{"duration", 3}}, json{{"url", ""}}}) {
        SCOPED_TRACE(data.dump());
        // Registering the same path again replaces the earlier reply, so each round sees its own
        // data. The code is now 1, a success, which leaves the data as the sole reason to fail.
        service->on("/mrapi/upload/onceaudio", FakeReply::envelope(data, 1, "ok"));
        Outcome odd;
        MVVoiceModel::uploadLowQualityVoiceWithLocalPath(clip.string(), 3, successInto(odd), failureInto(odd));
        waitFor(odd);
        EXPECT_EQ(odd.calls, 1);
        EXPECT_FALSE(odd.voice);
        EXPECT_EQ(odd.error, MVVoiceModel::kUploadFailedMessage);
    }
}

TEST_F(MVVoiceModelTest, AClipThatCannotBeReadFailsHereAndSendsNothing) {
    std::filesystem::create_directories(sandboxRoot() / "folder.aac");
    // In order: a file URL to nothing, a directory, a web address, an empty path, and a file URL
    // whose text after the slashes is not an absolute path.
    const std::vector<std::string> paths = {
        QBLAudioRecorder::fileURLForPath((sandboxRoot() / "missing.aac").string()),
        (sandboxRoot() / "folder.aac").string(),
        "http://cdn.example/v.aac",
        "",
        "file://relative.aac",
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path);
        Outcome outcome;
        MVVoiceModel::uploadHighQualityVoiceWithLocalPath(path, 3, successInto(outcome), failureInto(outcome));
        // The callback must not run inside the upload call. Callers can thus finish their own
        // setup first, whether the file is readable or not.
        EXPECT_EQ(outcome.calls, 0) << "answered later, as a request would be";
        runUntilIdle();
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.error, MVVoiceModel::kUnreadableFileMessage);
    }
    EXPECT_TRUE(service->requestsTo("/mrapi/upload/liveaudio").empty());
}

TEST_F(MVVoiceModelTest, OnlyWebAddressesAreRemote) {
    MVCache::sharedCache()->setVoiceFile(clip, std::string("1700000000123-1"));
    struct Case {
        std::string stored;
        bool local;
    };
    // The last entry begins with the letters of a web scheme but lacks the rest of it, so it must
    // count as local.
    for (const auto& c : std::vector<Case>{{"http://cdn.example/a.aac", false},
                                           {"https://cdn.example/a.aac", false},
                                           {"1700000000123-1", true},
                                           {"file:///tmp/a.aac", true},
                                           {"HTTP-ish", true}}) {
        SCOPED_TRACE(c.stored);
        auto voice = MVVoiceModel::initWithCacheKey(c.stored, 4);
        EXPECT_EQ(voice->isLocal(), c.local);
        EXPECT_EQ(voice->cacheKey(), c.stored);
        if (!c.local) {
            EXPECT_EQ(voice->url(), c.stored);
        }
    }
    auto cached = MVVoiceModel::initWithCacheKey("1700000000123-1", 4);
    ASSERT_TRUE(cached->url());
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the address begins with the file scheme.
    EXPECT_EQ(cached->url()->rfind("file://", 0), 0u);
    EXPECT_EQ(cached->url()->substr(cached->url()->size() - 4), ".aac");
    // The cache's file URL and the plain path of the source clip must give the same bytes, so the
    // reader has to accept both forms.
    EXPECT_EQ(MVVoiceModel::readLocalFile(*cached->url()), MVVoiceModel::readLocalFile(clip.string()));
}

TEST_F(MVVoiceModelTest, ThePropertyFormKeepsLengthAndStoredAddressButNotThePath) {
    auto voice = MVVoiceModel::modelFromResponseJSONDictionary(
        json{{"duration", 12}, {"url", "http://cdn.example/v.aac"}, {"uri", "v/2.aac"}});
    ASSERT_TRUE(voice);
    EXPECT_EQ(voice->responseJSONDictionary(),
              (json{{"duration", 12}, {"url", "http://cdn.example/v.aac"}, {"uri", "v/2.aac"}}));
    const auto stored = voice->propertyJSONDictionary();
    ASSERT_TRUE(stored);
    // The response form carries all three values, while the property form drops the uri. That is
    // why the reloaded model below has none.
    EXPECT_EQ(*stored, (json{{"duration", 12}, {"url", "http://cdn.example/v.aac"}}));

    auto reloaded = MVVoiceModel::create();
    reloaded->mergeValuesFromPropertyJSONDictionary(*stored);
    EXPECT_EQ(reloaded->duration, 12);
    EXPECT_EQ(reloaded->cacheKey(), "http://cdn.example/v.aac");
    EXPECT_FALSE(reloaded->uri);

    // Wrongly typed values leave the current ones.
    reloaded->mergeValuesFromPropertyJSONDictionary(json{{"duration", "13"}, {"url", 5}});
    EXPECT_EQ(reloaded->duration, 12);
    EXPECT_EQ(reloaded->cacheKey(), "http://cdn.example/v.aac");
}

} // namespace

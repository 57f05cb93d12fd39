#pragma once

#include "Share/MVShareContent.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBModel.h"
#include "People/MVUserModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What a podcast is, from the addresses it carries.
enum MVPodcastType : int64_t {
    MVPodcastTypeNone = 0,
    MVPodcastTypeAudio = 1,
    MVPodcastTypeVideo = 2,
};

// The kinds of the all-podcasts list, sent as "type".
enum MVPodcastListType : int64_t {
    MVPodcastListTypeNew = 1,
    MVPodcastListTypeHot = 2,
};

// A teacher's short post (the service's "ugc/live/" family): an audio podcast (a recording, a text, up to nine
// pictures) or a video podcast (a video with its cover and a text), each with a title. Server form: "lid", "uid",
// "title", "text", "audio", "audiolen", "pictures" ([{"tiny", "origin"}], read one way), "ct", "replycn", "play",
// "video", "cover". The stored form keeps the same twelve fields under their property names; the author and the
// follow flag are never stored. Two podcasts are equal when both are exactly this class with the same podcastId.
class MVPodcastModel : public QBModelOf<MVPodcastModel, QBModel, "MVPodcastModel"> {
public:
    using PodcastSuccess = std::function<void(const std::shared_ptr<MVPodcastModel>& podcast)>;

    // The service's code for a podcast that no longer exists.
    static constexpr int64_t kDeletedPodcastCode = 2;
    // Only the service's own refusal says the podcast is gone; a transport code that happens to be 2 says nothing.
    static bool isPodcastDeleted(const QBError& error) {
        return error.errorType == QBErrorTypeServer && error.errorCode == kDeletedPodcastCode;
    }

    int64_t podcastId = 0;
    int64_t userId = 0;
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<std::string> audioUrl;
    // Whole seconds.
    int64_t audioDuration = 0;
    std::vector<std::shared_ptr<MVImageModel>> mvImages;
    // Seconds since 1970.
    int64_t createdTime = 0;
    // Comments.
    int64_t replayCount = 0;
    int64_t playCount = 0;
    std::optional<std::string> videoUrl;
    std::optional<std::string> videoImageUrl;
    // The author, joined from a reply's "ext"."users"; not stored.
    std::shared_ptr<MVUserModel> user;
    // Set only by the single-podcast request; not stored.
    bool isFollow = false;

    static void describeProperties(QBPropertyTable<MVPodcastModel>& table);
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    // A video address makes a video podcast, even beside a recording.
    MVPodcastType type() const;

    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // The "pictures" array the store sends: {"tiny", "origin"} per picture, in order.
    static nlohmann::json picturesJSON(const std::vector<std::shared_ptr<MVImageModel>>& images);

    // "ugc/live/detail": the podcast with its author and the viewer's follow flag. A reply without a podcast fails
    // with an error of no code; isPodcastDeleted tells one gone.
    static void getPodcastWithPodcastId(int64_t podcastId, PodcastSuccess success, MVErrorFailure failure);

    // ---- shared outside
    std::string shareTitle() const { return title.value_or(""); }
    std::string shareDescription() const;
    std::optional<std::string> shareThumbnailUrl() const;
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    MVShareContentType shareContentType() const;
    std::optional<std::string> shareAudioUrl() const { return audioUrl; }
    std::optional<std::string> shareVideoUrl() const { return videoUrl; }

    // ---- a podcast card (message type 10) in a chat: opens the podcast's page
    int64_t chatMessageType() const;
    nlohmann::json chatContent() const;

private:
    // The author's own name; empty without an author.
    std::string authorName() const;
};

// The items of a podcast page that every podcast list keeps: in page order, a podcast the list already holds is
// dropped (repeats inside the page stay), and each kept one gets its author from "ext"."users" (none when the
// author is not there).
std::vector<std::shared_ptr<QBModel>> MVPodcastPageItems(const std::vector<std::shared_ptr<QBModel>>& listed,
                                                         std::vector<std::shared_ptr<QBModel>> page,
                                                         const std::optional<nlohmann::json>& extend);

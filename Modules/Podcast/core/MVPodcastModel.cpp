#include "Podcast/MVPodcastModel.h"

#include "Chat/MVChatMessage.h"
#include "Chat/MVChatShareContentBuilder.h"
#include "Routing/MVActionModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

using Images = std::vector<std::shared_ptr<MVImageModel>>;

// One picture of the server form: only its two addresses.
std::shared_ptr<MVImageModel> podcastImageFromServer(const nlohmann::json& picture) {
    auto image = MVImageModel::create();
    image->thumbUrl = stringValueForKey(picture, "tiny");
    image->oriUrl = stringValueForKey(picture, "origin");
    return image;
}

bool hasText(const std::optional<std::string>& text) {
    return text && !text->empty();
}

} // namespace

void MVPodcastModel::describeProperties(QBPropertyTable<MVPodcastModel>& table) {
    QBValueTransformer<Images> pictures{
        [](const nlohmann::json& value) -> std::optional<Images> {
            Images images;
            if (value.is_array())
                for (const auto& picture : value)
                    if (picture.is_object())
                        images.push_back(podcastImageFromServer(picture));
            return images;
        },
        [](const Images& images) -> std::optional<nlohmann::json> { return picturesJSON(images); }};
    using M = MVPodcastModel;
    table.property("podcastId", &M::podcastId, {.server = {"lid"}})
        .property("userId", &M::userId, {.server = {"uid"}})
        .property("title", &M::title, {.server = {"title"}})
        .property("content", &M::content, {.server = {"text"}})
        .property("audioUrl", &M::audioUrl, {.server = {"audio"}})
        .property("audioDuration", &M::audioDuration, {.server = {"audiolen"}})
        .property("mvImages", &M::mvImages, {.server = {"pictures"}, .transformer = std::move(pictures)})
        .property("createdTime", &M::createdTime, {.server = {"ct"}})
        .property("replayCount", &M::replayCount, {.server = {"replycn"}})
        .property("playCount", &M::playCount, {.server = {"play"}})
        .property("videoUrl", &M::videoUrl, {.server = {"video"}})
        .property("videoImageUrl", &M::videoImageUrl, {.server = {"cover"}})
        .property("user", &M::user, {.transient = true})
        .property("isFollow", &M::isFollow, {.transient = true});
}

void MVPodcastModel::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    // A missing or malformed picture list is an empty one, never the pictures held before.
    auto stored = dictionary.is_object() ? dictionary.find("mvImages") : dictionary.end();
    if (!dictionary.is_object() || stored == dictionary.end() || !stored->is_array())
        mvImages.clear();
}

MVPodcastType MVPodcastModel::type() const {
    if (hasText(videoUrl))
        return MVPodcastTypeVideo;
    if (hasText(audioUrl))
        return MVPodcastTypeAudio;
    return MVPodcastTypeNone;
}

bool MVPodcastModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    if (&objectClass() != &MVPodcastModel::modelClass() || &other.objectClass() != &MVPodcastModel::modelClass())
        return false;
    return static_cast<const MVPodcastModel&>(other).podcastId == podcastId;
}

size_t MVPodcastModel::hash() const {
    return std::hash<int64_t>()(podcastId);
}

nlohmann::json MVPodcastModel::picturesJSON(const std::vector<std::shared_ptr<MVImageModel>>& images) {
    nlohmann::json pictures = nlohmann::json::array();
    for (const auto& image : images)
        if (image)
            pictures.push_back({{"tiny", image->thumbUrl.value_or("")}, {"origin", image->oriUrl.value_or("")}});
    return pictures;
}

void MVPodcastModel::getPodcastWithPodcastId(int64_t podcastId, PodcastSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    MVHttpRequest::postWithSuffix(
        "ugc/live/detail", {{"lid", podcastId}},
        [success = std::move(success), failure](const nlohmann::json& data, const std::optional<std::string>&) {
            const auto entity = dictionaryValueForKey(data, "ent");
            const auto extend = dictionaryValueForKey(data, "ext");
            const auto info = dictionaryValueForKey(entity, "info");
            // A reply without a podcast is no podcast, not a blank one.
            auto podcast = info.empty() ? nullptr : modelFromResponseJSONDictionary(info);
            if (!podcast) {
                if (failure)
                    failure(QBError());
                return;
            }
            podcast->user = MVUserModel::userWithId(podcast->userId, arrayValueForKey(extend, "users"));
            podcast->isFollow = boolValueForKey(extend, "isfollowed");
            if (success)
                success(podcast);
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::string MVPodcastModel::authorName() const {
    return user ? user->realname() : std::string();
}

std::string MVPodcastModel::shareDescription() const {
    return platform::fillPlaceholders(platform::localized("%@的播客"), {authorName()});
}

std::optional<std::string> MVPodcastModel::shareThumbnailUrl() const {
    return user ? user->avatarThumbUrl : std::nullopt;
}

std::string MVPodcastModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    return baseUrl + "/vosel/web/share/boke/boke.html?id=" + std::to_string(podcastId);
}

MVShareContentType MVPodcastModel::shareContentType() const {
    switch (type()) {
    case MVPodcastTypeVideo:
        return MVShareContentTypeVideo;
    case MVPodcastTypeAudio:
        return MVShareContentTypeAudio;
    case MVPodcastTypeNone:
        break;
    }
    return MVShareContentTypeLink;
}

int64_t MVPodcastModel::chatMessageType() const {
    return MVChatMessageTypePodcastShare;
}

nlohmann::json MVPodcastModel::chatContent() const {
    const auto name = authorName();
    return MVChatShareContentBuilder::cardChatContentWithTitle(
        platform::fillPlaceholders("%@的播客", {name}), platform::fillPlaceholders("%@\u2019s Podcast", {name}), title,
        title, user ? user->avatarThumbUrl : std::nullopt,
        MVActionModel::initPodcastDetailPageActionWithPodcastId(podcastId, std::nullopt));
}

std::vector<std::shared_ptr<QBModel>> MVPodcastPageItems(const std::vector<std::shared_ptr<QBModel>>& listed,
                                                         std::vector<std::shared_ptr<QBModel>> page,
                                                         const std::optional<nlohmann::json>& extend) {
    std::unordered_set<int64_t> held;
    for (const auto& item : listed)
        if (item && &item->objectClass() == &MVPodcastModel::modelClass())
            held.insert(static_cast<const MVPodcastModel&>(*item).podcastId);
    // The page's persons read once, the first of each id, as a look-up by id would find them.
    std::unordered_map<int64_t, std::shared_ptr<MVUserModel>> authors;
    const auto users = arrayValueForKey(extend.value_or(nlohmann::json::object()), "users");
    for (const auto& element : users) {
        if (!element.is_object())
            continue;
        auto person = MVUserModel::modelFromResponseJSONDictionary(element);
        if (person && person->mid != 0)
            authors.emplace(person->mid, person);
    }
    std::vector<std::shared_ptr<QBModel>> kept;
    kept.reserve(page.size());
    for (auto& item : page) {
        auto podcast = std::dynamic_pointer_cast<MVPodcastModel>(item);
        if (!podcast)
            continue;
        if (&podcast->objectClass() == &MVPodcastModel::modelClass() && held.count(podcast->podcastId))
            continue;
        auto author = authors.find(podcast->userId);
        podcast->user = author == authors.end() ? nullptr : author->second;
        kept.push_back(std::move(item));
    }
    return kept;
}

/*
 * Maps programs and their albums to the server's keys, compares both by id and builds what sharing
 * and chat messages need from them. getProgramWithProgramId fetches one program and then adds its
 * publisher, follow state and album, which come beside the program in the reply and not inside it.
 * thumbImageUrl picks the picture by the program's type, and chatContent reuses that choice.
 */
#include "Program/MVProgramModel.h"

#include "Chat/MVChatMessage.h"
#include "Chat/MVChatShareContentBuilder.h"
#include "Routing/MVActionModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"

#include <functional>
#include <utility>

namespace {

using Images = std::vector<std::shared_ptr<MVImageModel>>;

// One picture of the server form: only its two addresses.
std::shared_ptr<MVImageModel> programImageFromServer(const nlohmann::json& picture) {
    auto image = MVImageModel::create();
    // Other keys of the picture are ignored, so an image read here and written back by the
    // transformer below keeps just these two.
    image->thumbUrl = stringValueForKey(picture, "tiny");
    image->oriUrl = stringValueForKey(picture, "origin");
    return image;
}

} // namespace

// ---- MVProgramAlbumModel

void MVProgramAlbumModel::describeProperties(QBPropertyTable<MVProgramAlbumModel>& table) {
    using M = MVProgramAlbumModel;
    // Several server keys differ from the property names, such as "text" for brief and "progcn"
    // for programCount, so renaming a property must leave its server key alone.
    table.property("programAlbumId", &M::programAlbumId, {.server = {"cateid"}})
        .property("avatarImageUrl", &M::avatarImageUrl, {.server = {"avatar"}})
        .property("backgroundImageUrl", &M::backgroundImageUrl, {.server = {"bkgimg"}})
        .property("title", &M::title, {.server = {"title"}})
        .property("brief", &M::brief, {.server = {"text"}})
        .property("playCount", &M::playCount, {.server = {"play"}})
        .property("programCount", &M::programCount, {.server = {"progcn"}});
}

bool MVProgramAlbumModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // Both sides must be exactly this class, which makes the cast below valid and keeps a subclass
    // from being equal in one direction only.
    if (&objectClass() != &modelClass() || &other.objectClass() != &modelClass())
        return false;
    // Only the id counts: two albums with id 0 are equal whatever their titles.
    return static_cast<const MVProgramAlbumModel&>(other).programAlbumId == programAlbumId;
}

size_t MVProgramAlbumModel::hash() const {
    // Built from the same id as isEqual, so equal albums hash alike. Changing the id of an album
    // held in a hashed container would make it impossible to find there.
    return std::hash<int64_t>()(programAlbumId);
}

std::string MVProgramAlbumModel::shareTitle() const {
    return platform::localized("禾鸥专辑");
}

std::string MVProgramAlbumModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    // The path starts with a slash, so baseUrl is expected without one at its end. An album with
    // id 7 gives an address ending in "id=7".
    return baseUrl + "/vosel/web/share/album.html?id=" + std::to_string(programAlbumId);
}

int64_t MVProgramAlbumModel::chatMessageType() const {
    return MVChatMessageTypeProgramAlbumShare;
}

nlohmann::json MVProgramAlbumModel::chatContent() const {
    // An album without a title fills both texts with an empty name.
    const auto name = title.value_or("");
    return MVChatShareContentBuilder::largeCardMessageContentWithTitle(
        platform::fillPlaceholders("专辑: %@", {name}), platform::fillPlaceholders("channel: %@", {name}),
        avatarImageUrl, MVActionModel::initProgramAlbumActionWithAlbum(programAlbumId));
}

// ---- MVProgramModel

void MVProgramModel::describeProperties(QBPropertyTable<MVProgramModel>& table) {
    // The service sends pictures and never takes them back; the reverse only writes the same two addresses, so a
    // reply read and written again is the reply. The stored form keeps each image in its own property form.
    QBValueTransformer<Images> pictures{
        [](const nlohmann::json& value) -> std::optional<Images> {
            // A value that is not an array gives an empty list, and elements that are not objects
            // are skipped: an array of one picture, a null and a number gives one image.
            Images images;
            if (value.is_array())
                for (const auto& picture : value)
                    if (picture.is_object())
                        images.push_back(programImageFromServer(picture));
            return images;
        },
        [](const Images& images) -> std::optional<nlohmann::json> {
            nlohmann::json list = nlohmann::json::array();
            // Null images are left out, and a missing address is written as an empty string, so
            // both keys are present in each written picture.
            for (const auto& image : images)
                if (image)
                    list.push_back({{"tiny", image->thumbUrl.value_or("")}, {"origin", image->oriUrl.value_or("")}});
            return list;
        }};
    using M = MVProgramModel;
    // The three transient entries at the end have no server key. Code that reads a program from a
    // reply has to set them afterwards, as getProgramWithProgramId does.
    table.property("programId", &M::programId, {.server = {"lid"}})
        .property("userId", &M::userId, {.server = {"uid"}})
        .property("title", &M::title, {.server = {"title"}})
        .property("brief", &M::brief, {.server = {"text"}})
        .property("audioUrl", &M::audioUrl, {.server = {"audio"}})
        .property("audioDuration", &M::audioDuration, {.server = {"audiolen"}})
        .property("mvImages", &M::mvImages, {.server = {"pictures"}, .transformer = std::move(pictures)})
        .property("createdTime", &M::createdTime, {.server = {"ct"}})
        .property("replyCount", &M::replyCount, {.server = {"replycn"}})
        .property("playCount", &M::playCount, {.server = {"play"}})
        .property("videoUrl", &M::videoUrl, {.server = {"video"}})
        .property("videoImageUrl", &M::videoImageUrl, {.server = {"cover"}})
        .property("link", &M::link, {.server = {"link"}})
        .property("programAlbumId", &M::programAlbumId, {.server = {"cateid"}})
        .property("type", &M::type, {.server = {"ptype"}})
        .property("user", &M::user, {.transient = true})
        .property("isFollowed", &M::isFollowed, {.transient = true})
        .property("programAlbum", &M::programAlbum, {.transient = true});
}

bool MVProgramModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    if (&objectClass() != &modelClass() || &other.objectClass() != &modelClass())
        return false;
    // Counts and texts play no part, so a freshly fetched copy of a program equals the one already
    // in a list.
    return static_cast<const MVProgramModel&>(other).programId == programId;
}

size_t MVProgramModel::hash() const {
    // Has to use the same field as isEqual, or equal programs could land in different buckets.
    return std::hash<int64_t>()(programId);
}

std::optional<std::string> MVProgramModel::thumbImageUrl() const {
    // A video uses its cover even when that is missing; it does not fall back to the pictures.
    if (type == MVProgramTypeVideo)
        return videoImageUrl;
    // Only the first picture is considered, so a null first entry gives no thumbnail even if
    // others follow.
    if (mvImages.empty() || !mvImages.front())
        return std::nullopt;
    return mvImages.front()->thumbUrl;
}

void MVProgramModel::takeValuesFrom(const MVProgramModel& other) {
    if (this == &other)
        return;
    // Copies field by field, the transient ones included, so a new property needs a line here too.
    // The images, the user and the album are copied as pointers: afterwards both programs share
    // those objects, and a change made to one of them shows through both.
    programId = other.programId;
    userId = other.userId;
    title = other.title;
    brief = other.brief;
    audioUrl = other.audioUrl;
    audioDuration = other.audioDuration;
    mvImages = other.mvImages;
    createdTime = other.createdTime;
    replyCount = other.replyCount;
    playCount = other.playCount;
    videoUrl = other.videoUrl;
    videoImageUrl = other.videoImageUrl;
    link = other.link;
    programAlbumId = other.programAlbumId;
    type = other.type;
    user = other.user;
    isFollowed = other.isFollowed;
    programAlbum = other.programAlbum;
}

void MVProgramModel::getProgramWithProgramId(int64_t programId, ProgramSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    MVHttpRequest::postWithSuffix(
        "ugc/prog/detail", {{"lid", programId}},
        [success = std::move(success), failure](const nlohmann::json& data, const std::optional<std::string>&) {
            const auto entity = dictionaryValueForKey(data, "ent");
            const auto extend = dictionaryValueForKey(data, "ext");
            const auto info = dictionaryValueForKey(entity, "info");
            // A reply without a program is no program, not a blank one with id 0.
            auto program = info.empty() ? nullptr : modelFromResponseJSONDictionary(info);
            // Covers both an empty "info" and one that gives no model. The caller gets a default
            // QBError, and success is not called.
            if (!program) {
                if (failure)
                    failure(QBError());
                return;
            }
            // The joins come before success is called, so the caller receives a program that
            // already has its follow state and album.
            program->user = MVUserModel::userWithId(program->userId, arrayValueForKey(extend, "users"));
            program->isFollowed = boolValueForKey(extend, "isfollowed");
            program->programAlbum =
                MVProgramAlbumModel::modelFromResponseJSONDictionary(dictionaryValueForKey(extend, "cate"));
            // A blank album replaces a missing one, so the album can be read without a null check,
            // unlike on programs from MVProgramListModel.
            if (!program->programAlbum)
                program->programAlbum = MVProgramAlbumModel::create();
            if (success)
                success(program);
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::string MVProgramModel::shareTitle() const {
    return platform::localized("禾鸥节目");
}

std::string MVProgramModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    return baseUrl + "/vosel/web/share/program.html?id=" + std::to_string(programId);
}

MVShareContentType MVProgramModel::shareContentType() const {
    switch (type) {
    case MVProgramTypeVideo:
        return MVShareContentTypeVideo;
    case MVProgramTypeAudio:
        return MVShareContentTypeAudio;
    // Any type other than video or audio is shared as a plain link.
    default:
        return MVShareContentTypeLink;
    }
}

int64_t MVProgramModel::chatMessageType() const {
    return MVChatMessageTypeProgramShare;
}

nlohmann::json MVProgramModel::chatContent() const {
    // The title serves as both texts, and thumbImageUrl supplies a video's cover or the first
    // picture. The action is built from the id alone, not from a copy of the program.
    return MVChatShareContentBuilder::largeCardMessageContentWithTitle(
        title, title, thumbImageUrl(), MVActionModel::initProgramActionWithProgram(programId));
}

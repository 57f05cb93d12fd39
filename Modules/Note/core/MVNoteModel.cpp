/*
 * Turns a study note between the service's JSON, its stored form and the object, fetches one note
 * by id, and builds the card and link texts used to share it. The property table describes both
 * JSON forms; the merge step then settles the pictures, including those of older drafts.
 * noteFromServer builds a note from a reply and attaches its author, and the sharing methods read
 * the name and avatar from that author. Without an author they work with an empty name and no
 * thumbnail.
 */
#include "Note/MVNoteModel.h"

#include "Chat/MVChatMessage.h"
#include "Chat/MVChatShareContentBuilder.h"
#include "Routing/MVActionModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Funtion/Photos/QBLAsset.h"
#include "platform/Localized.h"

#include <functional>
#include <utility>

namespace {

using Images = std::vector<std::shared_ptr<MVImageModel>>;

// One picture of the server form; a value that is not a text gives no address.
std::shared_ptr<MVImageModel> noteImageFromServer(const nlohmann::json& picture) {
    auto image = MVImageModel::create();
    image->thumbUrl = stringValueForKey(picture, "tiny");
    image->oriUrl = stringValueForKey(picture, "origin");
    return image;
}

} // namespace

void MVNoteModel::describeProperties(QBPropertyTable<MVNoteModel>& table) {
    // Reading never rejects the value: something that is not an array gives an empty list, and
    // entries that are not objects are skipped. Writing goes through picturesJSON, so the stored
    // form and the requests use the same two keys.
    QBValueTransformer<Images> pictures{
        [](const nlohmann::json& value) -> std::optional<Images> {
            Images images;
            if (value.is_array())
                for (const auto& picture : value)
                    if (picture.is_object())
                        images.push_back(noteImageFromServer(picture));
            return images;
        },
        [](const Images& images) -> std::optional<nlohmann::json> { return picturesJSON(images); }};
    // Fields without a server name belong to this phone. As "user" is transient, a note read back
    // from storage has no author, and its share texts carry an empty name.
    table.property("noteId", &MVNoteModel::noteId, {.server = {"lid"}})
        .property("userId", &MVNoteModel::userId, {.server = {"uid"}})
        .property("title", &MVNoteModel::title, {.server = {"title"}})
        .property("content", &MVNoteModel::content, {.server = {"text"}})
        .property("mvImages", &MVNoteModel::mvImages, {.server = {"pictures"}, .transformer = std::move(pictures)})
        .property("updateTime", &MVNoteModel::updateTime, {.server = {"ut"}})
        .property("watchCount", &MVNoteModel::watchCount, {.server = {"play"}})
        .property("reviewCount", &MVNoteModel::reviewCount, {.server = {"replycn"}})
        .property("draftId", &MVNoteModel::draftId)
        .property("chatId", &MVNoteModel::chatId)
        .property("chatType", &MVNoteModel::chatType)
        .property("user", &MVNoteModel::user, {.transient = true});
}

void MVNoteModel::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    // This has to run first: the checks below look at the pictures it has just filled in.
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    // A missing picture list is an empty one, not the one held before.
    if (!dictionary.contains("mvImages"))
        mvImages.clear();
    // Pictures in the present form win; the old keys are read only when there are none.
    if (!mvImages.empty())
        return;
    // Drafts of an older form kept photo-library keys; a key whose photo has gone is skipped.
    const auto keys = arrayValueForKey(dictionary, "draftImages");
    for (const auto& key : keys) {
        if (!key.is_string())
            continue;
        auto asset = QBLAsset::assetWithAssetUrl(key.get<std::string>());
        // An asset that is found but has no local address is skipped too, so the list can end up
        // shorter than the keys.
        if (asset && asset->localUrl())
            mvImages.push_back(MVImageModel::initWithLocalAsset(asset));
    }
}

bool MVNoteModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // Both sides must be exactly this class. That keeps the answer the same whichever side asks,
    // and makes the cast below valid.
    if (&objectClass() != &MVNoteModel::modelClass() || &other.objectClass() != &MVNoteModel::modelClass())
        return false;
    const auto& note = static_cast<const MVNoteModel&>(other);
    // Two new notes with both ids still 0 compare equal, whatever their texts.
    return note.noteId == noteId && note.draftId == draftId;
}

size_t MVNoteModel::hash() const {
    // Uses the same two ids as isEqual, so equal notes hash alike. The shift keeps swapped ids
    // apart: where std::hash gives back the number itself, (3, 5) becomes 3 ^ 10 = 9 and (5, 3)
    // becomes 5 ^ 6 = 3, while a plain xor would give 6 for both.
    return std::hash<int64_t>()(noteId) ^ (std::hash<int64_t>()(draftId) << 1);
}

std::shared_ptr<MVNoteModel> MVNoteModel::noteFromServer(const nlohmann::json& info, const nlohmann::json& users) {
    auto note = modelFromResponseJSONDictionary(info);
    // The author can be looked up only after parsing, because the key is the userId read from
    // "uid".
    if (note)
        note->user = MVUserModel::userWithId(note->userId, users);
    return note;
}

nlohmann::json MVNoteModel::picturesJSON(const std::vector<std::shared_ptr<MVImageModel>>& images) {
    // Starting from an explicit array makes a note without pictures give [] and not null.
    nlohmann::json pictures = nlohmann::json::array();
    // Null entries are left out, but an image without an address still gives an object with both
    // keys, the missing one as "".
    for (const auto& image : images)
        if (image)
            pictures.push_back({{"tiny", image->thumbUrl.value_or("")}, {"origin", image->oriUrl.value_or("")}});
    return pictures;
}

void MVNoteModel::getNoteWithNoteId(int64_t noteId, NoteSuccess success, MVErrorFailure failure) {
    // The failure callback is copied into both handlers because the success handler needs it as
    // well, for a reply without a note. Either callback may be empty.
    MVHttpRequest::postWithSuffix(
        "ugc/note/detail", {{"lid", noteId}},
        [success = std::move(success), failure](const nlohmann::json& data, const std::optional<std::string>&) {
            auto note = noteFromServer(dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "info"),
                                       arrayValueForKey(dictionaryValueForKey(data, "ext"), "users"));
            // A reply without a note is no note, not a blank one.
            if (!note) {
                if (failure)
                    failure(QBError());
                return;
            }
            if (success)
                success(note);
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

int64_t MVNoteModel::chatMessageType() const {
    return MVChatMessageTypeNoteShare;
}

nlohmann::json MVNoteModel::chatContent() const {
    const auto name = authorName();
    // The author's name fills two texts, one localized and one fixed in English; the note's title
    // then serves for both of the following arguments.
    return MVChatShareContentBuilder::cardChatContentWithTitle(
        platform::fillPlaceholders(platform::localized("%@的笔记"), {name}),
        platform::fillPlaceholders("%@'s notes", {name}), title, title, user ? user->avatarThumbUrl : std::nullopt,
        MVActionModel::initNoteDetailPageActionWithNoteId(noteId));
}

std::string MVNoteModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    // The path brings its own leading slash, so baseUrl should end without one. The id is the
    // published one; a draft with noteId 0 would give "id=0".
    return baseUrl + "/vosel/web/share/note/note.html?id=" + std::to_string(noteId);
}

std::string MVNoteModel::shareTitle() const {
    return platform::fillPlaceholders(platform::localized("%@在禾鸥的学习笔记"), {authorName()});
}

std::optional<std::string> MVNoteModel::shareThumbnailUrl() const {
    return user ? user->avatarThumbUrl : std::nullopt;
}

std::string MVNoteModel::authorName() const {
    return user ? user->realname() : std::string();
}

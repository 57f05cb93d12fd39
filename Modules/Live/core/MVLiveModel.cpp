/*
 * Turns service replies into live models and sends the requests that create, edit, delete, fetch
 * and buy a live or switch its reminder. Replies that carry a live pass through liveWithReply,
 * which builds the model from ent.info and then finds its owner in ext.users; the detail load goes
 * on to fill the fields that are not stored. Purchases take a separate path with retries turned
 * off. Ownership, the assistant role and share links are worked out from the signed-in account at
 * the time of the call.
 */
#include "Live/MVLiveModel.h"

#include "Chat/MVChatShareContentBuilder.h"
#include "Routing/MVActionModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <cstdint>
#include <utility>

using nlohmann::json;

namespace {

// A whole number of the service as an id; other kinds (texts, flags, fractions) are none.
std::optional<int64_t> idValue(const json& value) {
    // Unsigned numbers are tested first because is_number_integer is true for them as well. The
    // range check keeps a large value from wrapping to a negative id: 9223372036854775808 is one
    // above INT64_MAX and gives none, while -5 reaches the signed branch and is returned.
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= static_cast<uint64_t>(INT64_MAX) ? std::optional<int64_t>(value.get<int64_t>())
                                                                         : std::nullopt;
    if (value.is_number_integer())
        return value.get<int64_t>();
    return std::nullopt;
}

// The owner may be null, for instance on a live that was not built from a reply; the name is then
// empty.
std::string ownerName(const std::shared_ptr<MVUserModel>& owner) {
    return owner ? owner->realname() : std::string();
}

// Shared by create and update. The failure callback is needed twice, for the request's own errors
// and for a reply that arrives but holds no live. In the second case the service gave no error to
// pass on, so a default QBError is handed over.
std::shared_ptr<QBRequestHandle> postForLive(const std::string& suffix, const json& parameters,
                                             MVLiveModel::LiveSuccess success, MVErrorFailure failure) {
    return MVHttpRequest::postForData(
        suffix, parameters,
        [success, failure](const json& data) {
            auto live = MVLiveModel::liveWithReply(data);
            // A reply without the live would hand on a blank one, its id gone.
            if (!live) {
                if (failure)
                    failure(QBError{});
                return;
            }
            if (success)
                success(live);
        },
        failure);
}

// Sent once: the service may have charged the balance before a time-out.
std::shared_ptr<QBRequestHandle> postCharging(const std::string& suffix, const json& parameters,
                                              std::function<void(const json& data)> success,
                                              MVLiveModel::ErrorFailure failure) {
    MVHttpRequest request;
    request.setTryTimes(0);
    // Only the data is handed on; the reply's message is dropped. Both callbacks are wrapped so
    // that callers may leave them empty.
    return request.sendPostWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// Uploads a cover picture and hands on its path on the service.
void uploadCover(const ui::ImageRef& image, std::function<void(const std::string& uri)> success,
                 MVErrorFailure failure) {
    MVImageModel::uploadImagesWithImage(
        image,
        [success = std::move(success)](const std::shared_ptr<MVImageModel>& uploaded) {
            if (success)
                success(uploaded->oriUri.value_or(""));
        },
        failure);
}

} // namespace

void MVLiveModel::describeProperties(QBPropertyTable<MVLiveModel>& table) {
    MV_CHECK_MAIN_LOOP();
    using M = MVLiveModel;
    // The server names are the keys of ent.info, while the stored form uses the property names.
    // The owner has no server name because a reply carries only its id there; liveWithReply fills
    // it. Transient entries stay out of the stored form, so a live restored from storage has them
    // at their defaults until a detail load.
    table.property("liveId", &M::liveId, {.server = {"lid"}})
        .property("ownerId", &M::ownerId, {.server = {"uid"}})
        .property("startTime", &M::startTime, {.server = {"beginst"}})
        .property("duration", &M::duration, {.server = {"duration"}})
        .property("price", &M::price, {.server = {"price"}})
        .property("status", &M::status, {.server = {"state"}})
        .property("exhibitionStatus", &M::exhibitionStatus, {.server = {"stshow"}})
        .property("buyCount", &M::buyCount, {.server = {"enrollcn"}})
        .property("buyReplayCount", &M::buyReplayCount, {.server = {"buyplaycn"}})
        .property("thirdBuyReplayCount", &M::thirdBuyReplayCount, {.server = {"thridbuyplaycn"}})
        .property("inLiveCount", &M::inLiveCount, {.server = {"livecn"}})
        .property("title", &M::title, {.server = {"title"}})
        .property("coverURLString", &M::coverURLString, {.server = {"avatar"}})
        .property("brief", &M::brief, {.server = {"desc"}})
        .property("isEnroll", &M::isEnroll, {.server = {"isenroll"}})
        .property("canPlayback", &M::canPlayback, {.server = {"isplayback"}})
        .property("reviewCount", &M::reviewCount, {.server = {"replycn"}})
        .property("owner", &M::owner)
        .property("isNotice", &M::isNotice, {.transient = true})
        .property("buyers", &M::buyers, {.transient = true})
        .property("inLiveUsers", &M::inLiveUsers, {.transient = true})
        .property("assistants", &M::assistants, {.transient = true})
        .property("whiteboardUrl", &M::whiteboardUrl, {.transient = true})
        .property("hostCourseCount", &M::hostCourseCount, {.transient = true});
}

void MVLiveModel::mergeValuesFromPropertyJSONDictionary(const json& dictionary) {
    MV_CHECK_MAIN_LOOP();
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    // Read after the base merge so that these results win, even when the key is missing. The keys
    // are the stored property names, not the service's "isenroll" and "isplayback".
    isEnroll = boolValueForKey(dictionary, "isEnroll");
    canPlayback = boolValueForKey(dictionary, "canPlayback");
}

bool MVLiveModel::isEqual(const QBModel& other) const {
    MV_CHECK_MAIN_LOOP();
    if (this == &other)
        return true;
    // Class objects are compared by address, so a subclass instance with the same id is not equal.
    // The check also has to come before the static_cast, which is valid only for this class.
    if (&other.objectClass() != &objectClass())
        return false;
    return liveId == static_cast<const MVLiveModel&>(other).liveId;
}

size_t MVLiveModel::hash() const {
    MV_CHECK_MAIN_LOOP();
    // Uses the id alone, to agree with isEqual: equal lives must hash alike. Changing liveId while
    // the live sits in a hashed container would make it unfindable there.
    return std::hash<int64_t>{}(liveId);
}

bool MVLiveModel::isOwner() const {
    MV_CHECK_MAIN_LOOP();
    return ownerId == QBAccountService::shared()->mid();
}

bool MVLiveModel::isAssistant() const {
    MV_CHECK_MAIN_LOOP();
    // The assistants come from the detail load only, so this is false on a live taken from a
    // create or update reply, whoever is signed in.
    const int64_t mid = QBAccountService::shared()->mid();
    return std::find(assistants.begin(), assistants.end(), mid) != assistants.end();
}

std::vector<int64_t> MVLiveModel::assistantsInInfo(const json& info) {
    MV_CHECK_MAIN_LOOP();
    std::vector<int64_t> ids;
    // Entries that are not whole numbers are skipped and duplicates are kept: [7, "8", 9.5, 7]
    // gives 7, 7.
    for (const auto& id : arrayValueForKey(info, "assistant"))
        if (auto value = idValue(id))
            ids.push_back(*value);
    return ids;
}

// ---- chat card and share content

json MVLiveModel::chatContent() const {
    MV_CHECK_MAIN_LOOP();
    // The name goes into a Chinese and an English card heading: an owner called Ann gives "Ann的直播"
    // and "Ann's Live". The live's own title is passed for both of the texts that follow.
    const std::string name = ownerName(owner);
    const std::shared_ptr<const MVActionModel> action =
        MVActionModel::initLiveDetailPageActionWithLiveId(liveId, QBAccountService::shared()->mid());
    return MVChatShareContentBuilder::cardChatContentWithTitle(platform::fillPlaceholders("%@的直播", {name}),
                                                               platform::fillPlaceholders("%@'s Live", {name}), title,
                                                               title, coverURLString, action);
}

std::string MVLiveModel::shareUrlWithBaseUrl(const std::string& baseUrl) const {
    MV_CHECK_MAIN_LOOP();
    // The uid is that of the account sharing the link, not the live's owner: live 42 shared by
    // account 7 ends in "?id=42&uid=7". The path brings its own leading slash, so baseUrl should
    // not end with one.
    return baseUrl + "/vosel/web/share/live.html?id=" + std::to_string(liveId) +
           "&uid=" + std::to_string(QBAccountService::shared()->mid());
}

std::string MVLiveModel::shareTitle() const {
    MV_CHECK_MAIN_LOOP();
    // The text is localized before the name is filled in, since the lookup needs the template with
    // its placeholder; a finished sentence would match no translation.
    return platform::fillPlaceholders(platform::localized("学英语的孩子世界都很大！%@在禾鸥直播啦，快来一起看~"),
                                      {ownerName(owner)});
}

// ---- the live on the service

std::shared_ptr<MVLiveModel> MVLiveModel::liveWithReply(const json& data) {
    MV_CHECK_MAIN_LOOP();
    const json entity = dictionaryValueForKey(data, "ent");
    // The nullopt default keeps a missing "info" apart from an empty one, so that no model is
    // built when the reply has none.
    auto info = dictionaryValueForKey(entity, "info", std::nullopt);
    auto live = info ? modelFromResponseJSONDictionary(*info) : nullptr;
    if (!live)
        return nullptr;
    // Has to follow the model's creation, because the owner is looked up by the ownerId just read
    // from "uid".
    live->owner = MVUserModel::userWithId(live->ownerId, arrayValueForKey(dictionaryValueForKey(data, "ext"), "users"));
    return live;
}

void MVLiveModel::createLiveModelWithTitle(const std::string& title, int64_t startTime, int64_t duration, int64_t price,
                                           const std::string& brief, const ui::ImageRef& coverImage,
                                           LiveSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The create request needs the picture's path, so it is sent from the upload's success
    // callback; a failed upload reports to the same failure callback and no live is created. No
    // request handle is returned, so the caller cannot cancel through one.
    uploadCover(
        coverImage,
        [=](const std::string& cover) {
            postForLive("ugc/livecast/create",
                        {{"title", title},
                         {"beginst", startTime},
                         {"duration", duration},
                         {"price", price},
                         {"desc", brief},
                         {"avatar", cover}},
                        success, failure);
        },
        failure);
}

void MVLiveModel::updateLiveModelWithLiveId(int64_t liveId, const std::string& title, const std::string& brief,
                                            const ui::ImageRef& coverImage, const std::string& coverURLString,
                                            LiveSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Without a new picture the call goes straight to the overload that takes only a cover path.
    // Moving the callbacks is fine here because this branch returns at once.
    if (!coverImage) {
        updateLiveModelWithLiveId(liveId, title, brief, coverURLString, std::move(success), std::move(failure));
        return;
    }
    // The uploaded path replaces coverURLString, which is not used in this branch. The callbacks
    // are copied, as failure serves both the upload and the update that follows.
    uploadCover(
        coverImage,
        [=](const std::string& cover) { updateLiveModelWithLiveId(liveId, title, brief, cover, success, failure); },
        failure);
}

std::shared_ptr<QBRequestHandle> MVLiveModel::updateLiveModelWithLiveId(int64_t liveId, const std::string& title,
                                                                        const std::string& brief,
                                                                        const std::string& coverURLString,
                                                                        LiveSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return postForLive("ugc/livecast/updatedetails",
                       {{"lid", liveId}, {"title", title}, {"desc", brief}, {"avatar", coverURLString}},
                       std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVLiveModel::deleteLiveWithLiveId(int64_t liveId, ReplySuccess successBlock,
                                                                   ErrorFailure failureBlock) {
    MV_CHECK_MAIN_LOOP();
    return MVHttpRequest::postWithSuffix(
        "ugc/livecast/del", {{"lid", liveId}},
        [liveId, successBlock = std::move(successBlock)](const json& data, const std::optional<std::string>& message) {
            // The caller hears of the deletion before the observers do. The notification is posted
            // even when successBlock is empty, so lists and screens that listen for it do not
            // depend on the caller.
            if (successBlock)
                successBlock(data, message);
            // The class object lives as long as the program: the notification does not own it.
            std::shared_ptr<void> liveClass(std::shared_ptr<void>(),
                                            const_cast<QBModelClass*>(&MVLiveModel::modelClass()));
            platform::NotificationCenter::defaultCenter().post(kNotificationLiveDelete, std::move(liveClass),
                                                               {{kNotificationLiveIdKey, liveId}});
        },
        [failureBlock = std::move(failureBlock)](const QBError& error) {
            if (failureBlock)
                failureBlock(error);
        });
}

std::shared_ptr<QBRequestHandle> MVLiveModel::getLiveModelWithLiveId(int64_t liveId, LiveSuccess success,
                                                                     MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Does not go through postForLive, which hands on only the live: the lists and extras below
    // sit elsewhere in the same reply and need the raw data.
    return MVHttpRequest::postForData(
        "ugc/livecast/get/info", {{"lid", liveId}},
        [success, failure](const json& data) {
            auto live = liveWithReply(data);
            if (!live) {
                if (failure)
                    failure(QBError{});
                return;
            }
            const json entity = dictionaryValueForKey(data, "ent");
            const json extend = dictionaryValueForKey(data, "ext");
            const json users = arrayValueForKey(extend, "users");
            // Collects an id list lying directly under ent, dropping entries that are not whole
            // numbers. It captures entity by reference and is used only inside this callback,
            // while entity exists.
            auto ids = [&](const char* key) {
                std::vector<int64_t> list;
                for (const auto& id : arrayValueForKey(entity, key))
                    if (auto value = idValue(id))
                        list.push_back(*value);
                return list;
            };
            // All detail fields are set before success runs, so the receiver never sees a
            // half-filled live.
            live->isNotice = boolValueForKey(entity, "isnotify");
            live->buyers = MVUserModel::usersWithIds(ids("enrollers"), users);
            live->inLiveUsers = MVUserModel::usersWithIds(ids("livers"), users);
            // The assistants are read from ent.info, one level below the enrollers and livers.
            live->assistants = assistantsInInfo(dictionaryValueForKey(entity, "info"));
            // The whiteboard and the course count come from ext, beside the users, not from ent.
            live->whiteboardUrl = stringValueForKey(extend, "whiteboard").value_or("");
            live->hostCourseCount = int64ValueForKey(extend, "curriculumcn");
            if (success)
                success(live);
        },
        failure);
}

std::shared_ptr<QBRequestHandle> MVLiveModel::buyLiveWithLiveId(int64_t liveId, int64_t referId, BuySuccess success,
                                                                ErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // referId goes out as "refer" next to the live id. The failure callback gets the service's
    // error as it came, so the caller can test it with isBalanceTooLow.
    return postCharging(
        "ugc/livecast/enroll", {{"lid", liveId}, {"refer", referId}},
        [success = std::move(success)](const json& data) {
            const json entity = dictionaryValueForKey(data, "ent");
            // Picture and rules addresses missing from the reply are handed on as empty strings,
            // so the receiver has to check them before use.
            if (success)
                success(boolValueForKey(entity, "share"), stringValueForKey(entity, "sharepic").value_or(""),
                        stringValueForKey(entity, "sharerule").value_or(""));
        },
        std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVLiveModel::buyPlaybackWithLiveId(int64_t liveId, int64_t referId, Done success,
                                                                    ErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Takes the same charging path as an enrolment, but the reply's data is ignored: success means
    // only that the purchase went through. No live is updated here; canPlayback changes when the
    // caller sets it or fetches the live again.
    return postCharging(
        "ugc/livecast/pay/playback", {{"lid", liveId}, {"refer", referId}},
        [success = std::move(success)](const json&) {
            if (success)
                success();
        },
        std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVLiveModel::noticeLiveWithLiveId(int64_t liveId, Done success,
                                                                   MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Only the id is known here, so no model's isNotice is changed; a caller holding the live has
    // to update the flag itself once success runs.
    return MVHttpRequest::postForData(
        "ugc/livecast/setnotify", {{"lid", liveId}},
        [success = std::move(success)](const json&) {
            if (success)
                success();
        },
        std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVLiveModel::unNoticeLiveWithLiveId(int64_t liveId, Done success,
                                                                     MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The counterpart of noticeLiveWithLiveId under its own endpoint, with the same duty for the
    // caller: isNotice stays as it was until the caller clears it.
    return MVHttpRequest::postForData(
        "ugc/livecast/cancelnotify", {{"lid", liveId}},
        [success = std::move(success)](const json&) {
            if (success)
                success();
        },
        std::move(failure));
}

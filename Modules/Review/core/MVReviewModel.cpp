/*
 * Reads comments from server replies and sends the requests that create and delete them. A written
 * comment is posted directly; a spoken one uploads its clip first and posts the resulting address
 * from the upload's callback. Both end in postReview, which builds the comment from the reply and
 * then attaches its two persons. Comments are compared by id alone.
 */
#include "Review/MVReviewModel.h"

#include "Media/MVVoiceModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"

#include "platform/MainLoopChecker.h"

#include <utility>

void MVReviewModel::describeProperties(QBPropertyTable<MVReviewModel>& table) {
    using M = MVReviewModel;
    table.property("reviewId", &M::reviewId, {.server = {"cid"}})
        .property("targetId", &M::targetId, {.server = {"lid"}})
        .property("userId", &M::userId, {.server = {"uid"}})
        .property("replyUserId", &M::replyUserId, {.server = {"replied"}})
        .property("text", &M::text, {.server = {"text"}})
        .property("audioUrl", &M::audioUrl, {.server = {"audio"}})
        .property("audioDuration", &M::audioDuration, {.server = {"audiolen"}})
        .property("createdTime", &M::createdTime, {.server = {"ct"}})
        .property("replyCount", &M::replyCount, {.server = {"replycn"}})
        .property("sendUser", &M::sendUser)
        .property("replyUser", &M::replyUser);
}

// Looks the persons up by userId and replyUserId, so both ids must have been read from the comment
// before this call.
void MVReviewModel::setUsersFromJsonArray(const nlohmann::json& users) {
    MV_CHECK_MAIN_LOOP();
    sendUser = MVUserModel::userWithId(userId, users);
    replyUser = MVUserModel::userWithId(replyUserId, users);
}

namespace {

// Expects a reply shaped like {"ent": {"info": {...}}, "ext": {"users": [...]}}: the comment is
// under "info" and the persons stand beside it.
void postReview(const std::string& path, const nlohmann::json& parameters, MVReviewModel::CreateSuccess success,
                MVErrorFailure failure) {
    MVHttpRequest::postWithSuffix(
        path, parameters,
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            // No comment in the reply: the caller gets nothing rather than a blank comment to show.
            std::shared_ptr<MVReviewModel> review;
            if (auto info = dictionaryValueForKey(dictionaryValueForKey(data, "ent"), "info", std::nullopt))
                review = MVReviewModel::modelFromResponseJSONDictionary(*info);
            if (review)
                review->setUsersFromJsonArray(arrayValueForKey(dictionaryValueForKey(data, "ext"), "users"));
            // Either callback may be left empty, and calling an empty std::function throws, hence
            // the check here and before each failure call.
            if (success)
                success(review);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

} // namespace

void MVReviewModel::creatReviewWithTargetId(int64_t targetId, int64_t replyUserId, const std::string& path,
                                            const std::string& text, const std::string& audioPath,
                                            int64_t audioDuration, CreateSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // Both conditions are needed: a length of 5 with an empty path, or a path with length 0, goes
    // on to the written form below. A voice comment is posted without the text, even if one was
    // given.
    if (audioDuration > 0 && !audioPath.empty()) {
        MVVoiceModel::uploadLowQualityVoiceWithLocalPath(
            audioPath, audioDuration,
            [targetId, replyUserId, path, audioDuration, success, failure](const std::shared_ptr<MVVoiceModel>& voice) {
                const std::string uri = voice && voice->uri ? *voice->uri : std::string();
                postReview(path,
                           {{"lid", targetId}, {"replied", replyUserId}, {"audio", uri}, {"audiolen", audioDuration}},
                           success, failure);
            },
            [failure](const QBError& error) {
                if (failure)
                    failure(error);
            });
        return;
    }
    // Reached only when no upload was started, so the callbacks have no other user and can be
    // moved.
    postReview(path, {{"lid", targetId}, {"replied", replyUserId}, {"text", text}}, std::move(success),
               std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVReviewModel::deleteReviewWithTargetId(int64_t targetId, int64_t reviewId,
                                                                         const std::string& path,
                                                                         std::function<void()> success,
                                                                         MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The reply's body is ignored: success only says that the request went through, and taking the
    // comment off a list is left to the caller. Unlike creating, this returns the request's
    // handle.
    return MVHttpRequest::postWithSuffix(
        path, {{"lid", targetId}, {"cid", reviewId}},
        [success = std::move(success)](const nlohmann::json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

bool MVReviewModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // Two copies of a comment with different text or reply counts are equal as long as the id
    // matches. Comparing the classes first makes the cast valid.
    return &other.objectClass() == &objectClass() && static_cast<const MVReviewModel&>(other).reviewId == reviewId;
}

size_t MVReviewModel::hash() const {
    // Must use the same field as isEqual, so that equal comments hash alike.
    return std::hash<int64_t>()(reviewId);
}

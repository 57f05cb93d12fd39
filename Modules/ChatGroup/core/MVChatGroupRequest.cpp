/*
 * Sends the group requests and turns their replies into models. The class keeps no state:
 * parameters go out, and the outcome comes back through the callbacks. postGroup is the base the
 * simpler helpers build on, postDone drops the reply for requests whose success says enough, and
 * uploadAvatar puts an upload in front of the requests that need image paths. A reply that cannot
 * be read as the expected detail or brief counts as a failure, so success handlers for those get a
 * model and never null.
 */
#include "ChatGroup/MVChatGroupRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/Upload/MVUploadRequest.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"

#include <optional>
#include <utility>

using nlohmann::json;

namespace {

using Data = std::function<void(const json& data)>;

// Never the HTTPS switch: the client's configured scheme, HTTPS by default, carries the token.
void postGroup(const std::string& suffix, const json& parameters, Data success, MVErrorFailure failure) {
    // Both callbacks are wrapped because either may be empty, and calling an empty std::function
    // throws. The wrapper also drops the reply's optional string, which no caller of this helper
    // uses.
    MVHttpRequest::postWithSuffix(
        suffix, false, parameters,
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// Most requests hand on the message alone.
MVErrorFailure messageOnly(MVChatGroupRequest::Failure failure) {
    return [failure = std::move(failure)](const QBError& error) {
        if (failure)
            failure(error);
    };
}

// The reply's body is ignored, so a caller that needs something to hand on must capture it in its
// success block, as sendAvatarWithDialogId does with the image.
void postDone(const std::string& suffix, const json& parameters, MVChatGroupRequest::Done success,
              MVChatGroupRequest::Failure failure) {
    postGroup(
        suffix, parameters,
        [success = std::move(success)](const json&) {
            if (success)
                success();
        },
        messageOnly(std::move(failure)));
}

// The user's id goes out twice, alone and as a list of one. Accepting user 42 into group 7 sends
// {"dialogid": 7, "uid": 42, "opuids": [42], "op": 1}; ignoring differs only in "op": 2.
void answerAsk(int64_t dialogId, int64_t userId, int64_t op, MVChatGroupRequest::Done success,
               MVChatGroupRequest::Failure failure) {
    postDone("im/group/askop", {{"dialogid", dialogId}, {"uid", userId}, {"opuids", json::array({userId})}, {"op", op}},
             std::move(success), std::move(failure));
}

// The avatar upload every avatar change and creation starts with; the next step runs only with its image.
void uploadAvatar(const ui::ImageRef& image, std::function<void(const std::shared_ptr<MVImageModel>&)> next,
                  MVChatGroupRequest::Failure failure) {
    MVUploadRequest::uploadAvatarWithImage(
        image,
        [next = std::move(next), failure](const std::shared_ptr<MVImageModel>& uploaded) {
            // An upload can report success and still bring no image. It ends as a failure here, so
            // next may use its image without a check; next itself is called unguarded and must not
            // be empty.
            if (!uploaded) {
                if (failure)
                    failure(QBError{.errMessage = platform::localized("上传失败")});
                return;
            }
            next(uploaded);
        },
        // An upload that failed without a word still says that it was the upload that failed.
        [failure](const QBError& error) {
            if (!failure)
                return;
            // Works on a copy because the error is const, and fills in only the message. A missing
            // or empty message gets the upload text, a message that is already there stays, and
            // the other fields pass through unchanged.
            QBError told = error;
            if (!told.errMessage || told.errMessage->empty())
                told.errMessage = platform::localized("上传失败");
            failure(told);
        });
}

} // namespace

void MVChatGroupRequest::getChatGroupDetailWithDialogId(int64_t dialogId, DetailSuccess success,
                                                        DetailFailure failure) {
    // The failure goes to postGroup as it is, so the caller is given the error itself and can put
    // it to isNotMember, which needs both its type and its code.
    MV_CHECK_MAIN_LOOP();
    postGroup(
        "im/group/member", {{"dialogid", dialogId}},
        [success, failure](const json& data) {
            auto detail = MVChatGroupDetailModel::modelFromResponseJSONDictionary(data);
            if (!detail) {
                if (failure)
                    failure(QBError());
                return;
            }
            if (success)
                success(detail);
        },
        failure);
}

void MVChatGroupRequest::getChatGroupBriefWithDialogId(int64_t dialogId, BriefSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    postGroup(
        "im/group/profileask", {{"dialogid", dialogId}},
        [success, failure](const json& data) {
            auto brief = MVChatGroupBriefModel::modelFromResponseJSONDictionary(data);
            // Success handlers use the brief without a check, so a reply that yields none must end
            // here with an error that carries no details.
            if (!brief) {
                if (failure)
                    failure(QBError{});
                return;
            }
            if (success)
                success(brief);
        },
        messageOnly(failure));
}

void MVChatGroupRequest::applyToJoinChatGroupWithDialogId(int64_t dialogId, Done success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    postDone("im/group/askadd", {{"dialogid", dialogId}}, std::move(success), std::move(failure));
}

void MVChatGroupRequest::quitChatGroupMemberWithDialogId(int64_t dialogId, Done success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    postDone("im/group/exit", {{"dialogid", dialogId}}, std::move(success), std::move(failure));
}

void MVChatGroupRequest::getChatGroupAskListWithSuccess(AskListSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // json::object() sends {}; a default-constructed json would be null instead.
    postGroup(
        "im/group/asklist", json::object(),
        [success](const json& data) {
            // Elements that askFromServer cannot turn into a model are left out, so the list may
            // be shorter than the reply's. The rest keep their order, and an empty list is still a
            // success.
            std::vector<std::shared_ptr<MVChatGroupAskModel>> asks;
            for (const auto& element : arrayValueForKey(data, "asks"))
                if (auto ask = MVChatGroupAskModel::askFromServer(element))
                    asks.push_back(std::move(ask));
            if (success)
                success(asks);
        },
        messageOnly(failure));
}

void MVChatGroupRequest::deleteChatGroupMemberWithDialogId(int64_t dialogId, int64_t userId, Done success,
                                                           Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // "opuids" is a list even though one member is removed per call: removing user 42 from group 7
    // sends {"dialogid": 7, "opuids": [42]}.
    postDone("im/group/del", {{"dialogid", dialogId}, {"opuids", json::array({userId})}}, std::move(success),
             std::move(failure));
}

void MVChatGroupRequest::acceptAskWithDialogId(int64_t dialogId, int64_t userId, Done success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    answerAsk(dialogId, userId, 1, std::move(success), std::move(failure));
}

void MVChatGroupRequest::ignoreAskWithDialogId(int64_t dialogId, int64_t userId, Done success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    answerAsk(dialogId, userId, 2, std::move(success), std::move(failure));
}

void MVChatGroupRequest::setQuietWithDialogId(int64_t dialogId, bool isQuiet, Done success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    postDone("im/group/setquiet", {{"dialogid", dialogId}, {"quiet", isQuiet}}, std::move(success), std::move(failure));
}

void MVChatGroupRequest::changeChatGroupNameWithDialogId(int64_t dialogId, const std::string& name, Done success,
                                                         Failure failure) {
    MV_CHECK_MAIN_LOOP();
    postDone("im/group/chgname", {{"dialogid", dialogId}, {"name", name}}, std::move(success), std::move(failure));
}

void MVChatGroupRequest::changeChatGroupSignWithDialogId(int64_t dialogId, const std::string& sign, Done success,
                                                         Failure failure) {
    MV_CHECK_MAIN_LOOP();
    postDone("im/group/chgsign", {{"dialogid", dialogId}, {"sign", sign}}, std::move(success), std::move(failure));
}

void MVChatGroupRequest::changeChatGroupAvatarWithDialogId(int64_t dialogId, const ui::ImageRef& image,
                                                           ImageSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // The two steps share one failure callback: a failed upload reports there and the second
    // request is never sent, and a failure of that request reports there as well. Success waits
    // for both steps.
    uploadAvatar(
        image,
        [dialogId, success, failure](const std::shared_ptr<MVImageModel>& uploaded) {
            sendAvatarWithDialogId(dialogId, uploaded, success, failure);
        },
        failure);
}

void MVChatGroupRequest::sendAvatarWithDialogId(int64_t dialogId, const std::shared_ptr<MVImageModel>& image,
                                                ImageSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // A null image fails at once, within this call and with nothing sent. It can only come from a
    // direct caller, since uploadAvatar never passes one on.
    if (!image) {
        if (failure)
            failure(QBError{});
        return;
    }
    // An image without one of its paths still sends that key, with an empty string. The service's
    // reply is not read: success gets the same image object that was passed in.
    postDone(
        "im/group/avatar",
        {{"dialogid", dialogId}, {"avatar", image->thumbUri.value_or("")}, {"origavatar", image->oriUri.value_or("")}},
        [image, success] {
            if (success)
                success(image);
        },
        std::move(failure));
}

void MVChatGroupRequest::createChatGroupWithName(const std::string& name, const std::string& sign,
                                                 const ui::ImageRef& image, bool isCheckInGroup, BriefSuccess success,
                                                 Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // The text and the kind are captured by value because they must outlive this call until the
    // upload ends. The group is created only after that, so a failed upload leaves no group
    // behind.
    uploadAvatar(
        image,
        [name, sign, isCheckInGroup, success, failure](const std::shared_ptr<MVImageModel>& uploaded) {
            sendCreateWithName(name, sign, uploaded, isCheckInGroup, success, failure);
        },
        failure);
}

void MVChatGroupRequest::sendCreateWithName(const std::string& name, const std::string& sign,
                                            const std::shared_ptr<MVImageModel>& image, bool isCheckInGroup,
                                            BriefSuccess success, Failure failure) {
    MV_CHECK_MAIN_LOOP();
    // Unlike sendAvatarWithDialogId, a null image is accepted here: both avatar keys are then sent
    // as empty strings. The same happens to a single path the image lacks.
    const json parameters = {
        {"name", name},
        {"sign", sign},
        {"ctype", isCheckInGroup ? MVChatGroupKindCheckIn : MVChatGroupKindNormal},
        {"avatar", image && image->thumbUri ? *image->thumbUri : std::string()},
        {"origavatar", image && image->oriUri ? *image->oriUri : std::string()},
    };
    MVHttpRequest::postWithSuffix(
        "im/group/create", parameters,
        [success, failure](const json& data, const std::optional<std::string>&) {
            auto brief = MVChatGroupBriefModel::modelFromResponseJSONDictionary(data);
            // Must come before the fields are set below, which dereference the brief.
            if (!brief) {
                if (failure)
                    failure(QBError{});
                return;
            }
            // The creator is the one member of a new group, whatever the reply counted.
            brief->isMember = true;
            brief->memberCount = 1;
            if (success)
                success(brief);
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}

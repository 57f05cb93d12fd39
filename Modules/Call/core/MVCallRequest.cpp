#include "Call/MVCallRequest.h"

#include "Account/MVAccountManager.h"

#include "Base/Device/QBApplication.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/Localized.h"
#include "platform/Md5.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"

#include <spdlog/spdlog.h>

#include <map>
#include <utility>

using nlohmann::json;

namespace {

// Who calls whom in which room, as every in-call request names it.
json roomParameters(const std::shared_ptr<MVRtcRoomModel>& room) {
    if (!room)
        return {{"roomid", 0}, {"callee", 0}, {"caller", 0}};
    return {{"roomid", room->roomId}, {"callee", room->calleeId}, {"caller", room->callerId}};
}

json roomIdParameters(const std::shared_ptr<MVRtcRoomModel>& room) {
    return {{"roomid", room ? room->roomId : 0}};
}

json endpoint(const json& supportSdks) {
    return {{"ver", QBApplication::applicationVersion()}, {"sdks", supportSdks}};
}

// A request whose outcome nobody waits for.
void postSilently(const std::string& suffix, const json& parameters) {
    MVHttpRequest::postWithSuffix(suffix, parameters, nullptr, nullptr);
}

} // namespace

std::string MVCallRequest::callKeyWithPasswordHash(const std::optional<std::string>& passwordHash,
                                                   const std::string& salt, int64_t mid) {
    const std::string id = std::to_string(mid);
    return platform::md5HexOfJoined({passwordHash.value_or(""), salt, id});
}

std::shared_ptr<QBRequestHandle> MVCallRequest::callerStartWithCallType(int64_t callType, int64_t calleeId,
                                                                        const json& supportSdks,
                                                                        const std::optional<json>& courseDealInfo,
                                                                        bool enableVideo, StartSuccess success,
                                                                        MVErrorFailure failure) {
    auto account = MVAccountManager::sharedManager();
    const int64_t caller = account->mid();
    json parameters = {
        {"endpoint", endpoint(supportSdks)},
        {"callee", calleeId},
        {"calltype", callType},
        {"key", callKeyWithPasswordHash(account->passwordHash(),
                                        platform::Settings::shared().string(kCallKeySaltSetting), caller)},
        {"openvideo", enableVideo},
        {"wifi", platform::Reachability::shared().isReachableViaWiFi()},
    };
    if (courseDealInfo && courseDealInfo->is_object()) {
        parameters["course_info"] = *courseDealInfo;
        parameters["bussid"] = int64ValueForKey(*courseDealInfo, "sid");
    }
    MVHttpRequest request;
    request.setUseHttps(true);
    request.setTryTimes(0);
    return request.sendPostWithSuffix(
        "rtc/call", parameters,
        [caller, success = std::move(success), failure](const json& data, const std::optional<std::string>&) {
            auto room = MVRtcRoomModel::modelFromResponseJSONDictionary(data);
            // The room must be this account's own call, and this account must still be the one signed in.
            if (!room || !room->isCalledBy(caller) || QBAccountService::shared()->mid() != caller) {
                spdlog::warn("rtc/call: room {} names caller {}, not the account that called", room ? room->roomId : 0,
                             room ? room->callerId : 0);
                if (failure)
                    failure(QBError{.errMessage = platform::localized("呼叫失败，请稍后再试")});
                return;
            }
            if (success)
                success(room, boolValueForKey(data, "peer_video"));
        },
        failure);
}

std::shared_ptr<QBRequestHandle>
MVCallRequest::callerStartFreeTalkCallWithCalleeId(int64_t calleeId, const json& supportSdks, bool enableVideo,
                                                   StartSuccess success, MVErrorFailure failure) {
    return callerStartWithCallType(MVCallTypeFreeTalk, calleeId, supportSdks, std::nullopt, enableVideo,
                                   std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVCallRequest::callerStartCourseCallWithCalleeId(int64_t calleeId, const json& supportSdks, const json& courseDealInfo,
                                                 bool enableVideo, StartSuccess success, MVErrorFailure failure) {
    return callerStartWithCallType(MVCallTypeCourse, calleeId, supportSdks, courseDealInfo, enableVideo,
                                   std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVCallRequest::callerStartEvaluationCallWithCalleeId(int64_t calleeId, const json& supportSdks, bool enableVideo,
                                                     StartSuccess success, MVErrorFailure failure) {
    return callerStartWithCallType(MVCallTypeEvaluation, calleeId, supportSdks, std::nullopt, enableVideo,
                                   std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVCallRequest::calleeReceiveCallWithRoom(const std::shared_ptr<MVRtcRoomModel>& room,
                                                                          std::function<void()> success,
                                                                          MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        "rtc/ringack", roomParameters(room),
        [success](const json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        [success, failure = std::move(failure)](const QBError& error) {
            if (error.isCancel)
                return;
            if (error.errorType == QBErrorTypeServer) {
                if (failure)
                    failure(error);
            } else if (success) {
                success();
            }
        });
}

void MVCallRequest::calleeAnswerCallWithRoom(const std::shared_ptr<MVRtcRoomModel>& room, bool enableVideo) {
    json parameters = roomParameters(room);
    parameters["openvideo"] = enableVideo;
    postSilently("rtc/answer", parameters);
}

std::shared_ptr<QBRequestHandle> MVCallRequest::reportTickWithRoom(const std::shared_ptr<MVRtcRoomModel>& room,
                                                                   int64_t tick, int64_t elapse,
                                                                   std::function<void(bool close)> success) {
    json parameters = roomParameters(room);
    parameters["sn"] = tick;
    parameters["elapse"] = elapse;
    return MVHttpRequest::postForData(
        "rtc/roomtick", parameters,
        [success = std::move(success)](const json& data) {
            if (success)
                success(boolValueForKey(data, "close"));
        },
        nullptr);
}

std::shared_ptr<QBRequestHandle> MVCallRequest::callEndWithRoom(const std::shared_ptr<MVRtcRoomModel>& room,
                                                                int64_t elapse, const MVCallReportInfo& reportInfo,
                                                                std::function<void()> success, MVErrorFailure failure) {
    json parameters = roomParameters(room);
    parameters["elapse"] = elapse;
    parameters["closeinfo"] = reportInfo.closeInfo();
    parameters["brokentimes"] = reportInfo.brokenTimes;
    return MVHttpRequest::postForData(
        "rtc/roomclose", parameters,
        [success = std::move(success)](const json&) {
            if (success)
                success();
        },
        std::move(failure));
}

void MVCallRequest::reportJoinRoom(const std::shared_ptr<MVRtcRoomModel>& room) {
    postSilently("rtc/peerin", roomIdParameters(room));
}

void MVCallRequest::enableVideoWithRoom(const std::shared_ptr<MVRtcRoomModel>& room) {
    postSilently("rtc/openvideo", roomIdParameters(room));
}

void MVCallRequest::disableVideoWithRoom(const std::shared_ptr<MVRtcRoomModel>& room) {
    postSilently("rtc/closevideo", roomIdParameters(room));
}

std::shared_ptr<QBRequestHandle>
MVCallRequest::calleeSetWhiteBoardWithRoom(const std::shared_ptr<MVRtcRoomModel>& room, const std::string& imageUrl,
                                           std::function<void(const std::string& imageUrl)> successBlock,
                                           MVErrorFailure failureBlock) {
    json parameters = roomIdParameters(room);
    parameters["url"] = imageUrl;
    return MVHttpRequest::postWithSuffix(
        "rtc/whiteboard/set", parameters,
        [imageUrl, successBlock = std::move(successBlock)](const json&, const std::optional<std::string>&) {
            if (successBlock)
                successBlock(imageUrl);
        },
        std::move(failureBlock));
}

void MVCallRequest::calleeSetWhiteBoardWithRoom(const std::shared_ptr<MVRtcRoomModel>& room,
                                                const std::shared_ptr<MVImageModel>& image,
                                                std::function<void(const std::string& imageUrl)> successBlock,
                                                MVErrorFailure failureBlock) {
    if (!image) {
        if (failureBlock)
            failureBlock(QBError{.errorType = QBErrorTypeUpload});
        return;
    }
    MVImageModel::uploadPhotosWithMVImages(
        {image}, nullptr,
        [room, successBlock, failureBlock](const MVImageModel::Models& images) {
            const auto url = images.empty() || !images.front() ? std::nullopt : images.front()->oriUrl;
            if (!url || url->empty()) {
                if (failureBlock)
                    failureBlock(QBError{.errorType = QBErrorTypeUpload});
                return;
            }
            calleeSetWhiteBoardWithRoom(room, *url, successBlock, failureBlock);
        },
        failureBlock);
}

std::shared_ptr<QBRequestHandle> MVCallRequest::calleeRemoveWhiteBoardImage(const std::shared_ptr<MVRtcRoomModel>& room,
                                                                            std::function<void()> successBlock,
                                                                            MVErrorFailure failureBlock) {
    return MVHttpRequest::postWithSuffix(
        "rtc/whiteboard/set", roomIdParameters(room),
        [successBlock = std::move(successBlock)](const json&, const std::optional<std::string>&) {
            if (successBlock)
                successBlock();
        },
        std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle> MVCallRequest::queryRoomStateWithRoom(const std::shared_ptr<MVRtcRoomModel>& room,
                                                                       std::function<void(const json& info)> success,
                                                                       MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        "rtc/roomstate", roomIdParameters(room),
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            if (success)
                success(dictionaryValueForKey(data, "info"));
        },
        std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVCallRequest::getUserStatusWithUserId(int64_t userId,
                                                                        std::function<void(int64_t status)> success,
                                                                        MVErrorFailure failure) {
    return MVHttpRequest::postForData(
        "status/getuserstatus", {{"user_id", userId}},
        [success = std::move(success)](const json& data) {
            if (success)
                success(int64ValueForKey(data, "status"));
        },
        std::move(failure));
}

void MVCallRequest::reportSupportSdks(const json& supportSdks) {
    postSilently("rtc/clientsupport", {{"endpoint", endpoint(supportSdks)}});
}

std::shared_ptr<QBRequestHandle> MVCallRequest::getCallRecentTeachersSuccess(
    std::function<void(const std::vector<MVCallRecentCallee>& teachers)> success, MVErrorFailure failure) {
    return MVHttpRequest::postForData(
        "rtc/recent/callee", json::object(),
        [success = std::move(success)](const json& data) {
            if (success)
                success(recentCalleesWithData(data));
        },
        std::move(failure));
}

std::vector<MVCallRecentCallee> MVCallRequest::recentCalleesWithData(const json& data) {
    const json extra = dictionaryValueForKey(data, "ext");
    // Indexed once: a long list must not cost a scan of every person per id.
    std::map<int64_t, const json*> users;
    const json userList = arrayValueForKey(extra, "users");
    for (const auto& user : userList)
        if (user.is_object())
            users.emplace(int64ValueForKey(user, "id"), &user);
    std::map<int64_t, int64_t> statuses;
    for (const auto& entry : arrayValueForKey(extra, "status"))
        if (entry.is_object())
            statuses.emplace(int64ValueForKey(entry, "uid"), int64ValueForKey(entry, "status"));

    std::vector<MVCallRecentCallee> teachers;
    for (const auto& item : arrayValueForKey(dictionaryValueForKey(data, "ent"), "items")) {
        if (teachers.size() >= kMaxRecentTeachers)
            break;
        const auto id = int64Value(item);
        if (!id || *id == 0)
            continue;
        auto user = users.find(*id);
        if (user == users.end())
            continue;
        auto status = statuses.find(*id);
        teachers.push_back({*id, *user->second, status == statuses.end() ? 3 : status->second});
    }
    return teachers;
}

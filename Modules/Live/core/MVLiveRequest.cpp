/*
 * Builds and posts the requests of a live room and turns the replies into models and plain values
 * for the callbacks. Most operations go through post, which passes on only the reply's data;
 * heartbeats with extra parameters go through heartbeat, which also passes on the message. No
 * state is kept between calls: the two entry requests write what the service replied into the live
 * they were given, and the other operations only read theirs. Operations that take a live check it
 * for null before they log or read it.
 */
#include "Live/MVLiveRequest.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/Services/QBAccountService.h"

#include "platform/Json.h"

#include <spdlog/spdlog.h>

#include <utility>

using nlohmann::json;

namespace {

// Logs the operation's name alone, so ids and addresses passed to the operation stay out of the
// log.
void logOperation(const char* name) {
    spdlog::info("MVLiveRequest {}", name);
}

// The channel of a reply's part; an empty one when the part has none.
MVLiveRequest::Channel channelIn(const json& entity) {
    // The fallback to an empty channel lets callbacks use the channel without a null check; they
    // have to look at its addresses to learn whether there is anything to play.
    auto channel = MVLiveChannelModel::modelFromResponseJSONDictionary(dictionaryValueForKey(entity, "channel"));
    return channel ? channel : MVLiveChannelModel::create();
}

// The live of a reply's ent.info, when there is one.
std::shared_ptr<MVLiveModel> replyLive(const json& entity, std::vector<int64_t>* assistants) {
    // With nullopt as the default, a reply without info gives null, and both entry requests then
    // leave their live's fields as they were.
    auto info = dictionaryValueForKey(entity, "info", std::nullopt);
    if (!info)
        return nullptr;
    // The assistants are read from the raw info and handed out through the pointer, because the
    // callers store them separately from the model built below.
    if (assistants)
        *assistants = MVLiveModel::assistantsInInfo(*info);
    return MVLiveModel::modelFromResponseJSONDictionary(*info);
}

std::shared_ptr<QBRequestHandle> post(const char* suffix, const json& parameters,
                                      std::function<void(const json& data)> success,
                                      std::function<void(const QBError& error)> failure) {
    // Both callbacks are wrapped so that an empty one is skipped; calling an empty std::function
    // would throw. The reply's message is dropped here, so an operation whose caller needs it has
    // to call MVHttpRequest itself.
    return MVHttpRequest::postWithSuffix(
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

// A request whose outcome nobody reads.
void postAndForget(const char* suffix, const json& parameters) {
    post(suffix, parameters, nullptr, nullptr);
}

std::function<void(const json&)> done(MVLiveRequest::Done success) {
    // An empty callback stays empty instead of being wrapped. Otherwise post would see a callable
    // lambda, run it, and the empty function inside would throw.
    if (!success)
        return nullptr;
    return [success = std::move(success)](const json&) { success(); };
}

// Heartbeats log their live's status and extra parameters (a reason at most, never an address).
std::shared_ptr<QBRequestHandle> heartbeat(const char* name, const char* suffix, const MVLiveRequest::Live& live,
                                           const json& otherParameters, MVLiveRequest::ReplySuccess success,
                                           MVLiveRequest::ErrorFailure failure) {
    // Has to come before the log line, which already reads the live's status. The null handle is
    // the caller's only sign that nothing was sent, as neither callback runs.
    if (!live)
        return nullptr;
    // The extra parameters are written to the log in full, including those handed to the two pri_
    // methods, so they must hold nothing that does not belong in a log.
    spdlog::info("MVLiveRequest {} status {} {}", name, live->status, platform::jsonText(otherParameters));
    // The parameters are built now, so the state sent is the live's state at this call, even if it
    // changes before the reply.
    return MVHttpRequest::postWithSuffix(
        suffix, MVLiveRequest::heartbeatParameters(*live, otherParameters),
        [success = std::move(success)](const json& data, const std::optional<std::string>& message) {
            if (success)
                success(data, message);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

void anchorHeartbeat(const char* name, const MVLiveRequest::Live& live, const char* reason) {
    // A null reason stands for a plain tick and leaves the key out altogether, so the body holds
    // just "lid" and "state".
    heartbeat(name, "ugc/livecast/heartanchor", live, reason ? json{{"reason", reason}} : json::object(), nullptr,
              nullptr);
}

void spectatorHeartbeat(const char* name, const MVLiveRequest::Live& live, const char* reason) {
    // The reason must not be null here, unlike in the anchor's version, because a JSON string is
    // built from it directly. The callers in this class pass constants.
    heartbeat(name, "ugc/livecast/heartuser", live, json{{"reason", reason}}, nullptr, nullptr);
}

} // namespace

json MVLiveRequest::heartbeatParameters(const MVLiveModel& live, const json& otherParameters) {
    // Extras that are not an object are replaced by an empty one, since setting a key on a JSON
    // array or string throws. For example, {"reason": "AnchorBadNetworking"} for a broadcasting
    // live 7 becomes {"reason": "AnchorBadNetworking", "lid": 7, "state": 1}.
    json parameters = otherParameters.is_object() ? otherParameters : json::object();
    parameters["lid"] = live.liveId;
    // The state comes from isLiving() and not from the raw status, so whatever status the live
    // holds, one of just two values is sent. The braces make it a 64-bit integer in the JSON.
    parameters["state"] = int64_t{live.isLiving() ? MVLiveStatusLiving : MVLiveStatusNotLiving};
    return parameters;
}

// ---- anchor

std::shared_ptr<QBRequestHandle> MVLiveRequest::getChannelWithLive(const Live& live, int64_t SDKType,
                                                                   const std::string& SDKVer,
                                                                   std::function<void(const Channel&)> success,
                                                                   MVErrorFailure failure) {
    if (!live)
        return nullptr;
    logOperation("getChannelWithLive");
    // The reply handler holds its own shared pointer to the live, so the live can still be written
    // to if the caller has let go of it meanwhile.
    return post(
        "ugc/livecast/anchor/enter", {{"lid", live->liveId}, {"party", SDKType}, {"ver", SDKVer}},
        [live, success = std::move(success)](const json& data) {
            const json entity = dictionaryValueForKey(data, "ent");
            std::vector<int64_t> assistants;
            // The broadcast status is not copied here, unlike in the viewer's entry: on the
            // anchor's side the live keeps the status it had.
            if (auto replied = replyLive(entity, &assistants)) {
                live->inLiveCount = replied->inLiveCount;
                live->assistants = std::move(assistants);
            }
            // Success runs even when the reply had no info, so being called does not prove that
            // the live was refreshed.
            if (success)
                success(channelIn(entity));
        },
        std::move(failure));
}

void MVLiveRequest::reportAnchorStartLiveWithLive(const Live& live) {
    if (!live)
        return;
    logOperation("reportAnchorStartLiveWithLive");
    // Posts to the start address only. The heartbeat that tells of a started broadcast is a
    // separate call, reportAnchorDidStartLiveWithLive.
    postAndForget("ugc/livecast/start", {{"lid", live->liveId}});
}

std::shared_ptr<QBRequestHandle>
MVLiveRequest::reportAnchorStopLiveWithLive(const Live& live, std::function<void(int64_t, int64_t, int64_t)> success,
                                            MVErrorFailure failure) {
    if (!live)
        return nullptr;
    logOperation("reportAnchorStopLiveWithLive");
    return post(
        "ugc/livecast/stop", {{"lid", live->liveId}},
        [success = std::move(success)](const json& data) {
            const json entity = dictionaryValueForKey(data, "ent");
            // The three numbers share one type, so swapping two of them would still compile; keep
            // the order in step with the callback's parameters: paying users, reward senders,
            // income.
            if (success)
                success(int64ValueForKey(entity, "enrollcn"), int64ValueForKey(entity, "rewardcn"),
                        int64ValueForKey(entity, "income"));
        },
        std::move(failure));
}

void MVLiveRequest::reportAnchorTickWithLive(const Live& live) {
    // A tick differs from the reports below only in having no reason; all of them go to the same
    // address.
    anchorHeartbeat("reportAnchorTickWithLive", live, nullptr);
}

void MVLiveRequest::reportAnchorDidStartLiveWithLive(const Live& live) {
    anchorHeartbeat("reportAnchorDidStartLiveWithLive", live, kReasonAnchorDidStartLive);
}

void MVLiveRequest::reportAnchorBadNetworkingWithLive(const Live& live) {
    anchorHeartbeat("reportAnchorBadNetworkingWithLive", live, kReasonAnchorBadNetworking);
}

void MVLiveRequest::reportAnchorDidEnterBackgroundWithLive(const Live& live) {
    anchorHeartbeat("reportAnchorDidEnterBackgroundWithLive", live, kReasonAnchorDidEnterBackground);
}

void MVLiveRequest::reportAnchorWillEnterForegroundWithLive(const Live& live) {
    anchorHeartbeat("reportAnchorWillEnterForegroundWithLive", live, kReasonAnchorWillEnterForeground);
}

std::shared_ptr<QBRequestHandle> MVLiveRequest::pri_reportAnchorTickWithLive(const Live& live,
                                                                             const json& otherParameters,
                                                                             ReplySuccess successBlock,
                                                                             ErrorFailure failureBlock) {
    // For callers that bring their own extras and want the outcome. Extras named "lid" or "state"
    // have no effect, as heartbeatParameters overwrites them.
    return heartbeat("pri_reportAnchorTickWithLive", "ugc/livecast/heartanchor", live, otherParameters,
                     std::move(successBlock), std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle> MVLiveRequest::anchorSetAssistantWithLiveId(int64_t liveId, int64_t userId,
                                                                             bool isAssistant, ReplySuccess success,
                                                                             MVErrorFailure failure) {
    logOperation("anchorSetAssistantWithLiveId");
    // Calls MVHttpRequest directly because post would lose the message that ReplySuccess takes.
    // The action goes out as a JSON boolean, not as 0 or 1.
    return MVHttpRequest::postWithSuffix(
        "ugc/livecast/setassistant", {{"lid", liveId}, {"opuid", userId}, {"action", isAssistant}},
        [success = std::move(success)](const json& data, const std::optional<std::string>& message) {
            if (success)
                success(data, message);
        },
        std::move(failure));
}

void MVLiveRequest::anchorSetWhiteBoardWithLiveId(int64_t liveId, const std::shared_ptr<MVImageModel>& image,
                                                  std::function<void(const std::string&)> successBlock,
                                                  ErrorFailure failureBlock) {
    logOperation("anchorSetWhiteBoardWithLiveId");
    // Two steps in a row: the upload has to finish first, because the board is set by the address
    // it yields. The failure callback is copied and not moved, since the upload, the check for an
    // address and the second request each may need it. No handle is returned, so the caller has
    // nothing to cancel either step with.
    MVImageModel::uploadPhotosWithMVImages(
        {image}, nullptr,
        [liveId, successBlock, failureBlock](const MVImageModel::Models& uploaded) {
            // Covers both an empty result and a null first entry; either way the address ends up
            // empty and the check below reports it.
            const auto& picture = uploaded.empty() ? nullptr : uploaded.front();
            const std::string url = picture ? picture->oriUrl.value_or("") : std::string();
            if (url.empty()) {
                // No picture to show: an empty address would only clear the board.
                QBError error;
                // This error is made on the device, so its type is not the server's and
                // serviceCode gives 0 for it. It cannot be mistaken for a refusal by the service.
                error.errorType = QBErrorTypeUpload;
                error.errMessage = "图片上传失败";
                if (failureBlock)
                    failureBlock(error);
                // Leaves before the second request, so the board keeps what it shows when the
                // upload gave no address.
                return;
            }
            post(
                "ugc/livecast/whiteboard/set", {{"lid", liveId}, {"url", url}},
                [url, successBlock](const json&) {
                    // Hands on the address that was sent, not anything read from the reply.
                    if (successBlock)
                        successBlock(url);
                },
                failureBlock);
        },
        failureBlock);
}

std::shared_ptr<QBRequestHandle> MVLiveRequest::anchorRemoveWhiteBoardWithLiveId(int64_t liveId, Done successBlock,
                                                                                 ErrorFailure failureBlock) {
    logOperation("anchorRemoveWhiteBoardWithLiveId");
    // Uses the same address as setting the board; the missing "url" is what makes it a removal.
    return post("ugc/livecast/whiteboard/set", {{"lid", liveId}}, done(std::move(successBlock)),
                std::move(failureBlock));
}

std::shared_ptr<QBRequestHandle> MVLiveRequest::removeUserWithLiveId(int64_t liveId, int64_t userId, Done success,
                                                                     MVErrorFailure failure) {
    logOperation("removeUserWithLiveId");
    // The "opuid" is the user acted on, as in the assistant request, and not the one who asks.
    return post("ugc/livecast/kick", {{"lid", liveId}, {"opuid", userId}}, done(std::move(success)),
                std::move(failure));
}

// ---- viewer

std::shared_ptr<QBRequestHandle>
MVLiveRequest::reportSpectatorEnterRoomLive(const Live& live, int64_t SDKType, const std::string& SDKVer,
                                            std::function<void(const Channel&, int64_t, bool)> success,
                                            ErrorFailure failure) {
    if (!live)
        return nullptr;
    logOperation("reportSpectatorEnterRoomLive");
    return post(
        "ugc/livecast/enter", {{"lid", live->liveId}, {"party", SDKType}, {"ver", SDKVer}},
        [live, success = std::move(success)](const json& data) {
            const json entity = dictionaryValueForKey(data, "ent");
            std::vector<int64_t> assistants;
            // The status is copied here as well, so later heartbeats for this live send the state
            // the service just reported. The assistants replace the old list and are not merged
            // into it.
            if (auto replied = replyLive(entity, &assistants)) {
                live->status = replied->status;
                live->inLiveCount = replied->inLiveCount;
                live->assistants = std::move(assistants);
            }
            // The follow flag sits in "ext", beside "ent" and not inside it, hence the second
            // look-up in data.
            if (success)
                success(channelIn(entity), int64ValueForKey(entity, "tip"),
                        boolValueForKey(dictionaryValueForKey(data, "ext"), "isfollowed"));
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::shared_ptr<QBRequestHandle>
MVLiveRequest::reportSpectatorTickWithLive(const Live& live, std::function<void(int64_t, const Channel&)> success) {
    if (!live)
        return nullptr;
    spdlog::info("MVLiveRequest reportSpectatorTickWithLive status {}", live->status);
    // Goes through post instead of heartbeat because the caller wants the parsed state and
    // channel, not the raw reply. No failure callback is given, so a lost tick is silent and
    // nothing may wait for its answer.
    return post(
        "ugc/livecast/heartuser", heartbeatParameters(*live, json::object()),
        [success = std::move(success)](const json& data) {
            const json entity = dictionaryValueForKey(data, "ent");
            // The state goes to the callback only; the live itself is not updated by a tick, so a
            // caller that wants the new status in it has to store it.
            if (success)
                success(int64ValueForKey(entity, "state"), channelIn(entity));
        },
        nullptr);
}

void MVLiveRequest::reportSpectatorDidWatchLiveWithLive(const Live& live) {
    // Like the two reports below, this shares the tick's address and differs by its reason; the
    // reply is ignored, so a state or channel in it goes unread.
    spectatorHeartbeat("reportSpectatorDidWatchLiveWithLive", live, kReasonSpectatorDidWatchLive);
}

void MVLiveRequest::reportSpectatorDidEnterBackgroundWithLive(const Live& live) {
    spectatorHeartbeat("reportSpectatorDidEnterBackgroundWithLive", live, kReasonSpectatorDidEnterBackground);
}

void MVLiveRequest::reportSpectatorWillEnterForegroundWithLive(const Live& live) {
    spectatorHeartbeat("reportSpectatorWillEnterForegroundWithLive", live, kReasonSpectatorWillEnterForeground);
}

std::shared_ptr<QBRequestHandle> MVLiveRequest::pri_reportSpectatorTickWithLive(const Live& live,
                                                                                const json& otherParameters,
                                                                                ReplySuccess successBlock,
                                                                                ErrorFailure failureBlock) {
    // The viewer's counterpart of pri_reportAnchorTickWithLive: success gets the unparsed data and
    // the message, where reportSpectatorTickWithLive gives a state and a channel.
    return heartbeat("pri_reportSpectatorTickWithLive", "ugc/livecast/heartuser", live, otherParameters,
                     std::move(successBlock), std::move(failureBlock));
}

void MVLiveRequest::reportSpectatorShowBuyViewLive(const Live& live) {
    if (!live)
        return;
    logOperation("reportSpectatorShowBuyViewLive");
    postAndForget("ugc/livecast/popfee", {{"lid", live->liveId}});
}

std::shared_ptr<QBRequestHandle> MVLiveRequest::reportSpectatorSendRewardWithLiveId(int64_t liveId, int64_t amount,
                                                                                    ReplySuccess success,
                                                                                    ErrorFailure failure) {
    logOperation("reportSpectatorSendRewardWithLiveId");
    // Sent once: a time-out may come after the service charged.
    MVHttpRequest request;
    // Has to be set before the send. With retries, one red packet of 250 cents whose reply got
    // lost could be charged twice.
    request.setTryTimes(0);
    // The amount goes out exactly as given, so the caller must have settled on a proper number of
    // cents. The message is kept for the callback, which is why post is not used.
    return request.sendPostWithSuffix(
        "ugc/livecast/reward", {{"lid", liveId}, {"amount", amount}},
        [success = std::move(success)](const json& data, const std::optional<std::string>& message) {
            if (success)
                success(data, message);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::shared_ptr<QBRequestHandle> MVLiveRequest::reportReportLive(const Live& live, Done success,
                                                                 MVErrorFailure failure) {
    if (!live)
        return nullptr;
    logOperation("reportReportLive");
    // The reply's content is not read; success only means that the request went through.
    return post("ugc/livecast/report", {{"lid", live->liveId}}, done(std::move(success)), std::move(failure));
}

// ---- both sides

void MVLiveRequest::reportLeaveRoomWithLive(const Live& live) {
    if (!live)
        return;
    logOperation("reportLeaveRoomWithLive");
    // The live's own fields are left alone, so leaving does not reset its status or its in-room
    // count.
    postAndForget("ugc/livecast/exit", {{"lid", live->liveId}});
}

std::shared_ptr<QBRequestHandle> MVLiveRequest::getLivePlaybackResourceWithLiveId(
    int64_t liveId, std::function<void(const std::vector<std::string>&, bool)> success, MVErrorFailure failure) {
    logOperation("getLivePlaybackResourceWithLiveId");
    return post(
        "ugc/livecast/playback", {{"lid", liveId}},
        [success = std::move(success)](const json& data) {
            std::vector<std::string> urls;
            // Entries without a "url" are skipped just like empty ones: [{"url": "a"}, {"url":
            // ""}, {}] gives just "a". The order of the rest is kept.
            for (const auto& entry : arrayValueForKey(dictionaryValueForKey(data, "ent"), "playinfo"))
                if (auto url = stringValueForKey(entry, "url"); url && !url->empty())
                    urls.push_back(std::move(*url));
            // Success also runs with an empty list when no entry had an address, so callers must
            // check before they play the first one.
            if (success)
                success(urls, boolValueForKey(dictionaryValueForKey(data, "ext"), "isfollowed"));
        },
        std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVLiveRequest::refreshRecentLiveSuccessBlock(std::function<void(double)> success) {
    logOperation("refreshRecentLiveSuccessBlock");
    // The owner is the account signed in at the time of the call, and the limit of 1 asks for the
    // nearest live alone.
    return post(
        "ugc/livecast/get/near/list", {{"owner", QBAccountService::shared()->mid()}, {"limit", 1}},
        [success = std::move(success)](const json& data) {
            const json items = arrayValueForKey(dictionaryValueForKey(data, "ent"), "items");
            // The check for an empty list is needed because front() on an empty JSON array is
            // undefined behaviour. The resulting 0 means that there is no live, not a start in
            // 1970.
            const double startTime = items.empty() ? 0 : doubleValueForKey(items.front(), "beginst");
            if (success)
                success(startTime);
        },
        nullptr);
}

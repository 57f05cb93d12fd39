/*
 * Turns chat messages and picked media into HTTP requests and hands the result back to whoever
 * queued the work. A create call stamps the task with the signed-in account, appends it to its
 * queue and enters the shared drain routine, startQueue, which passes the task and a done callback
 * to the matching run method. Each path through a run method calls the task's own callback first
 * and done last; done marks the queue free and enters the drain again. A new path that left done
 * out would stop its queue for good, because finish would stay false.
 */
#include "Chat/MVChatRequestManager.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBHttpRequest/Upload/MVUploadRequest.h"
#include "Base/Services/QBAccountService.h"
#include "Media/MVVoiceModel.h"
#include "WebImage/MVWebImageManager.h"
#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <utility>

using nlohmann::json;

namespace {

constexpr bool kChatRequestManagerUseHttps = false;

using platform::localized;

// Calling an empty std::function throws, so failures go out through this check.
void tellFailure(const MVErrorFailure& failure, const QBError& error) {
    if (failure)
        failure(error);
}

// A failure found here, before or after the service answered: only its text.
void failWithMessage(const MVErrorFailure& failure, const std::string& message) {
    tellFailure(failure, QBError{.errMessage = message});
}

// Read twice for a task, when it is queued and when its turn comes; the request is made only if
// both values agree.
int64_t currentMid() {
    return QBAccountService::shared()->mid();
}

} // namespace

std::shared_ptr<MVChatRequestManager> MVChatRequestManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVChatRequestManager>::get();
}

void MVChatRequestManager::createTaskWithMessageWithSendMessage(const std::shared_ptr<MVChatMessage>& message,
                                                                bool isFromCall, MVChatRequest::SendSuccess success,
                                                                MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // The drain may work on the task at once. With an idle queue, a message whose chat type has no
    // suffix has its failure callback run before this call returns.
    sendMessageQueue_.tasks.push_back({message, isFromCall, std::move(success), std::move(failure), currentMid()});
    startDealSendMessageQueue();
}

void MVChatRequestManager::createTaskWithAssetUrl(const std::string& assetUrl, MVChatRequest::ImageSuccess success,
                                                  MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    uploadImageQueue_.tasks.push_back({assetUrl, std::move(success), std::move(failure), currentMid()});
    startDealUploadImageQueue();
}

void MVChatRequestManager::createTaskWithLocalUrl(const std::string& localUrl, int64_t duration,
                                                  MVChatRequest::VoiceSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    uploadVoiceQueue_.tasks.push_back({localUrl, duration, std::move(success), std::move(failure), currentMid()});
    startDealUploadVoiceQueue();
}

void MVChatRequestManager::startDealSendMessageQueue() {
    MV_CHECK_MAIN_LOOP();
    // The last argument is this same method, so done comes back in through here. While a request
    // is in flight, or with nothing waiting, the call changes nothing.
    startQueue(&Self::sendMessageQueue_, &Self::runSendTask, &Self::startDealSendMessageQueue);
}

void MVChatRequestManager::startDealUploadImageQueue() {
    MV_CHECK_MAIN_LOOP();
    startQueue(&Self::uploadImageQueue_, &Self::runImageTask, &Self::startDealUploadImageQueue);
}

void MVChatRequestManager::startDealUploadVoiceQueue() {
    MV_CHECK_MAIN_LOOP();
    startQueue(&Self::uploadVoiceQueue_, &Self::runVoiceTask, &Self::startDealUploadVoiceQueue);
}

// The queue is named by a member pointer, not a reference, because done may run after the manager
// is gone: it locks its weak pointer first and reaches the queue only through the result.
template <class Task>
void MVChatRequestManager::startQueue(Queue<Task> Self::*member, void (Self::*run)(Task, Done),
                                      void (Self::*restart)()) {
    auto& queue = this->*member;
    // Reached from inside the loop below when a callback queues another task or a task completes
    // at once. With three images missing from the cache, each done sets finish back to true and
    // returns here, and the one outer loop goes round three times.
    if (queue.draining)
        return;
    // A callback may drop the shared manager while the queue is worked off.
    auto keep = shared_from_this();
    queue.draining = true;
    while (queue.finish && !queue.tasks.empty()) {
        // Taken out of the deque before any callback runs, since a callback may append to the same
        // deque; it then sees only the tasks still waiting.
        Task task = std::move(queue.tasks.front());
        queue.tasks.pop_front();
        // Its request would carry the next account's sign-in: a message in another person's name.
        if (task.accountMid != currentMid()) {
            // No done is needed on this path: finish is still true, so the loop moves on. A task
            // queued under account 5 and reached under account 8 ends here, while one queued
            // behind it under 8 is sent.
            spdlog::warn("chat send: a task queued before the account changed is dropped");
            failWithMessage(task.failureBlock, localized("发送失败"));
            continue;
        }
        // Must come before run. A task that fails at once calls done inside run, and clearing
        // finish afterwards would overwrite its true and leave the queue waiting for an answer
        // that never comes.
        queue.finish = false;
        auto done = [weak = weak_from_this(), member, restart] {
            auto self = weak.lock();
            if (!self)
                return;
            ((*self).*member).finish = true;
            ((*self).*restart)();
        };
        (this->*run)(std::move(task), std::move(done));
    }
    queue.draining = false;
}

std::optional<std::string> MVChatRequestManager::sendSuffixForMessage(const MVChatMessage& message) {
    MV_CHECK_MAIN_LOOP();
    switch (message.chatType) {
    case MVChatTypeSingle:
        return "im/sinchat";
    case MVChatTypeGroup:
    case MVChatTypeLiveGroup:
        return "im/group/chat";
    default:
        return std::nullopt;
    }
}

json MVChatRequestManager::sendParametersForMessage(const MVChatMessage& message, bool isFromCall) {
    MV_CHECK_MAIN_LOOP();
    // Content without a value goes out as an empty string, so the key is present in each request.
    json parameters = {{"localid", message.localId},
                       {"mtype", message.messageType},
                       {"content", message.content.value_or("")},
                       {"scene", isFromCall ? 2 : 1}};
    if (message.chatType == MVChatTypeSingle) {
        parameters["touser"] = message.peerId;
    } else {
        parameters["dialogid"] = message.dialogId;
        // Null users are left out, and the list is sent even when it ends up empty.
        json at = json::array();
        for (const auto& user : message.atUsers)
            if (user)
                at.push_back({{"id", user->mid}, {"name", user->realname()}});
        parameters["at"] = std::move(at);
    }
    return parameters;
}

void MVChatRequestManager::runSendTask(SendTask task, Done done) {
    // A null message takes the same path as a chat type without a suffix.
    const auto suffix = task.chatMessage ? sendSuffixForMessage(*task.chatMessage) : std::nullopt;
    if (!suffix) {
        // Failed rather than dropped, so the message ends failed and can be sent again.
        spdlog::warn("chat send: a message of chat type {} cannot be sent",
                     task.chatMessage ? task.chatMessage->chatType : 0);
        failWithMessage(task.failureBlock, localized("发送失败"));
        done();
        return;
    }
    // This reference is good only while task lives, that is until this method returns. The
    // parameters are built before then; the callbacks may run later, so they hold copies of single
    // and dialogId instead.
    const auto& message = *task.chatMessage;
    const bool single = message.chatType == MVChatTypeSingle;
    const int64_t dialogId = message.dialogId;
    auto success = std::move(task.successBlock);
    auto failure = std::move(task.failureBlock);
    MVHttpRequest::postWithSuffix(
        *suffix, kChatRequestManagerUseHttps, sendParametersForMessage(message, task.isFromCall),
        [single, dialogId, success, done](const json& data, const std::optional<std::string>&) {
            // A one-to-one request names only the peer, so its dialog id is taken from the reply;
            // other chats hand back the id they were sent with.
            if (success)
                success(single ? int64ValueForKey(data, "dialogid") : dialogId, int64ValueForKey(data, "msgid"),
                        int64ValueForKey(data, "ct"));
            done();
        },
        [failure, done](const QBError& error) {
            tellFailure(failure, error);
            done();
        });
}

void MVChatRequestManager::runImageTask(ImageTask task, Done done) {
    // Stays empty when there is no disk cache, no entry under the key, or bytes that do not
    // decode. One check below covers all three, and no download is tried.
    ui::ImageRef image;
    auto manager = MVWebImageManager::sharedManager();
    if (auto cache = manager->diskCache()) {
        if (auto bytes = cache->rawForKey(MVWebImageManager::cacheKeyForURL(task.assetUrl))) {
            MVWebImageError error{};
            if (auto decoded = MVWebImageManager::decodeImageData(*bytes, error))
                image = *decoded;
        }
    }
    if (!image) {
        failWithMessage(task.failureBlock, localized("获取图片失败"));
        done();
        return;
    }
    MVUploadRequest::uploadChatImageWithImage(
        image,
        [success = task.successBlock, failure = task.failureBlock, done](const json& data,
                                                                         const std::optional<std::string>&) {
            // A reply that gives no image model counts as a failure, although the request itself
            // succeeded.
            auto uploaded = MVImageModel::modelFromResponseJSONDictionary(data);
            if (uploaded) {
                if (success)
                    success(uploaded);
            } else {
                failWithMessage(failure, localized(MVVoiceModel::kUploadFailedMessage));
            }
            done();
        },
        [failure = task.failureBlock, done](const QBError& error) {
            tellFailure(failure, error);
            done();
        });
}

void MVChatRequestManager::runVoiceTask(VoiceTask task, Done done) {
    // Read before a request is made, so an unreadable recording fails here without one.
    auto data = MVVoiceModel::readLocalFile(task.localUrl);
    if (!data) {
        failWithMessage(task.failureBlock, localized("发送语音消息失败"));
        done();
        return;
    }
    MVHttpRequest::uploadWithSuffix(
        MVVoiceModel::kLowQualitySuffix, kChatRequestManagerUseHttps, data, MVVoiceModel::kFilePartName,
        MVVoiceModel::kFileName, MVVoiceModel::kMimeType, {{"busstype", MVVoiceModel::kBussType}},
        [duration = task.duration, success = task.successBlock, failure = task.failureBlock,
         done](const json& data, const std::optional<std::string>&) {
            auto voice = MVVoiceModel::modelFromResponseJSONDictionary(data);
            // A clip without an address would be a message that plays nothing.
            if (voice && voice->storedUrl && !voice->storedUrl->empty()) {
                // The recorded length, not the service's.
                voice->setDuration(duration);
                if (success)
                    success(voice);
            } else {
                failWithMessage(failure, localized(MVVoiceModel::kUploadFailedMessage));
            }
            done();
        },
        [failure = task.failureBlock, done](const QBError& error) {
            tellFailure(failure, error);
            done();
        });
}

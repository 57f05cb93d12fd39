/*
 * Turns chat operations into calls to the service and its JSON replies into message models.
 * Syncing gathers page after page into one list before the caller hears of it, while history
 * returns a single page for the caller to continue from. Both read messages from the reply's ent
 * part and persons from its ext part, and join them through one conversion. Deletions share a
 * helper that ignores the reply's data; sending and uploading are handed to the request manager.
 * Callbacks of the requests made here may be empty.
 */
#include "Chat/MVChatRequest.h"

#include "Chat/MVChatRequestManager.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "People/MVUserModel.h"
#include "platform/RunLoop.h"

#include <spdlog/spdlog.h>

#include <utility>

using nlohmann::json;

namespace {

// Chat requests go over the API's configured scheme like every other request.
constexpr bool kUseHttps = false;

// An error without a message reaches the caller as an empty string.
void fail(const MVChatRequest::Failure& failure, const QBError& error) {
    if (failure)
        failure(error.errMessage.value_or(""));
}

std::shared_ptr<QBRequestHandle> postIgnoringData(const std::string& suffix, const json& parameters,
                                                  MVChatRequest::Success success, MVChatRequest::Failure failure) {
    return MVHttpRequest::postWithSuffix(
        suffix, kUseHttps, parameters,
        [success = std::move(success)](const json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) { fail(failure, error); });
}

} // namespace

// Elements keep their order, but the result can be shorter than the array because unreadable ones
// are left out; anything but an array gives an empty list.
MVChatRequest::Messages MVChatRequest::messagesWithJsonArray(const json& array, const json& users) {
    Messages messages;
    if (!array.is_array())
        return messages;
    messages.reserve(array.size());
    for (const auto& element : array) {
        auto message = MVChatMessage::modelFromResponseJSONDictionary(element);
        if (!message) {
            spdlog::warn("chat: a reply element that is not a message was skipped");
            continue;
        }
        // The reply's persons are the current ones; what the message itself carried may be stale.
        message->peerUser = MVUserModel::userWithId(message->peerId, users);
        messages.push_back(std::move(message));
    }
    return messages;
}

void MVChatRequest::getMessagesWithLastReceiveMessageId(int64_t lastReceiveMessageId, SyncSuccess success,
                                                        Failure failure) {
    getMessagesWithArray({}, lastReceiveMessageId, 0, std::move(success), std::move(failure));
}

// Fetches one page and, from the page's callback, calls itself again with the list so far.
// Messages are delivered once, at the end; if a later page fails, the caller gets just the failure
// and the pages already gathered are dropped.
void MVChatRequest::getMessagesWithArray(Messages array, int64_t lastReceiveMessageId, int64_t beginMessageId,
                                         SyncSuccess success, Failure failure, int pagesFetched) {
    // Counted before the list is moved into the callback below, which would leave it empty.
    const auto beenGet = static_cast<int64_t>(array.size());
    // The callback takes copies of success and failure, since it may have to pass both on to the
    // next page.
    getMessagesWithLastReceiveMessageIdBeginMessageIdBeenGetCount(
        lastReceiveMessageId, beginMessageId, beenGet,
        [array = std::move(array), lastReceiveMessageId, beginMessageId, success, failure,
         pagesFetched](Messages page, bool more, int64_t next, int64_t maxRecordMessageId) mutable {
            const bool empty = page.empty();
            array.insert(array.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
            const int pages = pagesFetched + 1;
            // An empty page that does not move on would bring the same answer again.
            const bool stuck = empty && next <= beginMessageId;
            if (more && (stuck || pages >= kMaxSyncPages))
                spdlog::warn("chat sync: stopped after {} pages (the service kept asking for more)", pages);
            // With 40 messages held and a page of 20 that names 500 as next, the following request
            // carries beenget 60 and bmsgid 500.
            if (more && !stuck && pages < kMaxSyncPages) {
                getMessagesWithArray(std::move(array), lastReceiveMessageId, next, std::move(success),
                                     std::move(failure), pages);
                return;
            }
            // Stopping early also counts as success: what was gathered is delivered, with the
            // record id of the last page.
            if (success)
                success(std::move(array), maxRecordMessageId);
        },
        failure);
}

// Fetches one page; a full sync passes beginMessageId 0 for the first, then the bmsgid of the page
// before. The success callback also learns whether more is waiting and where to continue.
std::shared_ptr<QBRequestHandle> MVChatRequest::getMessagesWithLastReceiveMessageIdBeginMessageIdBeenGetCount(
    int64_t lastReceiveMessageId, int64_t beginMessageId, int64_t beenGetCount, PageSuccess success, Failure failure) {
    const json parameters = {
        {"max_msgid", lastReceiveMessageId}, {"bmsgid", beginMessageId}, {"beenget", beenGetCount}};
    return MVHttpRequest::postWithSuffix(
        "im/sync_msgs", kUseHttps, parameters,
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            const auto ent = dictionaryValueForKey(data, "ent");
            const auto users = arrayValueForKey(dictionaryValueForKey(data, "ext"), "users");
            auto messages = messagesWithJsonArray(arrayValueForKey(ent, "msgs"), users);
            if (success)
                success(std::move(messages), boolValueForKey(ent, "more"), int64ValueForKey(ent, "bmsgid"),
                        int64ValueForKey(ent, "max_record_msgid"));
        },
        [failure = std::move(failure)](const QBError& error) { fail(failure, error); });
}

std::shared_ptr<QBRequestHandle> MVChatRequest::getHistoryMessagesWithChatId(int64_t chatId, int64_t chatType,
                                                                             int64_t minRecordMessageId,
                                                                             HistorySuccess success, Failure failure) {
    json parameters = {{"ctype", chatType}, {"offset", minRecordMessageId}};
    // A single chat is named by the other person's id, any other type by its dialog id, and chatId
    // carries whichever applies.
    parameters[chatType == MVChatTypeSingle ? "touid" : "dialogid"] = chatId;
    return MVHttpRequest::postWithSuffix(
        "im/history/msgs", kUseHttps, parameters,
        [success = std::move(success)](const json& data, const std::optional<std::string>&) {
            const auto ent = dictionaryValueForKey(data, "ent");
            const auto users = arrayValueForKey(dictionaryValueForKey(data, "ext"), "users");
            auto messages = messagesWithJsonArray(arrayValueForKey(ent, "items"), users);
            if (success)
                success(std::move(messages), boolValueForKey(ent, "more"));
        },
        [failure = std::move(failure)](const QBError& error) { fail(failure, error); });
}

std::shared_ptr<QBRequestHandle> MVChatRequest::reportDeleteMessageWithMessageId(int64_t messageId, Success success,
                                                                                 Failure failure) {
    // Id 0 sends nothing and counts as deleted. Success is posted to the main run loop rather than
    // called from inside this function, and the null handle tells that no request was made.
    if (messageId == 0) {
        platform::RunLoop::main().post([success = std::move(success)] {
            if (success)
                success();
        });
        return nullptr;
    }
    return postIgnoringData("im/del/msg", {{"msgid", messageId}}, std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVChatRequest::reportDeleteMessagesWithDialogId(int64_t dialogId, Success success,
                                                                                 Failure failure) {
    return postIgnoringData("im/del/dialog", {{"dialogid", dialogId}}, std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVChatRequest::reportDeleteMessagesWithUserId(int64_t userId, Success success,
                                                                               Failure failure) {
    return postIgnoringData("im/del/sin/dialog", {{"touid", userId}}, std::move(success), std::move(failure));
}

// No handle comes back from this or the two uploads below: the shared manager makes the task, and
// the callbacks are moved to it.
void MVChatRequest::sendMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall, SendSuccess success,
                                Failure failure) {
    MVChatRequestManager::sharedManager()->createTaskWithMessageWithSendMessage(message, isFromCall, std::move(success),
                                                                                std::move(failure));
}

void MVChatRequest::uploadChatImageWitAssetUrl(const std::string& assetUrl, ImageSuccess success, Failure failure) {
    MVChatRequestManager::sharedManager()->createTaskWithAssetUrl(assetUrl, std::move(success), std::move(failure));
}

void MVChatRequest::uploadChatVoiceWitLocalUrl(const std::string& localUrl, int64_t duration, VoiceSuccess success,
                                               Failure failure) {
    MVChatRequestManager::sharedManager()->createTaskWithLocalUrl(localUrl, duration, std::move(success),
                                                                  std::move(failure));
}

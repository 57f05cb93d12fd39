#pragma once

#include "Chat/MVChatMessage.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class MVImageModel;
class MVVoiceModel;

// The chat core's calls to the service: the sync of new messages, the history of one conversation, deletion
// reports, and sending (through the send queues). Stateless; callbacks run on the main run loop, a failure
// hands on the error's message text, and either callback may be empty.
class MVChatRequest {
public:
    using Messages = std::vector<std::shared_ptr<MVChatMessage>>;
    using Success = std::function<void()>;
    using SyncSuccess = std::function<void(Messages messages, int64_t maxRecordMessageId)>;
    using PageSuccess =
        std::function<void(Messages messages, bool more, int64_t nextBeginMessageId, int64_t maxRecordMessageId)>;
    using HistorySuccess = std::function<void(Messages messages, bool more)>;
    using SendSuccess = std::function<void(int64_t dialogId, int64_t messageId, int64_t createTime)>;
    using ImageSuccess = std::function<void(const std::shared_ptr<MVImageModel>& image)>;
    using VoiceSuccess = std::function<void(const std::shared_ptr<MVVoiceModel>& voice)>;

    // A reply that keeps saying "more" would otherwise page for ever.
    static constexpr int kMaxSyncPages = 500;

    // One page of a sync as its caller gets it.
    struct SyncPage {
        Messages messages;
        int64_t maxRecordMessageId = 0;
        // A page larger than a reply may be could not be taken: every message up to this id was skipped, and
        // the position may move there. 0 when nothing was skipped.
        int64_t skippedThrough = 0;
    };
    // Answers whether the sync goes on; false ends it there, with no further call.
    using SyncPageHandler = std::function<bool(SyncPage page)>;
    using SyncDone = std::function<void(int64_t maxRecordMessageId)>;

    // The sync page by page: each page goes to the handler as it arrives, so no more than one is held. After
    // the last, done gets its max record id. A failed page ends the sync with failure; the pages before it
    // have been handed over. A page that does not advance ends the sync, as does the page cap.
    static void syncPagesWithLastReceiveMessageId(int64_t lastReceiveMessageId, SyncPageHandler page, SyncDone done,
                                                  MVErrorFailure failure);
    // Every page of new messages after the id, in reply order; the max record id of the last page. A failed
    // page fails the whole sync and drops what came before.
    static void getMessagesWithLastReceiveMessageId(int64_t lastReceiveMessageId, SyncSuccess success,
                                                    MVErrorFailure failure);
    // One step of the sync: the page at beginMessageId, then the following ones while the service has more.
    // pagesFetched counts the pages already in the list.
    static void getMessagesWithArray(Messages array, int64_t lastReceiveMessageId, int64_t beginMessageId,
                                     SyncSuccess success, MVErrorFailure failure, int pagesFetched = 0);
    // One sync page ("im/sync_msgs").
    static std::shared_ptr<QBRequestHandle>
    getMessagesWithLastReceiveMessageIdBeginMessageIdBeenGetCount(int64_t lastReceiveMessageId, int64_t beginMessageId,
                                                                  int64_t beenGetCount, PageSuccess success,
                                                                  MVErrorFailure failure);
    // Older messages of one conversation: a one-to-one chat by "touid", any other by "dialogid".
    static std::shared_ptr<QBRequestHandle> getHistoryMessagesWithChatId(int64_t chatId, int64_t chatType,
                                                                         int64_t minRecordMessageId,
                                                                         HistorySuccess success,
                                                                         MVErrorFailure failure);

    // A message without a service id never reached the service: nothing is sent and success follows.
    static std::shared_ptr<QBRequestHandle> reportDeleteMessageWithMessageId(int64_t messageId, Success success,
                                                                             MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> reportDeleteMessagesWithDialogId(int64_t dialogId, Success success,
                                                                             MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> reportDeleteMessagesWithUserId(int64_t userId, Success success,
                                                                           MVErrorFailure failure);

    // Queued on the send queues of MVChatRequestManager.
    static void sendMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall, SendSuccess success,
                            MVErrorFailure failure);
    static void uploadChatImageWitAssetUrl(const std::string& assetUrl, ImageSuccess success, MVErrorFailure failure);
    static void uploadChatVoiceWitLocalUrl(const std::string& localUrl, int64_t duration, VoiceSuccess success,
                                           MVErrorFailure failure);

    // The messages of a reply's list, each with its peer taken from the reply's persons (none when the id is
    // 0 or not among them). Elements that are not messages are skipped.
    static Messages messagesWithJsonArray(const nlohmann::json& array, const nlohmann::json& users);
};

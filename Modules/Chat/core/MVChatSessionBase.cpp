/*
 * Keeps the rows of one chat in memory and carries every change to them on to the local store, the
 * server requests and the watching delegates. Batches from the store, the server or a caller enter
 * through insertMessages, which filters and drops repeats; a message being sent is put at the end
 * by insertTimeTipIfNeededAndAddMessage. A send then goes through an upload where the content
 * needs one and through the request, and its outcome is shown by saveToDBAndRefreshUIWithMessage.
 * Paging backwards relies on two marks: storeCursor_ for the store and minRecordMessageId for the
 * server. The list belongs to the main loop, and requests hold the session weakly together with
 * the account generation of their start.
 */
#include "Chat/MVChatSessionBase.h"

#include "Chat/MVChatManager.h"
#include "Chat/MVChatRequest.h"
#include "Chat/MVTranslateRequest.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBImageAdditions.h"
#include "Base/QBAdditions/QBJSONAdditions.h"
#include "Base/Services/QBNotice.h"
#include "Funtion/Cache/MVCache.h"
#include "Funtion/Cache/WZDiskCache.h"
#include "Funtion/Photos/QBLAsset.h"
#include "Media/MVVoiceModel.h"
#include "People/MVUserInfoManager.h"
#include "WebImage/MVWebImageManager.h"

#include "platform/Dispatch.h"
#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <utility>

namespace {

// The account the chat state belongs to now. An answer to a request made under another account (signed out,
// and maybe in again, meanwhile) is dropped: the store now is the other account's.
uint64_t chatAccountGeneration() {
    return MVChatManager::sharedManager()->accountGeneration();
}

// The generation must be read before the request starts and captured by its handlers; read inside
// the answer, it would be compared with itself and always match. The text only names the dropped
// work in the log.
bool answerIsForThisAccount(uint64_t generation, const char* what) {
    if (chatAccountGeneration() == generation)
        return true;
    spdlog::debug("chat: a {} begun before the account changed is dropped", what);
    return false;
}

} // namespace

// With this default insertMessages keeps no row at all, so a concrete session has to answer true
// for the messages of its own chat.
bool MVChatSessionBase::isSessionMessage(const MVChatMessage&) const {
    MV_CHECK_MAIN_LOOP();
    return false;
}

// Hook for a row that is new or has changed. It is called for time tips as well as for messages,
// and for new rows only once they are in the list.
void MVChatSessionBase::messageChanged(const std::shared_ptr<MVChatMessage>&) {
    MV_CHECK_MAIN_LOOP();
}

// This entry point and the three after it do nothing by default. A concrete session builds the
// message for its kind of chat and hands it to sendTextMessage or to the overloads below that take
// a message block.
void MVChatSessionBase::sendTextWithContent(const std::string&, bool,
                                            const std::vector<std::shared_ptr<MVUserModel>>&) {
    MV_CHECK_MAIN_LOOP();
}

void MVChatSessionBase::sendVoiceWithLocalUrl(const std::string&, int64_t, bool) {
    MV_CHECK_MAIN_LOOP();
}

void MVChatSessionBase::sendImagesWithAssetArray(const Assets&, bool, Completion) {
    MV_CHECK_MAIN_LOOP();
}

void MVChatSessionBase::sendShareContent(const MVChatShareContent&) {
    MV_CHECK_MAIN_LOOP();
}

void MVChatSessionBase::addDelegate(const std::shared_ptr<MVChatSessionBaseDelegate>& delegate) {
    MV_CHECK_MAIN_LOOP();
    if (!delegate)
        return;
    // Adding a delegate twice moves it to the end instead of listing it twice, so it is told once
    // per change. The position matters: showFailureText asks the last one added first.
    removeDelegate(delegate.get());
    delegates_.push_back(delegate);
}

void MVChatSessionBase::removeDelegate(const MVChatSessionBaseDelegate* delegate) {
    MV_CHECK_MAIN_LOOP();
    // Entries whose delegate is gone are swept out here too, so adding or removing any delegate
    // also tidies the list.
    std::erase_if(delegates_, [&](const auto& weak) {
        auto strong = weak.lock();
        return !strong || strong.get() == delegate;
    });
}

MVChatTableHelper& MVChatSessionBase::chatTableHelper() {
    MV_CHECK_MAIN_LOOP();
    // Built on first use from the chatId() and chatType() of that moment, then reused.
    if (!chatTableHelper_)
        chatTableHelper_.emplace(chatId(), chatType());
    return *chatTableHelper_;
}

void MVChatSessionBase::notifyDelegates(bool shouldScrollToBottom) {
    // A delegate may remove itself while it is told.
    auto delegates = delegates_;
    // The round runs over the copy, so a delegate removed by an earlier one in the same round is
    // still told if it is alive. Locking keeps each delegate alive for the length of its call.
    for (const auto& weak : delegates)
        if (auto delegate = weak.lock())
            delegate->chatMessageListChangedWithShouldScrollToBottom(shouldScrollToBottom);
}

void MVChatSessionBase::postUpdateChatInfo(const std::shared_ptr<MVChatMessage>& message) {
    platform::NotificationCenter::defaultCenter().post(kMVChatSessionBaseUpdateChatInfoNotification, message);
}

bool MVChatSessionBase::isLastRow(const std::shared_ptr<MVChatMessage>& message) const {
    // Compares the pointer, not the content: an equal message held in another object is not the
    // last row.
    return !chatMessageList.empty() && chatMessageList.back() == message;
}

// ---- the list

bool MVChatSessionBase::containsMessage(const MVChatMessage& message) const {
    MV_CHECK_MAIN_LOOP();
    // Matches only messages sent from here that carry a local id. A received message, or one whose
    // localId is 0, gives false even when the list holds it.
    if (!message.isSend() || message.localId <= 0)
        return false;
    return chatMessageList.containsSentLocalId(message.localId);
}

std::shared_ptr<MVChatMessage> MVChatSessionBase::timeTipMessageWithMessage(const MVChatMessage& message,
                                                                            int64_t lastCreatedTime) const {
    MV_CHECK_MAIN_LOOP();
    // The gap must be larger than kTimeTipInterval; an equal gap gives no tip, nor does a message
    // older than lastCreatedTime. Callers pass 0 when no row comes before, which puts a tip above
    // the first message.
    if (message.createTime - lastCreatedTime > kTimeTipInterval)
        return MVChatMessage::initLocalTimeTipMessageWithCreatedTime(message.createTime);
    return nullptr;
}

MVChatSessionBase::Messages MVChatSessionBase::addTimeTipInMessages(const Messages& messages,
                                                                    int64_t lastCreatedTime) const {
    MV_CHECK_MAIN_LOOP();
    // Each message is measured against the one just before it, not against the last tip. Were the
    // interval 300, times 1000, 1200 and 1600 after a reference of 0 would get tips above 1000 and
    // 1600, while a steady run of messages 250 apart would get none after its first.
    Messages rows;
    // At worst every message brings its own tip, hence twice the size.
    rows.reserve(messages.size() * 2);
    for (const auto& message : messages) {
        if (auto tip = timeTipMessageWithMessage(*message, lastCreatedTime))
            rows.push_back(std::move(tip));
        rows.push_back(message);
        lastCreatedTime = message->createTime;
    }
    return rows;
}

void MVChatSessionBase::insertMessages(const Messages& messages, bool isAtTail) {
    // The batch must come oldest first, since it is neither sorted here nor merged by time with
    // the rows already shown. Delegates are not told from here; that is left to the caller.
    MV_CHECK_MAIN_LOOP();
    Messages kept;
    // The batch's own repeats are caught as the list's are.
    MVChatMessageList keptIndex;
    for (const auto& message : messages) {
        if (!message || !isSessionMessage(*message))
            continue;
        if (chatMessageList.containsEqual(*message) || keptIndex.containsEqual(*message))
            continue;
        keptIndex.push_back(message);
        // The smallest service id seen, where 0 means none yet. Messages without a service id are
        // passed over. Ids 40, 55 and 12 leave it at 40, 40 and then 12, and the next history
        // request asks from 11 down.
        if (message->messageId > 0 && (minRecordMessageId == 0 || minRecordMessageId > message->messageId))
            minRecordMessageId = message->messageId;
        kept.push_back(message);
    }
    if (kept.empty())
        return;
    // Only rows added after existing ones have a row above them to measure from. A page put at the
    // top starts from 0 and so begins with a tip.
    const int64_t reference = isAtTail && !chatMessageList.empty() ? chatMessageList.back()->createTime : 0;
    auto rows = addTimeTipInMessages(kept, reference);
    if (isAtTail) {
        chatMessageList.append(rows);
    } else {
        chatMessageList.insert(0, rows);
        // The row that used to be first now has older rows above it, so its tip, worked out with
        // nothing above, has to be judged again at the seam.
        mendTimeTipAt(rows.size());
    }
    // Told only after the whole batch and the mended seam are in place, so a handler that looks at
    // the list sees its final order.
    for (const auto& row : rows)
        messageChanged(row);
}

void MVChatSessionBase::mendTimeTipAt(size_t index) {
    // A seam needs a row on both sides; at index 0 or past the end there is nothing to mend.
    if (index == 0 || index >= chatMessageList.size())
        return;
    // With an interval of 300, if the older page ends at 1000 and the old first message is from
    // 1100, its tip is removed; from 1500 the tip stays, and if there was none one is inserted.
    const int64_t previous = chatMessageList[index - 1]->createTime;
    auto& first = chatMessageList[index];
    if (first->localType == MVChatMessageLocalTypeTimeTip) {
        // The tip heads the next row; it stays only when that row is still far enough from the rows above.
        if (index + 1 < chatMessageList.size() && !timeTipMessageWithMessage(*chatMessageList[index + 1], previous))
            chatMessageList.erase(index);
    } else if (auto tip = timeTipMessageWithMessage(*first, previous)) {
        chatMessageList.insert(index, {tip});
        messageChanged(tip);
    }
}

void MVChatSessionBase::noteOlderStoredRows(const Messages& rows) {
    for (const auto& row : rows) {
        // Time tips and messages not yet stored have no dbId and cannot mark a place in the store.
        if (!row || row->dbId <= 0)
            continue;
        // The pair orders by time first and by dbId among equal times, so (1000, 7) comes before
        // (1000, 9). Paging by time alone could skip or repeat rows that share a createTime across
        // two pages.
        const std::pair<int64_t, int64_t> key{row->createTime, row->dbId};
        // The cursor only moves back in time, so newer rows passed in later leave it where it is.
        if (!storeCursor_ || key < *storeCursor_)
            storeCursor_ = key;
    }
}

void MVChatSessionBase::addMessages(const Messages& messages) {
    MV_CHECK_MAIN_LOOP();
    insertMessages(messages, true);
    // Delegates are told, and asked to scroll to the bottom, even when every message in the batch
    // was dropped.
    notifyDelegates(true);
}

void MVChatSessionBase::loadMessagesFromLocalWithLocalHasMore(bool& hasMore) {
    MV_CHECK_MAIN_LOOP();
    if (!storeCursor_) {
        // Nothing read from the store yet: the rows shown, if any, came in at the end since, so the oldest
        // stored one of them is where the store's older rows begin.
        noteOlderStoredRows(chatMessageList);
    }
    Messages page;
    // The cursor, once set, is exact to the row. Without it an empty list asks with time 0, and a
    // list holding no stored row falls back to the time of its first row.
    if (storeCursor_)
        page = chatTableHelper().loadMessagesBeforeTime(storeCursor_->first, storeCursor_->second, hasMore);
    else if (chatMessageList.empty())
        page = chatTableHelper().loadMessagesWithLastTime(0, hasMore);
    else
        page = chatTableHelper().loadMessagesWithLastTime(chatMessageList.front()->createTime, hasMore);
    // The cursor is moved by the page as read, before insertMessages drops anything. A page made
    // up wholly of rows already shown therefore still takes the next load further back instead of
    // reading the same page again.
    noteOlderStoredRows(page);
    insertMessages(page, false);
}

void MVChatSessionBase::loadHistoryMessagesFromLocal() {
    MV_CHECK_MAIN_LOOP();
    // Starts as false, so older rows are promised only when the store says so.
    bool hasMore = false;
    loadMessagesFromLocalWithLocalHasMore(hasMore);
    localHasMore = hasMore;
}

bool MVChatSessionBase::hasMore() const {
    MV_CHECK_MAIN_LOOP();
    // The server's state counts once the store has run out, in the same order in which
    // loadHistoryMessagesFromServerIfNeededWithCompletion uses the two sources.
    return localHasMore || MVChatManager::sharedManager()->serverHasMoreWithChatId(chatId(), chatType());
}

void MVChatSessionBase::loadHistoryMessagesFromServerIfNeededWithCompletion(Completion completion) {
    MV_CHECK_MAIN_LOOP();
    // The store comes first, and the server is asked only when this page was the last one there
    // and the server is not known to be empty. In the other cases completion runs before this
    // method returns.
    loadHistoryMessagesFromLocal();
    if (localHasMore || !MVChatManager::sharedManager()->serverHasMoreWithChatId(chatId(), chatType())) {
        if (completion)
            completion();
        return;
    }
    // Worked out after the local load, because that page may have lowered minRecordMessageId. A
    // lowest id of 12 asks from 11, and with no id known the request asks from 0.
    const int64_t below = minRecordMessageId >= 1 ? minRecordMessageId - 1 : 0;
    const int64_t chatId = this->chatId();
    const int64_t chatType = this->chatType();
    // The manager's account at the time of asking: an answer that lands after an account change is dropped.
    const uint64_t generation = MVChatManager::sharedManager()->accountGeneration();
    MVChatRequest::getHistoryMessagesWithChatId(
        chatId, chatType, below,
        [weak = weakSelf(), completion = std::move(completion), chatId, chatType,
         generation](MVChatRequest::Messages messages, bool more) {
            auto manager = MVChatManager::sharedManager();
            if (manager->accountGeneration() != generation)
                return;
            // The users, the store and the server's empty mark are brought up to date even if the
            // session has gone meanwhile; only the list needs it alive.
            for (const auto& message : messages)
                if (message && message->peerUser)
                    MVUserInfoManager::sharedManager()->updateUser(*message->peerUser);
            auto added = MVChatTableHelper::addMessages(messages);
            // insertMessages takes the order as given, and both the time tips and the place of
            // each row depend on it.
            MVChatMessage::sortMessages(added);
            if (auto self = weak.lock()) {
                // They are older than every stored row read: the store has nothing more before them.
                self->noteOlderStoredRows(added);
                self->insertMessages(added, false);
            }
            // Kept in the manager by chat, so hasMore() turns false as soon as the store has
            // nothing more either.
            if (!more)
                manager->setServerEmptyWithChatId(chatId, chatType);
            if (completion)
                completion();
        },
        nullptr);
}

void MVChatSessionBase::deleteMessage(const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    if (!message)
        return;
    // The store and the server are told whether or not the message is in the list. No handler is
    // passed for the report, so its result changes nothing here.
    MVChatTableHelper::deleteMessage(message);
    MVChatRequest::reportDeleteMessageWithMessageId(message->messageId, nullptr, nullptr);
    auto it = std::ranges::find(chatMessageList, message);
    if (it != chatMessageList.end()) {
        auto index = static_cast<size_t>(it - chatMessageList.begin());
        // The tip above goes together with its message. For a message at 5 with a tip at 4,
        // erasing 4 moves the message to 4, and the lowered index then points at it; without the
        // decrement the next erase would hit the row after it.
        if (index > 0 && chatMessageList[index - 1]->localType == MVChatMessageLocalTypeTimeTip)
            chatMessageList.erase(--index);
        chatMessageList.erase(index);
    }
    notifyDelegates(false);
}

void MVChatSessionBase::insertTimeTipIfNeededAndAddMessage(const std::shared_ptr<MVChatMessage>& message) {
    // The message must not be null. Unlike insertMessages, nothing is filtered or checked for
    // repeats, so a message may be passed here once only; delegates are told later by the caller.
    MV_CHECK_MAIN_LOOP();
    // Live group rows get no time tips on this path.
    if (message->chatType != MVChatTypeLiveGroup) {
        const int64_t reference = chatMessageList.empty() ? 0 : chatMessageList.back()->createTime;
        if (auto tip = timeTipMessageWithMessage(*message, reference)) {
            chatMessageList.push_back(tip);
            messageChanged(tip);
        }
    }
    chatMessageList.push_back(message);
    messageChanged(message);
}

// ---- sending

void MVChatSessionBase::saveToDBAndRefreshUIWithMessage(const std::shared_ptr<MVChatMessage>& message,
                                                        bool shouldScrollToBottom) {
    // Common end of every change to a message: the index, the store, the row, then the delegates.
    // Delegates come last so that they find the stored and indexed state.
    MV_CHECK_MAIN_LOOP();
    // A sent message has its service id now.
    chatMessageList.reindex(*message);
    // Live group messages stay in memory and are not written to the store from here.
    if (message->chatType != MVChatTypeLiveGroup) {
        const int64_t dbId = MVChatTableHelper::addMessage(message);
        // Only a positive id is taken over; any other result leaves the message with the id it
        // had.
        if (dbId > 0)
            message->dbId = dbId;
    }
    messageChanged(message);
    notifyDelegates(shouldScrollToBottom);
}

void MVChatSessionBase::showFailureText(const std::string& text) {
    // An empty text shows nothing, which lets markFailed mark a row without a notice.
    if (text.empty())
        return;
    // Several screens may watch one session (a chat under a call): the one on top shows it, once.
    auto delegates = delegates_;
    // Goes from the last added to the first and stops at the first delegate that answers true. The
    // general notice appears only when none of them took the text.
    for (auto it = delegates.rbegin(); it != delegates.rend(); ++it)
        if (auto delegate = it->lock(); delegate && delegate->chatSessionShowFailureText(text))
            return;
    QBNotice::showText(text);
}

void MVChatSessionBase::markFailed(const std::shared_ptr<MVChatMessage>& message, const std::string& text) {
    showFailureText(text);
    // The row stays in the list and in the store as failed, so it can be passed to resendMessage.
    message->sendStatus = MVChatSendStatusFailed;
    saveToDBAndRefreshUIWithMessage(message, false);
}

void MVChatSessionBase::sendTextMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall) {
    MV_CHECK_MAIN_LOOP();
    if (!message)
        return;
    // The row is listed and stored before the request goes out, so the message has its place and,
    // where it is stored, its dbId by the time an answer arrives.
    insertTimeTipIfNeededAndAddMessage(message);
    saveToDBAndRefreshUIWithMessage(message, true);
    sendMessage(message, isFromCall);
    postUpdateChatInfo(message);
}

void MVChatSessionBase::sendMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall) {
    MV_CHECK_MAIN_LOOP();
    // A first send takes the service's time in place of the device's.
    sendMessageKeepingTime(message, isFromCall, false);
}

void MVChatSessionBase::sendMessageKeepingTime(const std::shared_ptr<MVChatMessage>& message, bool isFromCall,
                                               bool keepTime) {
    // The session may go while the request waits; the answer still reaches the message and the store.
    auto weak = weakSelf();
    const uint64_t generation = chatAccountGeneration();
    MVChatRequest::sendMessage(
        message, isFromCall,
        [weak, message, keepTime, generation](int64_t dialogId, int64_t messageId, int64_t createTime) {
            if (!answerIsForThisAccount(generation, "send"))
                return;
            message->dialogId = dialogId;
            message->messageId = messageId;
            // A resend keeps the time it was written at, but never one after the service took it: a device
            // clock running ahead would otherwise sort the answers to it before it, for good.
            if (!keepTime || (createTime > 0 && message->createTime > createTime))
                message->createTime = createTime;
            message->sendStatus = MVChatSendStatusSent;
            if (auto self = weak.lock())
                self->saveToDBAndRefreshUIWithMessage(message, false);
        },
        [weak, message, generation](const QBError& error) {
            if (!answerIsForThisAccount(generation, "send"))
                return;
            if (auto self = weak.lock())
                self->markFailed(message, error.errMessage.value_or(""));
        });
}

std::shared_ptr<MVVoiceModel> MVChatSessionBase::voiceToCacheWithLocalUrl(const std::string& localUrl,
                                                                          int64_t duration) {
    MV_CHECK_MAIN_LOOP();
    // The time with its fraction: unique per recording, and a valid address text.
    char key[64];
    // Six decimals are always written, so 12.5 gives "12.500000", and the buffer size bounds the
    // text.
    std::snprintf(key, sizeof key, "%.6f", platform::RunLoop::main().now());
    MVCache::sharedCache()->setVoiceFile(localUrl, std::string(key));
    return MVVoiceModel::initWithCacheKey(key, duration);
}

void MVChatSessionBase::sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration, bool isFromCall,
                                              const VoiceMessageBlock& messageBlock) {
    MV_CHECK_MAIN_LOOP();
    auto voice = voiceToCacheWithLocalUrl(localUrl, duration);
    // Without a block, or when the block gives no message, the send ends here, with the recording
    // already in the cache but no row added.
    auto message = messageBlock ? messageBlock(voice) : nullptr;
    if (!message)
        return;
    insertTimeTipIfNeededAndAddMessage(message);
    // The row appears before the upload starts, so the user sees the message while the file is
    // still on its way.
    saveToDBAndRefreshUIWithMessage(message, true);
    postUpdateChatInfo(message);
    uploadVoiceAndSend(message, isFromCall, false);
}

void MVChatSessionBase::uploadVoiceAndSend(const std::shared_ptr<MVChatMessage>& message, bool isFromCall,
                                           bool keepTime) {
    auto voice = message->mvVoice();
    // The file is found by the cache key set when recording ended. If the voice or its file is
    // gone there is nothing to upload, and the row is marked failed without a text.
    const auto file = voice ? MVCache::sharedCache()->voiceFileURLWithForCacheKey(voice->cacheKey()) : std::nullopt;
    if (!voice || !file) {
        markFailed(message, {});
        return;
    }
    auto weak = weakSelf();
    const uint64_t generation = chatAccountGeneration();
    MVChatRequest::uploadChatVoiceWitLocalUrl(
        file->string(), voice->duration,
        [weak, message, isFromCall, keepTime, generation](const std::shared_ptr<MVVoiceModel>& uploaded) {
            auto self = weak.lock();
            if (!self || !uploaded || !answerIsForThisAccount(generation, "voice upload"))
                return;
            // The uploaded voice's description replaces the local one and is saved before the
            // send, so the stored row already carries it if the send then fails. An answer without
            // a dictionary gives an empty object.
            message->content = toJsonString(uploaded->responseJSONDictionary().value_or(nlohmann::json::object()));
            self->saveToDBAndRefreshUIWithMessage(message, false);
            self->sendMessageKeepingTime(message, isFromCall, keepTime);
        },
        [weak, message, generation](const QBError& error) {
            if (!answerIsForThisAccount(generation, "voice upload"))
                return;
            if (auto self = weak.lock())
                self->markFailed(message, error.errMessage.value_or(""));
        });
}

std::shared_ptr<MVImageModel> MVChatSessionBase::imageToCacheWithAsset(const QBLAsset& asset) {
    MV_CHECK_MAIN_LOOP();
    // Main loop entry: it fetches the shared cache here, while the overload below is handed one
    // and can therefore run on a worker.
    return imageToCacheWithAsset(asset, MVWebImageManager::sharedManager()->diskCache());
}

std::shared_ptr<MVImageModel> MVChatSessionBase::imageToCacheWithAsset(const QBLAsset& asset,
                                                                       const std::shared_ptr<WZDiskCache>& cache) {
    const auto key = asset.localUrl();
    if (!key)
        return nullptr;
    std::optional<std::string> jpeg;
    {
        // Only one full-resolution picture is held at a time: it goes at the end of this block.
        auto full = asset.fullResolutionImage();
        if (!full)
            return nullptr;
        // The narrow side is what gets limited, so a long picture keeps a readable width. If
        // scaling fails, no message is made for this asset.
        auto reduced = UIImageQBAdditions::scaleImageNarrowSideMaxWidth(full, kImageNarrowSide);
        jpeg = reduced ? reduced->jpegData(kImageQuality) : std::nullopt;
    }
    if (!jpeg)
        return nullptr;
    // Decoding the new JPEG shows that it can be read and gives the pixel size after scaling,
    // which differs from the original's when the picture was reduced.
    auto decoded = ui::Image::decode(*jpeg);
    if (!decoded)
        return nullptr;
    // Stored under the asset's own address, the key by which uploadImageAndSend looks the bytes up
    // again.
    if (cache)
        cache->setRaw(*jpeg, MVWebImageManager::cacheKeyForURL(*key));
    return MVImageModel::initWithLocalUrl(key, decoded->pixelWidth(), decoded->pixelHeight());
}

void MVChatSessionBase::sendImagesWithAssetArray(const Assets& assets, bool isFromCall, ImageMessageBlock messageBlock,
                                                 Completion completion) {
    MV_CHECK_MAIN_LOOP();
    // Nothing to prepare, so completion runs at once and no spinner is shown.
    if (assets.empty()) {
        if (completion)
            completion();
        return;
    }
    // Over the window while the pictures are prepared.
    QBNotice::showSpinner();
    auto weak = weakSelf();
    // The shared image manager belongs to the main loop: the worker is handed its cache.
    auto cache = MVWebImageManager::sharedManager()->diskCache();
    const uint64_t generation = chatAccountGeneration();
    platform::DispatchQueue::global()->async([weak, assets, isFromCall, cache, generation,
                                              messageBlock = std::move(messageBlock),
                                              completion = std::move(completion)] {
        for (const auto& asset : assets) {
            // The session is held for one picture at a time. Once it is gone the remaining assets
            // are skipped, yet the closing block still runs.
            auto self = weak.lock();
            if (!self || !asset)
                continue;
            auto image = self->imageToCacheWithAsset(*asset, cache);
            // The block runs on the worker, so it must not touch anything that belongs to the main
            // loop.
            auto message = image && messageBlock ? messageBlock(image) : nullptr;
            // Let go before waiting for the main loop, so the worker does not keep the session
            // alive during the wait.
            self.reset();
            if (!message)
                continue;
            // Waiting for each row keeps the pictures in the order of the array and lets the
            // worker load the next one only after this one is listed. This must stay off the main
            // loop, which would otherwise wait for itself.
            platform::DispatchQueue::mainQueue()->sync([weak, message, isFromCall, generation] {
                auto self = weak.lock();
                if (!self || !answerIsForThisAccount(generation, "picture"))
                    return;
                self->insertTimeTipIfNeededAndAddMessage(message);
                // Stored directly rather than through saveToDBAndRefreshUIWithMessage, so
                // delegates are not told for every picture; the closing block tells them once for
                // the batch.
                if (message->chatType != MVChatTypeLiveGroup) {
                    const int64_t dbId = MVChatTableHelper::addMessage(message);
                    if (dbId > 0)
                        message->dbId = dbId;
                }
                self->uploadImageAndSend(message, isFromCall, false);
            });
        }
        // Queued after the last picture's block has finished, so every row is in the list by now.
        // The spinner is hidden and completion called even without a session, because both were
        // promised before the work began.
        platform::DispatchQueue::mainQueue()->async([weak, completion] {
            if (auto self = weak.lock(); self && !self->chatMessageList.empty()) {
                self->notifyDelegates(true);
                self->postUpdateChatInfo(self->chatMessageList.back());
            }
            QBNotice::hideSpinner();
            if (completion)
                completion();
        });
    });
}

void MVChatSessionBase::uploadImageAndSend(const std::shared_ptr<MVChatMessage>& message, bool isFromCall,
                                           bool keepTime) {
    auto image = message->mvImage();
    const auto assetUrl = image ? image->oriUrl : std::nullopt;
    // Without an address there is nothing to upload; the row is marked failed and no text is
    // shown.
    if (!assetUrl) {
        markFailed(message, {});
        return;
    }
    auto weak = weakSelf();
    const uint64_t generation = chatAccountGeneration();
    MVChatRequest::uploadChatImageWitAssetUrl(
        *assetUrl,
        [weak, message, isFromCall, keepTime, assetUrl, generation](const std::shared_ptr<MVImageModel>& uploaded) {
            auto self = weak.lock();
            if (!self || !uploaded || !answerIsForThisAccount(generation, "picture upload"))
                return;
            // The row shows at once under its new addresses: the local copy fills their cache entries.
            if (auto cache = MVWebImageManager::sharedManager()->diskCache()) {
                if (auto bytes = cache->rawForKey(MVWebImageManager::cacheKeyForURL(*assetUrl))) {
                    // The same bytes serve as thumbnail and as original, so neither needs a
                    // download. An address that is absent or empty is passed over.
                    for (const auto& url : {uploaded->thumbUrl, uploaded->oriUrl})
                        if (url && !url->empty())
                            cache->setRaw(*bytes, MVWebImageManager::cacheKeyForURL(*url));
                }
            }
            message->content = toJsonString(uploaded->responseJSONDictionary().value_or(nlohmann::json::object()));
            // Saved before the send for the same reason as a voice: the row already describes the
            // uploaded picture if the request fails.
            self->saveToDBAndRefreshUIWithMessage(message, false);
            self->sendMessageKeepingTime(message, isFromCall, keepTime);
        },
        [weak, message, generation](const QBError& error) {
            if (!answerIsForThisAccount(generation, "picture upload"))
                return;
            if (auto self = weak.lock())
                self->markFailed(message, error.errMessage.value_or(""));
        });
}

void MVChatSessionBase::resendMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall) {
    MV_CHECK_MAIN_LOOP();
    if (!message)
        return;
    // The row keeps its place: no new row and no time tip are added, and keepTime is true on every
    // path below so that its written time stays.
    message->sendStatus = MVChatSendStatusSending;
    saveToDBAndRefreshUIWithMessage(message, false);
    if (message->messageType == MVChatMessageTypeImage) {
        // A picture that is still local never finished its upload and starts from there. One
        // already uploaded falls through to the plain request and is not uploaded twice. Voices
        // follow the same rule.
        if (auto image = message->mvImage(); image && image->isLocal()) {
            uploadImageAndSend(message, isFromCall, true);
            return;
        }
    }
    if (message->messageType == MVChatMessageTypeVoice) {
        if (auto voice = message->mvVoice(); voice && voice->isLocal()) {
            uploadVoiceAndSend(message, isFromCall, true);
            return;
        }
    }
    sendMessageKeepingTime(message, isFromCall, true);
}

// ---- marks

void MVChatSessionBase::translateContentWithMessage(const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    // isTranslating does two jobs: it stops a second request while one runs, and clearing it makes
    // a late answer void.
    if (!message || message->messageType != MVChatMessageTypeText || message->isTranslating)
        return;
    // Taken before the request and used again for the answer: if the message was the last row at
    // the start, the list scrolls so that the text growing below it stays in view.
    const bool last = isLastRow(message);
    message->isTranslating = true;
    // The waiting state is only shown, not saved; the store is written when the answer comes.
    messageChanged(message);
    notifyDelegates(last);
    auto weak = weakSelf();
    const uint64_t generation = chatAccountGeneration();
    MVTranslateRequest::translateWithText(
        message->content.value_or(""), MVAppConfigManager::sharedManager()->translateLanguageKey().value_or(""),
        [weak, message, last, generation](const std::string& text) {
            auto self = weak.lock();
            // Hidden meanwhile: the late answer is dropped.
            if (!self || !message->isTranslating || !answerIsForThisAccount(generation, "translation"))
                return;
            message->translatedText = text;
            message->isShowTranslatedText = true;
            message->isTranslating = false;
            self->saveToDBAndRefreshUIWithMessage(message, last);
        },
        [weak, message, last, generation](const QBError& error) {
            auto self = weak.lock();
            if (!self || !message->isTranslating || !answerIsForThisAccount(generation, "translation"))
                return;
            self->showFailureText(error.errMessage.value_or(""));
            // Only the waiting mark is cleared, so a translation from an earlier request stays as
            // it was.
            message->isTranslating = false;
            self->saveToDBAndRefreshUIWithMessage(message, last);
        });
}

void MVChatSessionBase::hideTranslatedTextWithMessage(const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    if (!message || message->messageType != MVChatMessageTypeText)
        return;
    message->isShowTranslatedText = false;
    // Clearing the mark also cancels a request under way, as its answer checks it first. The
    // translated text itself is kept.
    message->isTranslating = false;
    saveToDBAndRefreshUIWithMessage(message, false);
}

void MVChatSessionBase::readVoiceMessage(const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    // A second call returns before the store is written or the delegates are told. The message's
    // type is not checked here.
    if (!message || message->isRead())
        return;
    message->setIsRead(true);
    saveToDBAndRefreshUIWithMessage(message, false);
}

void MVChatSessionBase::hasAppendNoteTextMessage(const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    // Works once per message, as with the read mark: the flag is set, stored and shown, and later
    // calls do nothing.
    if (!message || message->isAppendNote())
        return;
    message->setIsAppendNote(true);
    saveToDBAndRefreshUIWithMessage(message, false);
}

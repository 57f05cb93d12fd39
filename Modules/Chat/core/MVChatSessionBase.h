#pragma once

#include "Chat/MVChatMessage.h"
#include "Chat/MVChatMessageList.h"
#include "Chat/MVChatShareContent.h"
#include "Chat/MVChatTableHelper.h"

#include "People/MVUserModel.h"

#include "platform/MainLoopChecker.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class MVImageModel;
class MVVoiceModel;
class QBLAsset;
class WZDiskCache;

// Posted with the message a session has just sent; the chat manager files it into the conversation list.
inline constexpr char kMVChatSessionBaseUpdateChatInfoNotification[] = "MVChatSessionBaseUpdateChatInfoNotification";

class MVChatSessionBaseDelegate {
public:
    virtual ~MVChatSessionBaseDelegate() = default;
    // The list or a row of it changed; the flag says whether the screen should follow the end of the list.
    virtual void chatMessageListChangedWithShouldScrollToBottom(bool shouldScrollToBottom) = 0;
    // A send, an upload or a translation failed with this text for the user. Answers whether it was shown: the
    // newest delegate is asked first, and the shell's notice shows what no delegate showed.
    virtual bool chatSessionShowFailureText(const std::string& /*text*/) { return false; }
};

// One open conversation in memory: its rows with their local time tips, paging from the store and then the
// service, and every change made to it. Which messages belong to it and how an outgoing message is built are
// the subclasses' choice. Main run loop only, except the image preparation of an image send.
class MVChatSessionBase : public std::enable_shared_from_this<MVChatSessionBase> {
public:
    using Messages = std::vector<std::shared_ptr<MVChatMessage>>;
    using Assets = std::vector<std::shared_ptr<QBLAsset>>;
    using Completion = std::function<void()>;
    using VoiceMessageBlock = std::function<std::shared_ptr<MVChatMessage>(const std::shared_ptr<MVVoiceModel>&)>;
    using ImageMessageBlock = std::function<std::shared_ptr<MVChatMessage>(const std::shared_ptr<MVImageModel>&)>;

    // Rows more than this many seconds after the previous row get a time tip before them.
    static constexpr int64_t kTimeTipInterval = 300;
    // Picked images are reduced before they are cached and uploaded.
    static constexpr double kImageNarrowSide = 800;
    static constexpr double kImageQuality = 0.5;

    MVChatSessionBase() = default;
    virtual ~MVChatSessionBase() = default;
    MVChatSessionBase(const MVChatSessionBase&) = delete;
    MVChatSessionBase& operator=(const MVChatSessionBase&) = delete;

    // ---- the subclasses' answers

    virtual bool isSessionMessage(const MVChatMessage& message) const;
    virtual int64_t chatId() const { return 0; }
    virtual int64_t chatType() const { return 0; }
    // Called for every row added to the list or changed.
    virtual void messageChanged(const std::shared_ptr<MVChatMessage>& message);
    virtual void sendTextWithContent(const std::string& content, bool isFromCall,
                                     const std::vector<std::shared_ptr<MVUserModel>>& atUsers);
    virtual void sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration, bool isFromCall);
    virtual void sendImagesWithAssetArray(const Assets& assets, bool isFromCall, Completion completion);
    virtual void sendShareContent(const MVChatShareContent& content);
    // The common send: append with its tip, store, queue the request, tell the conversation list.
    virtual void sendTextMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall);

    // ---- fields

    bool forbidBadgeIncrease = false;
    bool localHasMore = false;
    int64_t minRecordMessageId = 0;
    // Changed only through its own operations, which keep its index of ids.
    MVChatMessageList chatMessageList;

    const std::vector<std::weak_ptr<MVChatSessionBaseDelegate>>& delegates() const { return delegates_; }
    // Adds at the end; one already there moves to the end.
    void addDelegate(const std::shared_ptr<MVChatSessionBaseDelegate>& delegate);
    void removeDelegate(const MVChatSessionBaseDelegate* delegate);
    MVChatTableHelper& chatTableHelper();

    // ---- the list

    // One of my messages sent from this device (matched by local id) is in the list.
    bool containsMessage(const MVChatMessage& message) const;
    void insertMessages(const Messages& messages, bool isAtTail);
    // Synced messages: inserted at the tail and announced.
    void addMessages(const Messages& messages);
    void loadMessagesFromLocalWithLocalHasMore(bool& hasMore);
    void loadHistoryMessagesFromLocal();
    // The next older page, from the store while it has more, then from the service until it says no more.
    // The completion does not run when the service request fails.
    void loadHistoryMessagesFromServerIfNeededWithCompletion(Completion completion);
    bool hasMore() const;
    void deleteAllMessages() {
        MV_CHECK_MAIN_LOOP();
        chatMessageList.clear();
        storeCursor_.reset();
    }
    void deleteMessage(const std::shared_ptr<MVChatMessage>& message);

    std::shared_ptr<MVChatMessage> timeTipMessageWithMessage(const MVChatMessage& message,
                                                             int64_t lastCreatedTime) const;
    Messages addTimeTipInMessages(const Messages& messages, int64_t lastCreatedTime) const;
    void insertTimeTipIfNeededAndAddMessage(const std::shared_ptr<MVChatMessage>& message);

    // ---- sending

    void sendVoiceWithLocalUrl(const std::string& localUrl, int64_t duration, bool isFromCall,
                               const VoiceMessageBlock& messageBlock);
    void sendImagesWithAssetArray(const Assets& assets, bool isFromCall, ImageMessageBlock messageBlock,
                                  Completion completion);
    std::shared_ptr<MVVoiceModel> voiceToCacheWithLocalUrl(const std::string& localUrl, int64_t duration);
    // Main run loop; a worker passes the image cache it was handed there.
    std::shared_ptr<MVImageModel> imageToCacheWithAsset(const QBLAsset& asset);
    // Any thread: the worker's form.
    std::shared_ptr<MVImageModel> imageToCacheWithAsset(const QBLAsset& asset,
                                                        const std::shared_ptr<WZDiskCache>& cache);
    void sendMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall);
    void saveToDBAndRefreshUIWithMessage(const std::shared_ptr<MVChatMessage>& message, bool shouldScrollToBottom);
    // Keeps the row's place, local id and creation time; uploads a still-local image or clip first.
    void resendMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall);

    // ---- marks

    void translateContentWithMessage(const std::shared_ptr<MVChatMessage>& message);
    void hideTranslatedTextWithMessage(const std::shared_ptr<MVChatMessage>& message);
    void readVoiceMessage(const std::shared_ptr<MVChatMessage>& message);
    void hasAppendNoteTextMessage(const std::shared_ptr<MVChatMessage>& message);

protected:
    void notifyDelegates(bool shouldScrollToBottom);
    void postUpdateChatInfo(const std::shared_ptr<MVChatMessage>& message);
    bool isLastRow(const std::shared_ptr<MVChatMessage>& message) const;
    void markFailed(const std::shared_ptr<MVChatMessage>& message, const std::string& text);
    // To the newest delegate that shows it, else to the shell's notice; an empty text shows nothing.
    void showFailureText(const std::string& text);
    void uploadImageAndSend(const std::shared_ptr<MVChatMessage>& message, bool isFromCall, bool keepTime);
    void uploadVoiceAndSend(const std::shared_ptr<MVChatMessage>& message, bool isFromCall, bool keepTime);
    void sendMessageKeepingTime(const std::shared_ptr<MVChatMessage>& message, bool isFromCall, bool keepTime);
    std::weak_ptr<MVChatSessionBase> weakSelf() { return weak_from_this(); }

private:
    // Moves the store cursor to the oldest of the rows (by time, then row id) that have a row id.
    void noteOlderStoredRows(const Messages& rows);
    // After rows went in before the first row: that row keeps its time tip, or gets one, only as the rows
    // above it now ask.
    void mendTimeTipAt(size_t index);

    std::vector<std::weak_ptr<MVChatSessionBaseDelegate>> delegates_;
    // The oldest stored row read so far as (createTime, row id): the next page starts strictly before it, so
    // no row comes twice and rows sharing one second never stall the paging.
    std::optional<std::pair<int64_t, int64_t>> storeCursor_;
    std::optional<MVChatTableHelper> chatTableHelper_;
};

#pragma once

#include "Chat/MVChatHooks.h"
#include "Chat/MVChatSessionBase.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What the live-room chat needs of the live it belongs to; the live room's session adopts it.
class MVChatLiveRoom {
public:
    virtual ~MVChatLiveRoom() = default;
    virtual int64_t liveId() const = 0;
    virtual int64_t ownerId() const = 0;
    virtual std::vector<int64_t> assistants() const = 0;
};

// The chat of one live broadcast: lines, images and system lines in memory only, the oldest pushed out beyond
// 500 rows, no store, no pages, no time tips. Fed by the chat manager's live-room notification.
class MVChatSessionLiveGroup : public MVChatSessionBase {
public:
    static constexpr size_t kMaxRows = 500;
    static constexpr double kSystemLineFontSize = 17;
    using RowHeightMeasure = MVChatLiveRowHeightMeasure;

    static std::shared_ptr<MVChatSessionLiveGroup> initWithLiveSession(std::shared_ptr<MVChatLiveRoom> liveSession);
    explicit MVChatSessionLiveGroup(std::shared_ptr<MVChatLiveRoom> liveSession);

    std::shared_ptr<MVChatLiveRoom> liveSession;
    int64_t dialogId = 0;

    void handleMessage(const std::shared_ptr<MVChatMessage>& message);
    void setLiveChatSenderIdentifier(MVChatMessage& message) const;

    bool isSessionMessage(const MVChatMessage& message) const override;
    int64_t chatId() const override { return dialogId; }
    int64_t chatType() const override { return MVChatTypeLiveGroup; }
    void messageChanged(const std::shared_ptr<MVChatMessage>& message) override;
    void sendTextWithContent(const std::string& content, bool isFromCall,
                             const std::vector<std::shared_ptr<MVUserModel>>& atUsers) override;
    void sendImagesWithAssetArray(const Assets& assets, bool isFromCall, Completion completion) override;
    void sendTextMessage(const std::shared_ptr<MVChatMessage>& message, bool isFromCall) override;

    static void setRowHeightMeasure(RowHeightMeasure measure);

private:
    void receiveMessage(const platform::Notification& notification);
    void readSystemLine(MVChatMessage& message) const;

    platform::NotificationToken token_;
};

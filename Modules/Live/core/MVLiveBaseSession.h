#pragma once

#include "Live/MVLiveChannelModel.h"
#include "Live/MVLiveModel.h"

#include "Chat/MVChatMessage.h"
#include "Chat/MVChatSessionLiveGroup.h"

#include "Funtion/Kit/M80TimerHolder.h"

#include "platform/NotificationCenter.h"

#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MVLiveBaseSession;

// The room screen's side of a room session; the first two operations are required.
class MVLiveBaseSessionDelegate {
public:
    virtual ~MVLiveBaseSessionDelegate() = default;
    // The room's information changed: the in-room count, a refresh, the anchor's channel, a viewer's entry.
    virtual void infoUpdatedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) = 0;
    // The signed-in user was removed from this room.
    virtual void userRemovedAtSession(const std::shared_ptr<MVLiveBaseSession>& session) = 0;
    // The room was not entered, with the text for the user (the service's, or the transport's); the screen shows it.
    virtual void failureAtSession(const std::shared_ptr<MVLiveBaseSession>& /*session*/,
                                  const std::string& /*message*/) {}
};

// What both sides of a live room share: the live, the stream channel, the heartbeat bookkeeping and the room
// control messages the chat sync delivers. The room screen makes the session when it opens and drops it when it
// closes; observing the room messages and the timer end with the session. The anchor and viewer sessions derive
// from it. Main run loop only.
class MVLiveBaseSession : public std::enable_shared_from_this<MVLiveBaseSession>, public MVChatLiveRoom {
public:
    using Messages = std::vector<std::shared_ptr<MVChatMessage>>;

    // Keeps the live and starts observing the chat core's live-room messages.
    static std::shared_ptr<MVLiveBaseSession> initWithLive(std::shared_ptr<MVLiveModel> live);
    explicit MVLiveBaseSession(std::shared_ptr<MVLiveModel> live);
    ~MVLiveBaseSession() override;
    MVLiveBaseSession(const MVLiveBaseSession&) = delete;
    MVLiveBaseSession& operator=(const MVLiveBaseSession&) = delete;

    // The view the video is drawn in; each side hands it to its engine.
    virtual void setAnchorVideoView(const std::shared_ptr<ui::View>& view);
    // Each message of this room other than the in-room count (1103), a removal (1104) and an information change
    // (1105), in the delivered order.
    virtual void handleMessage(const std::shared_ptr<MVChatMessage>& message);

    // The notification's batch: the live-room messages of one sync for every room, in the chat core's order.
    void receiveMessage(const platform::Notification& notification);
    void receiveMessages(const Messages& messages);
    // Refetches the live; on success it replaces `live`, tells the delegate and posts
    // kNotificationLiveAssistantsUpdate. A failure changes nothing.
    void updateLive();

    // ---- properties

    // Seconds since 1970 of the last heartbeat sent; 0: none yet.
    int64_t lastReportElapse() const { return lastReportElapse_; }
    void setLastReportElapse(int64_t value) { lastReportElapse_ = value; }
    M80TimerHolder& timeHolder() { return *timeHolder_; }
    std::shared_ptr<MVLiveBaseSessionDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::weak_ptr<MVLiveBaseSessionDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<MVLiveModel>& live() const { return live_; }
    void setLive(std::shared_ptr<MVLiveModel> live) { live_ = std::move(live); }
    const std::shared_ptr<MVLiveChannelModel>& channel() const { return channel_; }
    void setChannel(std::shared_ptr<MVLiveChannelModel> channel) { channel_ = std::move(channel); }
    // Set once the signed-in user has been removed from this room.
    bool isUserRemoved() const { return userRemoved_; }

    // ---- the room as the live chat sees it, read from the current live

    int64_t liveId() const override { return live_ ? live_->liveId : 0; }
    int64_t ownerId() const override { return live_ ? live_->ownerId : 0; }
    std::vector<int64_t> assistants() const override { return live_ ? live_->assistants : std::vector<int64_t>(); }

protected:
    // A made session of a class observing the room messages.
    template <class T, class... Args> static std::shared_ptr<T> make(Args&&... args) {
        auto session = std::make_shared<T>(std::forward<Args>(args)...);
        session->observeRoomMessages();
        return session;
    }
    void observeRoomMessages();
    void notifyInfoUpdated();
    // The room's count as an answer or a count message gave it: it goes into the current live (an answer writes the
    // live its request was made with, which a refetch may have replaced since) and outlives a refetch already out.
    void takeCount(int64_t count);
    // Hands a failure's text to the delegate, which shows it; without one it goes unseen.
    void notifyFailure(const std::string& message);
    // Tells the delegate once per session: the room is left on the first removal.
    void notifyUserRemoved();

private:
    int64_t lastReportElapse_ = 0;
    std::unique_ptr<M80TimerHolder> timeHolder_;
    std::weak_ptr<MVLiveBaseSessionDelegate> delegate_;
    std::shared_ptr<MVLiveModel> live_;
    std::shared_ptr<MVLiveChannelModel> channel_;
    bool userRemoved_ = false;
    // Counts taken so far: a refetch asked before the latest keeps that count, not its own older one.
    uint64_t countsTaken_ = 0;
    platform::NotificationToken roomMessages_;
};

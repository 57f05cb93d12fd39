#pragma once

#include "Live/MVLiveBaseSession.h"
#include "Live/MVLivePlayerKitDelegate.h"
#include "Live/MVLivePlayerKitProtocol.h"

#include "Funtion/Kit/M80TimerHolder.h"

#include <cstdint>
#include <memory>

class MVLiveSpectatorSession;

enum MVLiveSpectatorStatus : int64_t {
    MVLiveSpectatorStatusInitial = 0,
    MVLiveSpectatorStatusWaiting = 1,
    MVLiveSpectatorStatusConnecting = 2,
    MVLiveSpectatorStatusWatching = 3,
    MVLiveSpectatorStatusReconnecting = 4,
    MVLiveSpectatorStatusWatchingAgain = 5,
    MVLiveSpectatorStatusStopping = 6,
    MVLiveSpectatorStatusEnded = 7,
};

// The viewer room screen's side of the session.
class MVLiveSpectatorSessionDelegate : public MVLiveBaseSessionDelegate {
public:
    // The viewer must pay to go on watching: the entry was refused for it, or the free time is used up.
    virtual void sessionNeedBuy(const std::shared_ptr<MVLiveSpectatorSession>& session) = 0;
    // session:statusChangedWithStatus:oldStatus: on every real change (the first state is not announced).
    virtual void sessionStatusChangedWithStatusOldStatus(const std::shared_ptr<MVLiveSpectatorSession>& session,
                                                         int64_t status, int64_t oldStatus) = 0;
};

// A viewer's side of a live room: enters the room, plays the broadcast through the player adapter while it runs,
// follows the room's start and stop messages, plays again 2 s after a break, checks its view against the service
// in a heartbeat (at most every 60 s) and counts the free watching time from the session's first picture. The room
// screen makes it and drops it when it closes. Main run loop only.
class MVLiveSpectatorSession final : public MVLiveBaseSession,
                                     public M80TimerHolderDelegate,
                                     public MVLivePlayerKitDelegate {
public:
    static constexpr double kTickSeconds = 0.5;
    static constexpr int64_t kHeartbeatSeconds = 60;
    static constexpr double kReplaySeconds = 2;

    // The adapter is a new player adapter of the process's player unless one is given.
    static std::shared_ptr<MVLiveSpectatorSession> initWithLive(std::shared_ptr<MVLiveModel> live,
                                                                std::shared_ptr<MVLivePlayerKitProtocol> kit = nullptr);
    MVLiveSpectatorSession(std::shared_ptr<MVLiveModel> live, std::shared_ptr<MVLivePlayerKitProtocol> kit);

    void setAnchorVideoView(const std::shared_ptr<ui::View>& view) override;
    void handleMessage(const std::shared_ptr<MVChatMessage>& message) override;
    // Enters the room; plays when the broadcast runs, sends the first heartbeat and starts the timer.
    void enterLiveRoomAndWatchLiveIfCan();
    // Ends the player and the timer and, when in the room, tells the service; the state stays.
    void LeaveLiveRoom();

    // ---- properties
    // Free seconds of the last entry; 0 or less: no limit.
    int64_t audition() const { return audition_; }
    // Seconds since 1970 of the session's first picture; 0 until then.
    double firstWatchTime() const { return firstWatchTime_; }
    bool isInRoom() const { return isInRoom_; }
    int64_t status() const { return status_; }
    const std::shared_ptr<MVLivePlayerKitProtocol>& liveKit() const { return liveKit_; }
    std::shared_ptr<MVLiveSpectatorSessionDelegate> delegate() const;
    bool isFollowed() const { return isFollowed_; }
    void setIsFollowed(bool followed) { isFollowed_ = followed; }

    // ---- the timer and the adapter
    void onM80TimerFired(M80TimerHolder& holder) override;
    void livePlayerKitDidWatch(const std::shared_ptr<MVLivePlayerKitProtocol>& kit) override;
    void livePlayerKitDidFinish(const std::shared_ptr<MVLivePlayerKitProtocol>& kit) override;
    bool respondsToSelector(std::string_view) const override { return true; }

private:
    void setStatus(int64_t status);
    // Plays the session's channel; any replay scheduled before is void.
    void watch();
    void checkHeartbeat();
    void checkFreeTime();

    int64_t audition_ = 0;
    double firstWatchTime_ = 0;
    bool isInRoom_ = false;
    int64_t status_ = MVLiveSpectatorStatusInitial;
    bool isFollowed_ = false;
    const std::shared_ptr<MVLivePlayerKitProtocol> liveKit_;
    // Counts entries and leaves: the answer of an entry the viewer has left since, or that a newer one replaced,
    // changes nothing.
    uint64_t entryGeneration_ = 0;
    // Counts watches and scheduled replays: only the latest replay runs.
    uint64_t watchGeneration_ = 0;
};

#pragma once

#include "Live/MVLiveBaseSession.h"
#include "Live/MVLiveCaptureKitDelegate.h"
#include "Live/MVLiveCaptureKitProtocol.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBError.h"

#include "Funtion/Kit/M80TimerHolder.h"

#include "platform/RunLoop.h"
#include "platform/live/LiveTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MVLiveAnchorSession;

enum MVLiveAnchorStatus : int64_t {
    MVLiveAnchorStatusCreated = 1,
    MVLiveAnchorStatusReady = 2,
    MVLiveAnchorStatusStarting = 3,
    MVLiveAnchorStatusLiving = 4,
    MVLiveAnchorStatusReconnecting = 5,
    MVLiveAnchorStatusLivingAgain = 6,
    MVLiveAnchorStatusStopped = 7,
};

// The anchor room screen's side of the session.
class MVLiveAnchorSessionDelegate : public MVLiveBaseSessionDelegate {
public:
    // session:statusChangedWithStatus:oldStatus: on every real change (the first state is not announced).
    virtual void sessionStatusChangedWithStatusOldStatus(const std::shared_ptr<MVLiveAnchorSession>& session,
                                                         int64_t status, int64_t oldStatus) = 0;
    // session:networkStatusChanged: the bad-network flag changed.
    virtual void sessionNetworkStatusChanged(const std::shared_ptr<MVLiveAnchorSession>& session,
                                             bool isInBadNetworking) = 0;
};

// The teacher's side of a live room: enters the room for the stream channel, previews and publishes through the
// capture adapter, keeps the broadcast going across capture errors, watches the network and sends the anchor's
// heartbeats (at most every 30 s). The room screen makes it and drops it when it closes. Main run loop only.
class MVLiveAnchorSession final : public MVLiveBaseSession,
                                  public M80TimerHolderDelegate,
                                  public MVLiveCaptureKitDelegate {
public:
    static constexpr double kTickSeconds = 0.5;
    static constexpr int64_t kHeartbeatSeconds = 30;
    static constexpr double kRestartSeconds = 2;
    static constexpr double kBadNetworkSeconds = 3;

    // A live marked broadcasting is marked not broadcasting: nothing publishes until the teacher starts. The
    // adapter is a new capture adapter on the process's engine unless one is given.
    static std::shared_ptr<MVLiveAnchorSession> initWithLive(std::shared_ptr<MVLiveModel> live,
                                                             std::shared_ptr<MVLiveCaptureKitProtocol> kit = nullptr);
    MVLiveAnchorSession(std::shared_ptr<MVLiveModel> live, std::shared_ptr<MVLiveCaptureKitProtocol> kit);
    ~MVLiveAnchorSession() override;

    void setAnchorVideoView(const std::shared_ptr<ui::View>& view) override;
    // Enters the room; with the channel the preview starts, the first heartbeat goes out and the timer runs.
    void createLive();
    void startLive();
    // Success: paying users, rewarding users, income in cents. Failure: the service's error, or one without a
    // message when the broadcast was already stopped.
    void stopLiveWithSuccess(std::function<void(int64_t enrollCount, int64_t rewardCount, int64_t income)> success,
                             MVErrorFailure failure);
    // Ends the adapter's work and the timer and tells the service; the state stays.
    void leaveLive();
    void switchCamera();
    void pausePreview();
    void resumePreview();
    void setWhiteBoardWithImage(const std::shared_ptr<MVImageModel>& image,
                                std::function<void(const std::string& url)> successBlock,
                                std::function<void(const QBError& error)> failureBlock);
    void closeWhiteBoardImageSuccessBlock(std::function<void()> successBlock,
                                          std::function<void(const QBError& error)> failureBlock);

    // ---- properties
    int64_t status() const { return status_; }
    const platform::live::LiveErrorRef& error() const { return error_; }
    bool hasReportBadNetworking() const { return hasReportBadNetworking_; }
    bool isInBadNetworking() const { return isInBadNetworking_; }
    const std::shared_ptr<MVLiveCaptureKitProtocol>& liveKit() const { return liveKit_; }
    std::shared_ptr<MVLiveAnchorSessionDelegate> delegate() const;
    // leaveLive was called.
    bool hasLeft() const { return left_; }

    // ---- the timer and the adapter
    void onM80TimerFired(M80TimerHolder& holder) override;
    void liveCaptureKitDidStart(const std::shared_ptr<MVLiveCaptureKitProtocol>& kit) override;
    void liveCaptureKit(const std::shared_ptr<MVLiveCaptureKitProtocol>& kit,
                        const platform::live::LiveErrorRef& error) override;
    void liveCaptureKitBadNetworking(const std::shared_ptr<MVLiveCaptureKitProtocol>& kit) override;
    bool respondsToSelector(std::string_view) const override { return true; }

private:
    void setStatus(int64_t status);
    void checkHeartbeat();
    void clearBadNetworking();

    int64_t status_ = MVLiveAnchorStatusCreated;
    platform::live::LiveErrorRef error_;
    bool hasReportBadNetworking_ = false;
    bool isInBadNetworking_ = false;
    bool left_ = false;
    const std::shared_ptr<MVLiveCaptureKitProtocol> liveKit_;
    platform::TimerRef badNetworkClearing_;
    // Only the restart of the latest error runs.
    uint64_t restartGeneration_ = 0;
};

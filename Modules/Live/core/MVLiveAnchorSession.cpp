/*
 * Runs the teacher's side of a live room as a status machine driven by the screen's calls, the
 * capture kit's events and a repeating timer. createLive gets the channel, hands it to the kit and
 * begins the heartbeats; startLive publishes, and the kit's start event moves the status to
 * living. A capture error while publishing moves it to reconnecting and schedules another start.
 * Status changes go through setStatus, which tells the delegate. Stopping and leaving both end the
 * timer, and left_ holds back a late channel, start event or restart.
 */
#include "Live/MVLiveAnchorSession.h"

#include "Live/MVLiveRequest.h"
#include "Live/MVNetEaseLiveCaptureKit.h"

#include "People/MVProfileManager.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedFrom.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <utility>

std::shared_ptr<MVLiveAnchorSession> MVLiveAnchorSession::initWithLive(std::shared_ptr<MVLiveModel> live,
                                                                       std::shared_ptr<MVLiveCaptureKitProtocol> kit) {
    MV_CHECK_MAIN_LOOP();
    auto session = make<MVLiveAnchorSession>(std::move(live), kit ? std::move(kit) : MVNetEaseLiveCaptureKit::init());
    // The delegate is set here and not in the constructor, which runs before a shared_ptr owns the
    // session, when no weak pointer to it can be had.
    session->liveKit_->setDelegate(std::weak_ptr<MVLiveCaptureKitDelegate>(session));
    return session;
}

MVLiveAnchorSession::MVLiveAnchorSession(std::shared_ptr<MVLiveModel> live,
                                         std::shared_ptr<MVLiveCaptureKitProtocol> kit)
    : MVLiveBaseSession(std::move(live)), liveKit_(std::move(kit)) {
    // The room opens before the broadcast: the first heartbeat must not claim one.
    if (this->live() && this->live()->status == MVLiveStatusLiving)
        this->live()->status = MVLiveStatusNotLiving;
}

MVLiveAnchorSession::~MVLiveAnchorSession() {
    if (badNetworkClearing_)
        badNetworkClearing_->invalidate();
}

std::shared_ptr<MVLiveAnchorSessionDelegate> MVLiveAnchorSession::delegate() const {
    MV_CHECK_MAIN_LOOP();
    return std::dynamic_pointer_cast<MVLiveAnchorSessionDelegate>(MVLiveBaseSession::delegate());
}

void MVLiveAnchorSession::setAnchorVideoView(const std::shared_ptr<ui::View>& view) {
    MV_CHECK_MAIN_LOOP();
    liveKit_->setAnchorVideoView(view);
}

void MVLiveAnchorSession::createLive() {
    MV_CHECK_MAIN_LOOP();
    // The reply's count is read from this very object, while updateLive may replace live() before
    // the reply; takeCount below carries the count over to the current one.
    const auto asked = live();
    MVLiveRequest::getChannelWithLive(
        asked, liveKit_->SDKType(), liveKit_->SDKVer(),
        [weak = weakFrom(this), asked](const MVLiveRequest::Channel& channel) {
            auto self = weak.lock();
            // A room left before the channel came stays closed: no preview, no heartbeats.
            if (!self || self->left_)
                return;
            if (asked)
                self->takeCount(asked->inLiveCount);
            self->setChannel(channel);
            self->liveKit_->createLiveWithChannel(channel);
            self->notifyInfoUpdated();
            self->setStatus(MVLiveAnchorStatusReady);
            // Zero makes checkHeartbeat send at once, and that send stores its time before the
            // timer starts ticking every 0.5 s.
            self->setLastReportElapse(0);
            self->checkHeartbeat();
            self->timeHolder().startTimer(kTickSeconds, std::weak_ptr<M80TimerHolderDelegate>(self), true);
        },
        [weak = weakFrom(this)](const QBError& error) {
            if (auto self = weak.lock())
                self->notifyFailure(error.errMessage.value_or(""));
        });
}

void MVLiveAnchorSession::startLive() {
    MV_CHECK_MAIN_LOOP();
    // A delegate told of the new status may drop the session, so this reference keeps it alive to
    // the end of the method.
    auto self = sharedFrom(this);
    // Starting is set before the kit is asked, so an error reported during the call already counts
    // as publishing and is retried.
    setStatus(MVLiveAnchorStatusStarting);
    liveKit_->startLive();
    if (live())
        live()->status = MVLiveStatusLiving;
    MVProfileManager::sharedManager()->setIsBroadcasting(true);
}

void MVLiveAnchorSession::stopLiveWithSuccess(
    std::function<void(int64_t enrollCount, int64_t rewardCount, int64_t income)> success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedFrom(this);
    if (live())
        live()->status = MVLiveStatusNotLiving;
    MVProfileManager::sharedManager()->setIsBroadcasting(false);
    timeHolder().stopTimer();
    // The live's mark, the broadcasting flag and the timer are reset even on a repeated stop; only
    // the kit and the service are spared the second one.
    if (status_ == MVLiveAnchorStatusStopped) {
        if (failure)
            failure(QBError{});
        return;
    }
    // Stopped is set before the kit stops, so a start or an error it raises from then on finds the
    // status stopped and is neither reported as a start nor retried.
    setStatus(MVLiveAnchorStatusStopped);
    liveKit_->stopLive();
    MVLiveRequest::reportAnchorStopLiveWithLive(
        live(),
        [success = std::move(success)](int64_t enrollCount, int64_t rewardCount, int64_t income) {
            if (success)
                success(enrollCount, rewardCount, income);
        },
        std::move(failure));
}

void MVLiveAnchorSession::leaveLive() {
    MV_CHECK_MAIN_LOOP();
    // The status is not touched here, so it is left_ that later callbacks have to test to learn
    // that the room is gone.
    left_ = true;
    liveKit_->leaveLive();
    timeHolder().stopTimer();
    MVLiveRequest::reportLeaveRoomWithLive(live());
}

void MVLiveAnchorSession::switchCamera() {
    MV_CHECK_MAIN_LOOP();
    liveKit_->switchCamera();
}

void MVLiveAnchorSession::pausePreview() {
    MV_CHECK_MAIN_LOOP();
    liveKit_->pausePreview();
}

void MVLiveAnchorSession::resumePreview() {
    MV_CHECK_MAIN_LOOP();
    liveKit_->resumePreview();
}

void MVLiveAnchorSession::setWhiteBoardWithImage(const std::shared_ptr<MVImageModel>& image,
                                                 std::function<void(const std::string& url)> successBlock,
                                                 std::function<void(const QBError& error)> failureBlock) {
    MV_CHECK_MAIN_LOOP();
    MVLiveRequest::anchorSetWhiteBoardWithLiveId(live() ? live()->liveId : 0, image, std::move(successBlock),
                                                 std::move(failureBlock));
}

void MVLiveAnchorSession::closeWhiteBoardImageSuccessBlock(std::function<void()> successBlock,
                                                           std::function<void(const QBError& error)> failureBlock) {
    MV_CHECK_MAIN_LOOP();
    MVLiveRequest::anchorRemoveWhiteBoardWithLiveId(live() ? live()->liveId : 0, std::move(successBlock),
                                                    std::move(failureBlock));
}

// ---- heartbeats

void MVLiveAnchorSession::onM80TimerFired(M80TimerHolder& /*holder*/) {
    MV_CHECK_MAIN_LOOP();
    checkHeartbeat();
}

void MVLiveAnchorSession::checkHeartbeat() {
    const auto now = static_cast<int64_t>(std::floor(platform::now()));
    // Zero means nothing was sent yet. With the last report at 1000, ticks through 1029 return
    // here and the first at 1030 or later sends, so the 0.5 s timer gives a heartbeat about every
    // 30 s.
    if (lastReportElapse() > 0 && now - lastReportElapse() < kHeartbeatSeconds)
        return;
    if (isInBadNetworking_)
        MVLiveRequest::reportAnchorBadNetworkingWithLive(live());
    else
        MVLiveRequest::reportAnchorTickWithLive(live());
    // The time is stored on sending, whatever the outcome, so a failed report is not repeated here
    // before the next interval.
    setLastReportElapse(now);
}

// ---- the adapter's events

void MVLiveAnchorSession::liveCaptureKitDidStart(const std::shared_ptr<MVLiveCaptureKitProtocol>& /*kit*/) {
    MV_CHECK_MAIN_LOOP();
    // A start confirmed after the teacher stopped, or after the room was left, is no broadcast: telling the
    // service it started would reopen a stopped live.
    if (left_ || status_ == MVLiveAnchorStatusStopped) {
        spdlog::info("MVLiveAnchorSession: a start after the stop is ignored");
        return;
    }
    auto self = sharedFrom(this);
    MVLiveRequest::reportAnchorDidStartLiveWithLive(live());
    MVLiveRequest::reportAnchorStartLiveWithLive(live());
    setStatus(status_ == MVLiveAnchorStatusReconnecting ? MVLiveAnchorStatusLivingAgain : MVLiveAnchorStatusLiving);
}

void MVLiveAnchorSession::liveCaptureKit(const std::shared_ptr<MVLiveCaptureKitProtocol>& /*kit*/,
                                         const platform::live::LiveErrorRef& error) {
    MV_CHECK_MAIN_LOOP();
    error_ = error;
    spdlog::warn("MVLiveAnchorSession: capture error {} in status {}", error ? error->code : 0, status_);
    // Only a broadcast the teacher started is restarted: an error in the preview must not begin publishing, and
    // one after the stop or the leave must not resume it.
    const bool publishing = status_ == MVLiveAnchorStatusStarting || status_ == MVLiveAnchorStatusLiving ||
                            status_ == MVLiveAnchorStatusLivingAgain || status_ == MVLiveAnchorStatusReconnecting;
    if (left_ || !publishing)
        return;
    auto self = sharedFrom(this);
    setStatus(MVLiveAnchorStatusReconnecting);
    // Each error takes a new number, which its callback captures: errors at 0 s and 1 s take 1 and
    // 2, the callback at 2 s finds 2 and quits, and the one at 3 s restarts.
    const uint64_t restart = ++restartGeneration_;
    platform::RunLoop::main().dispatchAfter(kRestartSeconds, [weak = weakFrom(this), restart] {
        auto session = weak.lock();
        if (!session || session->left_ || session->status_ != MVLiveAnchorStatusReconnecting ||
            session->restartGeneration_ != restart)
            return;
        spdlog::info("MVLiveAnchorSession: restarting the push");
        // The status stays reconnecting until the kit's start event. A further error schedules the
        // next try, with no limit on their number until the teacher stops or leaves.
        session->liveKit_->startLive();
    });
}

void MVLiveAnchorSession::liveCaptureKitBadNetworking(const std::shared_ptr<MVLiveCaptureKitProtocol>& /*kit*/) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedFrom(this);
    if (!isInBadNetworking_) {
        isInBadNetworking_ = true;
        if (auto delegate = this->delegate())
            delegate->sessionNetworkStatusChanged(self, true);
    }
    // A steady stream of events keeps the flag up; it drops 3 s after the last one.
    if (badNetworkClearing_)
        badNetworkClearing_->invalidate();
    badNetworkClearing_ =
        platform::RunLoop::main().scheduleTimer(kBadNetworkSeconds, false, [weak = weakFrom(this)](platform::Timer&) {
            if (auto session = weak.lock())
                session->clearBadNetworking();
        });
    // The first bad spell of the session is reported at once, outside the 30 s rhythm and without
    // changing lastReportElapse; later spells reach the service only through checkHeartbeat.
    if (!hasReportBadNetworking_) {
        hasReportBadNetworking_ = true;
        MVLiveRequest::reportAnchorBadNetworkingWithLive(live());
    }
}

void MVLiveAnchorSession::clearBadNetworking() {
    badNetworkClearing_.reset();
    if (!isInBadNetworking_)
        return;
    auto self = sharedFrom(this);
    isInBadNetworking_ = false;
    if (auto delegate = this->delegate())
        delegate->sessionNetworkStatusChanged(self, false);
}

void MVLiveAnchorSession::setStatus(int64_t status) {
    // An unchanged status is silent: while reconnecting, further errors schedule restarts without
    // telling the delegate again.
    if (status == status_)
        return;
    const int64_t old = status_;
    status_ = status;
    spdlog::info("MVLiveAnchorSession: status {} -> {}", old, status);
    if (auto delegate = this->delegate())
        delegate->sessionStatusChangedWithStatusOldStatus(sharedFrom(this), status, old);
}

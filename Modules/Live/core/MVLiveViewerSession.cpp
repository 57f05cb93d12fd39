/*
 * Drives a viewer's stay in a live room as a state machine fed by the enter answer, room messages,
 * player events and a repeating timer. These start or stop the player and move the status through
 * setStatus, which tells the delegate. Two counters guard the asynchronous parts: entryGeneration_
 * voids answers belonging to an entry since left or replaced, watchGeneration_ voids delayed
 * replays. Delegate calls run in the middle of these steps and may leave the room, so the state is
 * checked again after them where more work follows.
 */
#include "Live/MVLiveViewerSession.h"

#include "Live/MVLiveRequest.h"
#include "Live/MVNetEaseLivePlayerKit.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBJSONAdditions.h"

#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <utility>

using nlohmann::json;

std::shared_ptr<MVLiveSpectatorSession>
MVLiveSpectatorSession::initWithLive(std::shared_ptr<MVLiveModel> live, std::shared_ptr<MVLivePlayerKitProtocol> kit) {
    MV_CHECK_MAIN_LOOP();
    auto session = make<MVLiveSpectatorSession>(std::move(live), kit ? std::move(kit) : MVNetEaseLivePlayerKit::init());
    // The session owns the kit, so the kit gets a weak reference back, which avoids a cycle. It
    // needs an existing shared owner and so cannot be set in the constructor.
    session->liveKit_->setDelegate(std::weak_ptr<MVLivePlayerKitDelegate>(session));
    return session;
}

MVLiveSpectatorSession::MVLiveSpectatorSession(std::shared_ptr<MVLiveModel> live,
                                               std::shared_ptr<MVLivePlayerKitProtocol> kit)
    : MVLiveBaseSession(std::move(live)), liveKit_(std::move(kit)) {}

std::shared_ptr<MVLiveSpectatorSessionDelegate> MVLiveSpectatorSession::delegate() const {
    MV_CHECK_MAIN_LOOP();
    // Null both when there is no delegate and when the one set is not a spectator delegate, so
    // callers test the result.
    return std::dynamic_pointer_cast<MVLiveSpectatorSessionDelegate>(MVLiveBaseSession::delegate());
}

void MVLiveSpectatorSession::setAnchorVideoView(const std::shared_ptr<ui::View>& view) {
    MV_CHECK_MAIN_LOOP();
    liveKit_->setAnchorVideoView(view);
}

void MVLiveSpectatorSession::enterLiveRoomAndWatchLiveIfCan() {
    MV_CHECK_MAIN_LOOP();
    // Taken before the request goes out: of two quick entries numbered 1 and 2, the answer
    // carrying 1 finds 2 and does nothing.
    const uint64_t entry = ++entryGeneration_;
    const auto asked = live();
    MVLiveRequest::reportSpectatorEnterRoomLive(
        asked, liveKit_->SDKType(), liveKit_->SDKVer(),
        [weak = weakFrom(this), entry, asked](const MVLiveRequest::Channel& channel, int64_t tip, bool isFollowed) {
            auto self = weak.lock();
            // The viewer left (or entered again) while this entry was on its way: it plays nothing.
            if (!self || self->entryGeneration_ != entry)
                return;
            if (asked)
                self->takeCount(asked->inLiveCount);
            self->setChannel(channel);
            self->audition_ = tip;
            self->isInRoom_ = true;
            self->isFollowed_ = isFollowed;
            self->notifyInfoUpdated();
            // The notification above runs delegate code that may leave or enter again; going on
            // would start the player for an entry that is over.
            if (self->entryGeneration_ != entry)
                return;
            if (self->live() && self->live()->isLiving()) {
                self->watch();
                self->setStatus(MVLiveSpectatorStatusConnecting);
            } else {
                self->setStatus(MVLiveSpectatorStatusWaiting);
            }
            // Same check after the status call: without it the timer would start again for a
            // viewer who has just left.
            if (self->entryGeneration_ != entry)
                return;
            // Zero makes checkHeartbeat report at once, since its interval test applies only to a
            // time above 0.
            self->setLastReportElapse(0);
            self->checkHeartbeat();
            self->timeHolder().startTimer(kTickSeconds, std::weak_ptr<M80TimerHolderDelegate>(self), true);
        },
        [weak = weakFrom(this), entry](const QBError& error) {
            auto self = weak.lock();
            if (!self || self->entryGeneration_ != entry)
                return;
            // A refusal for payment goes to the delegate alone, without the general failure
            // notice. A removed viewer gets both the failure and the removal notice.
            if (MVLiveRequest::isEnterMustBuy(error)) {
                if (auto delegate = self->delegate())
                    delegate->sessionNeedBuy(self);
                return;
            }
            self->notifyFailure(error.errMessage.value_or(""));
            if (MVLiveRequest::isEnterRemoved(error))
                self->notifyUserRemoved();
        });
}

void MVLiveSpectatorSession::LeaveLiveRoom() {
    MV_CHECK_MAIN_LOOP();
    // Both counters rise first, so an enter answer or a replay still on its way finds a newer
    // number and does nothing.
    ++entryGeneration_;
    ++watchGeneration_;
    liveKit_->unWatchLive();
    timeHolder().stopTimer();
    // Player and timer are stopped on every call, but the flag lets the service hear of one stay's
    // end only once.
    if (isInRoom_) {
        isInRoom_ = false;
        MVLiveRequest::reportLeaveRoomWithLive(live());
    }
}

void MVLiveSpectatorSession::watch() {
    // A replay already scheduled would otherwise unwatch and restart the playback begun here.
    ++watchGeneration_;
    liveKit_->watchLiveWithChannel(channel());
}

// ---- room messages

void MVLiveSpectatorSession::handleMessage(const std::shared_ptr<MVChatMessage>& message) {
    MV_CHECK_MAIN_LOOP();
    if (!message || !live())
        return;
    // Held until return, because the delegate may drop its last reference to the session during a
    // status call.
    auto self = sharedFrom(this);
    switch (message->messageType) {
    case MVLiveMessageTypeLiveStarted: {
        // Missing or unreadable content becomes an empty object, so the lookup of "channel" still
        // has something to work on.
        const json content = dictionaryWithJsonString(message->content.value_or("")).value_or(json::object());
        setChannel(MVLiveChannelModel::modelFromResponseJSONDictionary(dictionaryValueForKey(content, "channel")));
        live()->status = MVLiveStatusLiving;
        // Outside the room (before the entry is answered, or after leaving, when the free time is up) nothing plays.
        if (!isInRoom_)
            return;
        watch();
        setStatus(MVLiveSpectatorStatusConnecting);
        break;
    }
    case MVLiveMessageTypeLiveStopped:
        if (isInRoom_ && status_ == MVLiveSpectatorStatusWatching) {
            // The player plays out what it has; its finish ends the watching.
            setStatus(MVLiveSpectatorStatusStopping);
            // The live's status and the channel stay as they are here; livePlayerKitDidFinish
            // clears them when it sees Stopping.
            break;
        }
        live()->status = MVLiveStatusNotLiving;
        setChannel(nullptr);
        if (!isInRoom_)
            return;
        ++watchGeneration_;
        liveKit_->unWatchLive();
        setStatus(MVLiveSpectatorStatusEnded);
        break;
    default:
        break;
    }
}

// ---- the player's events

void MVLiveSpectatorSession::livePlayerKitDidWatch(const std::shared_ptr<MVLivePlayerKitProtocol>& /*kit*/) {
    MV_CHECK_MAIN_LOOP();
    if (!isInRoom_)
        return;
    auto self = sharedFrom(this);
    MVLiveRequest::reportSpectatorDidWatchLiveWithLive(live());
    // Set once and not reset by a leave or a reconnect, so the free time keeps running over
    // several entries of the same session.
    if (firstWatchTime_ == 0)
        firstWatchTime_ = platform::now();
    setStatus(status_ == MVLiveSpectatorStatusReconnecting ? MVLiveSpectatorStatusWatchingAgain
                                                           : MVLiveSpectatorStatusWatching);
}

void MVLiveSpectatorSession::livePlayerKitDidFinish(const std::shared_ptr<MVLivePlayerKitProtocol>& /*kit*/) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedFrom(this);
    // Tested before the room flag, so a finish that arrives in Stopping completes the ending even
    // if the viewer has left.
    if (status_ == MVLiveSpectatorStatusStopping) {
        if (live())
            live()->status = MVLiveStatusNotLiving;
        setChannel(nullptr);
        ++watchGeneration_;
        liveKit_->unWatchLive();
        setStatus(MVLiveSpectatorStatusEnded);
        return;
    }
    // Once the broadcast has ended, or the viewer has left, a break is nothing to mend.
    if (!isInRoom_ || status_ == MVLiveSpectatorStatusEnded)
        return;
    // A first connection that breaks stays Connecting, so its later success counts as Watching and
    // not as WatchingAgain.
    if (status_ != MVLiveSpectatorStatusConnecting)
        setStatus(MVLiveSpectatorStatusReconnecting);
    // Each break takes a new number, so only the last replay runs: breaks at 0 s and 1 s taking 4
    // and 5 make the block at 2 s return and the one at 3 s play.
    const uint64_t replay = ++watchGeneration_;
    platform::RunLoop::main().dispatchAfter(kReplaySeconds, [weak = weakFrom(this), replay] {
        auto session = weak.lock();
        if (!session || !session->isInRoom_ || session->watchGeneration_ != replay)
            return;
        // The broadcast may have ended, or the picture come back, during the delay.
        if (session->status_ != MVLiveSpectatorStatusConnecting &&
            session->status_ != MVLiveSpectatorStatusReconnecting)
            return;
        spdlog::info("MVLiveSpectatorSession: playing again");
        session->liveKit_->unWatchLive();
        session->watch();
    });
}

// ---- the timer

void MVLiveSpectatorSession::onM80TimerFired(M80TimerHolder& /*holder*/) {
    MV_CHECK_MAIN_LOOP();
    auto self = sharedFrom(this);
    checkHeartbeat();
    checkFreeTime();
}

void MVLiveSpectatorSession::checkHeartbeat() {
    const auto now = static_cast<int64_t>(std::floor(platform::now()));
    // With the last report at 1000, a tick at 1059 returns and one at 1060 reports. The timer
    // ticks every half second, so this test sets the real pace.
    if (lastReportElapse() > 0 && now - lastReportElapse() < kHeartbeatSeconds)
        return;
    MVLiveRequest::reportSpectatorTickWithLive(live(), [weak = weakFrom(this), entry = entryGeneration_](
                                                           int64_t state, const MVLiveRequest::Channel& channel) {
        auto self = weak.lock();
        // An answer that arrives after the viewer left must not start playing again.
        if (!self || !self->isInRoom_ || self->entryGeneration_ != entry || !self->live())
            return;
        const bool serviceLiving = state == MVLiveStatusLiving;
        // Only the status moves; the player plays out and its finish does the rest. Until then
        // later heartbeats may land here again, which setStatus ignores as no change.
        if (!serviceLiving && self->live()->isLiving()) {
            self->setStatus(MVLiveSpectatorStatusStopping);
        } else if (serviceLiving && !self->live()->isLiving()) {
            // The service runs a broadcast this session does not know of, so playing starts here
            // just as it does on a start message.
            self->live()->status = MVLiveStatusLiving;
            self->setChannel(channel);
            self->watch();
            self->setStatus(MVLiveSpectatorStatusConnecting);
        }
    });
    // Stamped at sending, not at the answer, so the ticks in between do not send more requests
    // while one is pending.
    setLastReportElapse(now);
}

void MVLiveSpectatorSession::checkFreeTime() {
    if (firstWatchTime_ <= 0 || audition_ <= 0 || !isInRoom_)
        return;
    // Both cuts favour the viewer: with a first picture at 100.7 and 10 free seconds, 111.9 gives
    // 111 - 100.7 = 10.3, cut to 10, which is still allowed. At 112 it is 11 and the viewer is
    // out.
    const double current = std::trunc(platform::now());
    const auto elapsed = static_cast<int64_t>(std::trunc(current - firstWatchTime_));
    if (elapsed <= audition_)
        return;
    auto self = sharedFrom(this);
    // Leaving first stops the timer and clears the room flag, so the request to buy is made once
    // and not at each tick.
    LeaveLiveRoom();
    if (auto delegate = this->delegate())
        delegate->sessionNeedBuy(self);
}

// Changes the state before telling the delegate, so a delegate that reads status() sees the new
// value. Setting the current status again is silent, which lets callers repeat it freely.
void MVLiveSpectatorSession::setStatus(int64_t status) {
    if (status == status_)
        return;
    const int64_t old = status_;
    status_ = status;
    spdlog::info("MVLiveSpectatorSession: status {} -> {}", old, status);
    if (auto delegate = this->delegate())
        delegate->sessionStatusChangedWithStatusOldStatus(sharedFrom(this), status, old);
}

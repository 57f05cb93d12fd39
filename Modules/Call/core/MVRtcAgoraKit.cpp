/*
 * Takes a call through an engine channel, from the join to the completion of the leave, on an
 * engine that other adapters may share. Joins and leaves run on one serial queue; the adapter's
 * state stays on the main run loop, to which the engine's completions are posted back. Each join
 * makes a new claim, and a late completion compares claims to find out whether it still concerns
 * the current join. Engine events go on to the delegate as ids or numbers.
 */
#include "Call/MVRtcAgoraKit.h"

#include "Call/MVRtcRoomModel.h"

#include "Base/Device/QBApplication.h"
#include "Funtion/StartUp/QBLog.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"
#include "platform/media/AudioSession.h"
#include "ui/ViewFrameSink.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

using platform::rtc::RtcEngine;
using platform::rtc::RtcEngineFactory;

// One join's hold on an engine. The engine is one per process and a new call may take it before an older call's
// leave has completed; the claim of the last join tells whose canvases the engine shows.
struct MVRtcAgoraKit::Claim {};

namespace {

struct MVRtcAgoraFactorySlot {
    std::shared_ptr<RtcEngineFactory> factory;
};

struct MVRtcAgoraLogFile {
    std::string path;
};

// Every adapter joins and leaves on the one queue: the engine is shared, so one call's leave and the next call's
// join must not overlap either.
struct MVRtcAgoraQueue {
    platform::DispatchQueueRef queue = platform::DispatchQueue::serial("MVRtcAgoraKit.queue");
};

// The claim of the last join of each engine; main run loop only.
using MVRtcAgoraClaims = std::map<std::weak_ptr<RtcEngine>, std::weak_ptr<MVRtcAgoraKit::Claim>, std::owner_less<>>;

MVRtcAgoraClaims& rtcAgoraClaims() {
    static MVRtcAgoraClaims claims;
    return claims;
}

void takeEngine(const std::shared_ptr<RtcEngine>& engine, const std::shared_ptr<MVRtcAgoraKit::Claim>& claim) {
    auto& claims = rtcAgoraClaims();
    // Entries whose engine or join is gone are dropped first, so the map does not grow from call
    // to call. Ordering the keys by owner keeps even an expired key comparable.
    std::erase_if(claims, [](const auto& entry) { return entry.first.expired() || entry.second.expired(); });
    claims[engine] = claim;
}

// The engine hands pictures to a sink; the view behind it shows them filled and cropped (render mode hidden).
platform::rtc::RtcVideoCanvas canvasOf(int64_t uid, const std::weak_ptr<ui::View>& view) {
    return {uid, ui::ViewFrameSink::make(view, ui::ContentsGravity::ResizeAspectFill),
            MVRtcAgoraKit::kRenderModeHidden};
}

// True only while the claim belongs to the engine's latest join: a later takeEngine overwrites the
// entry, and a completed leave erases it.
bool ownsEngine(const std::shared_ptr<RtcEngine>& engine, const std::shared_ptr<MVRtcAgoraKit::Claim>& claim) {
    auto& claims = rtcAgoraClaims();
    auto it = claims.find(engine);
    return it != claims.end() && it->second.lock() == claim;
}

} // namespace

std::shared_ptr<MVRtcAgoraKit> MVRtcAgoraKit::create(std::weak_ptr<MVRtcKitDelegate> delegate,
                                                     std::shared_ptr<RtcEngineFactory> factory) {
    MV_CHECK_MAIN_LOOP();
    auto kit = std::make_shared<MVRtcAgoraKit>(Token{}, factory ? std::move(factory) : engineFactory());
    kit->delegate = std::move(delegate);
    // Observed only now, because a weak reference exists only once a shared pointer owns the
    // adapter. Being weak, it also keeps the notification centre from holding the adapter alive.
    kit->routeToken_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::AudioSession::RouteChangeNotification, nullptr,
        platform::weakCall(
            std::weak_ptr<MVRtcAgoraKit>(kit),
            [](MVRtcAgoraKit& self, const platform::Notification& note) { self.audioRouteChange(note); }));
    return kit;
}

MVRtcAgoraKit::MVRtcAgoraKit(Token, std::shared_ptr<RtcEngineFactory> factory)
    : factory_(std::move(factory)), queue_(platform::Shared<MVRtcAgoraQueue>::get()->queue) {}

// An adapter already leaving needs nothing more, as its queued leave holds the engine and the
// claim itself. The leave started here gets an empty weak pointer, so its completion uses the peer
// id handed over and skips leaveDidComplete.
MVRtcAgoraKit::~MVRtcAgoraKit() {
    // Gone without leaving: the engine must not stay in the channel sending this side's sound to nobody's call.
    if (engine_ && !leaving_)
        leaveOnQueue(queue_, engine_, claim_, peerId_, {});
    spdlog::info("MVRtcAgoraKit: released");
}

// Reaches only adapters created afterwards without a factory of their own; existing ones keep the
// pointer they took in create.
void MVRtcAgoraKit::setEngineFactory(std::shared_ptr<RtcEngineFactory> factory) {
    MV_CHECK_MAIN_LOOP();
    platform::Shared<MVRtcAgoraFactorySlot>::get()->factory = std::move(factory);
}

std::shared_ptr<RtcEngineFactory> MVRtcAgoraKit::engineFactory() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVRtcAgoraFactorySlot>::get()->factory;
}

std::string MVRtcAgoraKit::sdkVer() {
    MV_CHECK_MAIN_LOOP();
    auto factory = engineFactory();
    return factory ? factory->version() : std::string();
}

std::string MVRtcAgoraKit::logFilePath() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVRtcAgoraLogFile>::get([] {
               auto file = std::make_shared<MVRtcAgoraLogFile>();
               file->path = (std::filesystem::path(QBApplication::tmpPath()) / "agorasdk.log").string();
               std::error_code ec;
               std::filesystem::remove(file->path, ec);
               return file;
           })
        ->path;
}

// Everything but joinChannel runs at once, so the adapter holds the engine before the channel is
// entered. Without a room or an engine it returns early: the views and the role have changed, but
// an engine held before stays as it was.
void MVRtcAgoraKit::joinRoomWithRoom(const std::shared_ptr<MVRtcRoomModel>& room, bool isCaller, bool enableMyVideo,
                                     bool enablePeerVideo, const std::weak_ptr<ui::View>& localView,
                                     const std::weak_ptr<ui::View>& remoteView) {
    MV_CHECK_MAIN_LOOP();
    this->localView = localView;
    this->remoteView = remoteView;
    isCaller_ = isCaller;
    if (!room) {
        QBLog::log("joinRoom: no room");
        return;
    }
    const int64_t uid = isCaller ? room->callerId : room->calleeId;
    const std::string key = room->roomKey.value_or(std::string());

    auto engine = factory_ ? factory_->sharedEngine() : nullptr;
    if (!engine) {
        spdlog::warn("MVRtcAgoraKit: no engine to join with");
        return;
    }
    engine_ = engine;
    // A fresh claim, even when the same adapter joins again, marks earlier completions as stale.
    // Say claim A is still leaving when this join makes claim B: A's completion finds B in the map
    // and in claim_, so it neither unbinds the canvases nor lets the engine go.
    claim_ = std::make_shared<Claim>();
    leaving_ = false;
    takeEngine(engine, claim_);
    engine->setEventReceiver(weak_from_this(), key);

    QBLog::log("setLogFile:%d", engine->setLogFile(logFilePath()));
    QBLog::log("setLogFilter:%d", engine->setLogFilter(kLogFilter));
    // Muted here directly, because setEnableMyVideo below returns without touching the engine when
    // the value is unchanged.
    if (!enableMyVideo)
        QBLog::log("muteLocalVideoStream:%d", engine->muteLocalVideoStream(true));
    QBLog::log("setParameters:%d", engine->setParameters(std::string(kJoinParameters)));
    QBLog::log("setupLocalVideo:%d", engine->setupLocalVideo(canvasOf(0, localView)));
    setEnableMyVideo(enableMyVideo);
    setEnablePeerVideo(enablePeerVideo);

    const std::string channel = std::to_string(room->roomId);
    std::weak_ptr<MVRtcAgoraKit> weakSelf = weak_from_this();
    std::weak_ptr<Claim> weakClaim = claim_;
    // The queued join owns the engine, so the engine is there when it runs, but it holds the
    // adapter and the claim weakly: a pending join does not keep a dropped call alive.
    queue_->async([engine, key, channel, uid, weakSelf, weakClaim] {
        int result = engine->joinChannel(key, channel, std::string(kJoinInfo), uid,
                                         [weakSelf, weakClaim](const std::string& /*channel*/, int64_t joinedUid) {
                                             // The engine's thread: the adapter lives on the main run loop.
                                             platform::postToMain([weakSelf, weakClaim, joinedUid] {
                                                 auto self = weakSelf.lock();
                                                 auto claim = weakClaim.lock();
                                                 if (self && claim)
                                                     self->didJoinChannel(claim, joinedUid);
                                             });
                                         });
        QBLog::log("joinChannel:%d", result);
    });
}

void MVRtcAgoraKit::didJoinChannel(const std::shared_ptr<Claim>& claim, int64_t uid) {
    // A join left (or joined again) since is not this call's join any more.
    if (claim != claim_ || leaving_) {
        QBLog::log("joinChannel success after leave: %lld", static_cast<long long>(uid));
        return;
    }
    QBLog::log("joinChannel success: %lld", static_cast<long long>(uid));
    // This side's own arrival uses the same delegate operation as the peer's in
    // rtcEngineUserJoined; only the id tells them apart.
    tellDelegate(MVRtcKitDelegate::kUserDidJoinRoomSelector,
                 [uid](MVRtcKitDelegate& delegate) { delegate.userDidJoinRoomWithUserId(uid); });
}

// Leaves the channel on the queue. Once the engine is done (on its own thread) the rest runs on the main run loop:
// the canvases are unbound only while no later join has taken the engine, and the adapter, if it is still there
// and has not joined again since, lets the engine go.
void MVRtcAgoraKit::leaveOnQueue(const platform::DispatchQueueRef& queue, std::shared_ptr<RtcEngine> engine,
                                 std::shared_ptr<Claim> claim, int64_t peerId, std::weak_ptr<MVRtcAgoraKit> weakKit) {
    queue->async([engine = std::move(engine), claim = std::move(claim), peerId, weakKit = std::move(weakKit)] {
        // The completion is handed to the engine, so it holds the engine weakly; otherwise an
        // engine storing it would keep itself alive. The claim is held strongly: once the adapter
        // is destroyed, this keeps the map entry valid until the canvases are unbound.
        std::weak_ptr<RtcEngine> weakEngine = engine;
        auto done = [weakEngine, claim, peerId, weakKit] {
            platform::postToMain([weakEngine, claim, peerId, weakKit] {
                spdlog::info("MVRtcAgoraKit: leave channel done");
                auto kit = weakKit.lock();
                auto engine = weakEngine.lock();
                if (engine && ownsEngine(engine, claim)) {
                    // A living adapter may have learned the peer's id after the leave was queued,
                    // so its current value wins over the captured one.
                    int64_t peer = kit ? kit->peerId() : peerId;
                    int local = engine->setupLocalVideo({0, {}, kRenderModeHidden});
                    int remote = engine->setupRemoteVideo({peer, {}, kRenderModeHidden});
                    QBLog::log("setupLocalVideo:%d setupRemoteVideo:%d", local, remote);
                    rtcAgoraClaims().erase(engine);
                }
                if (kit)
                    kit->leaveDidComplete(claim);
            });
        };
        int result = engine->leaveChannel(std::move(done));
        QBLog::log("leaveChannel:%d", result);
    });
}

// Returns before the channel is left: engine_ stays set until leaveDidComplete. Meanwhile leaving_
// turns a second call, and the destructor's own leave, into nothing.
void MVRtcAgoraKit::leaveRoom() {
    MV_CHECK_MAIN_LOOP();
    if (!engine_ || leaving_)
        return;
    leaving_ = true;
    leaveOnQueue(queue_, engine_, claim_, peerId_, weak_from_this());
}

// A different claim means the adapter has joined again since, so the engine and the flag now
// belong to that newer join and must stay.
void MVRtcAgoraKit::leaveDidComplete(const std::shared_ptr<Claim>& claim) {
    if (claim != claim_)
        return;
    engine_.reset();
    claim_.reset();
    leaving_ = false;
}

void MVRtcAgoraKit::switchCamera() {
    MV_CHECK_MAIN_LOOP();
    if (engine_)
        QBLog::log("switchCamera:%d", engine_->switchCamera());
}

// Video mode serves both directions, so it is worked out from both flags before the own stream is
// muted or unmuted. Turning the own video off while the peer's is on gives false || true: the mode
// stays on and only the stream is muted. With the peer's off too, the engine's video is disabled.
void MVRtcAgoraKit::setEnableMyVideo(bool enable) {
    MV_CHECK_MAIN_LOOP();
    if (!engine_ || enable == enableMyVideo_)
        return;
    enableMyVideo_ = enable;
    setEnableVideoMode(enableMyVideo_ || enablePeerVideo_);
    QBLog::log("muteLocalVideoStream:%d", engine_->muteLocalVideoStream(!enable));
}

void MVRtcAgoraKit::setEnablePeerVideo(bool enable) {
    MV_CHECK_MAIN_LOOP();
    if (!engine_ || enable == enablePeerVideo_)
        return;
    enablePeerVideo_ = enable;
    setEnableVideoMode(enableMyVideo_ || enablePeerVideo_);
    QBLog::log("muteAllRemoteVideoStreams:%d", engine_->muteAllRemoteVideoStreams(!enable));
}

// The comparison keeps the two setters from repeating the engine call: when both directions go
// from off to on, the first enables video and the second finds the mode already on.
void MVRtcAgoraKit::setEnableVideoMode(bool enable) {
    MV_CHECK_MAIN_LOOP();
    if (!engine_ || enable == enableVideoMode_)
        return;
    enableVideoMode_ = enable;
    int result = enable ? engine_->enableVideo() : engine_->disableVideo();
    QBLog::log("enableVideo:%d %d", enable, result);
}

// The value is kept even with no engine held. Unlike the video setters, this one sends a repeated
// value to the engine again.
void MVRtcAgoraKit::setMute(bool mute) {
    MV_CHECK_MAIN_LOOP();
    isMute_ = mute;
    if (engine_)
        QBLog::log("muteLocalAudioStream:%d", engine_->muteLocalAudioStream(mute));
}

void MVRtcAgoraKit::setEnableSpeaker(bool enable) {
    MV_CHECK_MAIN_LOOP();
    isEnableSpeaker_ = enable;
    if (engine_)
        QBLog::log("setEnableSpeakerphone:%d", engine_->setEnableSpeakerphone(enable));
}

void MVRtcAgoraKit::routeOutput() {
    MV_CHECK_MAIN_LOOP();
    using Port = platform::AudioSession::Port;
    const auto& outputs = platform::AudioSession::shared().outputs();
    // An empty list gives true as well, since all_of holds for nothing, so the loudspeaker goes
    // on. The receiver alone gives true; any other port, even next to the built-in speaker, gives
    // false and turns it off.
    bool speaker = std::all_of(outputs.begin(), outputs.end(),
                               [](Port port) { return port == Port::BuiltInReceiver || port == Port::BuiltInSpeaker; });
    setEnableSpeaker(speaker);
}

void MVRtcAgoraKit::audioRouteChange(const platform::Notification& notification) {
    MV_CHECK_MAIN_LOOP();
    using Session = platform::AudioSession;
    auto reason = platform::userInfoValue<int64_t>(notification.userInfo, Session::kRouteChangeReasonKey);
    // A notification without a reason counts as unknown, which is not skipped below, so it
    // re-routes.
    int64_t value = reason ? *reason : Session::ReasonUnknown;
    QBLog::log("audioRouteChange:%lld", static_cast<long long>(value));
    if (value == Session::ReasonCategoryChange || value == Session::ReasonRouteConfigurationChange)
        return;
    routeOutput();
}

// The locked pointer keeps the delegate alive during the call. The selector must name the
// operation that the call invokes, as only the selector is checked.
template <class F> void MVRtcAgoraKit::tellDelegate(std::string_view selector, F&& call) {
    auto target = delegate.lock();
    if (target && platform::respondsTo(*target, selector))
        call(*target);
}

int MVRtcAgoraKit::codeOf(platform::rtc::RtcWarning warning) {
    switch (warning) {
    case platform::rtc::RtcWarning::ConnectionLost:
        return kWarningConnectionLost;
    }
    return kWarningConnectionLost;
}

int MVRtcAgoraKit::codeOf(platform::rtc::RtcError error) {
    switch (error) {
    case platform::rtc::RtcError::JoinRejected:
        return kErrorJoinRejected;
    case platform::rtc::RtcError::NoSuchChannel:
        return kErrorNoSuchChannel;
    case platform::rtc::RtcError::InvalidKey:
        return kErrorInvalidKey;
    case platform::rtc::RtcError::MediaEngine:
        return kErrorMediaEngine;
    }
    // A value outside the enumerators is reported as 17, like a rejected join, so the delegate
    // gets a number in any case.
    return kErrorJoinRejected;
}

void MVRtcAgoraKit::rtcEngineWarning(platform::rtc::RtcWarning warning) {
    MV_CHECK_MAIN_LOOP();
    const int code = codeOf(warning);
    QBLog::log("warning:%d", code);
    if (warning != platform::rtc::RtcWarning::ConnectionLost)
        return;
    tellDelegate(MVRtcKitDelegate::kSdkConnectionLostSelector,
                 [code](MVRtcKitDelegate& delegate) { delegate.sdkConnectionLostWithCode(code); });
}

// Every error the engine reports is one it does not recover from by itself: each is passed on.
void MVRtcAgoraKit::rtcEngineError(platform::rtc::RtcError error) {
    MV_CHECK_MAIN_LOOP();
    const int code = codeOf(error);
    QBLog::log("error:%d", code);
    tellDelegate(MVRtcKitDelegate::kSdkErrorSelector,
                 [code](MVRtcKitDelegate& delegate) { delegate.sdkErrorWithCode(code); });
}

// The final loss reaches the delegate as -2033 through the error operation, whereas the passing
// loss from rtcEngineWarning is 106 through an operation of its own.
void MVRtcAgoraKit::rtcEngineConnectionLost() {
    MV_CHECK_MAIN_LOOP();
    QBLog::log("connectionLost");
    tellDelegate(MVRtcKitDelegate::kSdkErrorSelector,
                 [](MVRtcKitDelegate& delegate) { delegate.sdkErrorWithCode(kErrorConnectionLostForGood); });
}

void MVRtcAgoraKit::rtcEngineUserJoined(int64_t uid) {
    MV_CHECK_MAIN_LOOP();
    QBLog::log("didJoinedOfUid:%lld", static_cast<long long>(uid));
    // Joining does not choose the output itself; the loudspeaker is set here, when the peer
    // arrives, and again on later route changes.
    routeOutput();
    peerId_ = uid;
    if (engine_)
        QBLog::log("setupRemoteVideo:%d", engine_->setupRemoteVideo(canvasOf(uid, remoteView)));
    tellDelegate(MVRtcKitDelegate::kUserDidJoinRoomSelector,
                 [uid](MVRtcKitDelegate& delegate) { delegate.userDidJoinRoomWithUserId(uid); });
}

void MVRtcAgoraKit::rtcEngineRejoined(int64_t uid) {
    MV_CHECK_MAIN_LOOP();
    QBLog::log("didRejoinChannel:%lld", static_cast<long long>(uid));
    tellDelegate(MVRtcKitDelegate::kUserDidRejoinRoomSelector,
                 [uid](MVRtcKitDelegate& delegate) { delegate.userDidRejoinRoomWithUserId(uid); });
}

void MVRtcAgoraKit::rtcEngineNetworkQuality(int quality) {
    MV_CHECK_MAIN_LOOP();
    QBLog::log("networkQuality:%d", quality);
    tellDelegate(MVRtcKitDelegate::kAudioMediaQualitySelector,
                 [quality](MVRtcKitDelegate& delegate) { delegate.audioMediaQuality(quality); });
}

// Points peerId_ and the remote canvas at the user whose first picture was decoded, replacing what
// rtcEngineUserJoined had set. The delegate is not told.
void MVRtcAgoraKit::rtcEngineFirstRemoteVideoFrame(int64_t uid) {
    MV_CHECK_MAIN_LOOP();
    QBLog::log("firstRemoteVideoDecoded:%lld", static_cast<long long>(uid));
    peerId_ = uid;
    if (engine_)
        QBLog::log("setupRemoteVideo:%d", engine_->setupRemoteVideo(canvasOf(uid, remoteView)));
}

#pragma once

#include "Call/MVRtcKit.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/rtc/RtcEngine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The adapter to the engine of type "agora": joins and leaves the call's channel on a serial queue, switches
// video, camera and loudspeaker, and passes the engine's events on to the call session. It holds the
// process-wide engine only from a join until the following leave has completed. Main run loop only.
class MVRtcAgoraKit final : public MVRtcKit,
                            public platform::rtc::RtcEngineEvents,
                            public std::enable_shared_from_this<MVRtcAgoraKit> {
public:
    // The parameters every join sets: the engine keeps trying a lost connection for 60 s before giving it up.
    static constexpr std::string_view kJoinParameters = R"({"rtc.connection_lost_period":60000})";
    static constexpr int kLogFilter = 15;
    static constexpr int kRenderModeHidden = 1;
    static constexpr std::string_view kJoinInfo = "iPhone";
    // The numbers the call session and the service know the engine's warning and errors by. Warning: the
    // connection is lost for now. Error passed on when it stays lost.
    static constexpr int kWarningConnectionLost = 106;
    static constexpr int kErrorConnectionLostForGood = -2033;
    static constexpr int kErrorJoinRejected = 17;
    static constexpr int kErrorNoSuchChannel = 102;
    static constexpr int kErrorInvalidKey = 110;
    static constexpr int kErrorMediaEngine = 1001;
    // The warning's number; any thread.
    static int codeOf(platform::rtc::RtcWarning warning);
    // The error's number; any thread.
    static int codeOf(platform::rtc::RtcError error);

    // Engines come from the factory given, else from the process's (setEngineFactory).
    static std::shared_ptr<MVRtcAgoraKit> create(std::weak_ptr<MVRtcKitDelegate> delegate,
                                                 std::shared_ptr<platform::rtc::RtcEngineFactory> factory = nullptr);
    ~MVRtcAgoraKit() override;
    MVRtcAgoraKit(const MVRtcAgoraKit&) = delete;
    MVRtcAgoraKit& operator=(const MVRtcAgoraKit&) = delete;

    // The engine factory of the process; the application sets it at start-up.
    static void setEngineFactory(std::shared_ptr<platform::rtc::RtcEngineFactory> factory);
    static std::shared_ptr<platform::rtc::RtcEngineFactory> engineFactory();

    static std::string sdkType() { return "agora"; }
    // The engine's own version text; empty without an engine factory.
    static std::string sdkVer();
    // "agorasdk.log" in the temporary folder. A file left there by an earlier run is removed the first time, so
    // the log (uploaded after a bad call) covers this run only.
    static std::string logFilePath();

    void joinRoomWithRoom(const std::shared_ptr<MVRtcRoomModel>& room, bool isCaller, bool enableMyVideo,
                          bool enablePeerVideo, const std::weak_ptr<ui::View>& localView,
                          const std::weak_ptr<ui::View>& remoteView) override;
    void leaveRoom() override;
    void switchCamera() override;
    // Act only while an engine is held and the value changes.
    void setEnableMyVideo(bool enable) override;
    void setEnablePeerVideo(bool enable) override;
    void setEnableVideoMode(bool enable);
    bool enableVideoMode() const { return enableVideoMode_; }

    void setMute(bool mute);
    bool isMute() const { return isMute_; }
    void setEnableSpeaker(bool enable);
    bool isEnableSpeaker() const { return isEnableSpeaker_; }

    // The loudspeaker is on exactly when the route has no outputs but the built-in receiver and speaker.
    void routeOutput();
    // Every route change but a change of category or of the route's configuration re-routes.
    void audioRouteChange(const platform::Notification& notification);

    bool isCaller() const { return isCaller_; }
    int64_t peerId() const { return peerId_; }
    const platform::DispatchQueueRef& queue() const { return queue_; }
    // Between a join and the completion of the following leave.
    bool holdsEngine() const { return engine_ != nullptr; }

    // The engine's events, on the main run loop.
    void rtcEngineWarning(platform::rtc::RtcWarning warning) override;
    void rtcEngineError(platform::rtc::RtcError error) override;
    void rtcEngineConnectionLost() override;
    void rtcEngineUserJoined(int64_t uid) override;
    void rtcEngineRejoined(int64_t uid) override;
    void rtcEngineNetworkQuality(int quality) override;
    void rtcEngineFirstRemoteVideoFrame(int64_t uid) override;

    // Which join holds an engine; see the implementation.
    struct Claim;

private:
    // Made through create() only: the adapter observes the route through a weak reference to itself.
    struct Token {};

public:
    MVRtcAgoraKit(Token, std::shared_ptr<platform::rtc::RtcEngineFactory> factory);

private:
    static void leaveOnQueue(const platform::DispatchQueueRef& queue, std::shared_ptr<platform::rtc::RtcEngine> engine,
                             std::shared_ptr<Claim> claim, int64_t peerId, std::weak_ptr<MVRtcAgoraKit> weakKit);
    void didJoinChannel(const std::shared_ptr<Claim>& claim, int64_t uid);
    void leaveDidComplete(const std::shared_ptr<Claim>& claim);
    template <class F> void tellDelegate(std::string_view selector, F&& call);

    std::shared_ptr<platform::rtc::RtcEngineFactory> factory_;
    std::shared_ptr<platform::rtc::RtcEngine> engine_;
    std::shared_ptr<Claim> claim_;
    // A leave of the held engine is on its way.
    bool leaving_ = false;
    platform::DispatchQueueRef queue_;
    platform::NotificationToken routeToken_;
    bool isCaller_ = false;
    bool isMute_ = false;
    bool isEnableSpeaker_ = false;
    bool enableVideoMode_ = false;
    int64_t peerId_ = 0;
};

#pragma once

// A real-time audio and video engine: what a call needs of one, and nothing more. The application's adapter
// speaks only to this; a real engine (a media server and RTP pipelines) and a test engine implement it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ui {
class View;
}

namespace platform::rtc {

// Where one member's video shows. uid 0 is this side's own camera. Render mode 1 fills the view and crops the
// picture; the engine draws frames into the view on the main run loop and stops once the view is gone or the
// canvas is set again (a canvas without a view unbinds it).
struct RtcVideoCanvas {
    int64_t uid = 0;
    std::weak_ptr<ui::View> view;
    int renderMode = 1;
};

// What an engine tells its receiver. Always called on the main run loop; nothing is delivered to a receiver that
// has gone.
class RtcEngineEvents {
public:
    virtual ~RtcEngineEvents() = default;
    // 106: the connection is lost; the engine keeps trying for the connection-lost period.
    virtual void rtcEngineWarning(int code) = 0;
    virtual void rtcEngineError(int code) = 0;
    // The connection stayed lost for the whole connection-lost period.
    virtual void rtcEngineConnectionLost() = 0;
    virtual void rtcEngineUserJoined(int64_t uid) = 0;
    // This side is back in the channel after a loss.
    virtual void rtcEngineRejoined(int64_t uid) = 0;
    // 0 unknown, 1 excellent … 6 down.
    virtual void rtcEngineNetworkQuality(int quality) = 0;
    virtual void rtcEngineFirstRemoteVideoFrame(int64_t uid) = 0;
};

// One engine. Operations answer 0 on success or a negative code; callers only log them. Main run loop only, but
// for joinChannel and leaveChannel, which the adapter calls on a serial queue of its own (they may block while
// the engine talks to its server) and whose callbacks run on the engine's own thread.
class RtcEngine {
public:
    virtual ~RtcEngine();

    // The receiver of the events from now on (held weakly), and the per-room key the engine works with.
    virtual void setEventReceiver(std::weak_ptr<RtcEngineEvents> receiver, const std::string& key) = 0;

    virtual int setLogFile(const std::string& path) = 0;
    virtual int setLogFilter(int filter) = 0;
    // Parameters as JSON text, e.g. {"rtc.connection_lost_period":60000} (milliseconds).
    virtual int setParameters(const std::string& json) = 0;

    virtual int setupLocalVideo(const RtcVideoCanvas& canvas) = 0;
    virtual int setupRemoteVideo(const RtcVideoCanvas& canvas) = 0;
    virtual int muteLocalVideoStream(bool mute) = 0;
    virtual int muteAllRemoteVideoStreams(bool mute) = 0;
    virtual int muteLocalAudioStream(bool mute) = 0;
    virtual int enableVideo() = 0;
    virtual int disableVideo() = 0;
    virtual int setEnableSpeakerphone(bool on) = 0;
    virtual int switchCamera() = 0;

    // Joins the channel as uid; joined(channel, uid) runs on the engine's thread once the server has taken the
    // member in. A wrong key is refused by the server: an error event, and joined never runs.
    virtual int joinChannel(const std::string& key, const std::string& channel, const std::string& info, int64_t uid,
                            std::function<void(const std::string& channel, int64_t uid)> joined) = 0;
    // Leaves the channel; done runs on the engine's thread when the engine has let everything go.
    virtual int leaveChannel(std::function<void()> done) = 0;
};

// Gives the engine of a process (or of one simulated device in a test): made at the first call, the same one
// after. The application holds one factory per context, so a test can run two devices in one process.
class RtcEngineFactory {
public:
    virtual ~RtcEngineFactory();
    virtual std::shared_ptr<RtcEngine> sharedEngine() = 0;
    // The engine's own version text.
    virtual std::string version() const = 0;
};

} // namespace platform::rtc

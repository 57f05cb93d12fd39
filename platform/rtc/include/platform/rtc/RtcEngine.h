#pragma once

// A real-time audio and video engine: what a call needs of one, and nothing more. The application's adapter
// speaks only to this; a real engine (a media server and RTP pipelines) and a test engine implement it.
//
// Where the real engine's events come from (platform/rtc/janus: the Janus media server and GStreamer):
// - joined (the join's callback): the audio room's "joined" answer to this member's join, with the server's RTP
//   address; this side's sound starts flowing then.
// - rtcEngineUserJoined(uid): a member in the audio room's participant list (at join, or its later "joined"
//   events) other than this side; rtcEngineUserOffline(uid): the room's "leaving" event for that member.
// - rtcEngineError(RtcError::InvalidKey): the audio room refused the pin (the room key); NoSuchChannel: no room
//   of that id; JoinRejected: any other refusal; MediaEngine: the pipelines (GStreamer and its plugins) or the
//   media sockets could not be had. joined never runs after one of these.
// - rtcEngineWarning(RtcWarning::ConnectionLost): no RTP from the server for 3 s, the server's session timed out
//   or was forgotten, the event poll or a keep-alive failed, or the server could not be reached at join; the
//   engine then tries to get back into the room every second.
// - rtcEngineRejoined(uid): back in the room after such a loss (a new session and join with the same uid).
// - rtcEngineConnectionLost(): still out when the connection-lost period (setParameters, 60 s by default) ran out
//   since the loss began; the engine stops trying. The adapter reports it as -2033.
// - rtcEngineNetworkQuality(q), every 2 s: the loss and jitter of the RTP received in the interval, the figures
//   an RTCP receiver report carries, computed on this side (the audio room sends no reports to plain-RTP
//   members): 1 under 1 % loss and 20 ms jitter, 2 under 3 % and 40 ms, 3 under 8 % and 80 ms, 4 under 15 %
//   and 150 ms, 5 under 30 % and 300 ms, else 6; 6 too when nothing arrived; 0 before anything arrived.
// - rtcEngineFirstRemoteVideoFrame(uid): the first picture the VP8 decoder gave after the peer joined.

#include "platform/VideoFrameSink.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::rtc {

// What an engine warns of and fails with; the adapter gives them the numbers the service knows.
enum class RtcWarning { ConnectionLost };
enum class RtcError { JoinRejected, NoSuchChannel, InvalidKey, MediaEngine };

// Where one member's video goes. uid 0 is this side's own camera. The engine hands every picture to the sink
// (from a thread of its own) until the canvas is set again; a canvas without a sink unbinds it. Render mode 1
// asks the screen side to fill its view and crop the picture.
struct RtcVideoCanvas {
    int64_t uid = 0;
    std::shared_ptr<VideoFrameSink> sink;
    int renderMode = 1;
};

// What an engine tells its receiver. Always called on the main run loop; nothing is delivered to a receiver that
// has gone.
class RtcEngineEvents {
public:
    virtual ~RtcEngineEvents() = default;
    // ConnectionLost: the engine keeps trying for the connection-lost period.
    virtual void rtcEngineWarning(RtcWarning warning) = 0;
    virtual void rtcEngineError(RtcError error) = 0;
    // The connection stayed lost for the whole connection-lost period.
    virtual void rtcEngineConnectionLost() = 0;
    virtual void rtcEngineUserJoined(int64_t uid) = 0;
    // This side is back in the channel after a loss.
    virtual void rtcEngineRejoined(int64_t uid) = 0;
    // 0 unknown, 1 excellent … 6 down.
    virtual void rtcEngineNetworkQuality(int quality) = 0;
    virtual void rtcEngineFirstRemoteVideoFrame(int64_t uid) = 0;
    // A member left the channel. Optional: the call notices a peer's end through its own protocol.
    virtual void rtcEngineUserOffline(int64_t uid) { (void)uid; }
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

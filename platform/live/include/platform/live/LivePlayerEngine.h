#pragma once

// A live stream player: what a live room's viewer needs of one. The application's adapter speaks only to this;
// the real player (platform/live/ffmpeg: libavformat/libavcodec, RTMP or HLS) and a scriptable test player
// implement it.

#include "platform/live/LiveTypes.h"

#include "platform/VideoFrameSink.h"

#include <memory>
#include <string>

namespace platform::live {

enum class LivePlayerScaling { None, AspectFit, AspectFill, Fill };
// LowDelay keeps as little as it can; Smooth buffers more for an even picture.
enum class LivePlayerBuffering { LowDelay, Smooth };
enum class LivePlayerLoadState { Unknown, Playable, PlaythroughOK, Stalled };
enum class LivePlaybackState { Stopped, Playing, Paused, Interrupted };
enum class LivePlayerFinishReason { Ended, Error, User };

// The events of one player, raised on threads of the engine's own.
class LivePlayerEvents {
public:
    virtual ~LivePlayerEvents() = default;
    virtual void livePlayerPrepared() = 0;
    virtual void livePlayerLoadStateChanged(LivePlayerLoadState state) = 0;
    virtual void livePlayerPlaybackStateChanged(LivePlaybackState state) = 0;
    virtual void livePlayerHardwareDecoderOpened() = 0;
    // The first picture has gone to the player's sink (before this is told); once per player.
    virtual void livePlayerFirstVideoFrameShown() = 0;
    // Playback ended: the stream ended, broke, or could not be played (with the error).
    virtual void livePlayerFinished(LivePlayerFinishReason reason, LiveErrorRef error) = 0;
    // After a shutdown: everything the player held is gone.
    virtual void livePlayerReleaseFinished() = 0;
};

// Which events a receiver is told.
enum LivePlayerEventMask : unsigned {
    kLivePlayerEventPrepared = 1 << 0,
    kLivePlayerEventLoadState = 1 << 1,
    kLivePlayerEventPlaybackState = 1 << 2,
    kLivePlayerEventHardwareDecoder = 1 << 3,
    kLivePlayerEventFirstVideoFrame = 1 << 4,
    kLivePlayerEventFinished = 1 << 5,
    kLivePlayerEventReleaseFinished = 1 << 6,
    kLivePlayerEventAll = (1 << 7) - 1,
};

// One player for one pull address. Main run loop only; events come from the engine's threads.
class LivePlayer {
public:
    virtual ~LivePlayer();
    // Where the pictures go from now on; an empty sink shows them nowhere.
    virtual void setVideoSink(std::shared_ptr<VideoFrameSink> sink) = 0;
    // The receiver (held weakly) and the events it is told from now on.
    virtual void setEventReceiver(std::weak_ptr<LivePlayerEvents> receiver, unsigned events = kLivePlayerEventAll) = 0;
    virtual void setScalingMode(LivePlayerScaling mode) = 0;
    virtual void setBuffering(LivePlayerBuffering buffering) = 0;
    virtual void setShouldAutoplay(bool autoplay) = 0;
    virtual void setHardwareDecoder(bool on) = 0;
    virtual void setPauseInBackground(bool pause) = 0;
    // Opens the address in the background; prepared follows, then, with automatic start, the playback.
    virtual void prepareToPlay() = 0;
    virtual void play() = 0;
    // Asynchronous: release-finished follows when everything is let go. Nothing else is told after it.
    virtual void shutdown() = 0;
};

class LivePlayerEngine {
public:
    virtual ~LivePlayerEngine();
    // Nothing for an address this player does not open.
    virtual std::shared_ptr<LivePlayer> makePlayer(const std::string& pullUrl) = 0;
    virtual std::string version() const = 0;
};

} // namespace platform::live

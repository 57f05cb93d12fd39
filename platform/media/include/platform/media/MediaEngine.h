#pragma once

#include "platform/media/MediaTypes.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

class VideoFrameSink;

// What a playback tells its item. Always called on the main run loop.
class MediaPlaybackListener {
public:
    virtual ~MediaPlaybackListener() = default;
    // The item can play; its length in seconds, 0 when it has none (a live stream) or it is unknown.
    virtual void playbackReady(double durationSeconds) = 0;
    virtual void playbackFailed(const MediaError& error) = 0;
    // The platform lost track of the item (its status went back to unknown).
    virtual void playbackStatusUnknown() = 0;
    virtual void playbackLoadedRangeChanged(MediaTimeRange range) = 0;
    virtual void playbackBufferChanged(bool empty, bool likelyToKeepUp) = 0;
    virtual void playbackStalled() = 0;
    virtual void playbackReachedEnd() = 0;
};

// The engine's side of one item: loads it once started, plays it at a rate, seeks. Main run loop only; the
// listener is told nothing after the playback is destroyed.
class MediaPlayback {
public:
    virtual ~MediaPlayback() = default;
    virtual void start(MediaPlaybackListener& listener) = 0;
    // 0 pauses; any other rate plays at normal speed once the item is ready.
    virtual void setRate(double rate) = 0;
    // The completion runs on the main loop: true once the item plays from there, false when a later seek
    // replaced this one or the item cannot seek.
    virtual void seek(double seconds, std::function<void(bool finished)> completion) = 0;
    virtual double currentSeconds() const = 0;
    // Where the item's pictures go as they fall due (none: nowhere). An engine that plays sound only ignores it.
    virtual void setVideoSink(std::shared_ptr<VideoFrameSink> sink) { (void)sink; }
};

// Makes the playbacks of items. The process uses the real engine (ffmpeg and the sound device) unless a test
// sets another, such as FakeMediaEngine.
class MediaEngine {
public:
    virtual ~MediaEngine() = default;
    virtual std::unique_ptr<MediaPlayback> makePlayback(const MediaURL& url) = 0;

    static std::shared_ptr<MediaEngine> shared();
    static void setShared(std::shared_ptr<MediaEngine> engine);
};

} // namespace platform

#pragma once

// A capture-and-publish engine: what a live room's anchor needs of one. The application's adapter speaks only to
// this; the real engine (platform/live/ffmpeg: libavformat/libavcodec, FLV over RTMP) and a scriptable test engine
// implement it.

#include "platform/VideoFrameSink.h"
#include "platform/live/LiveTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::live {

enum class LiveStreamKind { AudioAndVideo, AudioOnly, VideoOnly };
enum class LiveOutputFormat { FlvOverRtmp };
enum class LiveVideoCodec { H264 };
enum class LiveAudioCodec { Aac };
enum class LiveCameraPosition { Front, Back };
enum class LiveOrientation { Portrait, LandscapeLeft, LandscapeRight };

// The stream parameter record: what is published and how, handed to the engine unchanged.
struct LiveStreamParameters {
    LiveStreamKind streams = LiveStreamKind::AudioAndVideo;
    LiveOutputFormat format = LiveOutputFormat::FlvOverRtmp;
    LiveVideoCodec videoCodec = LiveVideoCodec::H264;
    int videoFps = 15;
    int64_t videoBitrate = 500000;
    int videoWidth = 640;
    int videoHeight = 480;
    int captureWidth = 640;
    int captureHeight = 480;
    LiveCameraPosition cameraPosition = LiveCameraPosition::Front;
    LiveOrientation orientation = LiveOrientation::Portrait;
    // A skin-smoothing filter: edge-preserving smoothing with a colour look-up.
    bool beautyFilter = true;
    bool watermark = false;
    bool pinchToZoom = true;
    bool cameraLight = true;
    LiveAudioCodec audioCodec = LiveAudioCodec::Aac;
    int audioSampleRate = 44100;
    int audioChannels = 1;
    // Samples the engine captures and hands to the encoder at a time.
    int audioSamplesPerFrame = 2048;
    int64_t audioBitrate = 64000;
};

// The events of one capture object. The engine raises them on threads of its own; nothing is delivered to a
// receiver that has gone or has been replaced.
class LiveCaptureEvents {
public:
    virtual ~LiveCaptureEvents() = default;
    // Publishing has started: the server took the stream.
    virtual void liveCaptureDidStart() = 0;
    // A stop has completed; one for every stop of a publishing stream.
    virtual void liveCaptureDidFinish() = 0;
    // The network is too slow for the stream: what waits to be sent has grown past the engine's limit.
    virtual void liveCaptureBadNetwork() = 0;
};

// One capture-and-publish object for one push address. Dropping it ends capture, preview and any publishing.
class LiveCapture {
public:
    virtual ~LiveCapture();
    // The receiver of the three events from now on, held weakly; an empty one drops the subscriptions.
    virtual void setEventReceiver(std::weak_ptr<LiveCaptureEvents> receiver) = 0;
    // Told every error while the preview or the stream runs, on a thread of the engine's.
    virtual void setErrorHandler(std::function<void(LiveErrorRef)> handler) = 0;
    // Main run loop: the camera's pictures go to the sink (whose view fills itself, cropped) until the capture
    // goes or another preview starts; an empty sink shows them nowhere.
    virtual void startPreview(std::shared_ptr<VideoFrameSink> sink) = 0;
    virtual void pausePreview() = 0;
    virtual void resumePreview() = 0;
    // Starts publishing; answers at once: true, or false with the error. The started event follows once the
    // server has taken the stream, or an error when it does not.
    virtual bool startLiveStream(LiveErrorRef& error) = 0;
    // Stops publishing without waiting; the finished event follows when the engine has stopped.
    virtual void stopLiveStream() = 0;
    virtual void switchCamera() = 0;
};

class LiveCaptureEngine {
public:
    virtual ~LiveCaptureEngine();
    // Nothing when no capture can be made for the address and parameters.
    virtual std::shared_ptr<LiveCapture> makeCapture(const std::string& pushUrl,
                                                     const LiveStreamParameters& parameters) = 0;
    // The engine's name and version.
    virtual std::string version() const = 0;
};

} // namespace platform::live

#pragma once

// The real live engines on libavformat/libavcodec: a capture that publishes H.264 and AAC as FLV over RTMP, and a
// player that opens an RTMP or HTTP (HLS, FLV) address, decodes on a thread of its own and hands the pictures to
// its sink.

#include "platform/live/LiveCamera.h"
#include "platform/live/LiveCaptureEngine.h"
#include "platform/live/LivePlayerEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class AudioInput;
}

namespace platform::live {

struct FfmpegCaptureOptions {
    // The pictures published: the camera this makes when set; else the V4L2 camera the setting
    // "live_camera_device" names ("/dev/video0" when unset, "pattern" for none) when it is a device that opens.
    // The test pattern, with the wall clock coded into it (see patternClockMillis), stands in when there is no
    // camera, it does not open, or it stops giving usable pictures; publishing goes on.
    std::function<std::unique_ptr<LiveVideoSource>()> videoSource;
    // The sound: the recorder's input of the moment (capture device, tone, file or silence) unless given.
    std::function<std::unique_ptr<AudioInput>()> audioInput;
    // Media waiting to be sent beyond this many seconds is a network too slow for the stream.
    double badNetworkSeconds = 1;
    // Beyond this many seconds waiting, new media is dropped until the next key frame.
    double dropSeconds = 6;
    // How long connecting to the server, or one blocked write, may take.
    double ioTimeoutSeconds = 10;
};

class FfmpegLiveCaptureEngine final : public LiveCaptureEngine {
public:
    explicit FfmpegLiveCaptureEngine(FfmpegCaptureOptions options = {});
    // Nothing for an address that is not rtmp:// or rtmps://.
    std::shared_ptr<LiveCapture> makeCapture(const std::string& pushUrl,
                                             const LiveStreamParameters& parameters) override;
    std::string version() const override;

private:
    FfmpegCaptureOptions options_;
};

struct FfmpegPlayerOptions {
    enum class Output { Automatic, Null };
    // Automatic: the SDL2 sound device when there is one and the clock is real, else nothing is played.
    Output output = Output::Automatic;
    // Opening the address and reading its stream information, and then any wait for data, may take this long.
    double openTimeoutSeconds = 10;
    double stallTimeoutSeconds = 10;
    // Larger pictures are no stream this player plays.
    int maxWidth = 4096;
    int maxHeight = 4096;
    // Told each decoded picture as it goes to the sink, on the player's decoding thread (benchmarks, tests).
    std::function<void(const uint8_t* bgra, int width, int height)> onFrame;
};

class FfmpegLivePlayerEngine final : public LivePlayerEngine {
public:
    explicit FfmpegLivePlayerEngine(FfmpegPlayerOptions options = {});
    // Nothing for an address other than rtmp://, rtmps://, http:// or https://.
    std::shared_ptr<LivePlayer> makePlayer(const std::string& pullUrl) override;
    std::string version() const override;

private:
    FfmpegPlayerOptions options_;
};

// The test pattern's clock: wall-clock milliseconds coded as a row of black and white blocks near the bottom of
// each published picture; read back from a decoded picture (32-bit BGRA rows), nothing when it is not there.
inline constexpr int kPatternClockBits = 42;
std::optional<int64_t> patternClockMillis(const uint8_t* bgra, int width, int height, int stride);

} // namespace platform::live

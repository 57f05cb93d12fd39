#pragma once

// The real call engine: a channel is a room of the Janus media server (its audio bridge for sound, its video room
// for pictures) named by the room id, entered with the room key as the room's pin (and, where the video room asks
// for it, as the room's secret: no key of any other room is held); media are RTP over UDP made and
// played by GStreamer pipelines. See RtcEngine.h for how the server's and the pipelines' reports become events.

#include "platform/media/AudioRecorder.h"
#include "platform/rtc/RtcEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::rtc {

struct JanusEngineOptions {
    enum class Output { Automatic, NullSink, Device };
    enum class Camera { Automatic, TestPattern, Device };

    // "http://host:port/janus"; empty: the setting "rtc_janus_url".
    std::string serverUrl;
    // Where the sound comes from; empty: the recorder's default input (the capture device, else the setting
    // "media_audio_input").
    std::function<std::unique_ptr<AudioInput>()> audioInput;
    // Automatic: the SDL2 sound device when there is one and the main clock is real, else the null sink.
    Output output = Output::Automatic;
    // Automatic: V4L2 when /dev/video0 exists, else the test pattern with the member's id and a clock.
    Camera camera = Camera::Automatic;
    // Told every decoded piece of the peer's sound (48 kHz mono), on a media thread (tests, benchmarks).
    std::function<void(const int16_t* samples, size_t count)> playedAudio;
    // Told the local port of the sound's link once it is open, on the call thread (tests aiming at it).
    std::function<void(uint16_t port)> audioPortOpened;
    // Seconds without media from the server before the connection counts as lost (warning 106).
    double mediaTimeout = 3;
    // Seconds between network-quality reports.
    double qualityInterval = 2;
    // Seconds between attempts to get back into the room while the connection is lost.
    double retryInterval = 1;
};

class JanusRtcEngineFactory final : public RtcEngineFactory {
public:
    explicit JanusRtcEngineFactory(JanusEngineOptions options = {});
    ~JanusRtcEngineFactory() override;
    std::shared_ptr<RtcEngine> sharedEngine() override;
    std::string version() const override;

private:
    JanusEngineOptions options_;
    std::shared_ptr<RtcEngine> engine_;
};

} // namespace platform::rtc

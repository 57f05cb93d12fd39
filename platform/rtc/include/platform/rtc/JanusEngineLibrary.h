#pragma once

// The Janus call engine as the application sees it: its options, and a factory whose engine library (GStreamer and
// the media engine) is opened the first time an engine is asked for.

#include "platform/Result.h"
#include "platform/rtc/RtcEngine.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class AudioInput;
}

namespace platform::rtc {

// What the service does for a member with the call's video rooms, whose secret and the media server's admin key are
// the service's alone: it publishes the member's plain-RTP video and forwards it the peer's. The service knows the
// asking account and its call's peer; the engine names only the call. Asked on the engine's call thread; each answer
// comes once, on any thread, possibly before the ask returns.
class JanusVideoService {
public:
    virtual ~JanusVideoService() = default;
    // Where the member's video goes: the media server's address and port.
    struct Address {
        std::string ip;
        uint16_t port = 0;
    };
    virtual void publish(uint64_t room, std::function<void(Result<Address>)> answer) = 0;
    // The peer's video to this machine's port: true once it flows, false while the peer publishes none yet.
    virtual void forward(uint64_t room, uint16_t port, std::function<void(Result<bool>)> answer) = 0;
};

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
    // Publishes and forwards the call's video; none: the call's video goes nowhere.
    std::shared_ptr<JanusVideoService> videoService;
    // Seconds without media from the server before the connection counts as lost (warning 106).
    double mediaTimeout = 3;
    // Seconds between network-quality reports.
    double qualityInterval = 2;
    // Seconds between attempts to get back into the room while the connection is lost.
    double retryInterval = 1;
};

// What the engine library (platform/rtc/janus) gives.
class JanusEngineLibrary {
public:
    static constexpr const char* kName = "platform_rtc_janus";
    static constexpr const char* kEntry = "moravin_janus_engine_library";

    virtual ~JanusEngineLibrary() = default;
    virtual std::shared_ptr<RtcEngineFactory> makeFactory(JanusEngineOptions options) = 0;

    // The library's object, opened (after the media engine it builds on) on the first call; why it cannot be had.
    static Result<JanusEngineLibrary*> shared();
};

// The Janus engine's factory; the library is opened when an engine is first asked for (the version, reported at
// sign-in, names the GStreamer the engine is built against until then). When the library cannot be had, the engine
// refuses every operation and a join reports RtcError::MediaEngine.
std::shared_ptr<RtcEngineFactory> janusEngineFactory(JanusEngineOptions options = {});

} // namespace platform::rtc

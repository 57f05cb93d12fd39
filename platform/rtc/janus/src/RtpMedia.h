#pragma once

// The media half of the call engine: UDP links to the media server and the GStreamer pipelines that encode,
// packetise, buffer and decode what goes over them. Threads of their own; nothing here touches the run loop.

#include "GstHandles.h"

#include "platform/Result.h"
#include "platform/VideoFrameSink.h"
#include "platform/media/AudioRecorder.h"
#include "platform/rtc/NetworkQuality.h"

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform::rtc::media {

using rtc::ReceiveStats;

// Loads GStreamer once per process; the reason when it or its plugins are missing.
Result<void> initialise();

double steadySeconds();

// Paces a media thread by the steady clock: each sleep until the next frame is one system call (a condition
// variable's wait took two, for the unlock after it wakes the futex again), and stop() cuts a sleep short.
class Pacer {
public:
    // False once stopped, at once or when woken by stop().
    bool sleepUntil(std::chrono::steady_clock::time_point due);
    void stop();
    bool stopped() const { return stopped_.load() != 0; }

private:
    std::atomic<uint32_t> stopped_{0};
};

// One UDP socket of a member: bound to the local address that routes to the server, taking datagrams only from
// the server's address (and from its port, once that is known), RTP only, at most one MTU; what passes goes to
// the handler on the link's own thread, which sleeps in the receive until a datagram comes.
class RtpLink {
public:
    using Handler = std::function<void(const uint8_t* data, size_t size)>;

    // The reason when no socket can be had.
    static Result<std::unique_ptr<RtpLink>> open(const std::string& serverHost);
    ~RtpLink();
    RtpLink(const RtpLink&) = delete;
    RtpLink& operator=(const RtpLink&) = delete;

    const std::string& localAddress() const { return localAddress_; }
    uint16_t localPort() const { return localPort_; }

    // Where packets go to and come from; port 0 accepts any port of the server's address (a forwarder sends from
    // a port of its own). SSRC 0 accepts any.
    void setPeer(const std::string& host, uint16_t port, bool exactPort, uint32_t ssrc = 0);
    bool send(const uint8_t* data, size_t size);
    void start(Handler handler);
    void stop();
    ReceiveStats stats() const;

    static constexpr size_t kMaxDatagram = 1500;

private:
    RtpLink() = default;
    void run();
    void take(const uint8_t* data, size_t size, const sockaddr_in& from);
    void account(const uint8_t* data, size_t size);

    int fd_ = -1;
    sockaddr_in self_{};
    std::string localAddress_;
    uint16_t localPort_ = 0;
    mutable std::mutex mutex_; // the peer and the figures
    sockaddr_in peer_{};
    bool havePeer_ = false;
    bool exactPort_ = false;
    uint32_t ssrc_ = 0;
    ReceiveStats stats_;
    bool seenFirst_ = false;
    uint32_t baseSeq_ = 0;
    uint32_t maxSeq_ = 0; // extended
    double lastTransit_ = 0;
    Handler handler_;
    std::thread thread_;
    std::atomic<bool> running_{false};
};

// A GStreamer pipeline made from a description. What goes in is pushed through a source pad of our own linked
// to the first element: the pipeline runs on the pushing thread up to its first queue or jitter buffer, with no
// appsrc queue and thread between. What comes out is taken from its appsinks.
class Pipeline {
public:
    using Sink = std::function<void(const uint8_t* data, size_t size, GstElement* sink)>;
    static Result<std::unique_ptr<Pipeline>> make(const std::string& description);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Calls sink on GStreamer's streaming thread for every buffer reaching the appsink of that name.
    void onSample(const std::string& appsink, Sink sink);
    // Plays it; with `feed`, first links the input to the sink pad of the element of that name, for buffers of
    // those caps.
    Result<void> play(const std::string& feed = {}, const std::string& caps = {});
    // Copies the bytes into a buffer for the input, with its time stamp in nanoseconds, or else stamped with its
    // arrival on the pipeline's clock. One thread at a time, and only while playing.
    bool push(const uint8_t* data, size_t size, std::optional<uint64_t> pts = {});
    // A buffer of that size that `fill` writes in place (a picture is drawn straight into it, not copied).
    bool push(size_t size, const std::function<void(uint8_t* data)>& fill, std::optional<uint64_t> pts = {});
    // The first error the pipeline reported, if any.
    std::optional<std::string> error();

private:
    Pipeline() = default;
    Result<void> attachFeed(const std::string& element, const std::string& caps);
    bool pushBuffer(GstBuffer* buffer, std::optional<uint64_t> pts);
    GstElementPtr pipeline_;
    GstPadPtr feed_;
    GstCapsPtr feedCaps_;
    GstClockPtr clock_;
    uint64_t baseTime_ = 0;
    std::vector<std::unique_ptr<Sink>> sinks_;
};

// Sound both ways: the input (capture device or the configured source) encoded to Opus, sent as RTP, and the
// received RTP through a jitter buffer to Opus decoding, handed to the output and the observer.
class AudioChannel {
public:
    struct Options {
        std::function<std::unique_ptr<AudioInput>()> input;
        bool device = false; // play on the SDL2 sound device, else the null sink
        std::function<void(const int16_t* samples, size_t count)> played;
        uint32_t ssrc = 0;
        int payloadType = 111;
        int jitterMs = 40;
    };
    static constexpr int kRate = 48000;
    static constexpr int kFrameSamples = 960; // 20 ms

    static Result<std::unique_ptr<AudioChannel>> start(RtpLink& link, Options options);
    ~AudioChannel();
    void setMuted(bool muted) { muted_ = muted; }

private:
    AudioChannel() = default;
    void pump();
    void play(const int16_t* samples, size_t count);

    Options options_;
    RtpLink* link_ = nullptr;
    std::unique_ptr<Pipeline> send_;
    std::unique_ptr<Pipeline> receive_;
    std::unique_ptr<AudioInput> input_;
    std::atomic<bool> muted_{false};
    Pacer pacer_;
    std::thread pump_;
    uint32_t device_ = 0;
};

// A picture as the pipeline holds it, 32-bit BGRA rows without padding: good during the call it is handed to.
struct FrameView {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
};

// Pictures both ways: the camera (V4L2) or the test pattern with the member's id and a clock, VP8 at 640×480
// and 15 frames a second, sent to the server's video room; the forwarded peer's VP8 decoded into frames.
class VideoChannel {
public:
    struct Options {
        int64_t uid = 0;
        bool camera = false;
        uint32_t ssrc = 1000;
        int payloadType = 96;
        // Copied only by whoever keeps them: most of the time nobody shows them.
        std::function<void(const FrameView&)> local;  // own pictures
        std::function<void(const FrameView&)> remote; // decoded peer pictures
    };
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kFps = 15;

    // The send side goes out through sendLink, the receive side comes in through receiveLink.
    static Result<std::unique_ptr<VideoChannel>> start(RtpLink& sendLink, RtpLink& receiveLink, Options options);
    ~VideoChannel();
    void setSending(bool on) { sending_ = on; }

private:
    VideoChannel() = default;
    void pump();

    Options options_;
    RtpLink* sendLink_ = nullptr;
    RtpLink* receiveLink_ = nullptr;
    std::unique_ptr<Pipeline> send_;
    std::unique_ptr<Pipeline> receive_;
    std::atomic<bool> sending_{true};
    Pacer pacer_;
    std::thread pump_;
};

} // namespace platform::rtc::media

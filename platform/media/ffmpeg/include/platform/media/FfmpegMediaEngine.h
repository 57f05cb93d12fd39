#pragma once

#include "platform/media/AudioDecoder.h"
#include "platform/media/MediaEngine.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// The real engine: each item is read (a local file, or http(s) through libcurl under the project's transfer
// policy: verified peers, the API's CA file, no redirect from https to plain http unless the setting allows
// it) and decoded on a thread of its own into a buffer; a sink takes the samples: the sound device through SDL2
// when there is one, else a null sink on the main run loop's clock (always under a manual clock, so tests run in
// virtual time).
class FfmpegMediaEngine : public MediaEngine {
public:
    enum class Output { Automatic, NullSink, Device };
    struct Options {
        Output output = Output::Automatic;
        // Decoded audio kept ahead of the play position.
        double decodeAheadSeconds = 4;
        // Buffered audio at which a starved item is likely to keep up again.
        double likelyToKeepUpSeconds = 1;
        // Bytes of a web item read ahead of the decoder.
        int64_t readAheadBytes = 4 << 20;
        // A web item that receives nothing this long fails.
        double stallTimeoutSeconds = 20;
        double connectTimeoutSeconds = 15;
        // Media larger than this fails (setting "media_max_bytes"; 0 here reads the setting).
        int64_t maxBytes = 0;
        // Period of the null sink and of the main loop's look at the buffer.
        double pumpInterval = 0.01;
        // Told, on the main loop, the first non-silent sample handed to the sink: its play position in seconds
        // (benchmarks).
        std::function<void(double)> firstAudibleSample;
    };

    FfmpegMediaEngine();
    explicit FfmpegMediaEngine(Options options);
    std::unique_ptr<MediaPlayback> makePlayback(const MediaURL& url) override;
    const Options& options() const { return options_; }

    // The default cap of media bytes.
    static constexpr int64_t kDefaultMaxBytes = 512LL << 20;

private:
    Options options_;
};

} // namespace platform

#pragma once

#include "platform/media/AudioDecoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One decoded picture, upright: opaque 32-bit BGRA rows without padding (cairo's ARGB32 words on a little-endian
// machine), and when it is due in seconds.
struct VideoPicture {
    double time = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgra;
};

// The first video stream of a file in a container a phone records (MP4/MOV, Matroska), decoded picture by
// picture, scaled down to at most kMaxOutputSide on its longer side and turned upright (the track's display
// rotation). Cover art is no video. Dimensions past
// what a phone records fail the open, and the codec is held to the same pixel count, so a hostile header never
// makes it allocate more. Only the source is read: no nested address is opened. One thread at a time.
class VideoDecoder {
public:
    static constexpr int kMaxSide = 8192;
    static constexpr int64_t kMaxPixelCount = 8192LL * 4320;
    static constexpr int kMaxOutputSide = 1280;

    enum class Open { Video, NoVideo, Failed };
    enum class Result { Picture, End, Error };

    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // NoVideo when the bytes hold no video stream (or are no container of video at all); Failed with
    // failureReason() when they hold one that cannot play. The source must outlive the decoder's use of it.
    Open open(ByteSource& source);
    // Seconds; 0 when unknown.
    double duration() const;
    // A picture's time on screen when its stream does not say: one over the frame rate.
    double frameInterval() const;
    // The next picture in presentation order.
    Result decode(VideoPicture& out);
    // The next picture is the one showing at these seconds.
    bool seek(double seconds);
    const std::string& failureReason() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform

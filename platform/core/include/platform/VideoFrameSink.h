#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// One picture: 32-bit BGRA rows without padding (cairo's ARGB32 on this machine's byte order).
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Where an engine's pictures go. The engines know nothing of views: the screen side implements this and shows
// the pictures on its own loop. Called on the engine's threads, one picture at a time per engine stream.
class VideoFrameSink {
public:
    virtual ~VideoFrameSink() = default;
    virtual void videoFrame(VideoFrame frame) = 0;
};

} // namespace platform

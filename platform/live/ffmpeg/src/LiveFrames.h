#pragma once

#include "platform/VideoFrameSink.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::live::detail {

// One picture, 32-bit BGRA rows without padding.
using BgraFrame = VideoFrame;

// The test pattern's picture `index` of a loop, with the wall clock's milliseconds coded in.
void drawPatternFrame(BgraFrame& frame, int width, int height, int index, int64_t millis);

// The screen side's sink for an engine's pictures, which the main run loop sets and the engine's threads offer
// to; once stopped, nothing more reaches it.
class SinkSlot {
public:
    void set(std::shared_ptr<VideoFrameSink> sink);
    // True when a sink took the picture.
    bool offer(BgraFrame frame);
    void stop();

private:
    std::mutex mutex_;
    std::shared_ptr<VideoFrameSink> sink_;
    bool stopped_ = false;
};

} // namespace platform::live::detail

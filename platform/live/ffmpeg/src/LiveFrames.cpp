#include "LiveFrames.h"

#include "platform/live/FfmpegLiveEngines.h"
#include "platform/media/TestPattern.h"

#include <cstring>

namespace platform::live {

namespace {

// The clock's row: 40 bits of milliseconds, then a one and a zero that tell a coded row from any other picture.
constexpr int kBlockWidth = 15;
constexpr int kBlockHeight = 16;
constexpr int kDataBits = kPatternClockBits - 2;

int rowTop(int height) {
    return height - 40;
}
int rowLeft(int width) {
    return (width - kPatternClockBits * kBlockWidth) / 2;
}

} // namespace

std::optional<int64_t> patternClockMillis(const uint8_t* bgra, int width, int height, int stride) {
    if (!bgra || width < kPatternClockBits * kBlockWidth || height < 48 || stride < width * 4)
        return std::nullopt;
    const int top = rowTop(height), left = rowLeft(width);
    auto bit = [&](int index) {
        // The middle of the block, away from its edges that the encoder blurs.
        int sum = 0, samples = 0;
        for (int y = top + 5; y < top + kBlockHeight - 5; ++y)
            for (int x = left + index * kBlockWidth + 4; x < left + (index + 1) * kBlockWidth - 4; ++x) {
                sum += bgra[static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4 + 1];
                ++samples;
            }
        return sum / samples;
    };
    const int one = bit(kDataBits), zero = bit(kDataBits + 1);
    if (one < 160 || zero > 96)
        return std::nullopt;
    int64_t millis = 0;
    for (int i = 0; i < kDataBits; ++i)
        millis = (millis << 1) | (bit(i) >= 128 ? 1 : 0);
    return millis;
}

namespace detail {

void drawPatternFrame(BgraFrame& frame, int width, int height, int index, int64_t millis) {
    constexpr int kLoop = 150; // the square crosses in ten seconds at 15 pictures a second
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<size_t>(width) * height * 4);
    test_pattern::drawBgra(frame.pixels.data(), width, height, index % kLoop, kLoop);
    if (width < kPatternClockBits * kBlockWidth || height < 48)
        return;
    const int top = rowTop(height), left = rowLeft(width);
    const uint64_t coded = static_cast<uint64_t>(millis) & ((uint64_t{1} << kDataBits) - 1);
    for (int i = 0; i < kPatternClockBits; ++i) {
        const bool on = i < kDataBits ? ((coded >> (kDataBits - 1 - i)) & 1) != 0 : i == kDataBits;
        const uint8_t v = on ? 255 : 0;
        for (int y = top; y < top + kBlockHeight; ++y)
            std::memset(&frame.pixels[(static_cast<size_t>(y) * width + left + i * kBlockWidth) * 4], v,
                        kBlockWidth * 4);
    }
}

void SinkSlot::set(std::shared_ptr<VideoFrameSink> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    stopped_ = false;
}

bool SinkSlot::offer(BgraFrame frame) {
    std::shared_ptr<VideoFrameSink> sink;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || !sink_)
            return false;
        sink = sink_;
    }
    // Outside the lock: a sink may take its time, and setting another must not wait for it.
    sink->videoFrame(std::move(frame));
    return true;
}

void SinkSlot::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    sink_.reset();
}

} // namespace detail
} // namespace platform::live

#include "platform/live/BeautyFilter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace {

using platform::live::BeautyFilter;

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A grey picture with fine noise on its left half and a hard black-and-white edge down its right half.
Frame noisyPicture(int width, int height) {
    Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    std::mt19937 noise(7);
    std::uniform_int_distribution<int> jitter(-6, 6);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t luma = x < width / 2 ? static_cast<uint8_t>(128 + jitter(noise)) : x < width * 3 / 4 ? 16 : 235;
            frame->data[0][y * frame->linesize[0] + x] = luma;
        }
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x)
                frame->data[plane][y * frame->linesize[plane] + x] = 128;
    return frame;
}

// The mean step between neighbouring pixels of a row range: what smoothing lowers.
double roughness(const AVFrame& frame, int fromX, int toX) {
    double sum = 0;
    int n = 0;
    for (int y = 2; y < frame.height - 2; ++y)
        for (int x = fromX + 2; x < toX - 2; ++x) {
            sum += std::abs(frame.data[0][y * frame.linesize[0] + x] - frame.data[0][y * frame.linesize[0] + x + 1]);
            ++n;
        }
    return n ? sum / n : 0;
}

TEST(BeautyFilterTest, SmoothsFlatAreasAndKeepsEdges) {
    auto made = BeautyFilter::make(64, 48);
    ASSERT_TRUE(made) << made.error();
    auto& filter = made.value();
    auto picture = noisyPicture(64, 48);
    const double before = roughness(*picture, 0, 32);
    // Every picture of the stream goes through the same graph.
    for (int i = 0; i < 3; ++i) {
        auto again = noisyPicture(64, 48);
        ASSERT_TRUE(filter->apply(*again)) << i;
    }
    ASSERT_TRUE(filter->apply(*picture));
    EXPECT_EQ(picture->width, 64);
    EXPECT_EQ(picture->format, AV_PIX_FMT_YUV420P);
    EXPECT_LT(roughness(*picture, 0, 32), before * 0.7);
    // The edge between black and white stays a hard edge.
    const uint8_t* row = picture->data[0] + 24 * picture->linesize[0];
    EXPECT_LT(row[44], 40);
    EXPECT_GT(row[52], 210);
}

TEST(BeautyFilterTest, RefusesWhatItCannotFilter) {
    auto refused = BeautyFilter::make(0, 48);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
    auto made = BeautyFilter::make(64, 48);
    ASSERT_TRUE(made) << made.error();
    auto& filter = made.value();
    // A picture of another format is left as it is.
    Frame other(av_frame_alloc());
    other->format = AV_PIX_FMT_BGRA;
    other->width = 64;
    other->height = 48;
    ASSERT_EQ(av_frame_get_buffer(other.get(), 0), 0);
    EXPECT_FALSE(filter->apply(*other));
}

} // namespace

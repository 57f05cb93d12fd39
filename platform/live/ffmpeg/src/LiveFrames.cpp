#include "LiveFrames.h"

#include "platform/RunLoop.h"
#include "platform/live/FfmpegLiveEngines.h"

#include "TestPatternVideo.h"
#include "ui/Image.h"
#include "ui/Layer.h"
#include "ui/View.h"

#include <cairo.h>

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
    for (int y = 0; y < height; ++y) {
        uint8_t* row = &frame.pixels[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            const auto c = test_pattern::colourAt(x, y, width, height, index % kLoop, kLoop);
            row[x * 4] = c.b, row[x * 4 + 1] = c.g, row[x * 4 + 2] = c.r, row[x * 4 + 3] = 255;
        }
    }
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

void ViewPainter::setView(std::weak_ptr<ui::View> view) {
    std::lock_guard lock(mutex_);
    view_ = std::move(view);
    stopped_ = false;
}

void ViewPainter::setOnDrawn(std::function<void(const BgraFrame&)> onDrawn) {
    std::lock_guard lock(mutex_);
    onDrawn_ = std::move(onDrawn);
}

void ViewPainter::offer(BgraFrame frame) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        pending_ = std::move(frame);
        if (posted_)
            return;
        posted_ = true;
    }
    RunLoop::main().post([weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->draw();
    });
}

void ViewPainter::stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    pending_.reset();
    view_.reset();
}

void ViewPainter::draw() {
    std::optional<BgraFrame> frame;
    std::shared_ptr<ui::View> view;
    std::function<void(const BgraFrame&)> onDrawn;
    {
        std::lock_guard lock(mutex_);
        frame.swap(pending_);
        posted_ = false;
        view = view_.lock();
        onDrawn = onDrawn_;
    }
    if (!frame || frame->width <= 0 || frame->height <= 0)
        return;
    if (view) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame->width, frame->height);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(surface);
            return;
        }
        const int stride = cairo_image_surface_get_stride(surface);
        unsigned char* target = cairo_image_surface_get_data(surface);
        for (int y = 0; y < frame->height; ++y)
            std::memcpy(target + static_cast<size_t>(y) * stride,
                        frame->pixels.data() + static_cast<size_t>(y) * frame->width * 4,
                        static_cast<size_t>(frame->width) * 4);
        cairo_surface_mark_dirty(surface);
        auto image = ui::Image::withSurface(surface);
        cairo_surface_destroy(surface);
        view->layer().setContents(image);
        view->layer().setContentsGravity(fit_ == Fit::AspectFill ? ui::ContentsGravity::ResizeAspectFill
                                                                 : ui::ContentsGravity::ResizeAspect);
        view->setNeedsDisplay();
    }
    if (onDrawn)
        onDrawn(*frame);
}

} // namespace detail
} // namespace platform::live

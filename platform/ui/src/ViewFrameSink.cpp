/*
 * Puts video frames on screen as the contents of a view's layer. A frame is checked and parked
 * under a lock, then one draw posted to the main run loop takes whatever is parked by then, so
 * frames that come faster than the loop turns replace each other and the latest wins. The view is
 * held weakly, and once it is gone a draw does nothing.
 */
#include "ui/ViewFrameSink.h"

#include "platform/RunLoop.h"
#include "platform/WeakCall.h"
#include "ui/CairoHandles.h"
#include "ui/Image.h"
#include "ui/View.h"

#include <cairo.h>

#include <cstring>

namespace ui {

std::shared_ptr<ViewFrameSink> ViewFrameSink::make(const std::weak_ptr<View>& view, ContentsGravity gravity) {
    if (view.expired())
        return nullptr;
    return std::make_shared<ViewFrameSink>(view, gravity);
}

// The size test divides the byte count, as width * height * 4 could overflow. A 2 by 2 frame of 16
// bytes passes: 16 / 4 / 2 gives 2 rows.
void ViewFrameSink::videoFrame(platform::VideoFrame frame) {
    // The engine's word on the size is checked against the bytes it sent before anything is copied by it.
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() / 4 / static_cast<size_t>(frame.width) < static_cast<size_t>(frame.height))
        return;
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(frame);
        if (posted_)
            return;
        posted_ = true;
    }
    platform::RunLoop::main().post(platform::weakCall(weak_from_this(), &ViewFrameSink::draw));
}

void ViewFrameSink::draw() {
    std::optional<platform::VideoFrame> frame;
    {
        std::lock_guard lock(mutex_);
        // Emptying pending_ and clearing posted_ under one lock means a frame that comes later
        // posts a draw of its own.
        frame.swap(pending_);
        posted_ = false;
    }
    auto view = view_.lock();
    if (!frame || !view)
        return;
    CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame->width, frame->height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return;
    const int stride = cairo_image_surface_get_stride(surface.get());
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const size_t row = static_cast<size_t>(frame->width) * 4;
    // Cairo's stride may be wider than the packed source row, so rows are copied one at a time.
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(target + static_cast<size_t>(y) * stride, frame->pixels.data() + static_cast<size_t>(y) * row, row);
    cairo_surface_mark_dirty(surface.get());
    view->layer().setContents(Image::withSurface(surface.get()));
    view->layer().setContentsGravity(gravity_);
    view->setNeedsDisplay();
}

} // namespace ui

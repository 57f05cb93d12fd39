#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ui {
class View;
}

namespace platform::live::detail {

// One picture, 32-bit BGRA rows without padding.
struct BgraFrame {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The test pattern's picture `index` of a loop, with the wall clock's milliseconds coded in.
void drawPatternFrame(BgraFrame& frame, int width, int height, int index, int64_t millis);

// Keeps the newest picture for a view and draws it on the main run loop, one drawing under way at a time: a
// slow main thread skips pictures rather than piling them up. Any thread offers; the view is held weakly.
class ViewPainter : public std::enable_shared_from_this<ViewPainter> {
public:
    enum class Fit { AspectFill, AspectFit };
    explicit ViewPainter(Fit fit) : fit_(fit) {}

    void setView(std::weak_ptr<ui::View> view);
    // Told on the main run loop after each picture was put into the view.
    void setOnDrawn(std::function<void(const BgraFrame&)> onDrawn);
    void offer(BgraFrame frame);
    // Forgets the view and any picture on its way.
    void stop();

private:
    void draw();

    const Fit fit_;
    std::mutex mutex_;
    std::weak_ptr<ui::View> view_;
    std::function<void(const BgraFrame&)> onDrawn_;
    std::optional<BgraFrame> pending_;
    bool posted_ = false;
    bool stopped_ = false;
};

} // namespace platform::live::detail

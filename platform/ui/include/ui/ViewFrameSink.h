#pragma once

#include "platform/VideoFrameSink.h"
#include "ui/Layer.h"

#include <memory>
#include <mutex>
#include <optional>

namespace ui {

class View;

// Shows an engine's pictures in a view: keeps the newest and puts it into the view's layer on the main run loop,
// one drawing under way at a time, so a slow main thread skips pictures rather than piling them up. Any thread
// offers; the view is held weakly and nothing is drawn once it has gone.
class ViewFrameSink final : public platform::VideoFrameSink, public std::enable_shared_from_this<ViewFrameSink> {
public:
    // Nothing for a view that has gone already.
    static std::shared_ptr<ViewFrameSink> make(const std::weak_ptr<View>& view, ContentsGravity gravity);
    ViewFrameSink(std::weak_ptr<View> view, ContentsGravity gravity) : view_(std::move(view)), gravity_(gravity) {}

    void videoFrame(platform::VideoFrame frame) override;
    const std::weak_ptr<View>& view() const { return view_; }

private:
    void draw();

    const std::weak_ptr<View> view_;
    const ContentsGravity gravity_;
    std::mutex mutex_;
    std::optional<platform::VideoFrame> pending_;
    bool posted_ = false;
};

} // namespace ui

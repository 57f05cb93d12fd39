#pragma once

#include "Interface/ImageView/MVImageView.h"
#include "platform/Dispatch.h"

#include <functional>
#include <memory>

// The one serial queue every blur runs on, so blurs finish in the order they were asked.
class MVGaussImageViewTaskQueue {
public:
    static constexpr const char* kLabel = "MVGaussImageView.gaussQueue";

    static std::shared_ptr<MVGaussImageViewTaskQueue> sharedManager();
    MVGaussImageViewTaskQueue();

    const platform::DispatchQueueRef& taskQueue() const { return taskQueue_; }

private:
    platform::DispatchQueueRef taskQueue_;
};

// Shows a blurred copy of the image it is given; the last image given wins.
class MVGaussImageView : public MVImageView {
public:
    static constexpr double kBlurRadius = 25;
    static constexpr double kFadeDuration = 0.3;
    static constexpr const char* kFadeKey = "a";

    using MVImageView::MVImageView;

    // Blurs on the shared queue; the block runs on the main loop with the result (none when it failed).
    static void gaussImageWithOriginalImage(const ui::ImageRef& image,
                                            std::function<void(const ui::ImageRef&)> completed);

    // None does nothing. The view stays alive until its blur is shown.
    void setGaussImage(const ui::ImageRef& image);
    const ui::ImageRef& gaussImage() const { return gaussImage_; }

private:
    ui::ImageRef gaussImage_;
};

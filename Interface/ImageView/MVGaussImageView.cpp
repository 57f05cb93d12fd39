/*
 * Blurs images away from the main loop and brings each result back to it, where the view fades
 * over to the blurred copy. All requests share one serial queue, so a later image replaces an
 * earlier one and not the other way round.
 */
#include "Interface/ImageView/MVGaussImageView.h"

#include "Interface/ImageView/UIImage+ImageEffects.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "ui/Animation.h"

std::shared_ptr<MVGaussImageViewTaskQueue> MVGaussImageViewTaskQueue::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVGaussImageViewTaskQueue>::get();
}

MVGaussImageViewTaskQueue::MVGaussImageViewTaskQueue() : taskQueue_(platform::DispatchQueue::serial(kLabel)) {}

void MVGaussImageView::gaussImageWithOriginalImage(const ui::ImageRef& image,
                                                   std::function<void(const ui::ImageRef&)> completed) {
    MVGaussImageViewTaskQueue::sharedManager()->taskQueue()->async([image, completed = std::move(completed)] {
        auto blurred = image_effects::applyBlurWithRadius(image, kBlurRadius);
        // The result is posted, not handed over on the queue, because the completion may touch
        // views.
        platform::RunLoop::main().post([blurred, completed] {
            if (completed)
                completed(blurred);
        });
    });
}

void MVGaussImageView::setGaussImage(const ui::ImageRef& image) {
    if (!image)
        return;
    gaussImage_ = nullptr;
    auto self = sharedFrom(this);
    gaussImageWithOriginalImage(image, [self](const ui::ImageRef& blurred) {
        // A failed blur leaves the picture on screen as it is.
        if (!blurred)
            return;
        self->gaussImage_ = blurred;
        auto fade = ui::Animation::transition("fade");
        fade->duration = kFadeDuration;
        fade->timingFunction = ui::TimingFunction::EaseInEaseOut;
        self->layer().addAnimation(fade, kFadeKey);
        // This also cancels a web load in flight, so a late download cannot replace the blurred
        // picture.
        self->setImage(blurred);
    });
}

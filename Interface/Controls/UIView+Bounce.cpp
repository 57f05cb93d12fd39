#include "Interface/Controls/UIView+Bounce.h"

#include "ui/Geometry.h"

ui::AnimationRef UIViewBounce::dockBounceAnimation() {
    auto animation = ui::Animation::keyframe("transform");
    // A flat layer: the depth scale of the platform's 3-D transform has nothing to act on.
    for (double scale : {80.0 / 128, 150.0 / 128, 120.0 / 128, 110.0 / 128, 128.0 / 128})
        animation->values.emplace_back(ui::AffineTransform::makeScale(scale, scale));
    animation->duration = 1.0 / 3;
    animation->repeatCount = 1;
    animation->fillMode = ui::FillMode::Forwards;
    animation->removedOnCompletion = true;
    animation->autoreverses = false;
    return animation;
}

void UIViewBounce::bounce(ui::View& view, float /*value*/) {
    view.layer().addAnimation(dockBounceAnimation(), kAnimationKey);
}

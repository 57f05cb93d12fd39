/*
 * Keeps the ready flag as an associated value on the button itself, so no table of buttons has to
 * be maintained here. The tap animation neither reads nor changes the flag; callers combine the
 * two.
 */
#include "Interface/Controls/UIButton+AsyncSelect.h"

#include "ui/Animation.h"

namespace {
constexpr const char* kReadyKey = "AS_isReady";
}

bool UIButtonAsyncSelect::AS_isReady(ui::Button& button) {
    if (const bool* ready = button.associatedValue<bool>(kReadyKey))
        return *ready;
    button.setAssociatedValue(kReadyKey, true);
    return true;
}

void UIButtonAsyncSelect::setAS_isReady(ui::Button& button, bool ready) {
    button.setAssociatedValue(kReadyKey, ready);
}

void UIButtonAsyncSelect::animationZoomIn(ui::Button& button) {
    auto fade = ui::Animation::basic("opacity");
    fade->fromValue = 1.0;
    fade->toValue = 0.0;
    auto zoom = ui::Animation::basic("transform.scale");
    zoom->fromValue = 1.0;
    zoom->toValue = 2.0;
    zoom->timingFunction = ui::TimingFunction::EaseOut;
    // Grouping puts the fade and the zoom on the layer under one key, with one duration.
    auto group = ui::Animation::group({fade, zoom});
    group->duration = 0.5;
    group->repeatCount = 1;
    group->autoreverses = false;
    group->removedOnCompletion = true;
    button.imageView()->layer().addAnimation(group, kAnimationKey);
}

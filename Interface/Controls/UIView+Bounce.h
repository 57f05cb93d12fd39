#pragma once

#include "ui/Animation.h"
#include "ui/View.h"

// The bounce a switch button's image plays when it turns on.
struct UIViewBounce {
    static constexpr const char* kAnimationKey = "bouncing";

    // Key frames on "transform" scaling by 80/128, 150/128, 120/128, 110/128 and 1 over a third of a second,
    // played once, kept at its end until removed (which it is at its end).
    static ui::AnimationRef dockBounceAnimation();
    // The value is not used.
    static void bounce(ui::View& view, float value);
};

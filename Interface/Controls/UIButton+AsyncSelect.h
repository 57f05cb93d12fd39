#pragma once

#include "ui/Button.h"

// A per-button ready flag that stops a second tap while the request of the first runs:
//
//     if (!UIButtonAsyncSelect::AS_isReady(*button)) return;
//     UIButtonAsyncSelect::setAS_isReady(*button, false);
//     send(..., success: set it true again ..., failure: set it true again ...);
//
// and a zoom-and-fade tap animation of the button's image.
struct UIButtonAsyncSelect {
    static constexpr const char* kAnimationKey = "animationGroup";

    // True on a button that never had the flag set (and then stored as such).
    static bool AS_isReady(ui::Button& button);
    static void setAS_isReady(ui::Button& button, bool ready);
    // 0.5 s on the image view's layer: opacity 1 to 0 and scale 1 to 2 (ease out), removed at its end.
    static void animationZoomIn(ui::Button& button);
};

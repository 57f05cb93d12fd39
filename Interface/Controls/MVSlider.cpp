/*
 * Grows the hit area vertically only: a slider 30 points high accepts touches over 50.
 */
#include "Interface/Controls/MVSlider.h"

bool MVSlider::pointInside(ui::Point point, const ui::Event* /*event*/) const {
    ui::Rect b = bounds();
    return ui::Rect(b.origin.x, b.origin.y - kTouchOutset, b.size.width, b.size.height + 2 * kTouchOutset)
        .contains(point);
}
